#include "query/match_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "query/help.h"
#include "query/matches.h"
#include "query/test_session.h"
#include "runtime/base/cp437.h"
#include "runtime/base/number_text.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "screen/popups.h"
#include "tests/testing/allocation_count.h"
#include "tests/testing/python_script.h"
#include "tests/testing/raw_dbf.h"

namespace varno {
namespace {

using testing::QuerySession;
using testing::TextAt;

constexpr uint8_t kPopcol = 0x30;   // N/BG, the standard pair of C_POPCOL
constexpr uint8_t kHighlit = 0x70;  // its enhanced pair, N/W
constexpr uint8_t kCell = 0x0F;     // the current cell of the highlighted row
constexpr const char* kBar = "│";   // the column separator
constexpr const char* kCut = "»";   // the mark of a value cut to its column
// The rows of the table at 80 x 25: the title in the top border, the header, 22 rows of
// matches, the keys in the bottom border.
constexpr int kTitleRow = 0, kHeaderRow = 1, kFirstRow = 2, kLastRow = 23, kKeyRow = 24;

Value C(const std::string& s) { return Value::Char(s); }
Value N(double n) { return Value::Number(n); }

// The keys of typed text, Enter as '\r'.
std::vector<int> Typed(std::string_view text) {
  std::vector<int> keys;
  for (size_t i = 0; i < text.size();) keys.push_back(static_cast<int>(Asc(NextChar(text, i))));
  return keys;
}

// T in the viewer on the first match, then `keys` one at a wait for a key, then Esc and
// Q. The table as the last key left it is wait(keys.size() + 1).
void Drive(QuerySession& s, const std::vector<int>& keys) {
  s.keys().PushKeysOnWait({'T'});
  for (int k : keys) s.keys().PushKeysOnWait({k});
  s.keys().PushKeysOnWait({kEsc, 'q'});
  ViewChoice(s.rt());
}

// 50 people P01 ... P50 aged 1 to 50; the query picks the even ages, 25 matches; records
// 4 and 50 are marked deleted.
void OpenPeople(QuerySession& s) {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 50; ++i) {
    rows.push_back({C("P" + std::to_string(100 + i).substr(1)), N(i), Value()});
  }
  s.Open("people", {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"NOTES", 'M', 10}}, rows, {4, 50});
  s.set_query("AGE%2=0");
}

std::string Title(const ScreenBuffer& v) { return TextAt(v, kTitleRow, 2, 60); }
// The record number on a row of the table.
std::string RecordAt(const ScreenBuffer& v, int row) { return TextAt(v, row, 1, 7); }
// Whether `text` is on row `row` of the screen.
bool RowHas(const ScreenBuffer& v, int row, const std::string& text) {
  return TextAt(v, row, 0, v.cols()).find(text) != std::string::npos;
}
bool Shows(const ScreenBuffer& v, const std::string& text) {
  for (int row = 0; row < v.rows(); ++row) {
    if (RowHas(v, row, text)) return true;
  }
  return false;
}

TEST(MatchTable, ShowsARowAMatchWithItsRecordNumberAndDeletedMark) {
  QuerySession s;
  OpenPeople(s);
  s.keys().PushKeysOnWait({'n', 'T', kEsc, 'q'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), 4u);
  // T on the second match, record 4.
  const ScreenBuffer& t = s.wait(2);
  EXPECT_EQ(TextAt(t, 0, 0, 2), "┌─");
  // The title ends with the table's code page and where it came from.
  EXPECT_TRUE(Title(t).starts_with("[ Matches: match 2   fields 1-3 of 3   cp437, the default ]─"))
      << Title(t);
  // Each column as wide as its title or its widest value.
  EXPECT_EQ(TextAt(t, kHeaderRow, 1, 26),
            std::string(" Record ") + kBar + "NAME" + kBar + "AGE" + kBar + "NOTES   ");
  EXPECT_EQ(TextAt(t, kFirstRow, 1, 26),
            std::string("      4*") + kBar + "P04 " + kBar + "  4" + kBar + "        ");
  EXPECT_EQ(TextAt(t, kFirstRow + 1, 1, 17), std::string("      6 ") + kBar + "P06 " + kBar + "  6");
  // 22 rows a page: records 4 to 46.
  EXPECT_EQ(RecordAt(t, kLastRow), "     46");
  EXPECT_EQ(t.AttrAt(kFirstRow, 1), kHighlit);
  EXPECT_EQ(t.AttrAt(kFirstRow, 78), kHighlit);
  EXPECT_EQ(t.AttrAt(kFirstRow + 1, 1), kPopcol);
  // The current cell, the first column's, stands out in the highlighted row; its title too.
  EXPECT_EQ(t.AttrAt(kFirstRow, 10), kCell);
  EXPECT_EQ(t.AttrAt(kFirstRow, 14), kHighlit);
  EXPECT_EQ(t.AttrAt(kHeaderRow, 10), kHighlit);
  EXPECT_EQ(TextAt(t, kKeyRow, 0, 43), "└─[ \x18\x19\x1B\x1A move  Enter open  V viewer  S sort");
  // Esc goes back to the viewer on its record; Q closes it as before.
  EXPECT_EQ(TextAt(s.wait(3), 3, 12, 16), "RECORD       4 ]");
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
}

struct MoveCase {
  std::vector<int> keys;  // after T on the first match
  std::string title;      // then
  std::string top;        // the record number on the first row
  int highlit_row;
};

class MatchTableMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MatchTableMoves, MoveAmongTheMatchesFoundAsNeeded) {
  const MoveCase& c = GetParam();
  QuerySession s;
  OpenPeople(s);
  Drive(s, c.keys);

  const ScreenBuffer& t = s.wait(c.keys.size() + 1);
  EXPECT_EQ(TextAt(t, kTitleRow, 2, static_cast<int>(c.title.size())), c.title);
  EXPECT_EQ(RecordAt(t, kFirstRow), c.top);
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    EXPECT_EQ(t.AttrAt(row, 1), row == c.highlit_row ? kHighlit : kPopcol) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MatchTableMoves,
    ::testing::Values(MoveCase{{}, "[ Matches: match 1 ", "      2", 2},
                      MoveCase{{kDown, kDown}, "[ Matches: match 3 ", "      2", 4},
                      MoveCase{{kUp}, "[ Matches: match 1 ", "      2", 2},
                      // Down at the foot of the page moves it on by one match.
                      MoveCase{{kPgDn}, "[ Matches: match 23 ", "      4", 23},
                      MoveCase{{kPgDn, kPgDn}, "[ Matches: match 25 of 25 ", "      8", 23},
                      MoveCase{{kEnd}, "[ Matches: match 25 of 25 ", "      8", 23},
                      MoveCase{{kEnd, kDown}, "[ Matches: match 25 of 25 ", "      8", 23},
                      // Back from the end by record number, the count kept.
                      MoveCase{{kEnd, kPgUp}, "[ Matches: match 3 of 25 ", "      6", 2},
                      MoveCase{{kEnd, kPgUp, kUp}, "[ Matches: match 2 of 25 ", "      4", 2},
                      MoveCase{{kEnd, kHome}, "[ Matches: match 1 of 25 ", "      2", 2},
                      MoveCase{{kEnd, kPgUp, kPgUp}, "[ Matches: match 1 of 25 ", "      2", 2}));

TEST(MatchTable, VShowsTheHighlightedRecordInTheViewerAndNGoesOnFromIt) {
  QuerySession s;
  OpenPeople(s);
  s.keys().PushKeysOnWait({'T', kDown, kDown, 'v', 'n', 'p', 'q'});

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), 7u);
  EXPECT_EQ(TextAt(s.wait(4), 3, 12, 16), "RECORD       6 ]");
  EXPECT_EQ(TextAt(s.wait(4), 4, 12, 24), "NAME                 P06");
  EXPECT_EQ(TextAt(s.wait(5), 3, 12, 16), "RECORD       8 ]");
  EXPECT_EQ(TextAt(s.wait(6), 3, 12, 16), "RECORD       6 ]");
}

TEST(Viewer, PGoesBackAMatchAndStaysOnTheFirstWithAMessage) {
  QuerySession s;
  s.Open("people", {{"NAME", 'C', 10}}, {{C("ED")}, {C("BOB")}, {C("ED")}, {C("ED")}});
  s.set_query("NAME=\"ED\"");
  s.keys().PushKeysOnWait({'n', 'n', 'p', 'P', 'p', 'x', 'n', 'q'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  std::vector<std::string> shown;
  for (const ScreenBuffer& w : s.keys().waits()) shown.push_back(TextAt(w, 3, 12, 16));
  EXPECT_EQ(shown,
            (std::vector<std::string>{"RECORD       1 ]", "RECORD       3 ]", "RECORD       4 ]",
                                      "RECORD       3 ]", "RECORD       1 ]", shown[5],
                                      "RECORD       1 ]", "RECORD       3 ]"}));
  EXPECT_EQ(TextAt(s.wait(5), 9, 32, 16), "No earlier match");
  EXPECT_EQ(TextAt(s.wait(4), 3, 50, 16), Repeat("─", 16));
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
}

// Wide declared fields holding short values, as GIS and office tables have them.
const std::string kLonger = "The Royal Borough of Windsor and Maidenhead - Wokingham";

void OpenWide(QuerySession& s) {
  s.Open("wide",
         {{"CODE", 'C', 80}, {"CITY", 'C', 254}, {"POP", 'N', 12}, {"NOTE", 'C', 100},
          {"LAST_FIELD", 'C', 60}},
         {{C("AB"), C("Oslo"), N(700000), C(kLonger), C("z")},
          {C("ABC"), C("Lisboa"), N(545000), C("short"), C("zz")}});
  s.set_query(".T.");
}

TEST(MatchTable, ColumnsAreAsWideAsTheirValuesUpToACapWithTheMarkOnWhatIsCut) {
  QuerySession s;
  OpenWide(s);
  Drive(s, {kRight, kRight, kRight, kRight, kLeft});

  const ScreenBuffer& t = s.wait(1);
  EXPECT_EQ(Title(t).substr(0, 36), "[ Matches: match 1 of 2   fields 1-5");
  EXPECT_EQ(TextAt(t, kHeaderRow, 9, 28),
            std::string(kBar) + "CODE" + kBar + "CITY  " + kBar + "   POP" + kBar + "NOTE    ");
  EXPECT_EQ(TextAt(t, kFirstRow, 9, 20),
            std::string(kBar) + "AB  " + kBar + "Oslo  " + kBar + "700000" + kBar);
  // NOTE stops at 40 columns, the long value ending in the mark; LAST_FIELD is cut at the
  // box's edge, its short values shown whole.
  EXPECT_EQ(TextAt(t, kFirstRow, 29, 41),
            kLonger.substr(0, 39) + kCut + kBar);
  EXPECT_EQ(TextAt(t, kFirstRow + 1, 29, 41), "short" + std::string(35, ' ') + kBar);
  EXPECT_EQ(TextAt(t, kHeaderRow, 70, 10), std::string("LAST_FIE") + kCut + "│");
  EXPECT_EQ(TextAt(t, kFirstRow, 70, 9), "z        ");
  // Right moves the current cell; once it reaches the cut column the columns move on so it
  // shows whole; Left goes back a column.
  const ScreenBuffer& last = s.wait(5);
  EXPECT_EQ(Title(last).substr(0, 36), "[ Matches: match 1 of 2   fields 2-5");
  EXPECT_EQ(last.AttrAt(kFirstRow, 65), kCell);
  const ScreenBuffer& back = s.wait(6);
  EXPECT_TRUE(RowHas(back, kHeaderRow, "│NOTE")) << TextAt(back, kHeaderRow, 0, 80);
}

// Text takes its columns as it shows, trailing blanks aside: three two-column characters
// in a C(10) field of a UTF-8 table fit a column of 10 and show whole, with no mark.
TEST(MatchTable, MarksOnlyWhatIsCut) {
  QuerySession s;
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 10}, {"LONG", 'C', 60}};
  const std::string wide = "中中中";
  const std::string many(50, 'x');
  raw.records = {" " + wide + " " + many + std::string(10, ' ')};
  raw.driver = 0;
  s.dir().Write("cjk.dbf", raw.Bytes());
  s.Use("cjk");
  s.set_query(".T.");
  Drive(s, {});

  const ScreenBuffer& t = s.wait(1);
  EXPECT_EQ(TextAt(t, kFirstRow, 10, 6), wide) << TextAt(t, kFirstRow, 0, 80);
  EXPECT_EQ(TextAt(t, kFirstRow, 16, 1), kBar);
  EXPECT_EQ(TextAt(t, kFirstRow, 17, 40), std::string(39, 'x') + kCut);
}

TEST(MatchTable, HHidesTheCurrentColumnAndAShowsAllAgain) {
  QuerySession s;
  OpenWide(s);
  Drive(s, {kRight, 'h', 'h', 'a'});

  const ScreenBuffer& one = s.wait(3);
  EXPECT_EQ(Title(one).substr(0, 46), "[ Matches: match 1 of 2   fields 1-4 of 4 (1 h");
  EXPECT_EQ(TextAt(one, kHeaderRow, 9, 13), std::string(kBar) + "CODE" + kBar + "   POP" + kBar);
  // The column after the hidden one is current.
  EXPECT_EQ(one.AttrAt(kFirstRow, 15), kCell);
  const ScreenBuffer& two = s.wait(4);
  EXPECT_EQ(TextAt(two, kHeaderRow, 9, 14), std::string(kBar) + "CODE" + kBar + "NOTE    ");
  const ScreenBuffer& all = s.wait(5);
  EXPECT_EQ(Title(all).substr(0, 42), "[ Matches: match 1 of 2   fields 1-5 of 5 ");
  EXPECT_EQ(TextAt(all, kHeaderRow, 9, 12), std::string(kBar) + "CODE" + kBar + "CITY  ");
}

// Records of a name, an amount, a date and a flag, for sorting; a blank amount, date and
// flag each, and ties.
void OpenSortable(QuerySession& s) {
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 8}, {"AMOUNT", 'N', 6, 1}, {"SINCE", 'D', 8}, {"OK", 'L', 1}};
  auto rec = [](std::string name, std::string amount, std::string since, std::string ok) {
    return " " + PadChars(name, 8) + amount + since + ok;
  };
  raw.records = {
      rec("bob", "  10.5", "20240101", "T"),  // 1
      rec("Ann", "  -2.0", "19991231", "F"),  // 2
      rec("\xC9mile", "   9.0", "        ", "?"),  // 3
      rec("bob", "      ", "20240101", "T"),  // 4
      rec("Zoe", " 100.0", "20010203", "F"),  // 5
      rec("", "   9.0", "18991231", "T"),   // 6
  };
  raw.driver = 0x57;  // cp1252
  s.dir().Write("sorts.dbf", raw.Bytes());
  s.Use("sorts");
  s.set_query(".T.");
}

// The record number on the highlighted row.
std::string LitRecord(const ScreenBuffer& v) {
  for (int row = kFirstRow; row < v.rows() - 1; ++row) {
    if (v.AttrAt(row, 1) == kHighlit) return RecordAt(v, row);
  }
  return "none";
}

// The record numbers down the first rows.
std::string RecordsDown(const ScreenBuffer& v, int count) {
  std::string out;
  for (int row = kFirstRow; row < kFirstRow + count; ++row) {
    out += AllTrim(RecordAt(v, row)) + (row + 1 < kFirstRow + count ? " " : "");
  }
  return out;
}

// S sorts by the current column as F5 orders values (blanks first, numbers and dates by
// value, text by its letters whatever their case and accents: É beside E), ties in record
// order.
TEST(MatchTable, SSortsByTheCurrentColumnEachWayThenBackToRecordOrder) {
  const struct {
    int right;  // Right presses to the column
    const char* up;
    const char* down;
    const char* by;
  } kCases[] = {
      {0, "6 2 1 4 3 5", "5 3 1 4 2 6", "NAME"},
      {1, "4 2 3 6 1 5", "5 1 3 6 2 4", "AMOUNT"},
      {2, "3 6 2 5 1 4", "1 4 5 2 6 3", "SINCE"},
      {3, "3 2 5 1 4 6", "1 4 6 2 5 3", "OK"},
  };
  for (const auto& c : kCases) {
    QuerySession s;
    OpenSortable(s);
    std::vector<int> keys(static_cast<size_t>(c.right), kRight);
    const size_t at = keys.size() + 1;
    keys.insert(keys.end(), {kDown, 's', 's', 's'});
    Drive(s, keys);

    const ScreenBuffer& up = s.wait(at + 2);
    EXPECT_EQ(RecordsDown(up, 6), c.up) << c.by;
    EXPECT_TRUE(RowHas(up, kTitleRow, std::string("by ") + c.by + " ▲")) << Title(up);
    EXPECT_TRUE(RowHas(up, kHeaderRow, std::string(c.by) + "▲")) << c.by;
    EXPECT_EQ(LitRecord(up), "      2") << c.by;  // the highlight stays on its record
    const ScreenBuffer& down = s.wait(at + 3);
    EXPECT_EQ(RecordsDown(down, 6), c.down) << c.by;
    EXPECT_TRUE(RowHas(down, kTitleRow, std::string("by ") + c.by + " ▼")) << Title(down);
    const ScreenBuffer& back = s.wait(at + 4);
    EXPECT_EQ(RecordsDown(back, 6), "1 2 3 4 5 6") << c.by;
    EXPECT_FALSE(RowHas(back, kTitleRow, "by ")) << c.by;
  }
}

// A table of `n` records whose field ID holds the record number.
void OpenNumbered(QuerySession& s, int n) {
  testing::RawDbf raw;
  raw.fields = {{"ID", 'N', 7}};
  raw.records.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    std::string digits = std::to_string(i);
    raw.records.push_back(" " + std::string(7 - digits.size(), ' ') + digits);
  }
  s.dir().Write("numbers.dbf", raw.Bytes());
  ASSERT_TRUE(s.rt().areas.Use("numbers"));
  Value names = Value::NewArray(1);
  (*names.array())[0] = C("ID");
  s.rt().vars.Set("FIELDS", names);
  s.rt().vars.Set("FIELD_DESC", names);
  s.rt().vars.Set("FLD_COUNT", N(1));
  s.set_query("ID>0");
}

// The table view's columns: the fields `names` in that order, titled by their names.
void ShowFields(QuerySession& s, const std::vector<std::string>& names) {
  Value list = Value::NewArray(names.size());
  for (size_t i = 0; i < names.size(); ++i) (*list.array())[i] = C(names[i]);
  s.rt().vars.Set("FIELDS", list);
  s.rt().vars.Set("FIELD_DESC", list);
  s.rt().vars.Set("FLD_COUNT", N(static_cast<double>(names.size())));
}

// U sums up the matches with a row for each shown column, in the table's column order
// (not the table's field order), hidden columns left out.
TEST(MatchTable, USumsUpTheShownColumnsInTheirOrder) {
  QuerySession s;
  OpenSortable(s);
  ShowFields(s, {"OK", "AMOUNT", "SINCE", "NAME"});
  Drive(s, {kRight, kRight, 'h', 'u', 'q'});

  const ScreenBuffer& sum = s.wait(5);
  EXPECT_TRUE(RowHas(sum, 0, "[ Summary of the 6 matches ]")) << TextAt(sum, 0, 0, 80);
  EXPECT_EQ(TextAt(sum, 2, 1, 12), "OK         L");
  EXPECT_EQ(TextAt(sum, 3, 1, 12), "AMOUNT     N");
  EXPECT_TRUE(RowHas(sum, 3, "sum 126.5")) << TextAt(sum, 3, 0, 80);
  EXPECT_EQ(TextAt(sum, 4, 1, 12), "NAME       C");
  EXPECT_EQ(AllTrim(TextAt(sum, 5, 1, 78)), "");
  // Back in the table, on its record, as it was.
  EXPECT_TRUE(RowHas(s.wait(6), kTitleRow, "fields 1-3 of 3 (1 hidden)")) << Title(s.wait(6));
}

// What Python's csv reader reads from `path`: a line a row, the cells joined by '|'.
std::string CsvRows(const QuerySession& s, const std::string& path) {
  s.dir().Write("rows.py",
                "import csv, sys\n"
                "for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                "    print('|'.join(r))\n");
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " + s.dir().File("rows.py") + " " + path + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string said;
  char buf[4096];
  for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) said.append(buf, n);
  return said;
}

// E exports the matches in the table's order (its sort, else record order) with only the
// shown columns, in their order; read back by Python's csv reader.
TEST(MatchTable, EExportsTheMatchesInTheOrderAndColumnsShown) {
  const struct {
    std::vector<int> sort;  // the keys that sort, on the first column
    const char* rows;
  } kCases[] = {
      {{}, "AMOUNT|NAME\n10.5|bob\n-2.0|Ann\n9.0|Émile\n|bob\n100.0|Zoe\n9.0|\n"},
      {{'s', 's'}, "AMOUNT|NAME\n100.0|Zoe\n10.5|bob\n9.0|Émile\n9.0|\n-2.0|Ann\n|bob\n"},
  };
  for (const auto& c : kCases) {
    QuerySession s;
    RegisterPopups(s.rt());
    OpenSortable(s);
    ShowFields(s, {"AMOUNT", "OK", "NAME", "SINCE"});
    std::vector<int> keys = c.sort;
    // OK and SINCE hidden; CSV, the file name offered, the message.
    keys.insert(keys.end(), {kRight, 'h', kRight, 'h', 'e', kEnter, kEnter, 'z'});
    Drive(s, keys);
    EXPECT_EQ(CsvRows(s, s.dir().File("sorts_matches.csv")), c.rows) << c.sort.size();
    EXPECT_TRUE(Shows(s.wait(keys.size()), "The matches are written to sorts_matches.csv"));
  }
}

// The typed formats read back by their own readers: a line a row, the cells joined by '|'
// (the header first), each as it reads: logicals T or F, dates ISO, numbers with one
// decimal, nothing for a value that is not there.
constexpr const char* kTypedRows = R"py(import datetime, json, sqlite3, sys
fmt, path = sys.argv[1:3]
if fmt == "jsonl":
    objects = [json.loads(l) for l in open(path, encoding="utf-8")]
    rows = [list(objects[0])] + [list(o.values()) for o in objects]
elif fmt == "sqlite":
    con = sqlite3.connect(path)
    names = [c[1] for c in con.execute('pragma table_info("sorts")')]
    rows = [names] + [[bool(v) if n == "OK" and v is not None else v for n, v in zip(names, r)]
                      for r in con.execute('select * from "sorts"')]
elif fmt == "xlsx":
    import openpyxl
    rows = [list(r) for r in openpyxl.load_workbook(path).active.iter_rows(values_only=True)]
else:
    import dbfread
    t = dbfread.DBF(path, encoding="cp1252")
    rows = [t.field_names] + [list(r.values()) for r in t]
def cell(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, datetime.datetime):
        v = v.date()
    if isinstance(v, datetime.date):
        return v.isoformat()
    if isinstance(v, (int, float)):  # a sheet reads a whole number as an int
        return f"{v:.1f}"
    return str(v).rstrip()
for r in rows:
    print("|".join(cell(v) for v in r))
)py";

// E in the typed formats writes the shown columns in their order (not the table's) and
// the rows in the table's sort, each value of its type, read back by each format's reader.
TEST(MatchTable, EExportsTheShownColumnsTypedInEachFormat) {
  const struct {
    int picks;  // Down keys in the list of formats
    const char* format;
  } kFormats[] = {{1, "jsonl"}, {2, "sqlite"}, {3, "xlsx"}, {4, "dbf"}};
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.format);
    QuerySession s;
    RegisterPopups(s.rt());
    OpenSortable(s);
    ShowFields(s, {"OK", "SINCE", "AMOUNT", "NAME"});
    // Sorted by AMOUNT, down; then the format, the file name offered, the message.
    std::vector<int> keys = {kRight, kRight, 's', 's', 'e'};
    keys.insert(keys.end(), static_cast<size_t>(f.picks), kDown);
    keys.insert(keys.end(), {kEnter, kEnter, 'z'});
    Drive(s, keys);
    const std::string file = s.dir().File(std::string("sorts_matches.") + f.format);
    EXPECT_EQ(testing::RunPython(s.dir(), kTypedRows, std::string(f.format) + " " + file),
              "OK|SINCE|AMOUNT|NAME\n"
              "F|2001-02-03|100.0|Zoe\n"
              "T|2024-01-01|10.5|bob\n"
              "||9.0|\xC3\x89mile\n"
              "T|1899-12-31|9.0|\n"
              "F|1999-12-31|-2.0|Ann\n"
              "T|2024-01-01||bob\n");
  }
}

// In a sorted table the moves go by the sort's order; End goes there at once.
TEST(MatchTable, MovesFollowTheSortedOrder) {
  QuerySession s;
  OpenNumbered(s, 100);
  Drive(s, {'s', 's', kHome, kEnd, kPgUp, kUp});

  // Sorted down, the highlight stays on record 1, now the last match.
  const ScreenBuffer& desc = s.wait(3);
  EXPECT_EQ(Title(desc).substr(0, 30), "[ Matches: match 100 of 100   ");
  EXPECT_EQ(RecordAt(desc, kFirstRow), "     22");
  EXPECT_EQ(RecordAt(desc, kLastRow), "      1");
  EXPECT_EQ(desc.AttrAt(kLastRow, 1), kHighlit);
  EXPECT_EQ(RecordsDown(s.wait(4), 3), "100 99 98");
  EXPECT_EQ(RecordAt(s.wait(5), kLastRow), "      1");
  EXPECT_EQ(RecordAt(s.wait(6), kFirstRow), "     23");
  EXPECT_EQ(RecordAt(s.wait(7), kFirstRow), "     24");
}

// Esc is looked for every 1024 records a long search or sort looks at: the highlight
// stays and a notice says so; the same keys again without Esc go through.
TEST(MatchTable, EscStopsALongSearchOrSort) {
  const struct {
    const char* query;
    std::initializer_list<int> start;  // the keys that start it
    const char* notice;
    int again;
    const char* done;  // in the title once it went through
  } kCases[] = {
      {"ID>0", {'/', 'z', kEnter}, "[ Search stopped ]", 'n', "[ Not found: z ]"},
      // Stopped inside one long scan from match 22 to the next.
      {"ID<=22 .OR. ID=5000", {'/', 'z', kEnter}, "[ Search stopped ]", 'n', "[ Not found: z ]"},
      {"ID>0", {'s'}, "[ Sort stopped ]", 's', "by ID ▲"},
  };
  for (const auto& c : kCases) {
    QuerySession s;
    OpenNumbered(s, 5000);
    auto query = s.rt().expr.Compile(c.query);
    ASSERT_TRUE(query.ok()) << c.query;
    // Straight from the first record, since the viewer drops keys typed ahead of it.
    s.keys().PushKeys(c.start);
    s.keys().PushKeys({kEsc});
    s.keys().PushKeysOnWait({c.again, kEsc});

    EXPECT_EQ(ShowMatchTable(s.rt(), **query), 0u);

    ASSERT_EQ(s.keys().waits().size(), c.start.size() + 2) << c.query;
    const ScreenBuffer& stopped = s.wait(c.start.size());
    EXPECT_TRUE(RowHas(stopped, kTitleRow, c.notice)) << Title(stopped);
    EXPECT_EQ(LitRecord(stopped), "      1") << c.query;
    const ScreenBuffer& done = s.wait(c.start.size() + 1);
    EXPECT_TRUE(RowHas(done, kTitleRow, c.done)) << Title(done);
    EXPECT_FALSE(RowHas(done, kTitleRow, "stopped")) << c.query;
  }
}

// End finds the last match back from the end of the table and counts the matches before
// it, so the title gives their number at once.
TEST(MatchTable, EndGoesToTheLastMatchWithItsNumber) {
  QuerySession s;
  OpenNumbered(s, 5000);
  s.set_query("ID<=30 .OR. ID=4000");
  Drive(s, {kEnd, kUp});

  const ScreenBuffer& end = s.wait(2);
  EXPECT_TRUE(RowHas(end, kTitleRow, "[ Matches: match 31 of 31 ")) << Title(end);
  EXPECT_EQ(RecordAt(end, kLastRow), "   4000");
  EXPECT_EQ(LitRecord(end), "   4000");
  EXPECT_EQ(RecordAt(end, kFirstRow), "     10");
  EXPECT_EQ(LitRecord(s.wait(3)), "     30");
}

// Names to look for, in a mix of cases and scripts.
void OpenNames(QuerySession& s) {
  s.Open("names", {{"NAME", 'C', 20}, {"CITY", 'C', 20}},
         {{C("Ann"), C("Oslo")},
          {C("Bob"), C("MÜNCHEN")},
          {C("Cleo"), C("Bergen")},
          {C("Dan"), C("münchen-Ost")},
          {C("Eve"), C("Oslo")},
          {C("Müller"), C("Rome")}});
  s.set_query(".T.");
}

// / finds text in any shown column whatever its case, from the highlighted match on; n
// and N go to the next and the previous match holding it, its cell the current one.
TEST(MatchTable, SlashFindsTextInTheCellsAndNGoesToTheNextOrPrevious) {
  QuerySession s;
  OpenNames(s);
  std::vector<int> keys = Typed("/münchen\r");
  keys.insert(keys.end(), {'n', 'n', 'N'});
  std::vector<int> more = Typed("/zzz\r");
  keys.insert(keys.end(), more.begin(), more.end());
  Drive(s, keys);

  const size_t typed = 9;  // the keys of "/münchen\r"
  EXPECT_TRUE(RowHas(s.wait(2), kKeyRow, "[ Find: ")) << TextAt(s.wait(2), kKeyRow, 0, 80);
  // The table stays shown while the text is typed.
  EXPECT_EQ(TextAt(s.wait(3), kFirstRow, 10, 3), "Ann");
  EXPECT_EQ(TextAt(s.wait(3), kKeyRow, 79, 1), "┘");
  const ScreenBuffer& first = s.wait(typed + 1);
  EXPECT_EQ(first.AttrAt(kFirstRow + 1, 1), kHighlit);
  EXPECT_EQ(first.AttrAt(kFirstRow + 1, 17), kCell);  // CITY, after NAME's 6 columns
  const ScreenBuffer& next = s.wait(typed + 2);
  EXPECT_EQ(next.AttrAt(kFirstRow + 3, 1), kHighlit);
  // No match after record 4 holds it: the highlight stays.
  const ScreenBuffer& none = s.wait(typed + 3);
  EXPECT_EQ(none.AttrAt(kFirstRow + 3, 1), kHighlit);
  EXPECT_TRUE(RowHas(none, kTitleRow, "[ Not found: münchen ]")) << Title(none);
  EXPECT_EQ(s.wait(typed + 4).AttrAt(kFirstRow + 1, 1), kHighlit);
  EXPECT_TRUE(RowHas(s.wait(typed + 9), kTitleRow, "[ Not found: zzz ]"));
}

// G goes to a record: a match at once, a record that is no match to the next match in
// record order, and, once sorted, only to a match.
TEST(MatchTable, GGoesToARecordNumber) {
  const struct {
    std::vector<int> before;  // keys before G
    const char* typed;
    std::string top;  // the first row's record, then the highlighted one
    std::string lit;
    const char* notice;
  } kCases[] = {
      {{}, "30\r", "      2", "     30", ""},
      {{}, "31\r", "      2", "     32", "[ Record 31 is not a match: the next one ]"},
      {{kPgDn, kPgDn}, "4\r", "      2", "      4", ""},
      {{}, "99\r", "      2", "      2", "[ No record 99 ]"},
      {{}, "x\r", "      2", "      2", "[ No record x ]"},
      {{'s', 's'}, "10\r", "     44", "     10", ""},
      {{'s', 's'}, "11\r", "     44", "      2", "[ Record 11 is not a match ]"},
  };
  for (const auto& c : kCases) {
    std::vector<int> keys = c.before;
    keys.push_back('g');
    for (int k : Typed(c.typed)) keys.push_back(k);
    QuerySession t;
    OpenPeople(t);
    Drive(t, keys);
    const ScreenBuffer& v = t.wait(keys.size() + 1);
    EXPECT_EQ(RecordAt(v, kFirstRow), c.top) << c.typed;
    EXPECT_EQ(LitRecord(v), c.lit) << c.typed;
    if (*c.notice != '\0') {
      EXPECT_TRUE(RowHas(v, kTitleRow, c.notice)) << Title(v);
    }
  }
}

// Enter opens the current cell whole over the screen: a long value wrapped at blanks, a
// memo's text with its own line ends; it scrolls, and Esc gives the table back as it was.
TEST(MatchTable, EnterOpensTheCellWhole) {
  QuerySession s;
  std::string words;
  for (int i = 1; i <= 30; ++i) words += "word" + std::to_string(i) + " ";
  std::string memo;
  for (int i = 1; i <= 30; ++i) memo += "line " + std::to_string(i) + "\r\n";
  s.Open("texts", {{"TEXT", 'C', 254}, {"NOTES", 'M', 10}}, {{C(words), C(memo)}});
  s.set_query(".T.");
  Drive(s, {kEnter, kEsc, kRight, kEnter, kPgDn, 'q'});

  const ScreenBuffer& table = s.wait(1);
  EXPECT_EQ(TextAt(table, kFirstRow, 10, 41), words.substr(0, 39) + kCut + kBar);
  const ScreenBuffer& cell = s.wait(2);
  EXPECT_TRUE(RowHas(cell, 0, "[ TEXT   RECORD 1 ]")) << TextAt(cell, 0, 0, 80);
  EXPECT_EQ(TextAt(cell, 1, 2, 14), "word1 word2 wo");
  EXPECT_TRUE(Shows(cell, "word30"));
  EXPECT_EQ(TextAt(s.wait(3), kFirstRow, 10, 41), TextAt(table, kFirstRow, 10, 41));
  const ScreenBuffer& notes = s.wait(5);
  EXPECT_EQ(TextAt(notes, 1, 2, 6), "line 1");
  EXPECT_EQ(TextAt(notes, 23, 2, 7), "line 23");
  EXPECT_EQ(TextAt(s.wait(6), 1, 2, 7), "line 8 ");
  // In the table the memo shows on one line.
  EXPECT_EQ(TextAt(table, kFirstRow, 51, 14), "line 1  line 2");
}

TEST(MatchTable, F1AndQuestionMarkNameTheKeysAndTheViewerNamesTAndP) {
  QuerySession s;
  s.rt().procs.Add("Q_HELP", OnScreen(Q_HELP));
  s.rt().keys.SetKey(kF1, "Q_HELP");
  s.Open("people", {{"NAME", 'C', 10}}, {{C("ED")}});
  s.set_query("NAME=\"ED\"");
  s.keys().PushKeysOnWait({kF1, 'x', 'T', kF1, 'x', '?', 'x', kEnter, '?', 'x', kEsc, kEsc, 'q'});

  ViewChoice(s.rt());

  EXPECT_TRUE(Shows(s.wait(1), "P          previous matching record"));
  EXPECT_TRUE(Shows(s.wait(1), "T          the matches as a table"));
  EXPECT_TRUE(Shows(s.wait(4), "Enter      open the highlighted cell whole"));
  EXPECT_TRUE(Shows(s.wait(4), "V          show the highlighted record in the viewer"));
  EXPECT_TRUE(Shows(s.wait(6), "S          sort by the column"));
  EXPECT_TRUE(Shows(s.wait(9), "[Cell: keys]"));
}

// 100 records of 14 fields, each a few characters wide in a wide declared field.
void OpenManyFields(QuerySession& s) {
  std::vector<FieldSpec> fields;
  for (int f = 1; f <= 14; ++f) fields.push_back({"FIELD_" + std::to_string(f), 'C', 120});
  std::vector<std::vector<Value>> rows;
  for (int r = 1; r <= 100; ++r) {
    std::vector<Value> row;
    for (int f = 1; f <= 14; ++f) row.push_back(C("v" + std::to_string(r * 100 + f)));
    rows.push_back(row);
  }
  s.Open("many", fields, rows);
  s.set_query(".T.");
}

// The table fills the display whatever its size: a row a match down to the bottom border,
// as many columns as fit; the screen is as it was afterwards, beyond 25 x 80 too.
TEST(MatchTable, FillsTheDisplayAtEverySize) {
  const struct {
    ScreenSize size;
    const char* fields;  // in the title
  } kCases[] = {
      {{25, 80}, "fields 1-9 of 14"},
      {{50, 160}, "fields 1-14 of 14"},
      {{60, 240}, "fields 1-14 of 14"},
  };
  for (const auto& c : kCases) {
    QuerySession s(c.size);
    OpenManyFields(s);
    const ScreenBuffer before = s.rt().screen.buffer;
    Drive(s, {kPgDn});

    const int bottom = c.size.rows - 1, right = c.size.cols - 1;
    const ScreenBuffer& t = s.wait(1);
    ASSERT_EQ(t.rows(), c.size.rows);
    EXPECT_EQ(TextAt(t, 0, 0, 1) + TextAt(t, 0, right, 1), "┌┐") << c.size.cols;
    EXPECT_EQ(TextAt(t, bottom, 0, 1) + TextAt(t, bottom, right, 1), "└┘") << c.size.cols;
    EXPECT_TRUE(RowHas(t, 0, c.fields)) << TextAt(t, 0, 0, c.size.cols);
    // Rows from 2 to the one above the bottom border.
    EXPECT_EQ(RecordAt(t, bottom - 1), Str(bottom - 2, 7)) << c.size.cols;
    EXPECT_EQ(TextAt(t, bottom - 1, 9, 6), kBar + std::string("v") + std::to_string((bottom - 2) * 100 + 1));
    EXPECT_EQ(RowHas(t, bottom, "? help  Esc back ]"), c.size.cols > 80) << TextAt(t, bottom, 0, 240);
    // PgDn moves by the page the display holds.
    EXPECT_EQ(LitRecord(s.wait(2)), Str(bottom - 1, 7)) << c.size.cols;
    EXPECT_EQ(TextAt(s.rt().screen.buffer, 0, 0, c.size.cols), TextAt(before, 0, 0, c.size.cols));
    EXPECT_EQ(TextAt(s.rt().screen.buffer, bottom, 0, c.size.cols),
              TextAt(before, bottom, 0, c.size.cols));
  }
}

// A resize while the table is open lays it out anew at once, the highlight on its match.
TEST(MatchTable, FollowsAResize) {
  QuerySession s;
  OpenManyFields(s);
  s.keys().PushKeysOnWait({'T', kPgDn});
  s.keys().PushResizeOnWait({50, 160});
  s.keys().PushKeysOnWait({kDown});
  s.keys().PushResizeOnWait({25, 80});
  s.keys().PushKeysOnWait({kEsc, 'q'});

  ViewChoice(s.rt());

  const ScreenBuffer& small = s.wait(2);
  EXPECT_EQ(LitRecord(small), "     23");
  const ScreenBuffer& large = s.wait(3);
  ASSERT_EQ(large.cols(), 160);
  EXPECT_EQ(TextAt(large, 0, 159, 1), "┐");
  EXPECT_EQ(TextAt(large, 49, 0, 1), "└");
  EXPECT_EQ(LitRecord(large), "     23");
  EXPECT_EQ(RecordAt(large, 48), "     48");
  EXPECT_TRUE(RowHas(large, 0, "fields 1-14 of 14"));
  EXPECT_EQ(LitRecord(s.wait(4)), "     24");
  const ScreenBuffer& back = s.wait(5);
  ASSERT_EQ(back.cols(), 80);
  EXPECT_EQ(LitRecord(back), "     24");
  EXPECT_EQ(RecordAt(back, kLastRow), "     24");
}

// The wheel moves the highlight; a click makes a cell the current one, a second click on
// it opens it; C copies the current cell and R the row, tab-separated, to the clipboard.
TEST(MatchTable, TheMouseMovesAndOpensAndCAndRCopy) {
  QuerySession s;
  OpenWide(s);
  auto click = [](int row, int col) {
    return MouseCode({MouseAction::kPress, MouseButton::kLeft, row, col});
  };
  const int wheel = MouseCode({MouseAction::kWheelDown, MouseButton::kNone, 5, 5});
  Drive(s, {wheel, click(kFirstRow, 30), click(kFirstRow, 30), kEsc, 'c', 'r', click(kHeaderRow, 16)});

  EXPECT_EQ(LitRecord(s.wait(2)), "      2");
  const ScreenBuffer& clicked = s.wait(3);
  EXPECT_EQ(LitRecord(clicked), "      1");
  EXPECT_EQ(clicked.AttrAt(kFirstRow, 30), kCell);  // NOTE
  EXPECT_TRUE(RowHas(s.wait(4), 0, "[ NOTE   RECORD 1 ]"));
  EXPECT_TRUE(RowHas(s.wait(6), 0, "[ Copied NOTE ]")) << Title(s.wait(6));
  EXPECT_TRUE(RowHas(s.wait(7), 0, "[ Copied record 1 ]"));
  EXPECT_EQ(s.keys().copies(),
            (std::vector<std::string>{kLonger, "AB\tOslo\t700000\t" + kLonger + "\tz"}));
  EXPECT_EQ(s.wait(8).AttrAt(kHeaderRow, 16), kHighlit);  // CITY's title, now current
}

// A table of `n` records of one empty field, written sparse: only its header takes room.
void OpenSparse(QuerySession& s, uint32_t n) {
  testing::RawDbf raw;
  raw.fields = {{"ID", 'N', 1}};
  raw.count = static_cast<int>(n);
  raw.end_marker = false;
  const std::string header = raw.Bytes();
  const std::string path = s.dir().File("many.dbf");
  s.dir().Write("many.dbf", header);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size() + 2ull * n)), 0);
  s.Use("many");
}

// The record number's column is as wide as the last record number needs, at least 7.
TEST(MatchTable, TheRecordColumnIsAsWideAsTheLastRecordNumber) {
  const struct {
    uint32_t records;
    const char* query;
    std::string header;
    std::string first_row;
  } kCases[] = {
      {50, "RECNO()>42", std::string(" Record ") + kBar + "ID", std::string("     43 ") + kBar + " 0"},
      {12345678, "RECNO()>12345670", std::string("  Record ") + kBar + "ID",
       std::string("12345671 ") + kBar + " 0"},
  };
  for (const auto& c : kCases) {
    QuerySession s;
    OpenSparse(s, c.records);
    s.set_query(c.query);
    Drive(s, {});

    const ScreenBuffer& t = s.wait(1);
    EXPECT_EQ(TextAt(t, kHeaderRow, 1, static_cast<int>(c.header.size()) - 2), c.header);
    EXPECT_EQ(TextAt(t, kFirstRow, 1, static_cast<int>(c.first_row.size()) - 2), c.first_row);
  }
}

// The allocations of T, End, Home, Esc and Q in the viewer, and the title after End.
long AllocationsToEndAndBack(int records, std::string& title_at_end) {
  QuerySession s;
  OpenNumbered(s, records);
  s.keys().PushKeysOnWait({'T', kEnd, kHome, kEsc, 'q'});
  const long before = testing::AllocationCount();
  ViewChoice(s.rt());
  const long used = testing::AllocationCount() - before;
  title_at_end = TextAt(s.wait(2), kTitleRow, 2, 40);
  EXPECT_EQ(RecordAt(s.wait(3), kFirstRow), "      1");
  return used;
}

TEST(MatchTable, EndAndBackOnAMillionRecordsKeepsMemoryFlat) {
  std::string small_title, large_title;
  const long small = AllocationsToEndAndBack(1000, small_title);
  const long large = AllocationsToEndAndBack(1000000, large_title);
  EXPECT_EQ(small_title.substr(0, 31), "[ Matches: match 1000 of 1000  ");
  EXPECT_EQ(large_title.substr(0, 37), "[ Matches: match 1000000 of 1000000  ");
  // The same screens on a thousand times the records: nothing is kept a record.
  EXPECT_LT(large - small, 100) << small << " " << large;
}

}  // namespace
}  // namespace varno
