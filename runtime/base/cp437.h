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
