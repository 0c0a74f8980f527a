/*
 * Checks settings through their text, their attribute numbers and the byte that TextAttribute
 * gives. The table cases each start from a default setting, so a position left out of the text
 * shows its default, such as 112 for enhanced.
 */
#include "runtime/display/color_words.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

int Standard(const ColorSetting& s) { return s.Attribute(ColorSlot::kStandard); }
int Enhanced(const ColorSetting& s) { return s.Attribute(ColorSlot::kEnhanced); }

TEST(ColorSetting, AttributesOfInstalledSettings) {
  const struct {
    const char* text;
    int standard;
    int enhanced;
  } kCases[] = {
      {"W/B,GR+/R,,,W/N", 23, 78},
      {"n/w,+w/n", 112, 15},
      {"N/BG,N/W,,,BG+/N", 48, 112},
      {"BG+/N,W+/N", 11, 15},
      {"N/W+", 120, 112},       // + on a background goes to the foreground:
                                // N+ on W
      {"N/W*", 80 + 112, 112},  // so does *: N* (raw 80) on W
      {"W*/N", 144, 112},       // blink is used raw, not cut to 8 bits
      {"+W*/B", 152 + 16, 112},
      {" gr + / r ", 78, 112},  // blanks and case do not matter
      {"RB/G", 37, 112},
      {"U/N,I/N", 32, 256},
  };
  for (const auto& c : kCases) {
    ColorSetting s;
    s.Install(c.text);
    EXPECT_EQ(Standard(s), c.standard) << c.text;
    EXPECT_EQ(Enhanced(s), c.enhanced) << c.text;
  }
}

TEST(ColorSetting, DefaultIsWhiteOnBlackAndBlackOnWhite) {
  ColorSetting s;
  EXPECT_EQ(s.Text(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(Standard(s), 7);
  EXPECT_EQ(s.Attribute(ColorSlot::kUnselected), 112);
}

// One setting runs through all the steps, so their order matters: each expected text builds on the
// installs before it.
TEST(ColorSetting, EmptyPositionsAndSidesKeepWhatWasHeld) {
  ColorSetting s;
  s.Install("W/B,GR+/R,,,BG+/N");
  s.Install("N/W");
  EXPECT_EQ(s.Text(), "N/W,GR+/R,N/N,N/N,BG+/N");
  s.Install(",/B");  // enhanced: background only
  s.Install("R");    // standard: foreground only
  EXPECT_EQ(s.Text(), "R/W,GR+/B,N/N,N/N,BG+/N");
  // An empty text ends the loop in Install before the first position.
  s.Install("");
  EXPECT_EQ(s.Text(), "R/W,GR+/B,N/N,N/N,BG+/N");
  s.Install("W/N,W/N,W/N,W/N,W/N,GR/B");  // a sixth position is ignored
  EXPECT_EQ(s.Text(), "W/N,W/N,W/N,W/N,W/N");
}

// Only bits are held, so the order of the letters typed is lost: RG comes back as GR, and a
// leading * moves behind its letter.
TEST(ColorSetting, TextIsBuiltFromTheHeldWordsAndReadsBackTheSame) {
  const struct {
    const char* text;
    const char* held;
  } kCases[] = {
      {"w/b,gr+/r,,,w/n", "W/B,GR+/R,N/N,N/N,W/N"},
      {"+w/n,n/w+", "W+/N,N+/W,N/N,N/N,N/W"},
      {"*W/B", "W*/B,N/W,N/N,N/N,N/W"},
      {"RG/BG,BR+*/U,X/I", "GR/BG,RB+*/U,X/I,N/N,N/W"},
      {"BGR/W+*", "BGR+*/W,N/W,N/N,N/N,N/W"},
  };
  for (const auto& c : kCases) {
    ColorSetting s;
    s.Install(c.text);
    EXPECT_EQ(s.Text(), c.held) << c.text;
    ColorSetting again;
    // Equality needs every default in `again` to be overwritten, which holds because Text fills
    // both sides of all five positions.
    again.Install(s.Text());
    EXPECT_EQ(again, s) << c.text;
  }
}

TEST(ColorSetting, BlinkPrefixOnAWholeSettingBlinksTheStandardForeground) {
  ColorSetting s;
  s.Install("W/B,GR+/R,,,W/N");
  // The * joins the first position, as no comma follows it, so the other four pairs stay as they
  // were.
  s.Install("*" + s.Text());
  EXPECT_EQ(s.Text(), "W*/B,GR+/R,N/N,N/N,W/N");
  EXPECT_EQ(Standard(s), 144 + 16);  // W* used raw on blue
}

// BG on the background is 3 * 16 = 0x30 and N adds 0; the blink bit makes that 0xB0.
TEST(ColorSetting, TextWrittenBlinkingGetsTheBlinkBit) {
  const struct {
    const char* text;
    int attr;
  } kCases[] = {{"*N/BG", 0xB0}, {"W*/B", 0x97}, {"+W*/N", 0x8F}, {"N/BG", 0x30}, {"GR+/R", 0x4E}};
  for (const auto& c : kCases) {
    ColorSetting s;
    s.Install(c.text);
    EXPECT_EQ(TextAttribute(s.pair(ColorSlot::kStandard)), c.attr) << c.text;
  }
}

}  // namespace
}  // namespace varno
