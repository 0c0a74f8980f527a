#ifndef VARNO_RUNTIME_BASE_CP437_H_
#define VARNO_RUNTIME_BASE_CP437_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varno {

// Code page 437, the PC's character set, and Unicode. Every byte has a glyph: the
// control range shows as the PC shows it (0x18 an up arrow, 0x19 a down arrow, ...), 0x00
// as a blank and 0xFF as a no-break space.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte whose glyph is `c`, nothing when code page 437 has none. The control
// characters U+0000-U+001F and U+007F give their own bytes, so text with tabs and line
// ends goes through unchanged; a few look-alikes are taken too (Greek beta for 0xE1,
// micro and mu for 0xE6, the ohm sign for 0xEA).
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// The character codes of text. CHR(n) for n from 0 to 127 is ASCII (control characters
// included), from 128 to 255 the code page 437 character n, and from kAscBeyond on the
// Unicode character n - kAscBeyond. ASC() is its inverse: a character code page 437
// lacks has kAscBeyond plus its code point, a code no key and no code page 437 character
// has (the glyphs code page 437 shows for its control bytes, a smiley for 1, are such
// characters; Cp437Code still gives their bytes).
constexpr long kAscBeyond = 0x10000;
// The code page 437 byte of `c`: ASCII as itself, else the byte whose glyph `c` is (the
// control bytes' glyphs included).
std::optional<uint8_t> Cp437Code(char32_t c);
long Asc(char32_t c);
// The character of code `n`; nothing for 256 to kAscBeyond - 1 and for codes past Unicode.
std::optional<char32_t> Chr(long n);
// Code page 437 bytes as text: ASCII as it is, 0x80-0xFF as their characters.
std::string Cp437Text(std::string_view bytes);

// Writes `c` as UTF-8 into `out` (room for 4 bytes) and gives the number of bytes. Safe to
// call from a signal handler.
int EncodeUtf8(char32_t c, char* out);
// Appends `c` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Code page 437 bytes as UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view bytes);
// UTF-8 text as code page 437 bytes; characters without a byte and malformed UTF-8 are
// left out.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_CP437_H_
