#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_PALETTE_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_PALETTE_H_

#include <array>
#include <cstdint>
#include <string>

#include "runtime/terminal/terminal_caps.h"

namespace varno {

enum class Palette { kMono, kColor8, kColor16 };

// How cells of one attribute byte are shown: the sequence that sets their look from any
// other (it begins by turning every attribute off), and whether their characters are
// hidden.
struct CellLook {
  std::string sgr;
  bool hidden = false;
};

using CellLooks = std::array<CellLook, 256>;

// 16 colours when the terminal has them, 8 with bold for the bright foregrounds, or
// monochrome: without colours, or when NO_COLOR is set (and not empty).
Palette ChoosePalette(const TerminalCaps& caps);

// The look of every attribute byte: 16 foreground colours, 8 background ones and blink; in
// monochrome the way the monochrome adapter showed them (black on black hidden, a black
// foreground on a lit background reverse, blue on black underlined, intensity bright).
CellLooks MakeLooks(Palette palette, const TerminalCaps& caps);

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_PALETTE_H_
