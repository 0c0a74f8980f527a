#include "runtime/display/screen_buffer.h"

#include "runtime/base/cp437.h"
#include "runtime/base/utf8.h"

namespace varno {

namespace {
size_t Offset(int row, int col) { return static_cast<size_t>(row) * 160 + col * 2; }
}  // namespace

ScreenBuffer::ScreenBuffer() {
  for (size_t i = 0; i < kBytes; i += 2) {
    bytes_[i] = ' ';
    bytes_[i + 1] = 0x07;
  }
}

void ScreenBuffer::Put(int row, int col, uint8_t ch, uint8_t attr) {
  if (!InRange(row, col)) return;
  bytes_[Offset(row, col)] = ch;
  bytes_[Offset(row, col) + 1] = attr;
  ++version_;
}

void ScreenBuffer::PutChar(int row, int col, uint8_t ch) {
  if (!InRange(row, col)) return;
  bytes_[Offset(row, col)] = ch;
  ++version_;
}

void ScreenBuffer::PutAttr(int row, int col, uint8_t attr) {
  if (!InRange(row, col)) return;
  bytes_[Offset(row, col) + 1] = attr;
  ++version_;
}

int ScreenBuffer::PutText(int row, int col, std::string_view text, uint8_t attr) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++n) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      ++i;
    } else {
      b = CellByte(NextChar(text, i));
    }
    if (col + n >= kCols) return n + 1 + static_cast<int>(CharCount(text.substr(i)));
    Put(row, col + n, b, attr);
  }
  return n;
}

uint8_t ScreenBuffer::CellByte(char32_t c) { return Cp437Code(c).value_or('?'); }

uint8_t ScreenBuffer::CharAt(int row, int col) const {
  return InRange(row, col) ? bytes_[Offset(row, col)] : 0;
}

uint8_t ScreenBuffer::AttrAt(int row, int col) const {
  return InRange(row, col) ? bytes_[Offset(row, col) + 1] : 0;
}

std::string ScreenBuffer::RowText(int row) const {
  std::string s;
  if (row < 0 || row >= kRows) return s;
  s.reserve(kCols);
  for (int c = 0; c < kCols; ++c) s.push_back(static_cast<char>(CharAt(row, c)));
  return s;
}

void ScreenBuffer::PokeByte(size_t offset, uint8_t b) {
  if (offset >= kBytes) return;
  bytes_[offset] = b;
  ++version_;
}

}  // namespace varno
