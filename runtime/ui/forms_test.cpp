#include "runtime/ui/forms.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/base/cp437.h"
#include "runtime/base/date.h"
#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

using testing::TestRuntime;

class ReadTest : public ::testing::Test {
 protected:
  ReadTest() {
    t.rt.screen.SetColor("W/B,GR+/R,,,B/W");
    enh_ = t.rt.screen.EnhancedAttr();
    uns_ = t.rt.screen.UnselectedAttr();
  }
  std::string Cells(int row, int col, int n) const {
    return t.rt.screen.buffer.CellsText(row, col, n);
  }
  uint8_t Attr(int row, int col) const { return t.rt.screen.buffer.AttrAt(row, col); }
  void Set(const char* name, Value v) { t.rt.vars.Set(name, std::move(v)); }
  Value Get(const char* name) const { return t.rt.vars.Get(name); }
  std::string Text(const char* name) const { return Get(name).text(); }

  TestRuntime t;
  uint8_t enh_ = 0, uns_ = 0;
};

TEST_F(ReadTest, GetShowsUnselectedAndTheFieldBeingEditedEnhanced) {
  Set("NAME", Value::Char("abc  "));
  Set("CITY", Value::Char("Rome"));
  t.rt.forms.AddGet(5, 10, "name");
  t.rt.forms.AddGet(6, 10, "M->city");
  EXPECT_EQ(Cells(5, 10, 5), "abc  ");
  EXPECT_EQ(Attr(5, 10), uns_);
  EXPECT_EQ(Attr(5, 14), uns_);
  t.backend->PushKeys({kEnter, 'x'});
  EXPECT_THROW(t.rt.forms.Read(), ScriptExhausted);  // stopped inside the second field
  EXPECT_EQ(Attr(5, 10), uns_);
  EXPECT_EQ(Cells(6, 10, 4), "xome");
  EXPECT_EQ(Attr(6, 10), enh_);
  EXPECT_EQ(Attr(6, 13), enh_);
  EXPECT_EQ(t.rt.screen.row(), 6);  // the cursor at the editing position
  EXPECT_EQ(t.rt.screen.col(), 11);
}

TEST_F(ReadTest, EnterDownUpAndTheEndOfTheForm) {
  const struct {
    const char* keys;
    const char* a;
    const char* b;
  } kCases[] = {
      {"x\ry\r", "xb", "yd"},       {"x\x18y\r", "xb", "yd"},  // Down
      {"\ry\x05x\r\r", "xb", "yd"},                            // Up goes back to the first
      {"\x05x\r\r", "xb", "cd"},                               // Up on the first stays there
      {"x\x03", "xb", "cd"},                                   // PgDn ends the form
      {"x\x12", "xb", "cd"},                                   // PgUp too
      {"\ry\x17", "ab", "yd"},                                 // and Ctrl-End
  };
  for (const auto& c : kCases) {
    Set("A", Value::Char("ab"));
    Set("B", Value::Char("cd"));
    t.rt.forms.AddGet(1, 1, "A");
    t.rt.forms.AddGet(2, 1, "B");
    t.backend->PushText(c.keys);
    t.rt.forms.Read();
    EXPECT_EQ(Text("A"), c.a) << c.keys;
    EXPECT_EQ(Text("B"), c.b) << c.keys;
    EXPECT_EQ(t.backend->pending(), 0u) << c.keys;
    EXPECT_EQ(t.rt.forms.pending_gets(), 0u);
  }
}

TEST_F(ReadTest, ConfirmDecidesWhetherAFullFieldIsLeft) {
  Set("A", Value::Char("  "));
  Set("B", Value::Char("  "));
  t.rt.forms.AddGet(1, 1, "A");
  t.rt.forms.AddGet(2, 1, "B");
  t.backend->PushText("abcd");  // CONFIRM OFF: typing past each end goes on
  t.rt.forms.Read();
  EXPECT_EQ(Text("A"), "ab");
  EXPECT_EQ(Text("B"), "cd");

  t.rt.set.Set(SetFlag::kConfirm, true);
  t.rt.forms.AddGet(1, 1, "A");
  t.rt.forms.AddGet(2, 1, "B");
  t.backend->PushText("xy\rzw\r");
  t.rt.forms.Read();
  EXPECT_EQ(Text("A"), "xy");
  EXPECT_EQ(Text("B"), "zw");
}

// Keys typed ahead go on into the next field, but those beyond the last one, already
// waiting when it filled, are dropped; a key typed afterwards is read as usual.
TEST_F(ReadTest, KeysTypedBeyondAFullLastFieldAreDropped) {
  const struct {
    bool confirm;
    int fields;
    const char* typed;
    const char* a;
    const char* b;
    size_t left;  // keys typed ahead still waiting after the READ
  } kCases[] = {
      {false, 1, "abcdef", "abc", "   ", 0},
      {false, 2, "abcdefgh", "abc", "def", 0},
      {true, 1, "abc\rde", "abc", "   ", 2},  // CONFIRM ON: Enter ends it, the rest stays
      {false, 1, "ab\rcd", "ab ", "   ", 2},
  };
  for (const auto& c : kCases) {
    t.rt.set.Set(SetFlag::kConfirm, c.confirm);
    Set("A", Value::Char("   "));
    Set("B", Value::Char("   "));
    t.rt.forms.AddGet(1, 1, "A");
    if (c.fields == 2) t.rt.forms.AddGet(2, 1, "B");
    t.backend->PushText(c.typed);
    t.backend->PushKeysOnWait({'z'});
    t.rt.forms.Read();
    EXPECT_EQ(Text("A"), c.a) << c.typed;
    EXPECT_EQ(Text("B"), c.b) << c.typed;
    EXPECT_EQ(t.backend->pending(), c.left + 1) << c.typed;
    t.backend->DiscardKeys();
    EXPECT_EQ(t.rt.keys.Inkey(true), 'z') << c.typed;
  }
}

TEST_F(ReadTest, EscKeepsTheValueOfTheFieldBeingEdited) {
  Set("A", Value::Char("ab"));
  Set("B", Value::Char("cd"));
  t.rt.forms.AddGet(1, 1, "A");
  t.rt.forms.AddGet(2, 1, "B");
  t.backend->PushText("x\ry\x1b");
  t.rt.forms.Read();
  EXPECT_EQ(Text("A"), "xb");  // left with Enter: stored
  EXPECT_EQ(Text("B"), "cd");
  EXPECT_EQ(Cells(2, 1, 2), "cd");  // the screen shows it too
  EXPECT_EQ(Attr(2, 1), uns_);
  EXPECT_EQ(t.rt.keys.last_key(), kEsc);

  t.rt.set.Set(SetFlag::kEscape, false);  // Esc does nothing then
  t.rt.forms.AddGet(1, 1, "A");
  t.backend->PushText("\x1bq\r");
  t.rt.forms.Read();
  EXPECT_EQ(Text("A"), "qb");
}

TEST_F(ReadTest, InsertModeSwitchesWithIns) {
  Set("A", Value::Char("abc "));
  t.rt.forms.AddGet(1, 1, "A");
  t.backend->PushKeys({kRight, kIns, 'x', kIns, 'y', kEnter});
  t.rt.forms.Read();
  EXPECT_EQ(Text("A"), "axyc");
  // Each READ starts in overwrite mode.
  t.rt.forms.AddGet(1, 1, "A");
  t.backend->PushKeys({kIns, kEnter});
  t.rt.forms.Read();
  t.rt.forms.AddGet(1, 1, "A");
  t.backend->PushKeys({'z', kEnter});
  t.rt.forms.Read();
  EXPECT_EQ(Text("A"), "zxyc");
}

TEST_F(ReadTest, NumbersDatesAndLogicals) {
  Set("N", Value::Number(0, 10, 0));
  Set("D", Value::Date(kEmptyDate));
  Set("L", Value::Logical(false));
  t.rt.forms.AddGet(1, 1, "N", "99999.99");
  t.rt.forms.AddGet(2, 1, "D");
  t.rt.forms.AddGet(3, 1, "L");
  EXPECT_EQ(Cells(1, 1, 8), "    0.00");
  EXPECT_EQ(Cells(2, 1, 10), "  /  /    ");
  EXPECT_EQ(Cells(3, 1, 1), "F");
  t.backend->PushText("12.5\r");
  t.backend->PushText("13/45/1992");  // filled, but no such date: the field stays
  t.backend->PushKeys({kHome});
  t.backend->PushText("01/15/1992");
  t.backend->PushText("y");
  t.rt.forms.Read();
  EXPECT_DOUBLE_EQ(Get("N").number(), 12.5);
  EXPECT_EQ(Cells(1, 1, 8), "   12.50");  // shown right-aligned once left
  EXPECT_EQ(Get("D").date(), DayNumber(1992, 1, 15));
  EXPECT_TRUE(Get("L").logical());
}

// With SET CENTURY off a date is entered MM/DD/YY, the year read in the 100 years from
// SET EPOCH on.
TEST_F(ReadTest, TwoDigitYearsFallInTheEpochsWindow) {
  t.rt.set.Set(SetFlag::kCentury, false);
  t.rt.set.epoch = 1946;
  Set("A", Value::Date(kEmptyDate));
  Set("B", Value::Date(kEmptyDate));
  t.rt.forms.AddGet(1, 1, "A");
  t.rt.forms.AddGet(2, 1, "B");
  EXPECT_EQ(Cells(1, 1, 9), "  /  /   ");
  t.backend->PushText("01/01/46");
  t.backend->PushText("12/31/45");
  t.rt.forms.Read();
  EXPECT_EQ(Get("A").date(), DayNumber(1946, 1, 1));
  EXPECT_EQ(Get("B").date(), DayNumber(2045, 12, 31));
}

TEST_F(ReadTest, AFieldLeftUntouchedKeepsItsValue) {
  // The number does not fit its picture and shows as stars; passing over it changes nothing.
  Set("N", Value::Number(123456, 10, 0));
  t.rt.forms.AddGet(1, 1, "N", "999");
  EXPECT_EQ(Cells(1, 1, 3), "***");
  t.backend->PushKey(kEnter);
  t.rt.forms.Read();
  EXPECT_DOUBLE_EQ(Get("N").number(), 123456);
}

TEST_F(ReadTest, ScrollingFieldShowsItsWindow) {
  Set("Q", Value::Char(std::string(30, ' ')));
  t.rt.forms.AddGet(15, 9, "Q", "@S5");
  EXPECT_EQ(Cells(15, 14, 1), " ");
  t.backend->PushText("abcdefg");
  EXPECT_THROW(t.rt.forms.Read(), ScriptExhausted);
  EXPECT_EQ(Cells(15, 9, 5), "defg ");
  EXPECT_EQ(t.rt.screen.col(), 13);
  EXPECT_EQ(Attr(15, 14), t.rt.screen.buffer.AttrAt(24, 79));  // nothing beyond the window
}

// The cursor sits on the cell of its character: wide characters before it take two
// columns, combining marks none, and the field scrolls in its columns to keep it in view.
TEST_F(ReadTest, TheCursorSitsOnItsCharactersCell) {
  const struct {
    const char* what;
    const char* value;
    const char* picture;
    std::vector<int> keys;
    int col;            // the cursor's column in the field
    const char* shown;  // the field's cells from its first, each cell's character once
  } kCases[] = {
      {"ASCII", "abcd  ", "", {kRight, kRight}, 2, "abcd  "},
      {"a precomposed accent", "ééab  ", "", {kRight, kRight, kRight}, 3, "ééab  "},
      {"a combining mark takes no column", "e\u0301xy  ", "", {kRight, kRight}, 1, "e\u0301xy  "},
      {"on the mark, the cell of its character", "e\u0301xy  ", "", {kRight}, 0, "e\u0301xy  "},
      {"wide characters take two", "北京ab  ", "", {kRight, kRight, kRight}, 5, "北京ab"},
      {"a wide character typed moves two", "abcdef", "", {kAscBeyond + U'北'}, 2, "北bcde"},
      {"past its columns the field scrolls", "北京ab  ", "", {kEnd}, 4, "京ab  "},
      {"an @S window scrolls by columns",
       "北京北京abc       ",
       "@S5",
       {kRight, kRight, kRight},
       2,
       "北京a"},
      {"and back",
       "北京北京abc       ",
       "@S5",
       {kRight, kRight, kRight, kRight, kRight, kLeft, kLeft, kLeft, kLeft},
       0,
       "京北 "},
      {"never starting on a mark",
       "abe\u0301\u0301xyz",
       "@S3",
       {kRight, kRight, kRight, kRight, kRight, kRight, kRight},
       2,
       "xyz"},
  };
  for (const auto& c : kCases) {
    Set("F", Value::Char(c.value));
    t.rt.forms.AddGet(8, 10, "F", c.picture);
    for (int k : c.keys) t.backend->PushKey(k);
    EXPECT_THROW(t.rt.forms.Read(), ScriptExhausted) << c.what;
    EXPECT_EQ(t.rt.screen.row(), 8) << c.what;
    EXPECT_EQ(t.rt.screen.col(), 10 + c.col) << c.what;
    const int width = static_cast<int>(TextColumns(c.shown));
    EXPECT_EQ(Cells(8, 10, width), c.shown) << c.what;
    t.rt.screen.Clear();
  }
}

TEST_F(ReadTest, ValidKeepsTheCursorInTheFieldUntilTrue) {
  // The entry of a logical answer kept as one character: only T or F is taken.
  Set("COMPARE_TO", Value::Char(" "));
  t.rt.forms.AddGet(11, 27, "M->COMPARE_TO", "", "m->compare_to$\"TF\"");
  t.backend->PushText("t\rx");  // refused by Enter, then by typing past the end
  t.backend->PushText("T");
  t.rt.forms.Read();
  EXPECT_EQ(Text("COMPARE_TO"), "T");

  // Esc after a refusal puts back the value the field had.
  t.rt.forms.AddGet(11, 27, "M->COMPARE_TO", "", "m->compare_to$\"TF\"");
  t.backend->PushText("q\x1b");
  t.rt.forms.Read();
  EXPECT_EQ(Text("COMPARE_TO"), "T");
  EXPECT_EQ(Cells(11, 27, 1), "T");
}

TEST_F(ReadTest, ValidRunsWhenAFieldIsLeftByAnyKeyButEsc) {
  int calls = 0;
  t.rt.procs.AddFunction("COUNT_IT", [&](Core&, Args) {
    ++calls;
    return Value::Logical(true);
  });
  Set("A", Value::Char("ab"));
  Set("B", Value::Char("cd"));
  t.rt.forms.AddGet(1, 1, "A", "", "COUNT_IT()");
  t.rt.forms.AddGet(2, 1, "B");
  t.backend->PushKeys({kEnter, kUp, kPgDn});  // unchanged fields are checked too
  t.rt.forms.Read();
  EXPECT_EQ(calls, 2);
  t.rt.forms.AddGet(1, 1, "A", "", "COUNT_IT()");
  t.backend->PushKeys({'x', kEsc});
  t.rt.forms.Read();
  EXPECT_EQ(calls, 2);
}

TEST_F(ReadTest, SetKeyProcedureRunsInsideTheReadAndQueuesKeys) {
  // Like a picker on F2: it shows something, queues the picked text and an Enter.
  t.rt.procs.Add("PICKER", OnScreen([&](Runtime& rt, Args) {
                   rt.screen.Say(20, 0, "picker");
                   rt.vars.Set("PICKED", Value::Char("yes"));
                   rt.keys.Stuff("Rome\r");
                   return Value::Char("");
                 }));
  t.rt.keys.SetKey(kF2, "PICKER");
  Set("CITY", Value::Char("      "));
  t.rt.forms.AddGet(3, 3, "CITY");
  t.backend->PushKeys({kF2});
  t.rt.forms.Read();
  EXPECT_EQ(Text("CITY"), "Rome  ");
  EXPECT_EQ(Text("PICKED"), "yes");
  EXPECT_EQ(Cells(20, 0, 6), "picker");
}

TEST_F(ReadTest, QueuedTextThatFillsTheFieldEndsTheRead) {
  // A value picked from the table arrives as typed; no Enter is needed when it fills.
  t.rt.procs.Add("BROWSE", OnScreen([&](Runtime& rt, Args) {
                   rt.keys.Stuff("12.50");
                   return Value::Char("");
                 }));
  t.rt.keys.SetKey(kF3, "BROWSE");
  Set("COMPARE_TO", Value::Number(0));
  t.rt.forms.AddGet(11, 27, "M->COMPARE_TO", "99999.99");
  t.backend->PushKeys({kF3});
  t.rt.forms.Read();
  EXPECT_DOUBLE_EQ(Get("COMPARE_TO").number(), 12.5);
  EXPECT_EQ(Get("COMPARE_TO").decimals(), 2);
}

TEST_F(ReadTest, AReadInsideASetKeyProcedureHasItsOwnGets) {
  t.rt.procs.Add("ASK", OnScreen([&](Runtime& rt, Args) {
                   rt.forms.AddGet(10, 10, "INNER");
                   rt.forms.Read();
                   return Value::Char("");
                 }));
  t.rt.keys.SetKey(kF2, "ASK");
  Set("OUTER", Value::Char("ab"));
  Set("INNER", Value::Char("cd"));
  t.rt.forms.AddGet(1, 1, "OUTER");
  t.backend->PushKeys({'x', kF2, 'y', kEnter, 'z'});
  t.rt.forms.Read();
  EXPECT_EQ(t.backend->pending(), 0u);
  EXPECT_EQ(Text("INNER"), "yd");
  EXPECT_EQ(Text("OUTER"), "xz");
}

TEST_F(ReadTest, UndefinedVariableGoesToTheHandler) {
  std::vector<std::string> seen;
  bool define = false;
  t.rt.procs.Add("UNDEF_ERRO", [&](Core& rt, Args a) {
    seen.push_back(TextArg(a, 2) + " " + TextArg(a, 4));
    if (define) rt.vars.Set("NOSUCH", Value::Char("ok"));
    return Value::Logical(define);
  });
  t.rt.forms.AddGet(1, 1, "nosuch");  // given up: no GET
  EXPECT_EQ(t.rt.forms.pending_gets(), 0u);
  define = true;
  t.rt.forms.AddGet(1, 1, "nosuch");  // retried after the handler made it
  EXPECT_EQ(t.rt.forms.pending_gets(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"undefined identifier NOSUCH",
                                            "undefined identifier NOSUCH"}));
  t.rt.forms.ClearGets();
  EXPECT_EQ(t.rt.forms.pending_gets(), 0u);
  t.rt.forms.Read();  // nothing to read: no key is taken
}

TEST_F(ReadTest, ScoreboardDelimitersAndIntensity) {
  // F9 takes a picture of the top row and of the field while the READ runs.
  std::vector<std::string> seen;
  std::vector<uint8_t> attrs;
  t.rt.procs.AddFunction("LOOK", [&](Core&, Args) {
    seen.push_back(Cells(0, 60, 20) + "|" + Cells(4, 4, 4));
    attrs.push_back(Attr(4, 5));
    return Value::Char("");
  });
  t.rt.keys.SetKey(kF9, "LOOK");
  const std::string top = "0123456789ABCDEFGHIJ";
  t.rt.screen.Say(0, 60, top);
  Set("D", Value::Date(kEmptyDate));
  t.rt.forms.AddGet(2, 2, "D");
  t.backend->PushKeys({kIns});
  t.backend->PushText("99999999");  // insert mode, then a date that does not exist
  t.backend->PushKeys({kF9, kIns, kHome});
  t.backend->PushText("0101");  // the next key takes the date text away
  t.backend->PushKeys({kF9, kEsc});
  t.rt.forms.Read();
  t.rt.set.Set(SetFlag::kScoreboard, false);
  t.rt.forms.AddGet(2, 2, "D");
  t.backend->PushKeys({kIns});
  t.backend->PushText("99999999");
  t.backend->PushKeys({kF9, kEsc});
  t.rt.forms.Read();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Ins345Invalid dateIJ|    ", top + "|    ", top + "|    "}));
  EXPECT_EQ(Cells(0, 60, 20), top);

  t.rt.set.Set(SetFlag::kDelimiters, true);
  t.rt.set.Set(SetFlag::kIntensity, false);
  Set("A", Value::Char("ab"));
  t.rt.forms.AddGet(4, 4, "A");
  EXPECT_EQ(Cells(4, 4, 4), ":ab:");
  EXPECT_EQ(Attr(4, 5), t.rt.screen.StandardAttr());
  t.backend->PushKeys({'x', kF9, kEnter});
  t.rt.forms.Read();
  EXPECT_EQ(seen.back(), top + "|:xb:");
  EXPECT_EQ(attrs.back(), t.rt.screen.StandardAttr());
  EXPECT_EQ(Text("A"), "xb");
}

TEST(ReadFields, GetEditsAFieldOfTheCurrentRecord) {
  testing::TempDir dir;
  ASSERT_TRUE(DbfTable::Create(dir.File("people.dbf"), {{"NAME", 'C', 6}, {"AGE", 'N', 3}}).ok());
  TestRuntime t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("people.dbf")));
  t.rt.areas.current().AppendBlank();
  t.rt.vars.Set("NAME", Value::Char("memvar"));
  t.rt.forms.AddGet(1, 1, "name");  // the field comes before the memory variable
  t.rt.forms.AddGet(2, 1, "PEOPLE->AGE");
  t.rt.forms.AddGet(3, 1, "M->NAME");
  t.backend->PushText("Ada\r42\rx\r");
  t.rt.forms.Read();
  const DbfCursor* at = t.rt.areas.current().cursor();
  EXPECT_EQ(at->FieldValue(0).text(), "Ada   ");
  EXPECT_DOUBLE_EQ(at->FieldValue(1).number(), 42);
  EXPECT_EQ(t.rt.vars.Get("NAME").text(), "xemvar");
}

}  // namespace
}  // namespace varno
