#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_LINE_DRAWING_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_LINE_DRAWING_H_

#include <optional>

namespace varno {

// A character that a terminal's line-drawing set can show, for terminals whose locale
// cannot show it as text.
struct LineGlyph {
  char vt100;  // its name in the VT100 line-drawing set: 'q' a horizontal line, 'l' ┌, ...
  char ascii;  // what stands in for it without that set: + - | for frames, : and # for
               // shading, < > ^ v for arrows, '?' where ASCII has nothing like it
  // A box line, shading block or arrow: drawn this way whatever the locale's character
  // set holds, since terminals outside UTF-8 show those unevenly. Otherwise (a degree
  // sign, a bullet) only when the locale's set lacks it.
  bool lines;
};

// How `c` is drawn with the line-drawing set; nothing when the set has nothing for it.
// Double and heavy lines take the single line of the same shape.
std::optional<LineGlyph> LineDrawingGlyph(char32_t c);

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_LINE_DRAWING_H_
