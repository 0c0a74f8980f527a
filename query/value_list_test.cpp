// F5 in the value box, as the user sees it: the left side's values with their counts.
#include "query/value_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "query/builder_session.h"
#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/scan.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::Builder;
using testing::kDone;
using testing::Keys;
using testing::kLongRemark;
using testing::Pick;
using testing::TextAt;

std::string Right(const std::string& s, size_t width) {
  return std::string(width - s.size(), ' ') + s;
}

// Ten records of four names (ED 4, FRED 3, ANN 2, one blank), amounts with a blank, dates
// and logicals of every spelling, record 3 marked deleted.
testing::RawDbf People() {
  testing::RawDbf t;
  t.fields = {{"NAME", 'C', 10}, {"AMOUNT", 'N', 6, 2}, {"HIRED", 'D', 8}, {"PAID", 'L', 1}};
  const char* kNames[] = {"ED", "FRED", "ED", "ANN", "FRED", "ED", "", "ANN", "ED", "FRED"};
  const char* kAmounts[] = {"12.50", "", "12.50", "0.00", "12.50", "7.25", "", "", "0.00", "12.50"};
  const char* kDates[] = {"19990601", "20230501", "19990601", "        ", "19990601",
                          "18991230", "19990601", "20230501", "19990601", "19990601"};
  const char* kLogicals = "TtFy?nT TY";
  for (int i = 0; i < 10; ++i) {
    std::string name =
        std::string(kNames[i]) + std::string(10 - std::string(kNames[i]).size(), ' ');
    t.records.push_back(std::string(i == 2 ? "*" : " ") + name + Right(kAmounts[i], 6) + kDates[i] +
                        kLogicals[i]);
  }
  return t;
}

enum PeopleField { kPName = 1, kPAmount, kPHired, kPPaid };

// The wait for a key whose screen shows the list's title; the last one when several do.
int ListWait(Builder& b) {
  int found = -1;
  for (int i = 0; i < static_cast<int>(b.waits().size()); ++i) {
    if (b.waits()[i].RowText(6).find("distinct value") != std::string::npos) found = i;
  }
  return found;
}

// The list's lines, rows 7 to 16, from column `col` on, `width` characters each.
std::vector<std::string> Lines(const ScreenBuffer& s, int col, int width, int rows) {
  std::vector<std::string> lines;
  for (int r = 7; r < 7 + rows; ++r) lines.push_back(TextAt(s, r, col, width));
  return lines;
}

// Most frequent first: the value (as wide as the field), the count, the share, a bar as
// long as the share of the largest count in eighths of its 20 columns; the title and the
// key of the other order in the frame; the box centred as F3's is.
TEST(ValuesWithCounts, ListTheValuesMostFrequentFirst) {
  Builder b(People());
  EXPECT_EQ(b.Run(1, "", {Pick(kPName), Pick(1), kF5, kEsc, kEnter, kDone}), "  (EMPTY(NAME))");
  const int list = ListWait(b);
  ASSERT_GE(list, 0);
  const ScreenBuffer& s = b.waits()[list];
  // 43 columns of a line, a blank either side: the box's frame at columns 16 and 62.
  EXPECT_EQ(TextAt(s, 6, 16, 47), "┌─[ NAME: 4 distinct values in 10 records ]───┐");
  EXPECT_EQ(Lines(s, 18, 43, 5), (std::vector<std::string>{
                                     "ED          4   40.0%  ████████████████████",
                                     "FRED        3   30.0%  ███████████████     ",
                                     "ANN         2   20.0%  ██████████          ",
                                     "            1   10.0%  █████               ",
                                     std::string(43, ' '),
                                 }));
  EXPECT_EQ(TextAt(s, 17, 16, 19), "└─[ F5 by value ]──");
  EXPECT_EQ(TextAt(s, 17, 62, 1), "┘");
  // The highlight over the first line, inside the frame.
  const uint8_t enhanced = s.AttrAt(7, 17);
  EXPECT_NE(enhanced, s.AttrAt(8, 17));
  EXPECT_EQ(s.AttrAt(7, 61), enhanced);
  EXPECT_NE(s.AttrAt(7, 62), enhanced);
}

// Numbers right-aligned with their stored digits and a blank apart from 0.00, dates with
// their century, logicals as F3 shows them and unset ones apart.
TEST(ValuesWithCounts, NumbersDatesAndLogicalsShowAsTheViewerShowsThem) {
  const struct {
    int field;
    int width;  // of the value's column
    std::vector<std::string> values;
  } kCases[] = {
      // Blank amounts count as 0.00 and an unset logical as False, as queries compare them.
      {kPAmount, 6, {"  0.00", " 12.50", "  7.25"}},
      {kPHired, 10, {"06/01/1999", "05/01/2023", "  /  /    ", "12/30/1899"}},
      {kPPaid, 5, {"True ", "False"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    Builder b(People());
    const Keys op = c.field == kPPaid ? Keys(std::vector<int>{}) : Pick(1);
    // Esc leaves the list, the value box, the operator pick (if any) and the field pick.
    const Keys leave = c.field == kPPaid ? Keys(kEsc) : Keys(std::vector<int>{kEsc, kEsc});
    b.Run(1, "", {Pick(c.field), op, kF5, kEsc, leave, kEsc});
    const int list = ListWait(b);
    ASSERT_GE(list, 0);
    const ScreenBuffer& s = b.waits()[list];
    const std::string top = s.RowText(6);
    const int col = static_cast<int>(CharCount(top.substr(0, top.find("┌")))) + 2;
    std::vector<std::string> shown;
    for (const std::string& line : Lines(s, col, c.width, static_cast<int>(c.values.size()))) {
      shown.push_back(line);
    }
    EXPECT_EQ(shown, c.values);
  }
}

// Enter takes the highlighted value as F3 takes it on the same record, the same keys
// typed over the entry, except that with = a text is compared whole; F5 in the list
// switches to value order, the highlight staying on its value.
TEST(ValuesWithCounts, EnterQueuesTheValueAsF3Does) {
  const struct {
    const char* what;
    std::initializer_list<Keys> f5;
    std::initializer_list<Keys> f3;
    std::string f5_term;
    std::string f3_term;
  } kCases[] = {
      {"most frequent",
       {Pick(kPName), Pick(1), kF5, kEnter, kDone},
       {Pick(kPName), Pick(1), kF3, kEnter, kDone},
       "  (TRIM(NAME)==\"ED\")",
       "  (NAME=\"ED\")"},
      {"over typed text",
       {Pick(kPName), Pick(1), "ZZ", kF5, kDown, kEnter, kDone},
       {Pick(kPName), Pick(1), "ZZ", kF3, kDown, kEnter, kDone},
       "  (TRIM(NAME)==\"FRED\")",
       "  (NAME=\"FRED\")"},
      {"value order",
       {Pick(kPName), Pick(1), kF5, kF5, kUp, kEnter, kDone},
       {Pick(kPName), Pick(1), kF3, kDown, kDown, kDown, kEnter, kDone},
       "  (TRIM(NAME)==\"ANN\")",
       "  (NAME=\"ANN\")"},
      {"contains",
       {Pick(kPName), Pick(7), kF5, kEnter, kDone},
       {Pick(kPName), Pick(7), kF3, kEnter, kDone},
       "  (\"ED\"$NAME)",
       "  (\"ED\"$NAME)"},
      {"a number",
       {Pick(kPAmount), Pick(4), kF5, kDown, kEnter, kDone},
       {Pick(kPAmount), Pick(4), kF3, kEnter, kDone},
       "  (AMOUNT>12.50)",
       "  (AMOUNT>12.50)"},
      {"a date",
       {Pick(kPHired), Pick(1), kF5, kDown, kEnter, kDone},
       {Pick(kPHired), Pick(1), kF3, kDown, kEnter, kDone},
       "  (HIRED=CTOD(\"05/01/2023\"))",
       "  (HIRED=CTOD(\"05/01/2023\"))"},
      {"a logical",
       {Pick(kPPaid), kF5, kDown, kEnter, kDone},
       {Pick(kPPaid), kF3, kDown, kDown, kEnter, kDone},
       "  (!PAID)",
       "  (!PAID)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Builder f5(People());
    EXPECT_EQ(f5.Run(1, "", c.f5), c.f5_term);
    Builder f3(People());
    EXPECT_EQ(f3.Run(1, "", c.f3), c.f3_term);
  }
}

// Values that begin with one another, a blank, leading blanks and quotes: Enter on each
// line of the list builds a term that counts what the line said, with = and with <>.
TEST(ValuesWithCounts, TheTermCountsWhatTheListCounted) {
  testing::RawDbf t;
  t.fields = {{"PLACE", 'C', 20}};
  const char* kPlaces[] = {"Jardim",   "Jardim Atlântico", "Jardim", "",  "  Jardim",
                           "O'Hara \"x\"", "Jardim Atlântico", "Jardim", "", "Jardim"};
  for (const std::string p : kPlaces) t.records.push_back(" " + p + std::string(20 - p.size(), ' '));
  const int kValues = 5;
  for (int line = 0; line < kValues; ++line) {
    for (int op : {1, 2}) {
      SCOPED_TRACE(std::to_string(line) + (op == 1 ? " =" : " <>"));
      Builder b(t);
      const std::string query =
          b.Run(1, "", {Pick(1), Pick(op), kF5, std::vector<int>(line, kDown), kEnter, kDone});
      const int list = ListWait(b);
      ASSERT_GE(list, 0);
      // The count is the number before the share in per cent.
      const std::string row = b.waits()[list].RowText(7 + line);
      const size_t share = row.find_last_of(' ', row.find('%'));
      const size_t end = row.find_last_not_of(' ', share);
      const int count = std::stoi(row.substr(row.find_last_of(' ', end) + 1));
      EXPECT_EQ(CountFor(b.rt(), query), op == 1 ? count : 10 - count) << query;
    }
  }
}

// Values that queries compare as one although their bytes differ: numbers blank, 0, 0.00,
// .00 and -0.00; logicals true, false, unset and ?; dates blank; text blank, with leading
// blanks, and one value beginning another.
testing::RawDbf Blanks() {
  testing::RawDbf t;
  t.fields = {{"AMT", 'N', 6, 2}, {"QTY", 'N', 3}, {"OK", 'L', 1}, {"SINCE", 'D', 8},
              {"NAME", 'C', 6}};
  const char* kAmts[] = {"  0.00", "      ", "   .00", " -0.00", "  1.50",
                         "      ", "  1.50", " -1.50", "  0.00", "  2.00"};
  const char* kQtys[] = {"  0", "   ", " -0", "  0", "  5", "   ", "  5", "  1", "   ", "  0"};
  const char* kOks = "TF ?tfNY T";
  const char* kDates[] = {"        ", "20240101", "        ", "20240101", "19991231",
                          "20240101", "        ", "19991231", "20240101", "        "};
  const char* kNames[] = {"", "  A", "A", "A B", "", "AB", " A", "A", "", "A B"};
  for (int i = 0; i < 10; ++i) {
    const std::string name = kNames[i];
    t.records.push_back(std::string(" ") + kAmts[i] + kQtys[i] + kOks[i] + kDates[i] + name +
                        std::string(6 - name.size(), ' '));
  }
  return t;
}

// The same cases in a table with null flags: NULL beside the blank value of each type.
testing::RawDbf NullBlanks() {
  testing::RawDbf t;
  t.version = 0x30;
  t.backlink = 263;
  t.fields = {{"AMT", 'N', 6, 2, 0x02},
              {"OK", 'L', 1, 0, 0x02},
              {"SINCE", 'D', 8, 0, 0x02},
              {"NAME", 'C', 4, 0, 0x02},
              {"_NullFlags", '0', 1, 0, 0x05}};
  // Bits 0 to 3: AMT, OK, SINCE and NAME are NULL.
  t.records = {" " + std::string("  0.00T20240101A   ") + '\x00',
               " " + std::string("      F        AB  ") + '\x07',
               " " + std::string("  1.50         A   ") + '\x00',
               " " + std::string("  0.00?20240101    ") + '\x00',
               " " + std::string("      T        A   ") + '\x0D'};
  return t;
}

// Each line's count, read from the list's rows until the list ends.
std::vector<int> ListedCounts(const ScreenBuffer& s) {
  std::vector<int> counts;
  for (int row = 7;; ++row) {
    const std::string text = s.RowText(row);
    const size_t percent = text.find('%');
    if (percent == std::string::npos) return counts;
    const size_t share = text.find_last_of(' ', percent);
    const size_t end = text.find_last_not_of(' ', share);
    counts.push_back(std::stoi(text.substr(text.find_last_of(' ', end) + 1)));
  }
}

// Enter on every line of the list, for every kind of value, builds a term whose count is
// the line's count (with <>, the rest of the records).
TEST(ValuesWithCounts, EveryLinesTermCountsWhatTheLineCounted) {
  const struct {
    const char* table;
    testing::RawDbf dbf;
    int field;
    bool logical;
    int lines;  // values as queries tell them apart
  } kCases[] = {
      {"plain", Blanks(), 1, false, 4},  // 0, 1.50, -1.50, 2.00
      {"plain", Blanks(), 2, false, 3},  // 0, 5, 1
      {"plain", Blanks(), 3, true, 2},
      {"plain", Blanks(), 4, false, 3},
      {"plain", Blanks(), 5, false, 6},
      {"null flags", NullBlanks(), 1, false, 2},
      {"null flags", NullBlanks(), 2, true, 2},
      {"null flags", NullBlanks(), 3, false, 2},
      {"null flags", NullBlanks(), 4, false, 3},
  };
  for (const auto& c : kCases) {
    const int records = static_cast<int>(c.dbf.records.size());
    std::vector<int> listed;
    {
      Builder b(c.dbf);
      b.Run(1, "", {Pick(c.field), c.logical ? Keys(std::vector<int>{}) : Pick(1), kF5, kEsc,
                    kEsc, c.logical ? Keys(std::vector<int>{}) : Keys(kEsc), kEsc});
      const int list = ListWait(b);
      ASSERT_GE(list, 0) << c.table << " " << c.field;
      listed = ListedCounts(b.waits()[list]);
    }
    EXPECT_EQ(static_cast<int>(listed.size()), c.lines) << c.table << " " << c.field;
    for (size_t line = 0; line < listed.size(); ++line) {
      for (int op : c.logical ? std::vector<int>{0} : std::vector<int>{1, 2}) {
        SCOPED_TRACE(std::string(c.table) + " field " + std::to_string(c.field) + " line " +
                     std::to_string(line) + (op == 2 ? " <>" : ""));
        Builder b(c.dbf);
        const std::string query =
            b.Run(1, "", {Pick(c.field), op == 0 ? Keys(std::vector<int>{}) : Pick(op), kF5,
                          std::vector<int>(line, kDown), kEnter, kDone});
        EXPECT_EQ(CountFor(b.rt(), query), op == 2 ? records - listed[line] : listed[line])
            << query;
      }
    }
  }
}

// A value wider than the box's 40 columns is taken whole, as F3 takes it: nothing
// reaches the connector menu. The table is left on the record chosen.
TEST(ValuesWithCounts, AValueWiderThanTheBoxIsTakenWhole) {
  Builder b;
  EXPECT_EQ(b.Run(1, "", {Pick(testing::staff::kRemark), Pick(1), kF5, kEnter, kDone}),
            "  (TRIM(REMARK)==\"" + kLongRemark + "\")");
  EXPECT_EQ(TextAt(b.waits().back(), 6, 22, 4), "DONE");
  EXPECT_EQ(b.rt().areas.current().recno(), 1u);
  // The list showed the whole value.
  const int list = ListWait(b);
  ASSERT_GE(list, 0);
  EXPECT_NE(b.waits()[list].RowText(7).find(kLongRemark), std::string::npos);
}

// Typing goes to the first value, in the order shown, that begins with the text typed so
// far, case aside; a text no value begins with is dropped and the highlight stays.
TEST(ValuesWithCounts, TypingGoesToTheFirstValueBeginningWithIt) {
  const struct {
    const char* what;
    Keys keys;
    std::string expected;
  } kCases[] = {
      {"a letter", std::vector<int>{'a', kEnter}, "  (TRIM(NAME)==\"ANN\")"},
      {"two letters", std::vector<int>{'f', 'r', kEnter}, "  (TRIM(NAME)==\"FRED\")"},
      {"a text no value begins with", std::vector<int>{'a', 'x', kEnter}, "  (TRIM(NAME)==\"ANN\")"},
      {"a fresh start after a move", std::vector<int>{'f', kUp, 'e', kEnter},
       "  (TRIM(NAME)==\"ED\")"},
      {"in value order", std::vector<int>{kF5, 'f', kEnter}, "  (TRIM(NAME)==\"FRED\")"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Builder b(People());
    EXPECT_EQ(b.Run(1, "", {Pick(kPName), Pick(1), kF5, c.keys, kDone}), c.expected);
  }
}

// In every code page an accented letter sorts beside its base letter, case aside, in value
// order, and typing the base letter finds it.
TEST(ValuesWithCounts, AccentedLettersSortBesideTheirBaseLetters) {
  const struct {
    uint8_t driver;
    std::string a_acute;  // á in the code page
  } kCodePages[] = {{0x01, "\xA0"}, {0x02, "\xA0"}, {0x03, "\xE1"}, {0x00, "\xC3\xA1"}};
  for (const auto& cp : kCodePages) {
    SCOPED_TRACE(cp.driver);
    testing::RawDbf t;
    t.driver = cp.driver;
    t.fields = {{"PLACE", 'C', 8}};
    const std::string accented = cp.a_acute + "guas";
    for (const std::string& p : {std::string("Vila"), std::string("Vila"), std::string("Vila"),
                                 accented, accented, std::string("Aguas"), std::string("Zeta")}) {
      t.records.push_back(" " + p + std::string(8 - p.size(), ' '));
    }
    Builder b(t);
    EXPECT_EQ(b.Run(1, "", {Pick(1), Pick(1), kF5, kF5, kEsc, kEsc, kEsc, kEsc}), "");
    const int list = ListWait(b);
    ASSERT_GE(list, 0);
    std::vector<std::string> order;
    for (int row = 7; row < 11; ++row) {
      const std::string line = b.waits()[list].RowText(row);
      const size_t first = line.find_first_not_of(" │", line.find("│") + 3);
      order.push_back(line.substr(first, line.find(' ', first) - first));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Aguas", "águas", "Vila", "Zeta"}));
    Builder typed(t);
    EXPECT_EQ(typed.Run(1, "", {Pick(1), Pick(1), kF5, 'a', kEnter, kDone}),
              "  (TRIM(PLACE)==\"águas\")");
  }
}

// Esc leaves the list with nothing typed; the table stays on its record, and its keys
// are free again once the value box closes.
TEST(ValuesWithCounts, EscQueuesNothing) {
  Builder b(People());
  b.rt().areas.current().Goto(6);
  EXPECT_EQ(b.Run(1, "", {Pick(kPName), Pick(1), "AL", kF5, kDown, kEsc, kEnter, kDone}),
            "  (NAME=\"AL\")");
  EXPECT_EQ(b.rt().areas.current().recno(), 6u);
  EXPECT_EQ(b.rt().keys.KeyProc(kF5), nullptr);
}

// A table without records lists nothing, and Enter there takes nothing.
TEST(ValuesWithCounts, AnEmptyTableListsNothing) {
  testing::RawDbf t;
  t.fields = {{"CODE", 'C', 4}};
  Builder b(t);
  EXPECT_EQ(b.Run(1, "", {Pick(1), Pick(1), "AB", kF5, kDown, kF5, kEnter, kEnter, kDone}),
            "  (CODE=\"AB\")");
  const int list = ListWait(b);
  ASSERT_GE(list, 0);
  EXPECT_NE(b.waits()[list].RowText(6).find("[ CODE: 0 distinct values in 0 records ]"),
            std::string::npos);
}

// Text of characters two columns wide is cut before the one that would pass its column,
// which ends in the mark, and never through the frame.
TEST(ValuesWithCounts, WideCharactersAreCutWhole) {
  std::string wide = "a";
  for (int i = 0; i < 30; ++i) wide += "漢";
  testing::RawDbf t;
  t.fields = {{"TITLE", 'C', 100}};
  t.records = {" " + wide + std::string(100 - wide.size(), ' ')};
  Builder b(t);
  b.Run(1, "", {Pick(1), Pick(1), kF5, kEsc, kEsc, kEsc, kEsc});
  const int list = ListWait(b);
  ASSERT_GE(list, 0);
  const ScreenBuffer& s = b.waits()[list];
  // The value's column takes 53 of the 76 columns: "a", 25 characters, a blank, the mark.
  std::string cut = "a";
  for (int i = 0; i < 25; ++i) cut += "漢";
  const std::string row = s.RowText(7);
  EXPECT_NE(row.find("│ " + cut + " »  1  100.0%  ██████████ │"), std::string::npos) << row;
  EXPECT_EQ(TextAt(s, 7, 79, 1), "│");
}

// With the limits reached the title says the list holds the first values met, the frame
// how many records hold others; the counts of those listed stay right.
TEST(ValuesWithCounts, PastTheLimitTheListSaysItIsIncomplete) {
  Builder b(People());
  b.rt().procs.Add("Q_CURR_CNT", OnScreen([](Runtime& rt, Args) {
                     return ShowValueCounts(rt, {2, 1 << 20});
                   }));
  b.Run(1, "", {Pick(kPName), Pick(1), kF5, kEsc, kEsc, kEsc, kEsc});
  const int list = ListWait(b);
  ASSERT_GE(list, 0);
  const ScreenBuffer& s = b.waits()[list];
  EXPECT_NE(s.RowText(6).find("[ NAME: first 2 distinct values in 10 records ]"),
            std::string::npos);
  EXPECT_NE(s.RowText(17).find("[ list incomplete: 3 records hold values not listed ]"),
            std::string::npos)
      << s.RowText(17);
  EXPECT_NE(s.RowText(7).find("ED          4   40.0%"), std::string::npos) << s.RowText(7);
  EXPECT_NE(s.RowText(8).find("FRED        3   30.0%"), std::string::npos) << s.RowText(8);
}

// Esc pressed while the values are counted stops the count where it was asked for; the
// list shows the values met so far and where the count stopped.
TEST(ValuesWithCounts, EscStopsTheCount) {
  testing::RawDbf t;
  t.fields = {{"CODE", 'C', 4}};
  for (int r = 1; r <= 3000; ++r) t.records.push_back(r % 3 == 0 ? " AAA " : " BB  ");
  Builder b(t);
  b.rt().vars.Set("FIELDNAME", Value::Char("CODE"));
  b.rt().vars.Set("FIELDTYPE", Value::Char("C"));
  b.keys().PushKeys({'x', kEsc});  // pressed while it counts
  b.keys().PushKeysOnWait({kEsc});
  ShowValueCounts(b.rt(), {});
  ASSERT_EQ(b.waits().size(), 1u);
  const ScreenBuffer& s = b.waits()[0];
  // Where it stopped is the end of one of the scan's blocks, whatever their size.
  const std::string frame = s.RowText(17);
  const size_t at = frame.find("[ stopped at record ");
  ASSERT_NE(at, std::string::npos) << frame;
  const int stopped = std::atoi(frame.c_str() + at + 20);
  ASSERT_GT(stopped, 0);
  ASSERT_LT(stopped, 3000);
  EXPECT_NE(frame.find(std::to_string(stopped) + " of 3000 ]"), std::string::npos) << frame;
  EXPECT_NE(s.RowText(6).find("[ CODE: 2 distinct values in " + std::to_string(stopped) +
                              " records ]"),
            std::string::npos)
      << s.RowText(6);
  const int aaa = stopped / 3;
  EXPECT_NE(s.RowText(7).find("BB"), std::string::npos) << s.RowText(7);
  EXPECT_NE(s.RowText(7).find(" " + std::to_string(stopped - aaa) + "   "), std::string::npos)
      << s.RowText(7);
  EXPECT_NE(s.RowText(8).find("AAA"), std::string::npos) << s.RowText(8);
  EXPECT_NE(s.RowText(8).find(" " + std::to_string(aaa) + "   "), std::string::npos)
      << s.RowText(8);
}

// The box over the value box while the values are counted, and the list after it, open
// and close at once, with the boxes' growing effect on: every screen shown holds the box
// whole, its corners and its lines, until the list's, and the list leaves the screen as
// it found it.
TEST(ValuesWithCounts, TheCountingBoxAndTheListOpenAtOnce) {
  Builder b(People());
  Runtime& rt = b.rt();
  rt.vars.Set("C_XPLODE", Value::Logical(true));
  rt.vars.Set("FIELDNAME", Value::Char("NAME"));
  rt.vars.Set("FIELDTYPE", Value::Char("C"));
  const ScreenBuffer before = rt.screen.buffer;
  b.keys().PushKeysOnWait({kEsc});
  b.keys().KeepPresented();
  ShowValueCounts(rt, {});
  const std::vector<ScreenBuffer>& shown = b.keys().presented();
  ASSERT_GE(shown.size(), 2u);
  for (size_t i = 0; i + 1 < shown.size(); ++i) {
    SCOPED_TRACE(i);
    const ScreenBuffer& s = shown[i];
    EXPECT_EQ(TextAt(s, 6, 20, 21), "┌─[Counting values]──");
    EXPECT_EQ(TextAt(s, 6, 59, 1), "┐");
    EXPECT_EQ(TextAt(s, 7, 20, 40), "│ Record 10 of 10" + std::string(22, ' ') + "│");
    EXPECT_EQ(TextAt(s, 8, 20, 40), "│ Esc stops the count" + std::string(18, ' ') + "│");
    EXPECT_EQ(TextAt(s, 9, 20, 40), "└" + Repeat("─", 38) + "┘");
  }
  EXPECT_EQ(TextAt(shown.back(), 6, 16, 47), "┌─[ NAME: 4 distinct values in 10 records ]───┐");
  EXPECT_EQ(shown.back().RowText(6).find("Counting"), std::string::npos);
  for (int row = 0; row < before.rows(); ++row) {
    EXPECT_EQ(rt.screen.buffer.RowText(row), before.RowText(row)) << row;
    for (int col = 0; col < before.cols(); ++col) {
      ASSERT_EQ(rt.screen.buffer.AttrAt(row, col), before.AttrAt(row, col)) << row << "," << col;
    }
  }
}

// Sixty distinct codes of a field 120 wide, V01 the most frequent, then in value order.
testing::RawDbf ManyCodes() {
  testing::RawDbf t;
  t.fields = {{"CODE", 'C', 120}};
  for (int v = 1; v <= 60; ++v) {
    char code[8];
    std::snprintf(code, sizeof code, "V%02d", v);
    const std::string value = std::string(code) + std::string(100, '.') + "END";
    for (int n = 0; n < (v == 1 ? 2 : 1); ++n) {
      t.records.push_back(" " + value + std::string(120 - value.size(), ' '));
    }
  }
  return t;
}

// On a larger screen the list takes all the rows down to 9 above the bottom and as much
// width as the values want, centred; it lays itself out again when the screen is resized.
TEST(ValuesWithCounts, TheListFillsALargerScreenAndFollowsAResize) {
  const struct {
    ScreenSize size;
    int lines;   // of values shown
    bool whole;  // the values show whole
  } kCases[] = {{{25, 80}, 10, false}, {{50, 160}, 35, true}, {{60, 240}, 45, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size.cols);
    Builder b(ManyCodes());
    b.keys().SetSize(c.size);
    b.rt().screen.FitDisplay();
    b.Run(1, "", {Pick(1), Pick(1), kF5, kEsc, kEsc, kEsc, kEsc});
    const int list = ListWait(b);
    ASSERT_GE(list, 0);
    const ScreenBuffer& s = b.waits()[list];
    int shown = 0;
    for (int r = 7; r < s.rows(); ++r) shown += s.RowText(r).find("│ V") != std::string::npos;
    EXPECT_EQ(shown, c.lines);
    const int bottom = 7 + c.lines;
    EXPECT_NE(s.RowText(bottom).find("└─[ F5 by value ]"), std::string::npos) << s.RowText(bottom);
    EXPECT_EQ(s.RowText(7).find("END") != std::string::npos, c.whole) << s.RowText(7);
    const std::string top = s.RowText(6);
    const int left = static_cast<int>(CharCount(top.substr(0, top.find("┌"))));
    const int right = static_cast<int>(CharCount(top.substr(0, top.find("┐"))));
    EXPECT_LE(std::abs(left - (s.cols() - 1 - right)), 1) << "centred: " << top;
  }

  // Resized while open: laid out anew, the highlight kept.
  Builder b(ManyCodes());
  b.rt().vars.Set("FIELDNAME", Value::Char("CODE"));
  b.rt().vars.Set("FIELDTYPE", Value::Char("C"));
  b.keys().PushKeysOnWait({kDown, kDown});
  b.keys().PushResizeOnWait({50, 160});
  b.keys().PushKeysOnWait({kEsc});
  ShowValueCounts(b.rt(), {});
  const ScreenBuffer& s = b.waits().back();
  EXPECT_EQ(s.cols(), 160);
  EXPECT_NE(s.RowText(41).find("│ V"), std::string::npos) << s.RowText(41);
  EXPECT_NE(s.AttrAt(9, 20), s.AttrAt(8, 20)) << "the highlight on the third value";
  EXPECT_NE(s.RowText(9).find("V03"), std::string::npos);
}

// The wheel moves the highlight, a click on a row takes its value, and a click outside
// the box closes the list as Esc does.
TEST(ValuesWithCounts, TheMouseScrollsPicksAndCloses) {
  using testing::Keys;
  const int kWheelDown = MouseCode({MouseAction::kWheelDown, MouseButton::kNone, 10, 40});
  const int kClickRow9 = MouseCode({MouseAction::kPress, MouseButton::kLeft, 9, 40});
  const int kClickOutside = MouseCode({MouseAction::kPress, MouseButton::kLeft, 2, 2});
  {
    Builder b(People());
    // Down 3 with the wheel (the blank name), then a click on the third row: ANN.
    EXPECT_EQ(b.Run(1, "", {Pick(kPName), Pick(1), kF5, kWheelDown, kClickRow9, kDone}),
              "  (TRIM(NAME)==\"ANN\")");
  }
  {
    Builder b(People());
    EXPECT_EQ(b.Run(1, "", {Pick(kPName), Pick(1), "AL", kF5, kClickOutside, kEnter, kDone}),
              "  (NAME=\"AL\")");
  }
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// The last wait for a key whose screen's row 6 (the list's title) holds `text`.
int TitleWait(Builder& b, std::string_view text) {
  int found = -1;
  for (int i = 0; i < static_cast<int>(b.waits().size()); ++i) {
    if (b.waits()[i].RowText(6).find(text) != std::string::npos) found = i;
  }
  return found;
}

// The count on a line of the list: the number before the share in per cent.
int LineCount(const ScreenBuffer& s, int row) {
  const std::string line = s.RowText(row);
  const size_t share = line.find_last_of(' ', line.find('%'));
  const size_t end = line.find_last_not_of(' ', share);
  return std::stoi(line.substr(line.find_last_of(' ', end) + 1));
}

// F6 counts over the matches of the query so far: PAID holds on records 1, 2, 4, 7, 9
// and 10, whose names are ED, FRED, ANN, blank, ED, FRED. F6 again counts the whole table.
TEST(ValuesWithCounts, F6CountsWithinTheMatchesOfTheQuery) {
  Builder b(People());
  const std::string query = b.Run(
      2, "(PAID)", {Pick(2), Pick(kPName), Pick(1), kF5, kF6, kEnter, kDone});
  const int list = TitleWait(b, "in 6 matches");
  ASSERT_GE(list, 0);
  const ScreenBuffer& s = b.waits()[list];
  EXPECT_NE(s.RowText(6).find("[ NAME: 4 distinct values in 6 matches ]"), std::string::npos);
  EXPECT_NE(s.RowText(17).find("[ F5 by value · F6 whole table ]"), std::string::npos);
  std::vector<std::string> names;
  std::vector<int> counts;
  for (int row = 7; row < 11; ++row) {
    names.push_back(TextAt(s, row, 18, 10));
    counts.push_back(LineCount(s, row));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ED        ", "FRED      ", "ANN       ",
                                             std::string(10, ' ')}));
  EXPECT_EQ(counts, (std::vector<int>{2, 2, 1, 1}));
  EXPECT_NE(s.RowText(7).find("33.3%"), std::string::npos);
  EXPECT_EQ(query, "(PAID).AND.(TRIM(NAME)==\"ED\")");
  EXPECT_EQ(CountFor(b.rt(), query), 2);

  Builder again(People());
  again.Run(2, "(PAID)", {Pick(2), Pick(kPName), Pick(1), kF5, kF6, kF6, kEsc, kEnter, kDone});
  const int whole = TitleWait(again, "in 10 records");
  ASSERT_GE(whole, 0);
  EXPECT_GT(whole, TitleWait(again, "in 6 matches"));
}

// Without a query F6 does nothing and is not offered.
TEST(ValuesWithCounts, WithoutAQueryThereAreNoMatchesToCountWithin) {
  Builder b(People());
  b.Run(1, "", {Pick(kPName), Pick(1), kF5, kF6, kEsc, kEnter, kDone});
  const int list = TitleWait(b, "in 10 records");
  ASSERT_GE(list, 0);
  EXPECT_EQ(TitleWait(b, "matches"), -1);
  EXPECT_EQ(b.waits()[list].RowText(17).find("F6"), std::string::npos);
}

// F7 lists a number field in ranges with round bounds: AMOUNT holds 0.00 twice and three
// blanks (0 as the query compares them), 7.25 once and 12.50 four times, so steps of 1
// from 0 to 13 (the first ten shown).
TEST(ValuesWithCounts, F7ListsANumberFieldInRanges) {
  Builder b(People());
  b.Run(1, "", {Pick(kPAmount), Pick(1), kF5, kF7, kEsc, kEnter, kDone});
  const int list = TitleWait(b, "ranges");
  ASSERT_GE(list, 0);
  const ScreenBuffer& s = b.waits()[list];
  EXPECT_NE(s.RowText(6).find("[ AMOUNT: 13 ranges in 10 records ]"), std::string::npos);
  EXPECT_NE(s.RowText(17).find("[ F7 values ]"), std::string::npos);
  const struct {
    int row;
    std::string line;
  } kLines[] = {{7, "│ 0 – 1    5   50.0%  ████████████████████ │"},
                {8, "│ 1 – 2    0    0.0%                       │"},
                {14, "│ 7 – 8    1   10.0%  ████                 │"}};
  for (const auto& l : kLines) EXPECT_NE(s.RowText(l.row).find(l.line), std::string::npos) << l.line;
}

// Enter on a range writes its term, whose count is the range's, for numbers and dates
// (by ten years from 1890: 1899, 1999 six times, 2023 twice and a blank date), over the
// whole table and within the matches of (PAID).
TEST(ValuesWithCounts, EnterOnARangeWritesATermCountingWhatTheRangeCounted) {
  const struct {
    int field;
    int line;
    bool within;
    std::string term;
  } kCases[] = {
      {kPAmount, 0, false, "(AMOUNT>=0.AND.AMOUNT<1)"},
      {kPAmount, 12, false, "(AMOUNT>=12.AND.AMOUNT<13)"},
      {kPAmount, 7, true, "(AMOUNT>=7.AND.AMOUNT<8)"},
      {kPHired, 0, false, "(DTOS(HIRED)>=\"18900101\".AND.DTOS(HIRED)<\"19000101\")"},
      {kPHired, 10, false, "(DTOS(HIRED)>=\"19900101\".AND.DTOS(HIRED)<\"20000101\")"},
      {kPHired, 12, true, "(DTOS(HIRED)>=\"20220101\".AND.DTOS(HIRED)<\"20240101\")"},
      {kPHired, 14, false, "(EMPTY(HIRED))"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.term);
    Builder b(People());
    const std::string query =
        c.within ? b.Run(2, "(PAID)",
                         {Pick(2), Pick(c.field), Pick(1), kF5, kF6, kF7,
                          std::vector<int>(c.line, kDown), kEnter, kDone})
                 : b.Run(1, "", {Pick(c.field), Pick(1), kF5, kF7,
                                 std::vector<int>(c.line, kDown), kEnter, kDone});
    const int list = TitleWait(b, "ranges");
    ASSERT_GE(list, 0);
    EXPECT_EQ(query, (c.within ? "(PAID).AND." : "  ") + c.term);
    // The list shows ten lines; the highlight goes down to the last of them.
    EXPECT_EQ(CountFor(b.rt(), query), LineCount(b.waits()[list], 7 + std::min(c.line, 9)));
  }
}

}  // namespace
}  // namespace varno
