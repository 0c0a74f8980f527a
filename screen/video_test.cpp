/*
 * Drives the direct-video primitives against an in-memory screen and compares its cells. Where
 * stray writes matter, the buffer is filled with a pattern first and compared with a copy taken
 * before the call. A box drawn by BXX is the reference for the finished XBXX box. The steps in
 * between come from a backend that copies the buffer when a step is presented and adds up the
 * pauses instead of waiting.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "runtime/base/utf8.h"
#include "runtime/display/headless_backend.h"
#include "runtime/ui/runtime.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

using testing::TestRuntime;
using Cell = std::pair<int, int>;

// The whole screen as a screen image.
std::string Bytes(const ScreenBuffer& buf) {
  std::string image;
  for (const varno::Cell& cell : buf.cells()) AppendImageCell(image, cell);
  return image;
}

// Keeps a copy of the screen at every forced Present and adds up the pauses.
class RecordingBackend : public HeadlessBackend {
 public:
  void Present(const ScreenBuffer& screen, bool force) override {
    // The pacer behind XBXX and IMBOX forces a Present just before it pauses, so one entry stands
    // for one paused step. A copy is needed because the same buffer goes on changing.
    if (force) frames.push_back(screen);
    HeadlessBackend::Present(screen, force);
  }
  void Pause(int microseconds) override { paused_micros += microseconds; }

  std::vector<ScreenBuffer> frames;
  long long paused_micros = 0;
};

using RecordingRuntime = testing::RuntimeOn<RecordingBackend>;

// Fills every cell with a character and attribute of its own, so that any cell a
// primitive should not touch shows when it was touched.
void Pattern(ScreenBuffer& buf) {
  // Characters run from A to Z and attributes from 1 to 7: cell (2, 3) gets F and (6 + 3) % 7 + 1
  // = 3. Test colours such as 0x1F or 0x4E can't be mistaken for the pattern.
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c)
      buf.Put(r, c, static_cast<char32_t>('A' + (r + c) % 26), (r * 3 + c) % 7 + 1);
  }
}

std::string Text(const ScreenBuffer& buf, int row, int col, int len) {
  return buf.CellsText(row, col, len);
}

TEST(Video, StandardAndEnhancedReadTheSettingInForce) {
  const struct {
    const char* setting;
    int standard, enhanced;
  } kCases[] = {
      {"W/B,GR+/R,,,W/N", 23, 78},
      {"n/w,+w/n", 112, 15},
      {"N/W+,N/BG", 120, 48},
      {"W*/B", 160, 112},
  };
  // An attribute is background * 16 + foreground: W/B is 1 * 16 + 7 = 23 and GR+/R is 4 * 16 + 14
  // = 78. The + counts on either side of the slash, so N/W+ is 7 * 16 + 8 = 120.
  for (const auto& c : kCases) {
    TestRuntime t;
    t.rt.screen.SetColor(c.setting);
    EXPECT_EQ(STANDARD(t.rt), c.standard) << c.setting;
    EXPECT_EQ(ENHANCED(t.rt), c.enhanced) << c.setting;
  }
}

TEST(Video, DrawingFunctionsReturnTheVideoModeAtEachCall) {
  for (bool color : {true, false}) {
    TestRuntime t(color);
    int mode = color ? 3 : 7;
    EXPECT_EQ(ATT(t.rt, 0, 0, 0, 0, 7), mode);
    EXPECT_EQ(PRNT(t.rt, 0, 0, "x", 7), mode);
    EXPECT_EQ(BXX(t.rt, 1, 1, 3, 3, 7, 0, 0, ""), mode);
    EXPECT_EQ(XBXX(t.rt, 1, 1, 3, 3, 7, 0, 0, "", 0), mode);
  }
}

TEST(Video, AttRecoloursAndWithAFillCharacterWritesIt) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  Pattern(buf);
  const ScreenBuffer before = buf;
  ATT(t.rt, 0, 0, 24, 79, 8);
  for (int r = 0; r < ScreenBuffer::kRows; ++r) {
    for (int c = 0; c < ScreenBuffer::kCols; ++c) {
      ASSERT_EQ(buf.CharAt(r, c), before.CharAt(r, c));
      ASSERT_EQ(buf.AttrAt(r, c), 8);
    }
  }

  ATT(t.rt, 5, 10, 5, 20, 112, "*");
  EXPECT_EQ(Text(buf, 5, 9, 13),
            before.CellsText(5, 9, 1) + std::string(11, '*') + before.CellsText(5, 21, 1));
  EXPECT_EQ(buf.AttrAt(5, 10), 112);
  EXPECT_EQ(buf.AttrAt(5, 20), 112);
  EXPECT_EQ(buf.AttrAt(5, 21), 8);

  ATT(t.rt, 6, 0, 6, 0, 0x190);  // only the low 8 bits reach the cell
  EXPECT_EQ(buf.AttrAt(6, 0), 0x90);
  // An empty fill differs from none: its first character counts as 0 and is written, where the
  // overload without `fill` keeps the character.
  ATT(t.rt, 7, 0, 7, 0, 0x20, "");
  EXPECT_EQ(buf.CharAt(7, 0), 0);
}

TEST(Video, AttComparesCornersAsUnsignedAndStaysOnTheScreen) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  ATT(t.rt, 3, 5, 2, 9, 0x4F);   // top below bottom
  ATT(t.rt, 3, 9, 4, 5, 0x4F);   // left right of right
  ATT(t.rt, -1, 0, 5, 5, 0x4F);  // -1 is 65535: above the bottom
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) ASSERT_EQ(buf.AttrAt(r, c), 7) << r << "," << c;
  }
  ATT(t.rt, 20, 78, -1, 200, 0x4F);  // the far corner is past the screen: cut at its edge
  EXPECT_EQ(buf.AttrAt(24, 79), 0x4F);
  EXPECT_EQ(buf.AttrAt(20, 78), 0x4F);
  EXPECT_EQ(buf.AttrAt(19, 79), 7);
  EXPECT_EQ(buf.AttrAt(21, 0), 7);
}

TEST(Video, PrntWritesLinearlyIntoTheNextRowAndStopsAtTheBufferEnd) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  // The start is cell 3 * 80 + 75 = 315. A to E fill 315 to 319, and F lands on 320, which is row
  // 4, column 0.
  PRNT(t.rt, 3, 75, "ABCDEFGH", 0x1E);
  EXPECT_EQ(Text(buf, 3, 74, 6), " ABCDE");
  EXPECT_EQ(Text(buf, 4, 0, 4), "FGH ");
  EXPECT_EQ(buf.AttrAt(4, 2), 0x1E);
  EXPECT_EQ(buf.AttrAt(4, 3), 7);

  PRNT(t.rt, 24, 78, "xyz", 0x70);
  EXPECT_EQ(Text(buf, 24, 78, 2), "xy");
  EXPECT_EQ(Text(buf, 0, 0, 1), " ");
  // The start is cell -2, so the control characters fall on -2 and -1 and a lands on cell 0. The
  // literal is split because a and b are hex digits and would be read into the escape before them.
  PRNT(t.rt, 0, -2,
       "\x01\x0d"
       "ab",
       0x70);  // the cells before the buffer are dropped
  EXPECT_EQ(Text(buf, 0, 0, 3), "ab ");
  PRNT(t.rt, 10, 10, "\x07\x0a", 0x70);  // control characters as they are
  EXPECT_EQ(Text(buf, 10, 10, 2), "\x07\x0a");
  std::string before = Bytes(buf);
  PRNT(t.rt, 12, 0, "", 0x70);
  EXPECT_EQ(Bytes(buf), before);
}

TEST(Video, BxxDrawsFrameAndFillInOneAttribute) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  Pattern(buf);
  std::string before = Bytes(buf);
  BXX(t.rt, 1, 1, 11, 50, 0x1F, 0, 0, "");
  EXPECT_EQ(Text(buf, 1, 1, 50), "┌" + Repeat("─", 48) + "┐");
  for (int r = 2; r <= 10; ++r) EXPECT_EQ(Text(buf, r, 1, 50), "│" + std::string(48, ' ') + "│");
  EXPECT_EQ(Text(buf, 11, 1, 50), "└" + Repeat("─", 48) + "┘");
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      bool inside = r >= 1 && r <= 11 && c >= 1 && c <= 50;
      // A row is 80 cells of two bytes: cell (2, 3) has its character at 2 * 160 + 6 = 326 and its
      // attribute at 327. This fits `before` because the screen held just the pattern's letters
      // then.
      size_t i = r * 160 + c * 2;
      if (inside) {
        ASSERT_EQ(buf.AttrAt(r, c), 0x1F);
      } else {
        ASSERT_EQ(buf.CharAt(r, c), static_cast<uint8_t>(before[i])) << r << "," << c;
        ASSERT_EQ(buf.AttrAt(r, c), static_cast<uint8_t>(before[i + 1])) << r << "," << c;
      }
    }
  }
}

TEST(Video, BxxThinBoxesAndShortFrames) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  Pattern(buf);
  // Each frame digit is its own position, clockwise from the top left corner with 9 as the inside,
  // so the text read back tells which frame character a cell received.
  BXX(t.rt, 2, 10, 5, 11, 0x70, 0, 0, "123456789");  // two columns wide: no top or bottom edge
  EXPECT_EQ(Text(buf, 2, 10, 2), "13");
  EXPECT_EQ(Text(buf, 3, 10, 2), "84");
  EXPECT_EQ(Text(buf, 5, 10, 2), "75");
  BXX(t.rt, 8, 10, 9, 14, 0x70, 0, 0, "123456789");  // two rows high: no sides, no inside
  EXPECT_EQ(Text(buf, 8, 10, 5), "12223");
  EXPECT_EQ(Text(buf, 9, 10, 5), "76665");
  BXX(t.rt, 12, 10, 14, 14, 0x70, 0, 0, "12345678");  // no fill character: the inside is 0
  // The length is given because the text holds zero bytes, which would end a plain literal. The 4
  // has a literal of its own so that it is not read into an octal escape.
  EXPECT_EQ(Text(buf, 13, 10, 5), std::string("8\0\0\0"
                                              "4",
                                              5));
}

TEST(Video, BxxShadowRecoloursTwoStripsAndKeepsTheirCharacters) {
  // Box (5, 10)-(8, 20).
  const struct {
    int pos;
    std::vector<std::pair<Cell, Cell>> strips;  // inclusive (top, left)-(bottom, right)
  } kCases[] = {
      {1, {{{6, 9}, {9, 9}}, {{9, 10}, {9, 19}}}},
      {3, {{{6, 21}, {9, 21}}, {{9, 11}, {9, 21}}}},
      {7, {{{4, 9}, {4, 19}}, {{5, 9}, {7, 9}}}},
      {9, {{{4, 11}, {4, 21}}, {{5, 21}, {7, 21}}}},
      {0, {}},
      {5, {}},
  };
  for (const auto& c : kCases) {
    TestRuntime t;
    ScreenBuffer& buf = t.rt.screen.buffer;
    Pattern(buf);
    std::string before = Bytes(buf);
    BXX(t.rt, 5, 10, 8, 20, 0x1F, c.pos, 0x30, "");
    // A set, because strips can share a cell: for position 3, column 21 and row 9 meet at (9, 21).
    std::set<Cell> shadow;
    for (const auto& [from, to] : c.strips) {
      for (int r = from.first; r <= to.first; ++r) {
        for (int col = from.second; col <= to.second; ++col) shadow.insert({r, col});
      }
    }
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) {
        if (r >= 5 && r <= 8 && col >= 10 && col <= 20) continue;
        size_t i = r * 160 + col * 2;
        uint8_t want = shadow.count({r, col}) ? 0x30 : static_cast<uint8_t>(before[i + 1]);
        ASSERT_EQ(buf.AttrAt(r, col), want) << "position " << c.pos << " at " << r << "," << col;
        ASSERT_EQ(buf.CharAt(r, col), static_cast<uint8_t>(before[i]));
      }
    }
  }
  TestRuntime t;
  BXX(t.rt, 5, 10, 8, 20, 0x1F, 3, -1, "");  // a negative shadow attribute is 7
  t.rt.screen.buffer.PutAttr(9, 15, 0x44);
  BXX(t.rt, 5, 10, 8, 20, 0x1F, 3, -5, "");
  EXPECT_EQ(t.rt.screen.buffer.AttrAt(9, 15), 7);
  BXX(t.rt, 20, 70, 24, 79, 0x1F, 3, 0x30, "");  // a shadow past the edge is cut
  EXPECT_EQ(t.rt.screen.buffer.AttrAt(0, 0), 7);
}

TEST(Video, XbxxEndsAsBxxDoes) {
  const struct {
    int t, l, b, r, shadow;
    const char* frame;
  } kCases[] = {
      {5, 10, 15, 70, 1, ""},           // wide
      {2, 30, 22, 40, 3, "123456789"},  // tall
      {8, 30, 11, 48, 1, ""},           // the message box
      {0, 0, 24, 79, 0, ""},            // whole screen
      {10, 10, 13, 13, 9, ""},          // square
      {4, 4, 5, 40, 7, ""},             // two rows high
  };
  for (const auto& c : kCases) {
    TestRuntime drawn, grown;
    Pattern(drawn.rt.screen.buffer);
    Pattern(grown.rt.screen.buffer);
    BXX(drawn.rt, c.t, c.l, c.b, c.r, 0x4E, c.shadow, 0x08, c.frame);
    XBXX(grown.rt, c.t, c.l, c.b, c.r, 0x4E, c.shadow, 0x08, c.frame, 50);
    EXPECT_EQ(Bytes(grown.rt.screen.buffer), Bytes(drawn.rt.screen.buffer))
        << c.t << "," << c.l << "-" << c.b << "," << c.r;
  }
}

TEST(Video, XbxxClipsItsCornersToTheScreen) {
  const struct {
    int t, l, b, r;
    int want_t, want_l, want_b, want_r;
  } kCases[] = {
      {30, 90, 40, 100, 0, 0, 24, 79},
      {-3, -1, 10, 10, 0, 0, 10, 10},   // negative is above 24 as unsigned
      {10, 20, 5, 15, 10, 20, 24, 79},  // bottom above top, right left of left
      {20, 70, 30, 85, 20, 70, 24, 79},
  };
  // Top and left are settled first, since bottom and right are compared with them: -3 is 65533 and
  // becomes 0, and in the third case bottom 5 is less than top 10 and becomes 24.
  for (const auto& c : kCases) {
    TestRuntime drawn, grown;
    BXX(drawn.rt, c.want_t, c.want_l, c.want_b, c.want_r, 0x4E, 0, 0, "");
    XBXX(grown.rt, c.t, c.l, c.b, c.r, 0x4E, 0, 0, "", 50);
    EXPECT_EQ(Bytes(grown.rt.screen.buffer), Bytes(drawn.rt.screen.buffer)) << c.t;
  }
}

TEST(Video, XbxxWithAnEightCharacterFrameOnlyRecoloursTheInside) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  Pattern(buf);
  std::string before = Bytes(buf);
  // The missing ninth character is read as 0, which makes the growth set attributes alone, and the
  // frame step leaves the inside out. BXX with the same frame would write character 0 there.
  XBXX(t.rt, 5, 10, 9, 20, 0x4E, 0, 0, "12345678", 50);
  EXPECT_EQ(Text(buf, 5, 10, 11), "12222222223");
  EXPECT_EQ(Text(buf, 7, 10, 1), "8");
  for (int c = 11; c <= 19; ++c) {
    EXPECT_EQ(buf.CharAt(7, c), static_cast<uint8_t>(before[7 * 160 + c * 2]));
    EXPECT_EQ(buf.AttrAt(7, c), 0x4E);
  }
}

// The columns (or rows) painted in a frame's row `row`.
int PaintedInRow(const ScreenBuffer& frame, int row, int attr) {
  int n = 0;
  for (int c = 0; c < 80; ++c) n += frame.AttrAt(row, c) == attr;
  return n;
}

TEST(Video, XbxxGrowsFromTheCentreShowingEachStep) {
  RecordingRuntime wide;
  XBXX(wide.rt, 5, 10, 15, 70, 0x4E, 0, 0, "", 50);
  const auto& frames = wide.backend->frames;
  // The centre is (10, 40), 5 rows from the top edge and 30 columns from the left. Widening
  // without a pause stops 5 columns from that edge, so 5 growth steps remain, one frame each.
  ASSERT_EQ(frames.size(), 5u);
  // First the centre row is widened to the box's proportions: columns 15 to 65.
  EXPECT_EQ(PaintedInRow(frames[0], 10, 0x4E), 51);
  EXPECT_EQ(frames[0].AttrAt(10, 15), 0x4E);
  EXPECT_EQ(PaintedInRow(frames[0], 9, 0x4E), 0);
  // Then each step adds a ring.
  EXPECT_EQ(PaintedInRow(frames[1], 9, 0x4E), 53);
  EXPECT_EQ(PaintedInRow(frames[1], 8, 0x4E), 0);
  EXPECT_EQ(PaintedInRow(frames[4], 6, 0x4E), 59);
  EXPECT_EQ(PaintedInRow(frames[4], 5, 0x4E), 0);
  // The frame comes last.
  for (const auto& f : frames) EXPECT_NE(f.CharAt(10, 10), U'│');
  EXPECT_EQ(wide.rt.screen.buffer.CharAt(10, 10), U'│');

  RecordingRuntime tall;
  XBXX(tall.rt, 2, 30, 22, 40, 0x4E, 0, 0, "", 50);
  ASSERT_EQ(tall.backend->frames.size(), 5u);
  // The centre column is heightened first: rows 7 to 17 in column 35.
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(PaintedInRow(tall.backend->frames[0], r, 0x4E), r >= 7 && r <= 17 ? 1 : 0) << r;
  }
}

TEST(Video, EffectsTakeAFractionOfASecondAndNoneWithoutSpeed) {
  const struct {
    int t, l, b, r;
  } kBoxes[] = {
      {8, 30, 11, 48}, {12, 32, 15, 43}, {5, 20, 15, 50}, {3, 10, 20, 70}, {0, 0, 24, 79}};
  for (const auto& box : kBoxes) {
    RecordingRuntime open;
    // Speed 50 gives 10 counts a step at 5000 microseconds. The first box needs 2 steps, 100000 in
    // all; the full screen needs 13, which would be 650000 and is scaled down to the 200000 limit.
    XBXX(open.rt, box.t, box.l, box.b, box.r, 0x4E, 1, 7, "", 50);
    EXPECT_GE(open.backend->paused_micros, 80000) << box.t << "," << box.l;
    EXPECT_LE(open.backend->paused_micros, 200000) << box.t << "," << box.l;

    RecordingRuntime close;
    int b = std::min(box.b + 1, 24), r = std::min(box.r + 1, 79);  // with the shadow
    // For the first box this is 5 rows of 20 cells at 20 counts and 4 columns of 5 cells at 10
    // counts: 2200 counts at 60 microseconds, or 132000.
    IMBOX(close.rt, box.t, box.l, b, r, close.rt.screen.SaveScreen(box.t, box.l, b, r), 20);
    EXPECT_GE(close.backend->paused_micros, 80000) << box.t << "," << box.l;
    EXPECT_LE(close.backend->paused_micros, 200000) << box.t << "," << box.l;
  }
  RecordingRuntime still;
  XBXX(still.rt, 3, 10, 20, 70, 0x4E, 1, 7, "", -5);
  IMBOX(still.rt, 3, 10, 20, 70, still.rt.screen.SaveScreen(3, 10, 20, 70), 0);
  // With zero counts a step returns before it presents, so neither call leaves a frame; the
  // negative speed is raised to 0.
  EXPECT_EQ(still.backend->paused_micros, 0);
  EXPECT_TRUE(still.backend->frames.empty());
}

TEST(Video, ImboxPutsTheImageBackClosingInFromTheEdges) {
  RecordingRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  Pattern(buf);
  std::string saved = t.rt.screen.SaveAll();
  const ScreenBuffer before = buf;
  // Taken before the box is drawn, and one row and one column larger than the box, because shadow
  // position 3 recolours row 10 and column 70.
  std::string image = t.rt.screen.SaveScreen(5, 20, 10, 70);
  BXX(t.rt, 5, 20, 9, 69, 0x1F, 3, 0x08, "");
  IMBOX(t.rt, 5, 20, 10, 70, image, 20);
  EXPECT_EQ(t.rt.screen.SaveAll(), saved);

  // Row 5 first, then row 10, then column 20, then column 70, then row 6 ...
  const auto& frames = t.backend->frames;
  ASSERT_GE(frames.size(), 5u);
  auto restored = [&](const ScreenBuffer& f, int r, int c) {
    return f.CellAt(r, c) == before.CellAt(r, c);
  };
  EXPECT_TRUE(restored(frames[0], 5, 45));
  EXPECT_FALSE(restored(frames[0], 9, 45));
  EXPECT_TRUE(restored(frames[1], 10, 45));
  EXPECT_FALSE(restored(frames[1], 7, 20));
  EXPECT_TRUE(restored(frames[2], 7, 20));
  // Column 70 carries just the shadow: its letters are unchanged, and attribute 0x08, which the
  // pattern never uses, tells it from a restored cell.
  EXPECT_FALSE(restored(frames[2], 7, 70));
  EXPECT_TRUE(restored(frames[3], 7, 70));
  EXPECT_FALSE(restored(frames[3], 6, 45));
  EXPECT_TRUE(restored(frames[4], 6, 45));
}

TEST(Video, ImboxOverItsOwnImageChangesNothing) {
  TestRuntime t;
  Pattern(t.rt.screen.buffer);
  std::string saved = t.rt.screen.SaveAll();
  IMBOX(t.rt, 3, 10, 20, 70, t.rt.screen.SaveScreen(3, 10, 20, 70), 20);
  IMBOX(t.rt, 0, 0, 24, 79, saved, 20);
  EXPECT_EQ(t.rt.screen.SaveAll(), saved);
}

TEST(Video, ImboxOfATallRectangleStaysInsideIt) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  Pattern(buf);
  std::string saved = t.rt.screen.SaveAll();
  std::string image = t.rt.screen.SaveScreen(2, 30, 23, 32);  // 22 rows, 3 columns
  ATT(t.rt, 0, 0, 24, 79, 0x4F, "#");
  // Eleven rounds close the 22 rows, but the 3 columns are used up after three; from the fourth
  // round left_col is past 32 and right_col below 30, and both are skipped. Otherwise cells beside
  // the rectangle would be written.
  IMBOX(t.rt, 2, 30, 23, 32, image, 20);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      bool inside = r >= 2 && r <= 23 && c >= 30 && c <= 32;
      if (inside) {
        ASSERT_EQ(buf.CharAt(r, c), static_cast<uint8_t>(saved[r * 160 + c * 2]));
      } else {
        ASSERT_EQ(buf.CharAt(r, c), '#') << r << "," << c;
      }
    }
  }
}

TEST(Video, ImboxWithAShortImageFillsOnlyWhatItHolds) {
  TestRuntime t;
  ScreenBuffer& buf = t.rt.screen.buffer;
  // The c has no attribute byte and makes no cell, so row 1 stays as it was. The literals are
  // split because b and c would be read as further hex digits of the escape.
  IMBOX(t.rt, 0, 0, 1, 1,
        "a\x1E"
        "b\x1E"
        "c",
        20);  // 2 x 2 rectangle, one and a half cells
  EXPECT_EQ(Text(buf, 0, 0, 3), "ab ");
  EXPECT_EQ(Text(buf, 1, 0, 2), "  ");
  EXPECT_EQ(buf.AttrAt(1, 0), 7);
  // The image describes the uncut rectangle, 11 rows of 16 cells at 2 bytes. Cells off the screen
  // are skipped but keep their place in it: (24, 79) is cell 4 * 16 + 4 = 68.
  IMBOX(t.rt, 20, 75, 30, 90, std::string(11 * 16 * 2, 'z'), 20);  // cut at the screen edge
  EXPECT_EQ(buf.CharAt(24, 79), 'z');
  EXPECT_EQ(buf.CharAt(19, 79), ' ');
}

}  // namespace
}  // namespace varno
