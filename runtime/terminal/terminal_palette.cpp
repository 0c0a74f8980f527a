/*
 * Chooses how many colours the terminal is given and builds a table of escape sequences indexed by
 * attribute byte. ChoosePalette comes first; its result tells MakeLooks which of the two builders
 * fills all 256 entries.
 */
#include "runtime/terminal/terminal_palette.h"

#include <cstdlib>

namespace varno {

namespace {

bool NoColorRequested() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

CellLook MonoLook(const TerminalCaps& caps, uint8_t a) {
  int fg = a & 7, bg = (a >> 4) & 7;
  CellLook look{caps.attrs_off, false};
  // The intensity and blink bits play no part here, so 0x08 and 0x80 are hidden as well as 0x00.
  if (fg == 0 && bg == 0) {
    look.hidden = true;
    return look;
  }
  if (fg == 0) {
    look.sgr += caps.reverse;
  } else if (fg == 1 && bg == 0) {
    look.sgr += caps.underline;
  }
  if (a & 0x08) look.sgr += caps.bold;
  if (a & 0x80) look.sgr += caps.blink;
  return look;
}

CellLook ColorLook(Palette p, const TerminalCaps& caps, uint8_t a) {
  int fg = a & 0x0F, bg = (a >> 4) & 7;
  CellLook look{caps.attrs_off, false};
  // With 8 colours, 0x1E (foreground 14 on background 1) becomes bold with foreground[6] on
  // background[1]; with 16 it uses foreground[14] and no bold.
  if (p == Palette::kColor8 && (fg & 8)) {
    look.sgr += caps.bold;
    fg &= 7;
  }
  if (a & 0x80) look.sgr += caps.blink;
  look.sgr += caps.foreground[fg] + caps.background[bg];
  return look;
}

}  // namespace

Palette ChoosePalette(const TerminalCaps& caps) {
  if (NoColorRequested() || caps.foreground[7].empty() || caps.background[7].empty()) {
    return Palette::kMono;
  }
  if (caps.colors >= 16) return Palette::kColor16;
  return caps.colors >= 8 ? Palette::kColor8 : Palette::kMono;
}

CellLooks MakeLooks(Palette palette, const TerminalCaps& caps) {
  CellLooks looks;
  for (int a = 0; a < 256; ++a) {
    auto byte = static_cast<uint8_t>(a);
    looks[a] = palette == Palette::kMono ? MonoLook(caps, byte) : ColorLook(palette, caps, byte);
  }
  return looks;
}

}  // namespace varno
