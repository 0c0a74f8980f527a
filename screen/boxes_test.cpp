/*
 * Checks that MAKEBOX saves the rectangle it draws on and that UNBOX puts that rectangle and the
 * colour back. The usual path is to fill the screen with a pattern, note its image or colour, open
 * a box, then compare the handle, single cells or the whole screen after closing. The handle text
 * is the sole link between the two calls, so its layout is checked by position: 30 characters of
 * colour, 8 digits, then the image. Each test builds its own runtime, so no screen state passes
 * between tests.
 */
#include "screen/boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/base/utf8.h"
#include "runtime/xbase/args.h"
#include "screen/colors.h"
#include "screen/video.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

// A screen where every cell differs from its neighbours in character and attribute, so
// that a cell restored from the wrong place shows.
void FillPattern(Runtime& rt) {
  // Steps of 7 and 3 a row and 1 a column keep neighbours apart: (0,0) holds '!' with attribute 0,
  // (1,0) holds '(' with 3. Characters stay within 33 to 122, so no cell is blank and a blank
  // found later was drawn or cleared.
  for (int r = 0; r < ScreenBuffer::kRows; ++r) {
    for (int c = 0; c < ScreenBuffer::kCols; ++c) {
      rt.screen.buffer.Put(r, c, static_cast<char32_t>('!' + (r * 7 + c) % 90),
                           static_cast<uint8_t>((r * 3 + c) % 256));
    }
  }
}

std::string Screen(Runtime& rt) { return rt.screen.SaveAll(); }

TEST(Makebox, HandleHoldsColourSavedRectangleAndImage) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  t.rt.screen.SetColor("W/B,GR+/R");
  const std::string before_color = t.rt.screen.color();
  // Taken before the box covers it. Shadow 1 falls below and to the left, so the box (5,20)-(9,70)
  // grows to (5,19)-(10,70).
  const std::string image = t.rt.screen.SaveScreen(5, 19, 10, 70);

  std::string h = MAKEBOX(t.rt, Vals(5, 20, 9, 70, "N/BG,N/W", 1)).text();

  // 6 rows of 52 columns are 312 cells, 624 characters, and the 38 before the image make 662. The
  // check is fatal because the substr calls below throw when the text ends before their start.
  ASSERT_EQ(CharCount(h), 662u);
  // Byte positions can be used here because the colour and the digits are plain ASCII; lengths
  // that take in the image need CharCount.
  EXPECT_EQ(h.substr(0, 30), before_color + std::string(30 - before_color.size(), ' '));
  EXPECT_EQ(h.substr(30, 8), "05191070");
  EXPECT_EQ(h.substr(38), image);
  // The box colour stays in force for the caller to write the contents.
  EXPECT_EQ(STANDARD(t.rt), 0x30);
}

// A screen image holds two characters a cell whatever the characters are: wide ones,
// ones code page 437 lacks, attributes of every value.
TEST(Makebox, HandlesAndImagesKeepTheirLengthsAndEveryCharacter) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  // This text starts in the shadow column, 19, and runs on under the box; the next one lies in the
  // shadow row, 10. Wide characters are thus met both where the box covers them and where the
  // shadow recolours them.
  t.rt.screen.buffer.PutText(6, 19, "Ωé€日本語", 0xFF);
  t.rt.screen.buffer.PutText(10, 40, "北京", 0x80);
  const ScreenBuffer before = t.rt.screen.buffer;
  const std::string whole = t.rt.screen.SaveAll();
  EXPECT_EQ(CharCount(whole), 4000u);

  std::string h = MAKEBOX(t.rt, Vals(5, 20, 9, 70, "N/BG,N/W", 1)).text();
  EXPECT_EQ(CharCount(h), 662u);
  UNBOX(t.rt, Vals(h));
  EXPECT_EQ(t.rt.screen.buffer.cells(), before.cells());

  // Cleared first, so that the match below can come only from the saved image.
  t.rt.screen.Clear();
  t.rt.screen.RestoreAll(whole);
  EXPECT_EQ(t.rt.screen.buffer.cells(), before.cells());
  // Three narrow characters and three of two cells each fill nine cells.
  EXPECT_EQ(t.rt.screen.buffer.CellsText(6, 19, 9), "Ωé€日本語");
}

TEST(Makebox, DrawsFrameFillAndShadowInTheBoxColour) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  const ScreenBuffer& s = t.rt.screen.buffer;
  // Copied now, since `s` refers to the live buffer and shows the changed screen after MAKEBOX.
  const char32_t under_shadow = s.CharAt(10, 30);
  MAKEBOX(t.rt, Vals(5, 20, 9, 70, "N/BG", 1));

  EXPECT_EQ(s.CharAt(5, 20), U'┌');
  EXPECT_EQ(s.CharAt(5, 45), U'─');
  EXPECT_EQ(s.CharAt(9, 70), U'┘');
  EXPECT_EQ(s.CharAt(7, 20), U'│');
  EXPECT_EQ(s.CharAt(7, 45), ' ');
  for (int c : {20, 45, 70}) EXPECT_EQ(s.AttrAt(7, c), 0x30) << c;
  // Shadow below and to the left: attribute 7, characters kept.
  EXPECT_EQ(s.AttrAt(10, 30), 7);
  EXPECT_EQ(s.CharAt(10, 30), under_shadow);
  EXPECT_EQ(s.AttrAt(6, 19), 7);
  // These two corners lie in the saved rectangle but outside the shadow, so they keep their
  // pattern attributes, 34 and 100.
  EXPECT_NE(s.AttrAt(5, 19), 7);
  EXPECT_NE(s.AttrAt(10, 70), 7);
}

TEST(Makebox, SavedRectangleFollowsTheShadowAndStopsAtTheEdge) {
  const struct {
    int t, l, b, r, shadow;
    const char* saved;
  } kCases[] = {
      {5, 20, 9, 70, 0, "05200970"},   {5, 20, 9, 70, 1, "05191070"},
      {5, 20, 9, 70, 3, "05201071"},   {5, 20, 9, 70, 7, "04190970"},
      {5, 20, 9, 70, 9, "04200971"},   {20, 0, 24, 79, 1, "20002479"},
      {20, 0, 24, 79, 3, "20002479"},  {0, 0, 4, 10, 7, "00000410"},
      {0, 70, 4, 79, 9, "00700479"},   {5, 20, 9, 70, 5, "05200970"},  // no such shadow
      {20, 60, 30, 90, 3, "20602479"},                                 // cut at the edge
  };
  // A fresh runtime for each case keeps one box's colour and drawing out of the next. At the edge
  // the shadow has no room: for (20,0)-(24,79) with shadow 1, row 25 is cut to 24 and column -1 to
  // 0, so the saved rectangle is the box itself.
  for (const auto& c : kCases) {
    testing::TestRuntime t;
    std::string h = MAKEBOX(t.rt, Vals(c.t, c.l, c.b, c.r, "W/N", c.shadow)).text();
    EXPECT_EQ(h.substr(30, 8), c.saved)
        << c.t << "," << c.l << "," << c.b << "," << c.r << " shadow " << c.shadow;
  }
}

TEST(Makebox, ArgumentCountDecidesColourAndShadow) {
  testing::TestRuntime t;
  t.rt.screen.SetColor("GR+/R");
  // Four arguments: the colour in force and the shadow of C_SHADPOS (1).
  std::string h = MAKEBOX(t.rt, Vals(5, 20, 9, 70)).text();
  EXPECT_EQ(h.substr(30, 8), "05191070");
  // GR+/R is foreground 14 on background 4: 4 * 16 + 14 = 78.
  EXPECT_EQ(t.rt.screen.buffer.AttrAt(5, 20), 78);
  UNBOX(t.rt, Vals(h));
  // Six arguments: shadow 0 counts although it is the value of "no shadow".
  h = MAKEBOX(t.rt, Vals(5, 20, 9, 70, "W/N", 0)).text();
  // Had the 0 been taken for a missing argument, C_SHADPOS would have given 05191070 again.
  EXPECT_EQ(h.substr(30, 8), "05200970");
}

TEST(Makebox, BoxPassingTheEdgeKeepsItsFrameOnTheEdge) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  const std::string before = Screen(t.rt);
  std::string h = MAKEBOX(t.rt, Vals(20, 60, 30, 90, "W/N", 3)).text();
  const ScreenBuffer& s = t.rt.screen.buffer;
  // Row 30 is clamped to 24 and column 90 to 79 before drawing, so the right and bottom sides land
  // on the last column and row.
  EXPECT_EQ(s.CharAt(20, 60), U'┌');
  EXPECT_EQ(s.CharAt(20, 79), U'┐');
  EXPECT_EQ(s.CharAt(24, 79), U'┘');
  EXPECT_EQ(s.CharAt(24, 60), U'└');
  UNBOX(t.rt, Vals(h));
  EXPECT_EQ(Screen(t.rt), before);
}

TEST(Unbox, PutsBackScreenAndTheColourBeforeTheBox) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  t.rt.screen.SetColor("W/B,GR+/R,,,W/N");
  const std::string color = t.rt.screen.color();
  const std::string before = Screen(t.rt);

  std::string h = MAKEBOX(t.rt, Vals(5, 20, 9, 70, "N/BG,N/W", 1)).text();
  t.rt.screen.SetColor("GR+/R");  // the caller installs another colour while the box is up
  EXPECT_EQ(UNBOX(t.rt, Vals(h)).text(), "");

  EXPECT_EQ(Screen(t.rt), before);
  // The setting comes from the handle's first 30 characters with the padding stripped, not from
  // the colour in force when UNBOX is called.
  EXPECT_EQ(t.rt.screen.color(), color);
}

TEST(Unbox, NestedBoxesCloseToTheScreenBefore) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  t.rt.screen.SetColor("W/B");
  const std::string before = Screen(t.rt);
  const std::string color = t.rt.screen.color();

  std::string a = MAKEBOX(t.rt, Vals(2, 5, 20, 60, "N/BG", 3)).text();
  std::string after_a = Screen(t.rt);
  std::string color_a = t.rt.screen.color();
  std::string b = MAKEBOX(t.rt, Vals(6, 30, 15, 75, "W+/N", 9)).text();
  std::string c = MAKEBOX(t.rt, Vals(0, 0, 24, 79, "N/W", 0)).text();
  EXPECT_EQ(CharCount(c), 4038u) << "two characters a cell, after the box's own 38";

  // Boxes close in the reverse order of opening, because each image holds what the earlier boxes
  // had drawn. Closing `a` before `b` would later bring back the part of `a` saved under `b`.
  UNBOX(t.rt, Vals(c));
  UNBOX(t.rt, Vals(b));
  EXPECT_EQ(Screen(t.rt), after_a);
  EXPECT_EQ(t.rt.screen.color(), color_a);
  UNBOX(t.rt, Vals(a));
  EXPECT_EQ(Screen(t.rt), before);
  EXPECT_EQ(t.rt.screen.color(), color);
}

TEST(Unbox, BareImagesLeaveTheColourAlone) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  const std::string before = Screen(t.rt);
  const std::string part = t.rt.screen.SaveScreen(3, 4, 10, 50);
  t.rt.screen.SetColor("GR+/R");
  const std::string color = t.rt.screen.color();

  t.rt.screen.ClearRect(0, 0, 24, 79);
  // Five arguments mark a bare image: the text is not searched for a header, and the rectangle
  // comes from the numbers.
  UNBOX(t.rt, Vals(part, 3, 4, 10, 50));
  EXPECT_EQ(t.rt.screen.SaveScreen(3, 4, 10, 50), part);
  EXPECT_EQ(t.rt.screen.buffer.CharAt(2, 4), ' ');  // nothing outside the rectangle

  t.rt.screen.ClearRect(0, 0, 24, 79);
  // Two arguments mean the whole screen; the value 99 is never read, only counted.
  UNBOX(t.rt, Vals(before, 99));
  EXPECT_EQ(Screen(t.rt), before);
  EXPECT_EQ(t.rt.screen.color(), color);
}

TEST(Unbox, TextThatIsNoHandleRestoresNothing) {
  testing::TestRuntime t;
  FillPattern(t.rt);
  const std::string before = Screen(t.rt);
  // The first two texts end before the digits, and the third has letters among them, so a
  // coordinate is missing and the image step is skipped.
  for (const char* junk : {"", "W/N", "W/N                           xx191070abc"}) {
    UNBOX(t.rt, Vals(junk));
    EXPECT_EQ(Screen(t.rt), before) << junk;
  }
}

TEST(Makebox, LongColourTextIsCutInTheHandle) {
  testing::TestRuntime t;
  t.rt.screen.SetColor("GR+*/BG,GR+*/BG,GR+*/BG,GR+*/BG,GR+*/BG");
  const std::string color = t.rt.screen.color();
  ASSERT_GT(color.size(), 30u);
  std::string h = MAKEBOX(t.rt, Vals(5, 20, 9, 70, "W/N")).text();
  EXPECT_EQ(h.substr(0, 30), color.substr(0, 30));
  UNBOX(t.rt, Vals(h));
  // Restored cut: the fourth pair loses the G of its background.
  EXPECT_EQ(t.rt.screen.color().substr(0, 30), color.substr(0, 30));
  EXPECT_NE(t.rt.screen.color(), color);
}

TEST(Addspace, PadsOrCuts) {
  // A negative count is clamped to 0 before it becomes a size, so -4 gives an empty text just as 0
  // does.
  const struct {
    const char* s;
    int n;
    const char* out;
  } kCases[] = {{"AB", 5, "AB   "}, {"ABCDEF", 3, "ABC"}, {"AB", 2, "AB"},
                {"AB", 0, ""},      {"AB", -4, ""},       {"", 2, "  "}};
  testing::TestRuntime t;
  for (const auto& c : kCases) {
    EXPECT_EQ(ADDSPACE(t.rt, Vals(c.s, c.n)).text(), c.out) << c.s << " " << c.n;
  }
}

}  // namespace
}  // namespace varno
