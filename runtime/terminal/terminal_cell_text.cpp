#include "runtime/terminal/terminal_cell_text.h"

#include <cstdint>

#include "runtime/base/cp437.h"

namespace varno {

namespace {

char32_t Glyph(char32_t ch) {
  return ch < 0x20 || ch == 0x7F ? Cp437ToUnicode(static_cast<uint8_t>(ch)) : ch;
}

}  // namespace

size_t EncodeCellText(const Cell& cell, char* out) {
  if (cell.ch == ScreenBuffer::kWideTail) return 0;
  auto n = static_cast<size_t>(EncodeUtf8(Glyph(cell.ch), out));
  for (char32_t m : cell.marks) {
    if (m != 0) n += static_cast<size_t>(EncodeUtf8(m, out + n));
  }
  return n;
}

}  // namespace varno
