/*
 * Lays out one value in a fixed number of screen columns, counting columns, not bytes.
 */
#include "query/cell_text.h"

#include "runtime/base/utf8.h"

namespace varno {

std::string FitCell(std::string_view s, int width, bool right) {
  const size_t cols = static_cast<size_t>(width);
  const size_t used = TextColumns(s);
  // The mark takes one column, so width must be at least 1.
  if (used > cols) return FitColumns(s, cols - 1) + std::string(kCutMark);
  if (!right) return FitColumns(s, cols);
  return std::string(cols - used, ' ') + std::string(s);
}

}  // namespace varno
