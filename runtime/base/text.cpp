/*
 * String helpers that work byte by byte and return fresh copies, so a result does not point into
 * the caller's text.
 */
#include "runtime/base/text.h"

namespace varno {

std::string TakePiece(std::string_view s, std::string_view delim, double n) {
  const char d = delim.empty() ? '\0' : delim[0];
  if (s.empty() || n < 1) return "";
  // Positions here count from 0; the piece starts after the (n-1)-th delimiter.
  size_t start = 0;
  for (double k = 1; k < n; ++k) {
    size_t pos = s.find(d, start);
    if (pos == std::string_view::npos) return "";
    start = pos + 1;
  }
  if (start >= s.size()) return "";
  // Searching from start + 1 leaves a delimiter at the piece's start inside it: for piece 2 of
  // "A,,B" start is 2, no later comma is found, and the rest, ",B", is returned.
  size_t end = s.find(d, start + 1);
  return std::string(s.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string AllTrim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string ToUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

}  // namespace varno
