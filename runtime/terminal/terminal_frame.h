#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_FRAME_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_FRAME_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/display/screen_buffer.h"
#include "runtime/terminal/terminal_caps.h"
#include "runtime/terminal/terminal_palette.h"

namespace varno {

// Turns frames of the screen into the bytes that draw them, appended to a buffer that the
// caller sends in one write. It follows what the terminal's cursor and attributes are, so
// that a cell next to the one drawn before needs no cursor move and a cell of the same look
// no attribute change. Borrows `caps` and `looks`.
class FrameWriter {
 public:
  FrameWriter(const TerminalCaps& caps, const CellLooks& looks) : caps_(caps), looks_(looks) {}

  // The terminal was cleared with its cursor hidden (taken, taken again, or resized):
  // nothing is assumed of its cursor position or attributes.
  void Forget();
  // The cells of `cells` (a screen buffer's) that differ from `shown`, which the terminal
  // shows; every cell when `shown` is null. A wide character is written once, over its two
  // cells.
  void Cells(const Cell* cells, const Cell* shown, std::string& out);
  // A cleared screen with `text` on its first line, cut to `width` - 1 characters so that
  // it cannot wrap.
  void Notice(std::string_view text, int width, std::string& out);
  // The cursor shown at (row, col), or hidden.
  void Cursor(bool show, int row, int col, std::string& out);

 private:
  void MoveTo(int cell, std::string& out);
  void SetLook(uint8_t attr, std::string& out);

  const TerminalCaps& caps_;
  const CellLooks& looks_;
  int at_ = -1;                     // the cell under the terminal's cursor, -1 unknown
  const CellLook* look_ = nullptr;  // the look in force, null unknown
  bool cursor_shown_ = false;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_FRAME_H_
