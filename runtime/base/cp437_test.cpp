/*
 * Checks the code page 437 lookups in both directions: chosen glyphs against their bytes, every
 * byte from 1 up through its glyph and back, the additional characters the inverse accepts, and
 * whole strings to and from UTF-8, malformed input included.
 */
#include "runtime/base/cp437.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

TEST(Cp437Test, GlyphsOfTheControlRangeBoxesAndShading) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } kCases[] = {
      {0x00, U' '}, {0x01, U'☺'},      {0x10, U'►'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'},
      {0x1B, U'←'}, {0x7F, U'⌂'},      {0x81, U'ü'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB1, U'▒'},
      {0xB2, U'▓'}, {0xB3, U'│'},      {0xBA, U'║'}, {0xBF, U'┐'}, {0xC4, U'─'}, {0xC9, U'╔'},
      {0xCD, U'═'}, {0xD9, U'┘'},      {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'},
      {0xFE, U'■'}, {0xFF, U'\u00A0'}, {'A', U'A'},
  };
  for (const auto& c : kCases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437Test, EveryByteComesBackFromItsGlyph) {
  // Byte 0x00 is left out because it shares its blank with 0x20, and the inverse answers 0x20; the
  // check after the loop pins that choice.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(b)), b) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20) << "the blank of 0x00 is a space";
}

TEST(Cp437Test, ControlsAndLookAlikesMapAndOthersDoNot) {
  EXPECT_EQ(UnicodeToCp437(U'\t'), 0x09);
  EXPECT_EQ(UnicodeToCp437(U'\0'), 0x00);
  EXPECT_EQ(UnicodeToCp437(0x7F), 0x7F);
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
  EXPECT_EQ(UnicodeToCp437(U'µ'), 0xE6);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'ő'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'😀'), std::nullopt);
}

TEST(Cp437Test, Utf8BothWays) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB A\x18"), "╔═╗ A↑");
  EXPECT_EQ(Utf8ToCp437("╔═╗ Äß↓"), "\xC9\xCD\xBB \x8E\xE1\x19");
  EXPECT_EQ(Utf8ToCp437("a€b😀c"), "abc") << "characters without a byte are left out";
  // A stray continuation byte, a cut sequence, an overlong form and a bad lead.
  EXPECT_EQ(Utf8ToCp437("x\x80y\xE2\x94z\xC0\xAF\xFF!"), "xyz!");
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

}  // namespace
}  // namespace varno
