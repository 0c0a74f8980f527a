#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_CELL_TEXT_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_CELL_TEXT_H_

#include <array>
#include <cstddef>

#include "runtime/display/screen_buffer.h"
#include "runtime/terminal/terminal_charset.h"

namespace varno {

// The most bytes CellEncoder gives: a character and its marks, 4 bytes each.
inline constexpr size_t kCellTextMax = 4 * (1 + Cell::kMarks);

// The terminal's line-drawing characters by their VT100 names ('q' a horizontal line, 'l'
// ┌, ...), 0 where it has none.
using LineDrawingSet = std::array<char, 128>;

// The bytes that show a cell's character on one terminal. Control characters show as the
// glyphs code page 437 has for them (0 a blank), C1 controls as U+FFFD, and the right half
// of a wide character gives nothing.
//
// In a UTF-8 locale everything is written as UTF-8. In another, box lines, shading and
// arrows are drawn with the terminal's line-drawing set where it has them, else as ASCII
// (+ - | : # < > ^ v); other characters go in the locale's character set, a few that it
// lacks (° ± ·) in the line-drawing set, and any other as `?`, `??` for a wide one so
// that it keeps its two columns. Marks the set lacks are left out. Only the bytes on the
// terminal change: the cells keep the real characters.
class CellEncoder {
 public:
  // UTF-8.
  CellEncoder() = default;
  // Characters in `charset`; lines through `lines`, or as ASCII when it is null. Both are
  // borrowed.
  CellEncoder(const TerminalCharset* charset, const LineDrawingSet* lines)
      : charset_(charset), lines_(lines) {}

  struct Bytes {
    size_t size;
    bool line_drawing;  // the bytes are of the line-drawing set
  };
  // Writes the bytes of `cell` to `out` (room for kCellTextMax). Allocates nothing, so
  // that a signal handler may call it.
  Bytes Encode(const Cell& cell, char* out) const;
  // Whether any cell may need the line-drawing set.
  bool uses_line_drawing() const { return lines_ != nullptr && !utf8(); }
  // The same without the line-drawing set, for text printed on the terminal's own screen.
  CellEncoder Plain() const { return CellEncoder(charset_, nullptr); }

 private:
  bool utf8() const { return charset_ == nullptr || charset_->utf8(); }
  Bytes Line(char vt100, char ascii, char* out) const;

  const TerminalCharset* charset_ = nullptr;
  const LineDrawingSet* lines_ = nullptr;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_CELL_TEXT_H_
