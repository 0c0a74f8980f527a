#include "query/match_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "query/help.h"
#include "query/matches.h"
#include "query/test_session.h"
#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "tests/testing/allocation_count.h"
#include "tests/testing/raw_dbf.h"

namespace varno {
namespace {

using testing::QuerySession;
using testing::TextAt;

constexpr uint8_t kPopcol = 0x30;   // N/BG, the standard pair of C_POPCOL
constexpr uint8_t kHighlit = 0x70;  // its enhanced pair, N/W
constexpr const char* kBar = "│";   // the column separator
constexpr const char* kCut = "»";   // the mark of a value cut to its column

Value C(const std::string& s) { return Value::Char(s); }
Value N(double n) { return Value::Number(n); }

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

std::string Title(const ScreenBuffer& v) { return TextAt(v, 1, 2, 40); }
std::string Line(const ScreenBuffer& v, int row) { return TextAt(v, row, 1, 32); }
// The record number on a row of the table.
std::string RecordAt(const ScreenBuffer& v, int row) { return TextAt(v, row, 1, 7); }

TEST(MatchTable, ShowsARowAMatchWithItsRecordNumberAndDeletedMark) {
  QuerySession s;
  OpenPeople(s);
  s.keys().PushKeysOnWait({'n', 'T', kEsc, 'q'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), 4u);
  // T on the second match, record 4.
  const ScreenBuffer& t = s.wait(2);
  EXPECT_EQ(TextAt(t, 1, 0, 2), "┌─");
  EXPECT_EQ(Title(t), std::string("[ Matches: match 2   fields 1-3 of 3 ]") + "──");
  EXPECT_EQ(Line(t, 2),
            std::string(" Record ") + kBar + "NAME      " + kBar + "AGE" + kBar + "NOTES   ");
  EXPECT_EQ(Line(t, 3),
            std::string("      4*") + kBar + "P04       " + kBar + "  4" + kBar + "(memo)  ");
  EXPECT_EQ(Line(t, 4),
            std::string("      6 ") + kBar + "P06       " + kBar + "  6" + kBar + "(memo)  ");
  // 20 rows a page: records 4 to 42.
  EXPECT_EQ(RecordAt(t, 22), "     42");
  EXPECT_EQ(t.AttrAt(3, 1), kHighlit);
  EXPECT_EQ(t.AttrAt(3, 78), kHighlit);
  EXPECT_EQ(t.AttrAt(4, 1), kPopcol);
  EXPECT_EQ(TextAt(t, 23, 2, 10), "[ \x18\x19 PgUp ");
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
  s.keys().PushKeysOnWait({'T'});
  for (int k : c.keys) s.keys().PushKeysOnWait({k});
  s.keys().PushKeysOnWait({kEsc, 'q'});

  ViewChoice(s.rt());

  const ScreenBuffer& t = s.wait(c.keys.size() + 1);
  EXPECT_EQ(TextAt(t, 1, 2, static_cast<int>(c.title.size())), c.title);
  EXPECT_EQ(RecordAt(t, 3), c.top);
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(t.AttrAt(row, 1), row == c.highlit_row ? kHighlit : kPopcol) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MatchTableMoves,
    ::testing::Values(MoveCase{{}, "[ Matches: match 1 ", "      2", 3},
                      MoveCase{{kDown, kDown}, "[ Matches: match 3 ", "      2", 5},
                      MoveCase{{kUp}, "[ Matches: match 1 ", "      2", 3},
                      // Down at the foot of the page moves it on by one match.
                      MoveCase{{kPgDn}, "[ Matches: match 21 ", "      4", 22},
                      MoveCase{{kPgDn, kPgDn}, "[ Matches: match 25 of 25 ", "     12", 22},
                      MoveCase{{kEnd}, "[ Matches: match 25 of 25 ", "     12", 22},
                      MoveCase{{kEnd, kDown}, "[ Matches: match 25 of 25 ", "     12", 22},
                      // Back from the end by record number, the count kept.
                      MoveCase{{kEnd, kPgUp}, "[ Matches: match 5 of 25 ", "     10", 3},
                      MoveCase{{kEnd, kPgUp, kUp}, "[ Matches: match 4 of 25 ", "      8", 3},
                      MoveCase{{kEnd, kHome}, "[ Matches: match 1 of 25 ", "      2", 3},
                      MoveCase{{kEnd, kPgUp, kPgUp}, "[ Matches: match 1 of 25 ", "      2", 3}));

TEST(MatchTable, EnterShowsTheHighlightedRecordInTheViewerAndNGoesOnFromIt) {
  QuerySession s;
  OpenPeople(s);
  s.keys().PushKeysOnWait({'T', kDown, kDown, kEnter, 'n', 'p', 'q'});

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

TEST(MatchTable, ColumnsAreCutToTheScreenWithAMarkAndScrollByField) {
  QuerySession s;
  const std::string longer(100, 'x');
  s.Open("wide", {{"CODE", 'C', 2}, {"LONGNAME_1", 'C', 3}, {"TEXT", 'C', 100}, {"LAST", 'C', 4}},
         {{C("AB"), C("abc"), C(longer), C("ZZZZ")}});
  s.set_query("CODE=\"AB\"");
  s.keys().PushKeysOnWait({'T', kRight, kRight, kRight, kLeft, kEsc, 'q'});

  ViewChoice(s.rt());

  // The first screen: CODE and LONGNAME_1 fit, TEXT (69 columns) does not.
  const ScreenBuffer& t = s.wait(1);
  EXPECT_EQ(Title(t).substr(0, 38), "[ Matches: match 1 of 1   fields 1-2 o");
  EXPECT_EQ(TextAt(t, 2, 9, 17), std::string(kBar) + "CODE" + kBar + "LONGNAME_1 ");
  EXPECT_EQ(TextAt(t, 3, 9, 17), std::string(kBar) + "AB  " + kBar + "abc        ");
  // Right: TEXT as wide as the screen allows, its value cut with the mark.
  const ScreenBuffer& r = s.wait(2);
  EXPECT_EQ(TextAt(r, 2, 9, 12), std::string(kBar) + "LONGNAME_1 ");
  const ScreenBuffer& r2 = s.wait(3);
  EXPECT_EQ(TextAt(r2, 2, 9, 6), std::string(kBar) + "TEXT ");
  EXPECT_EQ(TextAt(r2, 3, 10, 69), std::string(68, 'x') + kCut);
  EXPECT_EQ(TextAt(r2, 3, 79, 1), "│");  // the box's right edge
  // Right stops once the last field shows; Left goes back a field.
  EXPECT_EQ(TextAt(s.wait(4), 2, 9, 6), std::string(kBar) + "LAST ");
  EXPECT_EQ(TextAt(s.wait(5), 2, 9, 6), std::string(kBar) + "TEXT ");
}

TEST(MatchTable, F1NamesItsKeysAndTheViewerNamesTAndP) {
  QuerySession s;
  s.rt().procs.Add("Q_HELP", OnScreen(Q_HELP));
  s.rt().keys.SetKey(kF1, "Q_HELP");
  s.Open("people", {{"NAME", 'C', 10}}, {{C("ED")}});
  s.set_query("NAME=\"ED\"");
  s.keys().PushKeysOnWait({kF1, 'x', 'T', kF1, 'x', kEsc, 'q'});

  ViewChoice(s.rt());

  auto shows = [&](size_t wait, const std::string& text) {
    for (int row = 0; row < ScreenBuffer::kRows; ++row) {
      if (TextAt(s.wait(wait), row, 0, 80).find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows(1, "P          previous matching record"));
  EXPECT_TRUE(shows(1, "T          the matches as a table"));
  EXPECT_TRUE(shows(4, "Enter      show the highlighted record"));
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

// Esc is looked for every 1024 records the scan to the last match looks at; a key other
// than Esc is dropped. The page keeps the last matches found, without "of".
TEST(MatchTable, EscStopsTheScanToTheLastMatch) {
  const struct {
    const char* query;
    std::initializer_list<int> pressed;  // while End scans
    std::string title;
    std::string last_row;  // the record number on the highlighted last row
    std::string title_at_end;
  } kCases[] = {
      {"ID>0",
       {kEsc},
       "[ Matches: match 1043   fields",
       "   1043",
       "[ Matches: match 5000 of 5000"},
      {"ID>0",
       {'x', kEsc},
       "[ Matches: match 2067   fields",
       "   2067",
       "[ Matches: match 5000 of 5000"},
      // Stopped inside one long scan from match 20 to the next.
      {"ID<=20 .OR. ID=5000",
       {kEsc},
       "[ Matches: match 20   fields",
       "     20",
       "[ Matches: match 21 of 21 "},
  };
  for (const auto& c : kCases) {
    QuerySession s;
    OpenNumbered(s, 5000);
    auto query = s.rt().expr.Compile(c.query);
    ASSERT_TRUE(query.ok()) << c.query;
    // Straight from the first record, since the viewer drops keys typed ahead of it.
    s.keys().PushKeys({kEnd});
    s.keys().PushKeys(c.pressed);
    s.keys().PushKeysOnWait({kEnd, kEsc});

    EXPECT_EQ(ShowMatchTable(s.rt(), **query), 0u);

    ASSERT_EQ(s.keys().waits().size(), 3u) << c.query;
    const ScreenBuffer& stopped = s.wait(1);
    EXPECT_EQ(TextAt(stopped, 1, 2, static_cast<int>(c.title.size())), c.title) << c.query;
    EXPECT_EQ(TextAt(stopped, 1, 60, 18), "[ Search stopped ]") << c.query;
    EXPECT_EQ(RecordAt(stopped, 22), c.last_row) << c.query;
    EXPECT_EQ(stopped.AttrAt(22, 1), kHighlit) << c.query;
    // End again, with no Esc, goes to the end; the message is gone.
    const ScreenBuffer& end = s.wait(2);
    EXPECT_EQ(TextAt(end, 1, 2, static_cast<int>(c.title_at_end.size())), c.title_at_end);
    EXPECT_EQ(TextAt(end, 1, 60, 18), Repeat("─", 18)) << c.query;
  }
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
      {50, "RECNO()>42", std::string(" Record ") + kBar + "ID",
       std::string("     43 ") + kBar + " 0"},
      {12345678, "RECNO()>12345670", std::string("  Record ") + kBar + "ID",
       std::string("12345671 ") + kBar + " 0"},
  };
  for (const auto& c : kCases) {
    QuerySession s;
    OpenSparse(s, c.records);
    s.set_query(c.query);
    s.keys().PushKeysOnWait({'T', kEsc, 'q'});

    ViewChoice(s.rt());

    const ScreenBuffer& t = s.wait(1);
    EXPECT_EQ(TextAt(t, 2, 1, static_cast<int>(c.header.size()) - 2), c.header) << c.records;
    EXPECT_EQ(TextAt(t, 3, 1, static_cast<int>(c.first_row.size()) - 2), c.first_row);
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
  title_at_end = TextAt(s.wait(2), 1, 2, 40);
  EXPECT_EQ(RecordAt(s.wait(3), 3), "      1");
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
