// F1 in the query screen and in every pop-up: a box of the keys that work there, closed
// by any key, with the screen as it was and no other key changed.
#include "query/help.h"

#include <gtest/gtest.h>

#include <regex>

#include "query/program_session.h"
#include "runtime/display/key_codes.h"
#include "tests/testing/make_table.h"

namespace varno {
namespace {

using testing::ProgramSession;

std::string Cells(const ScreenBuffer& s) {
  std::string image;
  for (const Cell& cell : s.cells()) AppendImageCell(image, cell);
  return image;
}

// The title of the help box a screen shows ("" for none).
std::string HelpTitle(const ScreenBuffer& s) {
  static const std::regex title(R"(\[([A-Za-z ]+): keys\])");
  for (int r = 0; r < 25; ++r) {
    std::smatch m;
    std::string row = s.RowText(r);
    if (std::regex_search(row, m, title)) return m[1];
  }
  return "";
}

// The help boxes shown in a run, in order. Each must leave the screen of the wait before
// it exactly as it was at the wait after it.
std::vector<std::string> HelpBoxes(const std::vector<ScreenBuffer>& waits) {
  std::vector<std::string> titles;
  for (size_t i = 1; i + 1 < waits.size(); ++i) {
    std::string t = HelpTitle(waits[i]);
    if (t.empty()) continue;
    titles.push_back(t);
    EXPECT_EQ(Cells(waits[i - 1]), Cells(waits[i + 1])) << "after the help box " << t;
  }
  return titles;
}

TEST(Help, F1WorksInEveryPopUpAndChangesNothingElse) {
  ProgramSession s;
  testing::MakeTable(
      s.dir().File("cust.dbf"), {{"NAME", 'C', 10}, {"NOTES", 'M', 10}},
      {{Value::Char("ED"), Value::Char("came late")}, {Value::Char("SMITH"), Value::Char("")}});
  const int x = 'x';  // closes a help box; in any list below it would move the highlight
  std::vector<int> keys = {
      'B',                     // Build a new Query
      kF1, x,   kEnter,        // the field picker: NAME
      kF1, x,   kEnter,        // the operator picker: =
      kF1, x,   kF3,           // the value box, then its browser of the table's values
      kF1, x,   kEsc,          // leaves the browser without a value
      kF5, kF1, x,      kEsc,  // the values with their counts, left without a value
      'E', 'D', kEnter,        // the value
      kF1, x,   kEnter,        // the connector menu: DONE
      kF1, x,   'V',           // the menu: View
      kF1, x,   kF4,           // the viewer, then the memo text
      kF1, x,   kEsc,   'Q',   // closes the memo text and the viewer
      'E', kF1, x,      kEnter, kF1, x, 'N',  // the edit box, then Save ? answered NO
      'S', kF1, x,      kEsc,                 // the description of Save, left empty
      kF1, x,   'Q',                          // the menu again: Quit
  };
  EXPECT_EQ(s.Run("cust", keys), "  (NAME=\"ED\")");
  EXPECT_EQ(HelpBoxes(s.waits()),
            (std::vector<std::string>{"Pick list", "Operators", "Value to compare", "Table values",
                                      "Values and counts", "Connector", "Query screen",
                                      "Matching records", "Memo text", "Edit Query", "Question",
                                      "Entry", "Query screen"}));
  // The value box's help names the keys it assigns.
  int value_help = s.FindWait("[Value to compare: keys]");
  ASSERT_GE(value_help, 0);
  EXPECT_GE(
      s.FindWait("F2         compare with another field instead", static_cast<size_t>(value_help)),
      value_help);
  EXPECT_EQ(s.FindWait("F3         pick the value from the table", static_cast<size_t>(value_help)),
            value_help);
  EXPECT_EQ(s.FindWait("F5         the values with their counts", static_cast<size_t>(value_help)),
            value_help);
  // The operator list and the value box say what = and $ do on text.
  const int operator_help = s.FindWait("[Operators: keys]");
  ASSERT_GE(operator_help, 0);
  EXPECT_EQ(s.FindWait("= means begins with", static_cast<size_t>(operator_help)), operator_help);
  EXPECT_EQ(s.FindWait("$ means occurs in", static_cast<size_t>(operator_help)), operator_help);
  EXPECT_EQ(s.FindWait("TRIM(NAME)==\"Jo\"", static_cast<size_t>(operator_help)), operator_help);
  EXPECT_EQ(s.FindWait("the field begins with it", static_cast<size_t>(value_help)), value_help);
  // QUERY took F1 back on Quit.
  EXPECT_EQ(s.rt().keys.KeyProc(kF1), nullptr);
}

// ? is a second help key in the menus and pick lists, where typing does not take it; it
// changes nothing else there.
TEST(Help, QuestionMarkIsHelpInTheMenusAndPickLists) {
  ProgramSession s;
  testing::MakeTable(s.dir().File("cust.dbf"), {{"NAME", 'C', 10}},
                     {{Value::Char("ED")}, {Value::Char("SMITH")}});
  const int x = 'x';
  std::vector<int> keys = {
      'B',      '?', x, kEnter,  // the field picker: NAME
      '?',      x,   kEnter,     // the operator picker: =
      'E',      'D', kEnter,     // the value
      '?',      x,   kEnter,     // the connector menu: DONE
      'E',      kEnter, '?', x, 'N',  // the edit box, then Save ? answered NO
      '?',      x,   'Q',        // the menu: Quit
  };
  EXPECT_EQ(s.Run("cust", keys), "  (NAME=\"ED\")");
  EXPECT_EQ(HelpBoxes(s.waits()), (std::vector<std::string>{"Pick list", "Operators", "Connector",
                                                            "Question", "Query screen"}));
}

// Ctrl-Y deletes from the cursor to the end in every entry, and each entry's help says so.
TEST(Help, CtrlYDeletesToTheEndInEveryEntryAsItsHelpSays) {
  ProgramSession s;
  testing::MakeTable(s.dir().File("cust.dbf"), {{"NAME", 'C', 10}},
                     {{Value::Char("ED")}, {Value::Char("EDWARD")}});
  auto cut = [](const std::string& text, int lefts) {
    std::vector<int> k = testing::Typed(text);
    k.insert(k.end(), lefts, kLeft);
    k.insert(k.end(), {kCtrlY, kF1, 'x'});
    return k;
  };
  std::vector<int> keys = {'B', kEnter, kEnter};
  for (int k : cut("EDWARD", 4)) keys.push_back(k);  // the value box keeps ED
  keys.insert(keys.end(), {kEnter, kEnter, 'S'});
  for (int k : cut("BIG ONE", 4)) keys.push_back(k);  // the description keeps BIG
  keys.insert(keys.end(), {kEnter, 'E', kCtrlY});
  for (int k : cut("NAME=\"ED\".OR..T.", 7)) keys.push_back(k);  // Edit keeps NAME="ED"
  keys.insert(keys.end(), {kEnter, 'Y', 'Q'});
  EXPECT_EQ(s.Run("cust", keys), "NAME=\"ED\"");
  for (const char* title : {"[Value to compare: keys]", "[Entry: keys]", "[Edit Query: keys]"}) {
    const int help = s.FindWait(title);
    ASSERT_GE(help, 0) << title;
    EXPECT_EQ(s.FindWait("Ctrl-Y     delete to the end of the entry", static_cast<size_t>(help)),
              help)
        << title;
  }
  auto stored = DbfTable::Open(s.dir().File("queries.dbf"), DbfTable::Mode::kReadOnly);
  ASSERT_TRUE(stored.ok()) << stored.status().message();
  DbfCursor stored_at(**stored);
  stored_at.Goto(1);
  EXPECT_EQ(stored_at.FieldValue(1).text().substr(0, 4), "BIG ");
}

}  // namespace
}  // namespace varno
