/*
 * Drives the input form and the pick list with scripted keys, over variables and arrays set up by
 * name. A test that wants to see an open pop-up lets the script run dry: the wait then throws
 * ScriptExhausted and the box is still on the screen. A test of results scripts every key up to
 * the closing one and compares screen, colour and cursor with what they were before. The fixtures
 * share one runtime per test, so cases in a table run one after another on the same variables.
 */
#include "screen/popups.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/base/cp437.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/colors.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

using testing::TestRuntime;

constexpr char32_t kTopLeft = U'┌';
constexpr char32_t kBottomRight = U'┘';
constexpr char32_t kBottomLeft = U'└';
// The colour display's C_POPCOL and C_POPMENU: N/BG standard, W+/N enhanced for menus.
constexpr uint8_t kBlackOnCyan = 0x30;
constexpr uint8_t kBrightWhiteOnBlack = 0x0F;

std::string Cells(const Runtime& rt, int row, int col, size_t n) {
  return rt.screen.buffer.CellsText(row, col, n);
}

// A screen of changing characters and attributes, so that any cell left changed shows.
void FillPattern(Runtime& rt) {
  for (int r = 0; r < ScreenBuffer::kRows; ++r) {
    for (int c = 0; c < ScreenBuffer::kCols; ++c) {
      // The characters run from ! to z, so the pattern has no frame character that a box check
      // could take for a border.
      rt.screen.buffer.Put(r, c, static_cast<char32_t>('!' + (r * 7 + c) % 90),
                           static_cast<uint8_t>((r * 3 + c) % 256));
    }
  }
}

struct PopupTest : ::testing::Test {
  PopupTest() { INITCOL(t.rt, {}); }
  // The user types each key once the pop-up waits for it.
  void Type(std::initializer_list<int> keys) {
    // Each key is held back until a wait asks for it; keys queued as type-ahead would be thrown
    // away when the pop-up opens.
    for (int k : keys) t.backend->PushKeysOnWait({k});
  }
  // Arrays are stored under upper-case names, while the tests pass lower-case ones to the pop-ups,
  // which must find them all the same. An item given as a default Value stays undefined.
  void SetArray(const char* name, const std::vector<Value>& items) {
    Value a = Value::NewArray(items.size());
    for (size_t i = 0; i < items.size(); ++i) (*a.array())[i] = items[i];
    t.rt.vars.Set(name, a);
  }
  TestRuntime t;
};

// ---- ONE_READ ----

struct OneReadTest : PopupTest {
  // The box as the user sees it while the form waits for the first key.
  void Open(const std::vector<Value>& args) { EXPECT_THROW(ONE_READ(t.rt, args), ScriptExhausted); }
  // Two opposite corners fix all four sides, and the cells beside the top corners must not carry
  // the frame line on.
  bool BoxAt(int top, int left, int bottom, int right) {
    const ScreenBuffer& s = t.rt.screen.buffer;
    return s.CharAt(top, left) == kTopLeft && s.CharAt(bottom, right) == kBottomRight &&
           s.CharAt(top, left - 1) != U'─' && s.CharAt(top, right + 1) != U'─';
  }
};

// The 38-character label makes the inner width 40, so left is (79 - 40) / 2 + 1 = 20 and right 20
// + 40 + 1 = 61. One field needs a depth of 4, which gives rows 11 to 15. Five triples are held to
// four fields, on rows 8 to 18, and widths stop at 75, which puts the right frame in column 79.
TEST_F(OneReadTest, BoxSizeFollowsTheLongestLabelOrValue) {
  t.rt.vars.Set("QUERY_DESC", Value::Char(std::string(30, ' ')));
  t.rt.vars.Set("A", Value::Char("ab"));
  t.rt.vars.Set("WIDE", Value::Char(std::string(80, 'w')));
  const std::string label38 = "Enter a description for this query    ";
  const struct {
    std::vector<Value> args;
    int top, left, bottom, right;
  } kCases[] = {
      {Vals(label38, "query_desc", "@!"), 11, 20, 15, 61},
      {Vals(label38, "query_desc", "@!", "second", "a"), 11, 20, 15, 61},  // one whole triple
      {Vals("x", "a", "", "y", "a", "", "z", "a", "", "w", "a", "", "v", "a", ""), 8, 38, 18, 43},
      {Vals("ab", "a", ""), 11, 38, 15, 43},
      {Vals(std::string(73, 'L'), "a", ""), 11, 3, 15, 79},
      {Vals("wide value", "wide", ""), 11, 3, 15, 79},
  };
  for (const auto& c : kCases) {
    // The previous case ended in an exception before its box was taken down, so the screen is
    // filled anew.
    FillPattern(t.rt);
    Open(c.args);
    EXPECT_TRUE(BoxAt(c.top, c.left, c.bottom, c.right))
        << "args " << c.args.size() << " label " << c.args[0].text();
  }
}

TEST_F(OneReadTest, LabelsAndFieldsAlternateInsideTheBox) {
  t.rt.vars.Set("QUERY_DESC", Value::Char(std::string(30, ' ')));
  t.rt.vars.Set("WHO", Value::Char("ED  "));
  Open(Vals("Enter a description for this query    ", "query_desc", "@!", "Who", "who", ""));
  // Two fields: rows 10 to 16, columns 20 to 61.
  EXPECT_TRUE(BoxAt(10, 20, 16, 61));
  // Each label is followed by its field on the next row, both two columns in from the left frame:
  // labels on rows 11 and 13, fields on 12 and 14.
  EXPECT_EQ(Cells(t.rt, 11, 22, 38), "Enter a description for this query    ");
  EXPECT_EQ(t.rt.screen.buffer.AttrAt(11, 22), kBlackOnCyan);
  EXPECT_EQ(Cells(t.rt, 13, 22, 3), "Who");
  EXPECT_EQ(Cells(t.rt, 14, 22, 4), "ED  ");
  EXPECT_EQ(Cells(t.rt, 15, 21, 40), std::string(40, ' ')) << "the row above the frame";
  EXPECT_EQ(t.rt.screen.buffer.cursor_row, 12) << "editing starts in the first field";
  EXPECT_EQ(t.rt.screen.buffer.cursor_col, 22);
  EXPECT_TRUE(t.rt.screen.buffer.cursor_visible);
}

// At the greatest width of 75 there is room for 73 characters from column 5. The label is cut to
// that, while the 80-character value keeps its length and is edited through a window of 73.
TEST_F(OneReadTest, LongLabelsAndFieldsStayInsideTheBox) {
  t.rt.vars.Set("WIDE", Value::Char(std::string(80, 'w')));
  Open(Vals(std::string(78, 'L'), "wide", ""));
  EXPECT_EQ(t.rt.screen.buffer.CharAt(12, 79), U'│') << "the label leaves the frame alone";
  EXPECT_EQ(t.rt.screen.buffer.CharAt(13, 79), U'│') << "the field scrolls in a window";
  EXPECT_EQ(Cells(t.rt, 13, 5, 73), std::string(73, 'w'));
}

TEST_F(OneReadTest, EditsTheNamedVariablesAndPutsEverythingBack) {
  t.rt.vars.Set("FIRST", Value::Char("aaaa"));
  t.rt.vars.Set("SECOND", Value::Char("bbbb"));
  FillPattern(t.rt);
  t.rt.screen.SetColor("W/B");
  t.rt.screen.SetCursor(false);
  const std::string screen = t.rt.screen.SaveAll();
  const std::string color = t.rt.screen.color();
  // Typing replaces the first characters and leaves the rest. The picture "@!" turns xy into XY,
  // while the second field has no picture and keeps its z in lower case.
  Type({'x', 'y', kEnter, 'z', kEnter});
  EXPECT_EQ(ONE_READ(t.rt, Vals("First", "first", "@!", "Second", "second", "")).text(), "");
  EXPECT_EQ(t.rt.vars.Get("FIRST").text(), "XYAA");
  EXPECT_EQ(t.rt.vars.Get("SECOND").text(), "zbbb");
  EXPECT_EQ(t.rt.screen.SaveAll(), screen);
  EXPECT_EQ(t.rt.screen.color(), color);
  EXPECT_FALSE(t.rt.set.Get(SetFlag::kCursor));

  // The second round starts with the cursor on, so both of its states are seen to be put back.
  t.rt.screen.SetCursor(true);
  Type({'q', kEsc});
  ONE_READ(t.rt, Vals("First", "first", ""));
  EXPECT_EQ(t.rt.vars.Get("FIRST").text(), "XYAA") << "Esc leaves the variable as it was";
  EXPECT_TRUE(t.rt.set.Get(SetFlag::kCursor));
}

// Two arguments make no complete triple. No key is scripted, so a form that opened by mistake
// would throw at its first wait.
TEST_F(OneReadTest, FewerThanThreeArgumentsShowNothing) {
  t.rt.vars.Set("A", Value::Char("ab"));
  FillPattern(t.rt);
  const std::string screen = t.rt.screen.SaveAll();
  EXPECT_EQ(ONE_READ(t.rt, Vals("label", "a")).text(), "");
  EXPECT_EQ(t.rt.screen.SaveAll(), screen);
}

// ---- MCHOICE ----

struct MchoiceTest : PopupTest {
  MchoiceTest() {
    // The pick list calls P_MC_UDF_ by name, so it has to be registered before MCHOICE runs.
    RegisterPopups(t.rt);
    SetArray("FRUIT", {Value::Char("Apple"), Value::Char("banana"), Value::Char("Berry")});
  }
  // Runs MCHOICE to its end and returns the position, counted from 1, or 0 for Esc. The letter
  // option is MCHOICE's seventh argument, so it can only follow the title.
  int Pick(std::initializer_list<int> keys, bool pick_on_letter = false) {
    Type(keys);
    std::vector<Value> args = Vals("fruit", 7, 20, 17, 70, "[Pick]");
    if (pick_on_letter) args.push_back(Value::Logical(true));
    return static_cast<int>(MCHOICE(t.rt, args).number());
  }
};

TEST_F(MchoiceTest, BoxShrinksToTheListAndShowsTheTitle) {
  FillPattern(t.rt);
  // A reference to the live screen, so it shows the second list further down as well.
  const ScreenBuffer& s = t.rt.screen.buffer;
  EXPECT_THROW(Pick({}), ScriptExhausted);  // the list waits for a key: look at it
  EXPECT_EQ(s.CharAt(7, 20), kTopLeft);
  EXPECT_EQ(Cells(t.rt, 7, 21, 7), "[Pick]─");
  EXPECT_EQ(Cells(t.rt, 8, 21, 6), "Apple ");
  EXPECT_EQ(Cells(t.rt, 9, 21, 6), "banana");
  EXPECT_EQ(Cells(t.rt, 10, 21, 6), "Berry ");
  EXPECT_EQ(s.CharAt(11, 20), kBottomLeft) << "three elements: rows 7 to 11";
  EXPECT_EQ(s.CharAt(11, 70), kBottomRight);
  EXPECT_EQ(s.AttrAt(8, 21), kBrightWhiteOnBlack) << "the highlight starts on the first";
  EXPECT_EQ(s.AttrAt(9, 21), kBlackOnCyan);
  EXPECT_FALSE(s.cursor_visible);

  // Without a title the frame stays whole; a long list keeps the given bottom.
  SetArray("MANY", std::vector<Value>(20, Value::Char("item")));
  Type({});
  // Twenty items would need a bottom on row 28. The given row 17 is kept instead, leaving rows 8
  // to 16 for the nine items in view.
  EXPECT_THROW(MCHOICE(t.rt, Vals("many", 7, 20, 17, 70)), ScriptExhausted);
  EXPECT_EQ(Cells(t.rt, 7, 20, 3), "┌──");
  EXPECT_EQ(s.CharAt(17, 20), kBottomLeft);
  EXPECT_EQ(Cells(t.rt, 16, 21, 4), "item");
}

// The list is Apple, banana, Berry, with the highlight on Apple at the start. A b goes to banana,
// and a second one moves on to Berry, whatever the case of the key or the item.
TEST_F(MchoiceTest, WrapsAtBothEndsAndJumpsByFirstLetter) {
  const struct {
    std::initializer_list<int> keys;
    int result;
  } kCases[] = {
      {{kUp, kEnter}, 3},                  // Up on the first goes to the last
      {{kDown, kDown, kDown, kEnter}, 1},  // Down on the last goes to the first
      {{kUp, kDown, kEnter}, 1},
      {{'b', kEnter}, 2},  // either case jumps
      {{'B', kEnter}, 2},
      {{'b', 'B', kEnter}, 3},  // and again to the next
      {{'a', kEnter}, 1},
      {{'q', kHome, kEnd, kLeft, kRight, kEnter}, 1},  // these do nothing
      {{kDown, kEsc}, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Pick(c.keys), c.result) << "first key " << *c.keys.begin();
    // Nothing may be left over: a list that closed early would hand its remaining keys to the next
    // case.
    EXPECT_EQ(t.backend->pending(), 0u);
  }
}

// Letters match without regard to case, but accents count: À passes over apple to reach àla in
// position 4, and è does not find Éclair. Keys and items go beyond code page 437 in either case,
// so matching cannot rest on that page's own letters.
TEST_F(MchoiceTest, AccentedAndOtherScriptsFirstLettersJumpInEitherCase) {
  SetArray("FRUIT", {Value::Char("apple"), Value::Char("Éclair"), Value::Char("œuf"),
                     Value::Char("àla"), Value::Char("Ωmega"), Value::Char("北京")});
  // Turns a character into the key code that the scripted keyboard delivers.
  auto key = [](char32_t c) { return static_cast<int>(Asc(c)); };
  const struct {
    const char* what;
    std::initializer_list<int> keys;
    int result;
  } kCases[] = {
      {"é finds É", {key(U'é'), kEnter}, 2},
      {"É finds É", {key(U'É'), kEnter}, 2},
      {"Œ, outside code page 437, finds œ", {key(U'Œ'), kEnter}, 3},
      {"À finds à, whose upper case code page 437 lacks", {key(U'À'), kEnter}, 4},
      {"ω finds Ω, whose lower case code page 437 lacks", {key(U'ω'), kEnter}, 5},
      {"a wide character", {key(U'北'), kEnter}, 6},
      {"a character no item starts with moves nothing", {key(U'€'), key(U'è'), kEnter}, 1},
  };
  for (const auto& c : kCases) EXPECT_EQ(Pick(c.keys), c.result) << c.what;
  EXPECT_EQ(Pick({key(U'ω')}, true), 5) << "and picks at once when asked";
}

// No Enter follows the matching letter. From Berry, an a goes round to Apple and returns 1; a z
// matches nothing, so the list stays open and the arrow and Enter decide.
TEST_F(MchoiceTest, PickOnLetterReturnsAtOnce) {
  EXPECT_EQ(Pick({'B'}, true), 2);
  EXPECT_EQ(Pick({kDown, kDown, 'a'}, true), 1);
  EXPECT_EQ(Pick({'z', kDown, kEnter}, true), 2);
}

TEST_F(MchoiceTest, PutsScreenColourAndCursorBack) {
  FillPattern(t.rt);
  t.rt.screen.SetColor("W/B");
  const std::string screen = t.rt.screen.SaveAll();
  const std::string color = t.rt.screen.color();
  for (bool cursor : {true, false}) {
    t.rt.screen.SetCursor(cursor);
    EXPECT_EQ(Pick({kDown, kEnter}), 2);
    EXPECT_EQ(t.rt.screen.SaveAll(), screen);
    EXPECT_EQ(t.rt.screen.color(), color);
    EXPECT_EQ(t.rt.set.Get(SetFlag::kCursor), cursor);
  }
  // The variables that MCHOICE shares with its user function must not outlive the call.
  EXPECT_FALSE(t.rt.vars.Exists("FIRST_LTRS")) << "the list's state goes with it";
}

// An array with only undefined elements, a variable that is no array and an unknown name all give
// 0. With no key scripted, a list that opened would throw.
TEST_F(MchoiceTest, NoDefinedElementShowsNothing) {
  SetArray("NOTHING", std::vector<Value>(4));
  t.rt.vars.Set("NOTARRAY", Value::Char("abc"));
  FillPattern(t.rt);
  const std::string screen = t.rt.screen.SaveAll();
  for (const char* name : {"nothing", "notarray", "undefined"}) {
    EXPECT_EQ(MCHOICE(t.rt, Vals(name, 7, 20, 17, 70)).number(), 0) << name;
    EXPECT_EQ(t.rt.screen.SaveAll(), screen) << name;
    EXPECT_TRUE(t.rt.set.Get(SetFlag::kCursor)) << name;
  }
}

// ALPH_RET is also a variable of MCHOICE's own. The caller's array must be found in spite of it,
// and the 2 shows that its second element was picked.
TEST_F(MchoiceTest, AnArrayNamedLikeTheListsStateIsStillFound) {
  SetArray("ALPH_RET", {Value::Char("one"), Value::Char("two")});
  Type({kDown, kEnter});
  EXPECT_EQ(MCHOICE(t.rt, Vals("alph_ret", 7, 20, 17, 70)).number(), 2);
}

}  // namespace
}  // namespace varno
