#ifndef VARNO_QUERY_CELL_TEXT_H_
#define VARNO_QUERY_CELL_TEXT_H_

#include <string>
#include <string_view>

namespace varno {

// The mark in the last column of a value cut to its column.
inline constexpr std::string_view kCutMark = "»";

// `s` in `width` screen columns, blank-padded (on the left when `right`), or cut before
// the first character that does not fit whole, with kCutMark in its last column.
std::string FitCell(std::string_view s, int width, bool right);

}  // namespace varno

#endif  // VARNO_QUERY_CELL_TEXT_H_
