#ifndef VARNO_RUNTIME_DISPLAY_SCREEN_BUFFER_H_
#define VARNO_RUNTIME_DISPLAY_SCREEN_BUFFER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

// The text screen: 25 rows of 80 cells, each a code page 437 character byte followed by
// an attribute byte, row after row, as the display adapter held them. Every writer, the
// runtime's output services and the direct-video primitives alike, goes through here;
// nothing is ever written outside the 4000 bytes.
class ScreenBuffer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr size_t kBytes = kRows * kCols * 2;

  ScreenBuffer();

  static bool InRange(int row, int col) {
    return row >= 0 && row < kRows && col >= 0 && col < kCols;
  }

  // Writes one cell; cells outside the screen are ignored.
  void Put(int row, int col, uint8_t ch, uint8_t attr);
  void PutChar(int row, int col, uint8_t ch);
  void PutAttr(int row, int col, uint8_t attr);
  // Writes `text` from (row, col) along the row, one character a cell, cut at the right
  // edge; gives the number of cells the text takes.
  int PutText(int row, int col, std::string_view text, uint8_t attr);
  // The cell byte that shows `c`: its code page 437 byte, '?' when it has none.
  static uint8_t CellByte(char32_t c);

  uint8_t CharAt(int row, int col) const;
  uint8_t AttrAt(int row, int col) const;
  // The characters of one row (80 bytes of code page 437).
  std::string RowText(int row) const;

  // Raw bytes for the direct-video primitives; offset = row * 160 + col * 2. Writes at
  // offsets past the end are dropped.
  void PokeByte(size_t offset, uint8_t b);
  uint8_t PeekByte(size_t offset) const { return offset < kBytes ? bytes_[offset] : 0; }
  const uint8_t* data() const { return bytes_.data(); }

  // Cursor position and visibility, shown by the back end.
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = true;

  // Grows on every change, so a back end can tell whether anything needs showing.
  uint64_t version() const { return version_; }

 private:
  std::array<uint8_t, kBytes> bytes_;
  uint64_t version_ = 0;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DISPLAY_SCREEN_BUFFER_H_
