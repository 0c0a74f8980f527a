/*
 * Runs the ready-made message boxes against a scripted keyboard and checks their geometry, text,
 * colours and answers. MSG and MESSYN take their box down before they return, so their tests look
 * at the screen the backend kept at the last key wait; PLSWAIT returns with its box up, so its
 * tests read the live screen. The fixture fills the screen with a pattern and records screen and
 * colour first, and ExpectPutBack compares with that record afterwards. Tables of cases build a
 * new runtime per row, so that no box or key carries over.
 */
#include "screen/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;
using testing::WaitScreensRuntime;

constexpr uint8_t kPopcolText = 0x30;  // N/BG
constexpr uint8_t kPopmenuBar = 0x0F;  // W+/N, the highlighted prompt

// Letter and attribute both change from cell to cell, so a background put back one cell off would
// show. The pattern holds only letters, which FindBox cannot mistake for a frame.
void FillPattern(Runtime& rt) {
  for (int r = 0; r < ScreenBuffer::kRows; ++r) {
    for (int c = 0; c < ScreenBuffer::kCols; ++c) {
      rt.screen.buffer.Put(r, c, static_cast<char32_t>('a' + (r + c) % 26),
                           static_cast<uint8_t>(r * 5 + c));
    }
  }
}

// The corners of the box framed on the screen, found from its top-left corner.
struct Box {
  // Top, left, bottom, right: the order of the corner arguments of MAKEBOX, so expected boxes read
  // like the calls that draw them.
  int t, l, b, r;
  bool operator==(const Box&) const = default;
};
// Lets a failed comparison print the corners in readable form.
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.t << "," << b.l << ")-(" << b.b << "," << b.r << ")";
}
// Scans row by row for the first top-left corner, then follows the top edge right and the left
// edge down. With two boxes on the screen it would report only the upper one.
Box FindBox(const ScreenBuffer& s) {
  for (int t = 0; t < ScreenBuffer::kRows; ++t) {
    for (int l = 0; l < ScreenBuffer::kCols; ++l) {
      if (s.CharAt(t, l) != U'┌') continue;
      // Both searches stop at the screen's edge, so an unclosed frame yields kCols or kRows, which
      // no expected box contains.
      int r = l + 1, b = t + 1;
      while (r < ScreenBuffer::kCols && s.CharAt(t, r) != U'┐') ++r;
      while (b < ScreenBuffer::kRows && s.CharAt(b, l) != U'└') ++b;
      return {t, l, b, r};
    }
  }
  // No frame at all gives a box that equals no real one.
  return {-1, -1, -1, -1};
}

// Runs a pop-up over a patterned screen with the cursor on and checks that it leaves
// screen, colour and cursor as they were; the screen at its last wait is kept.
class PopupTest : public ::testing::Test {
 protected:
  // The snapshots come last, after pattern, colour and cursor are set. The colour is read back
  // from the screen, so the comparison uses the form in which the runtime reports it.
  PopupTest() {
    FillPattern(t_.rt);
    t_.rt.screen.SetColor("W/B,GR+/R");
    t_.rt.screen.SetCursor(true);
    before_ = t_.rt.screen.SaveAll();
    color_ = t_.rt.screen.color();
  }
  void ExpectPutBack() {
    EXPECT_EQ(t_.rt.screen.SaveAll(), before_);
    EXPECT_EQ(t_.rt.screen.color(), color_);
    EXPECT_TRUE(t_.rt.set.Get(SetFlag::kCursor));
  }
  // The screen as the user saw it at the latest wait; it is meaningful only after a pop-up has
  // waited for a key.
  const ScreenBuffer& shown() { return t_.backend->last_wait(); }

  WaitScreensRuntime t_;
  std::string before_;
  std::string color_;
};

using Msg = PopupTest;

TEST_F(Msg, ShowsTheLinesInACentredBoxUntilAKey) {
  t_.backend->PushTextOnWait("xy");
  EXPECT_EQ(MSG(t_.rt, Vals("No matches")).text(), "");
  // Ten characters plus one is below the minimum of 16, so the left column is (79 - 16) / 2 - 1 =
  // 30.5, cut to 30, and the right one 30 + 16 + 2 = 48.
  EXPECT_EQ(FindBox(shown()), (Box{8, 30, 11, 48}));
  EXPECT_EQ(TextAt(shown(), 9, 32, 10), "No matches");
  EXPECT_EQ(TextAt(shown(), 10, 32, 14), "Press a key...");
  EXPECT_EQ(shown().AttrAt(9, 32), kPopcolText);
  EXPECT_EQ(shown().AttrAt(12, 35), 7);  // the shadow below
  EXPECT_FALSE(shown().cursor_visible);
  ExpectPutBack();
  EXPECT_EQ(t_.rt.keys.last_key(), 'x');  // one key consumed
  // The y is still with the backend: the box closed on the first key alone.
  EXPECT_EQ(t_.backend->pending(), 1u);
}

// Widths follow the longest line and heights the number of lines. For 46 characters the inner
// length is 47, giving left (79 - 47) / 2 - 1 = 15 and right 15 + 47 + 2 = 64; two lines put the
// bottom on row 12. Lines of up to 15 characters share the minimum width, and the tenth line adds
// no row.
TEST_F(Msg, BoxSizes) {
  const std::string l46(46, 'a'), l38(38, 'b'), l100(100, 'c');
  const struct {
    std::vector<Value> lines;
    Box box;
  } kCases[] = {
      {{}, {8, 30, 10, 48}},
      {Vals("short"), {8, 30, 11, 48}},
      {Vals(std::string(15, 'x')), {8, 30, 11, 48}},
      {Vals(l46, l38), {8, 15, 12, 64}},
      {Vals("1", "2", "3", "4", "5", "6", "7", "8", "9", "10"), {8, 30, 19, 48}},
      {Vals(l100), {8, 0, 11, 79}},  // cut to 76 characters, so the box fits the screen
  };
  for (const auto& c : kCases) {
    WaitScreensRuntime t;
    t.backend->PushTextOnWait(" ");
    MSG(t.rt, c.lines);
    EXPECT_EQ(FindBox(t.backend->last_wait()), c.box) << c.lines.size() << " lines";
  }
}

TEST_F(Msg, TenArgumentsShowNineLines) {
  t_.backend->PushTextOnWait(" ");
  MSG(t_.rt, Vals("L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10"));
  // The blank after each label is checked too, so "L1" cannot be satisfied by "L10".
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(TextAt(shown(), 8 + k, 32, 3), "L" + std::to_string(k) + " ") << k;
  }
  EXPECT_EQ(TextAt(shown(), 18, 32, 14), "Press a key...");
  ExpectPutBack();
}

TEST_F(Msg, NoLineAndLongLine) {
  // One space for each of the two boxes opened below.
  t_.backend->PushTextOnWait("  ");
  MSG(t_.rt, {});
  EXPECT_EQ(TextAt(shown(), 9, 32, 14), "Press a key...");
  // The 76 equals signs fill the box between its margins, and the three characters after them are
  // dropped, leaving the right frame whole in column 79.
  MSG(t_.rt, Vals(std::string(76, '=') + "cut"));
  EXPECT_EQ(TextAt(shown(), 9, 0, 80), "│ " + std::string(76, '=') + " │");
  ExpectPutBack();
}

TEST_F(Msg, KeysTypedAheadDoNotCloseIt) {
  // One key waits in the backend and one in the runtime's own buffer. INITPAL must discard both,
  // so that only the c, which arrives once the box waits, closes it.
  t_.backend->PushText("a");
  t_.rt.keys.Stuff("b");
  t_.backend->PushTextOnWait("c");
  MSG(t_.rt, Vals("Hello"));
  EXPECT_EQ(t_.rt.keys.last_key(), 'c');
  ExpectPutBack();
}

using Messyn = PopupTest;

TEST_F(Messyn, AsksInAMenuBoxAndPutsBackTheCallersColour) {
  t_.backend->PushTextOnWait("Y");
  Value answer = MESSYN(t_.rt, Vals("Save ?"));
  ASSERT_EQ(answer.type(), Type::kLogical);
  EXPECT_TRUE(answer.logical());
  // The prompts need 2 + 3 + 2 + 2 + 2 = 11 columns and the question 10, so the box runs from 35 -
  // 6 / 2 = 32 to 43. YES starts at 32 + (11 - 7) / 2 = 34 and NO five columns later.
  EXPECT_EQ(FindBox(shown()), (Box{12, 32, 15, 43}));
  EXPECT_EQ(TextAt(shown(), 13, 33, 6), "Save ?");
  EXPECT_EQ(TextAt(shown(), 14, 34, 3), "YES");
  EXPECT_EQ(TextAt(shown(), 14, 39, 2), "NO");
  EXPECT_EQ(shown().AttrAt(13, 33), kPopcolText);  // C_POPMENU's standard pair
  EXPECT_EQ(shown().AttrAt(14, 34), kPopmenuBar);  // the highlight starts on YES
  EXPECT_EQ(shown().AttrAt(14, 39), kPopcolText);
  EXPECT_FALSE(shown().cursor_visible);
  ExpectPutBack();
}

// A prompt can be chosen by its first letter in either case or with the arrows and Enter. Esc
// counts as no.
TEST_F(Messyn, Answers) {
  const struct {
    std::vector<int> keys;
    bool answer;
  } kCases[] = {
      {{'Y'}, true},
      {{'y'}, true},
      {{kEnter}, true},
      {{'N'}, false},
      {{kRight, kEnter}, false},
      {{kEsc}, false},
      {{kRight, kLeft, kEnter}, true},
  };
  for (const auto& c : kCases) {
    WaitScreensRuntime t;
    for (int k : c.keys) t.backend->PushKeysOnWait({k});
    Value v = MESSYN(t.rt, Vals("Quit ?"));
    ASSERT_EQ(v.type(), Type::kLogical);
    EXPECT_EQ(v.logical(), c.answer) << c.keys.size() << " keys, first " << c.keys[0];
  }
}

// The type of the second argument decides whether prompts or position come first. A fourth
// argument without a fifth is no complete pair: the 3 in the last case is ignored and the box
// stays at row 12.
TEST_F(Messyn, PromptsAndPositionFromTheArguments) {
  const struct {
    std::vector<Value> args;
    Box box;
    int row, col1, col2;
    const char* p1;
    const char* p2;
  } kCases[] = {
      {Vals("Save ?", "Keep", "Drop"), {12, 32, 15, 46}, 14, 34, 40, "Keep", "Drop"},
      {Vals("Save ?", 5, 10), {5, 10, 8, 21}, 7, 12, 17, "YES", "NO"},
      {Vals("Save ?", 5, 10, "Ok", "Cancel"), {5, 10, 8, 24}, 7, 12, 16, "Ok", "Cancel"},
      {Vals("Save ?", "Ok", "Cancel", 3, 4), {3, 4, 6, 18}, 5, 6, 10, "Ok", "Cancel"},
      {Vals("Save ?", "Ok"), {12, 32, 15, 43}, 14, 34, 39, "YES", "NO"},  // PARAM_1 unused
      {Vals("Save ?", "Ok", "No", 3), {12, 32, 15, 42}, 14, 34, 38, "Ok", "No"},
  };
  for (const auto& c : kCases) {
    WaitScreensRuntime t;
    // Esc only ends the menu; the box is read from the screen kept at that wait.
    t.backend->PushKeysOnWait({kEsc});
    MESSYN(t.rt, c.args);
    const ScreenBuffer& s = t.backend->last_wait();
    EXPECT_EQ(FindBox(s), c.box) << c.args.size() << " arguments";
    EXPECT_EQ(TextAt(s, c.row, c.col1, static_cast<int>(strlen(c.p1))), c.p1);
    EXPECT_EQ(TextAt(s, c.row, c.col2, static_cast<int>(strlen(c.p2))), c.p2);
  }
}

TEST_F(Messyn, NoArgumentShowsNothing) {
  Value v = MESSYN(t_.rt, {});
  // The result is empty text and not .F., so it can be told from an answer of no.
  EXPECT_EQ(v.type(), Type::kChar);
  EXPECT_EQ(v.text(), "");
  EXPECT_TRUE(t_.backend->waits().empty());
  ExpectPutBack();
}

TEST_F(Messyn, LongQuestionKeepsTheBoxOnTheScreen) {
  t_.backend->PushKeysOnWait({kEsc});
  MESSYN(t_.rt, Vals(std::string(90, 'q')));
  // The question is cut to 75 characters. 35 - 37.5 would put the left column below zero, so it is
  // held at 0, and 75 + 4 makes the right column 79.
  EXPECT_EQ(FindBox(shown()), (Box{12, 0, 15, 79}));
  EXPECT_EQ(TextAt(shown(), 13, 0, 80), "│" + std::string(75, 'q') + "   │");
  ExpectPutBack();
}

using Plswait = PopupTest;

TEST_F(Plswait, OnAndOffPutEverythingBack) {
  PLSWAIT(t_.rt, Vals(true));
  // A reference to the live screen, since PLSWAIT does not wait for a key.
  const ScreenBuffer& s = t_.rt.screen.buffer;
  EXPECT_EQ(FindBox(s), (Box{10, 20, 12, 60}));
  EXPECT_EQ(TextAt(s, 11, 21, 14), "Please wait...");
  EXPECT_EQ(s.AttrAt(11, 21), kPopcolText);
  EXPECT_EQ(t_.rt.screen.color(), color_);  // the caller goes on in its own colour
  EXPECT_EQ(t_.rt.vars.Get("PLS_TOP").number(), 10);
  EXPECT_EQ(t_.rt.vars.Get("PLS_LEFT").number(), 20);
  EXPECT_EQ(t_.rt.vars.Get("PLS_BOT").number(), 12);
  EXPECT_EQ(t_.rt.vars.Get("PLS_RIGHT").number(), 60);
  EXPECT_EQ(t_.rt.vars.Get("PL_WAIT").text().substr(30, 8), "10191360");

  PLSWAIT(t_.rt, Vals(false));
  ExpectPutBack();
  // PLSWAIT(.F.) releases the public variables as well as taking down the box.
  for (const char* name : {"PL_WAIT", "PLS_TOP", "PLS_LEFT", "PLS_BOT", "PLS_RIGHT"}) {
    EXPECT_FALSE(t_.rt.vars.Exists(name)) << name;
  }
}

// Corners count only when all four are given: with three of them the default box is used. The
// 50-character text is cut to the 39 columns between the side frames, so the frame in column 60
// survives.
TEST_F(Plswait, TextAndCorners) {
  const struct {
    std::vector<Value> args;
    Box box;
    int row, col;
    std::string text;
  } kCases[] = {
      {Vals(true, "Counting..."), {10, 20, 12, 60}, 11, 21, "Counting... "},
      {Vals(true, "Counting...", 3, 4, 5), {10, 20, 12, 60}, 11, 21, "Counting..."},
      {Vals(true, "Busy", 2, 5, 6, 30), {2, 5, 6, 30}, 3, 6, "Busy "},
      {Vals(true, std::string(50, 'w')), {10, 20, 12, 60}, 11, 21, std::string(39, 'w') + "│"},
  };
  for (const auto& c : kCases) {
    WaitScreensRuntime t;
    PLSWAIT(t.rt, c.args);
    EXPECT_EQ(FindBox(t.rt.screen.buffer), c.box) << c.args.size();
    // The length is counted in characters, because the frame character takes several bytes in
    // UTF-8.
    EXPECT_EQ(TextAt(t.rt.screen.buffer, c.row, c.col, static_cast<int>(CharCount(c.text))), c.text);
  }
}

TEST_F(Plswait, ClosingNoneAndOpeningTwice) {
  PLSWAIT(t_.rt, Vals(false));
  ExpectPutBack();
  PLSWAIT(t_.rt, Vals(true));
  PLSWAIT(t_.rt, Vals(true, "Again", 2, 2, 6, 40));
  // Row 10, column 60 was the first box's top right corner and lies outside the second box. The
  // saved screen takes two bytes per cell with the character first, hence the doubled index.
  EXPECT_EQ(t_.rt.screen.buffer.CharAt(10, 60), before_[(10 * 80 + 60) * 2]);  // first gone
  PLSWAIT(t_.rt, Vals(false));
  // If the second box had been saved over the first, closing it would bring the first one back
  // here.
  ExpectPutBack();
}

}  // namespace
}  // namespace varno
