#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_CELL_TEXT_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_CELL_TEXT_H_

#include <cstddef>

#include "runtime/display/screen_buffer.h"

namespace varno {

// The most bytes EncodeCellText gives: a character and its marks, 4 bytes of UTF-8 each.
inline constexpr size_t kCellTextMax = 4 * (1 + Cell::kMarks);

// The UTF-8 bytes that show `cell` on the terminal, written to `out` (room for
// kCellTextMax); gives their number. Control characters show as the glyphs code page 437
// has for them (0 a blank); the right half of a wide character gives nothing. Allocates
// nothing, so that a signal handler may call it.
size_t EncodeCellText(const Cell& cell, char* out);

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_CELL_TEXT_H_
