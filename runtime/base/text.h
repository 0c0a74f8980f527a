#ifndef VARNO_RUNTIME_BASE_TEXT_H_
#define VARNO_RUNTIME_BASE_TEXT_H_

#include <string>
#include <string_view>

namespace varno {

// The n-th piece (from 1) of `s` cut at the first character of `delim` (an empty `delim`
// is a character that never occurs), or "" when there is none. A piece starts right
// after the (n-1)-th delimiter and ends before the next delimiter found after its first
// character, so a delimiter at a piece's start belongs to the piece: piece 2 of "A,,B"
// is ",B". Nothing is trimmed.
std::string TakePiece(std::string_view s, std::string_view delim, double n);

// `s` without its leading and trailing blanks, as ALLTRIM() gives it.
std::string AllTrim(std::string_view s);

// `c` in upper case when it is an ASCII letter, otherwise as it is. The letters above 127
// are the code page's, which the C library does not know.
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `s` with its ASCII letters in upper case, as UPPER() gives it.
std::string ToUpper(std::string_view s);

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_TEXT_H_
