#include "query/matches.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "query/test_session.h"
#include "runtime/base/codepage.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/scan_engine.h"
#include "tests/testing/raw_dbf.h"

namespace varno {
namespace {

using testing::QuerySession;
using testing::TextAt;

constexpr uint8_t kPopcol = 0x30;       // N/BG, the standard pair of C_POPCOL
constexpr uint8_t kPopcolBlink = 0xB0;  // the same, blinking

Value C(const char* s) { return Value::Char(s); }
Value N(double n) { return Value::Number(n); }

// Three people, the first and the third called ED; the third is marked deleted.
void OpenPeople(QuerySession& s) {
  // The trailing {3} lists the record numbers to mark deleted.
  s.Open("people", {{"NAME", 'C', 10}, {"AGE", 'N', 3}},
         {{C("ED"), N(30)}, {C("BOB"), N(40)}, {C("ED"), N(50)}}, {3});
}

TEST(Count, ShowsTheMatchesUntilAKeyWithTheProgressLinesWrittenWhole) {
  QuerySession s;
  OpenPeople(s);
  // SNAP runs inside the query and scribbles over the progress lines: the lines the
  // count writes after its block must still come out whole.
  std::vector<std::pair<std::string, std::string>> seen;
  s.rt().procs.AddFunction("SNAP", OnScreen([&](Runtime& rt, Args) {
                             seen.emplace_back(TextAt(rt.screen.buffer, 6, 35, 23),
                                               TextAt(rt.screen.buffer, 7, 35, 26));
                             rt.screen.buffer.PutText(6, 35, std::string(23, 'x'), 0x30);
                             rt.screen.buffer.PutText(7, 35, std::string(26, 'x'), 0x30);
                             return Value::Logical(true);
                           }));
  s.set_query("SNAP().AND.(NAME=\"ED\")");
  const std::string before = s.rt().screen.SaveAll();
  const std::string color = s.rt().screen.color();
  s.keys().PushKeysOnWait({'x'});

  CountChoice(s.rt());

  const std::string blank23(23, ' '), blank26(26, ' ');
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(blank23, blank26));
  const ScreenBuffer& shown = s.last_wait();
  EXPECT_EQ(TextAt(shown, 5, 20, 28), "┌─[Count matches for Query:]");
  EXPECT_EQ(TextAt(shown, 6, 22, 36), "Counting           3 records counted");
  EXPECT_EQ(TextAt(shown, 7, 22, 39), std::string(22, ' ') + "2 matches found  ");
  EXPECT_EQ(TextAt(shown, 8, 22, 11), "Press a key");
  EXPECT_EQ(shown.AttrAt(7, 35), kPopcol);
  EXPECT_EQ(shown.AttrAt(6, 57), kPopcol);
  // The deleted record counted; KOUNT_HOLD holds the matches; the key closed the box.
  EXPECT_EQ(s.rt().vars.Get("KOUNT_HOLD").number(), 2);
  EXPECT_EQ(s.keys().pending(), 0u);
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
  EXPECT_EQ(s.rt().screen.color(), color);
}

// A table of two and a half blocks of the scan, every other record matching.
std::vector<std::vector<Value>> HalfMatching(uint32_t records) {
  std::vector<std::vector<Value>> rows;
  for (uint32_t rec = 1; rec <= records; ++rec) rows.push_back({C("ED"), N(rec % 2)});
  return rows;
}
constexpr size_t kPeopleRecordLength = 1 + 10 + 3;

// The progress lines show, after each block of records, the records looked at and the
// matches among them.
TEST(Count, ProgressLinesComeBetweenBlocksOfRecords) {
  QuerySession s;
  const uint32_t block = RecordsPerBlock(kPeopleRecordLength);
  const uint32_t records = block * 2 + block / 2;
  s.Open("many", {{"NAME", 'C', 10}, {"AGE", 'N', 3}}, HalfMatching(records));
  std::vector<std::string> seen;
  s.rt().procs.AddFunction("SNAP", OnScreen([&](Runtime& rt, Args) {
                             seen.push_back(TextAt(rt.screen.buffer, 6, 35, 23) + "|" +
                                            TextAt(rt.screen.buffer, 7, 35, 26));
                             return Value::Logical(true);
                           }));
  s.set_query("SNAP().AND.AGE=1");
  s.keys().PushKeysOnWait({'x'});
  CountChoice(s.rt());
  ASSERT_EQ(seen.size(), records);
  auto line = [](uint32_t recno, uint32_t matches) {
    std::string r = std::to_string(recno), m = std::to_string(matches);
    return std::string(7 - r.size(), ' ') + r + " records counted|" +
           std::string(10 - m.size(), ' ') + m + " matches found  ";
  };
  EXPECT_EQ(seen[0], std::string(23, ' ') + "|" + std::string(26, ' '));
  EXPECT_EQ(seen[block - 1], seen[0]);
  EXPECT_EQ(seen[block], line(block, (block + 1) / 2));
  EXPECT_EQ(seen[2 * block - 1], line(block, (block + 1) / 2));
  EXPECT_EQ(seen[2 * block], line(2 * block, block));
  EXPECT_EQ(TextAt(s.last_wait(), 6, 35, 23), line(records, 0).substr(0, 23));
  EXPECT_EQ(TextAt(s.last_wait(), 7, 35, 26),
            "     " + std::to_string((records + 1) / 2) + " matches found  ");
}

TEST(Count, TheResultWaitsForAKeyPressedAfterTheCount) {
  QuerySession s;
  OpenPeople(s);
  s.set_query("AGE>0");
  // Three records never reach the first look for Esc at record 1024, so both keys are still queued
  // when the scan ends and are dropped by the clearing before the wait.
  s.keys().PushKeys({kEsc, 'q'});  // pressed while it counts
  s.keys().PushKeysOnWait({'x'});
  CountChoice(s.rt());
  ASSERT_EQ(s.keys().waits().size(), 1u);
  EXPECT_EQ(TextAt(s.last_wait(), 7, 35, 26), "         3 matches found  ");
  EXPECT_EQ(s.rt().keys.last_key(), 'x');
  EXPECT_EQ(s.keys().pending(), 0u);
}

// Esc is looked for between blocks of records; other keys pressed meanwhile are dropped,
// and only a key pressed after the count closes the box.
TEST(Count, EscStopsItAndTheBoxShowsTheMatchesSoFarAndWhereItStopped) {
  const uint32_t block = RecordsPerBlock(kPeopleRecordLength);
  const uint32_t records = block * 2 + block / 2;
  const std::string total = std::to_string(records);
  for (bool esc : {true, false}) {
    QuerySession s;
    s.Open("many", {{"NAME", 'C', 10}, {"AGE", 'N', 3}}, HalfMatching(records));
    s.set_query("AGE=1");
    const std::string before = s.rt().screen.SaveAll();
    if (esc) {
      s.keys().PushKeys({'x', kEsc, 'q'});
    } else {
      s.keys().PushKeys({'x', 'q'});
    }
    s.keys().PushKeysOnWait({'z'});

    CountChoice(s.rt());

    ASSERT_EQ(s.keys().waits().size(), 1u);
    const ScreenBuffer& shown = s.last_wait();
    // Where it stopped: after the block the second key was looked at, before the end.
    uint32_t at = records;
    const std::string line = TextAt(shown, 6, 22, 48);
    if (esc) {
      const std::string stopped = "Stopped at record ";
      ASSERT_EQ(line.substr(0, stopped.size()), stopped);
      at = static_cast<uint32_t>(std::stoul(line.substr(stopped.size())));
      EXPECT_LT(at, records);
      const std::string rest = std::to_string(at) + " of " + total;
      EXPECT_EQ(line, stopped + rest + std::string(48 - stopped.size() - rest.size(), ' '));
    } else {
      const std::string counted =
          "Counting" + std::string(12 - total.size(), ' ') + total + " records counted";
      EXPECT_EQ(line, counted + std::string(48 - counted.size(), ' '));
    }
    const std::string kount = std::to_string((at + 1) / 2);
    EXPECT_EQ(shown.AttrAt(6, 22), kPopcol);
    EXPECT_EQ(TextAt(shown, 7, 35, 26),
              std::string(10 - kount.size(), ' ') + kount + " matches found  ");
    EXPECT_EQ(TextAt(shown, 8, 22, 11), "Press a key");
    EXPECT_EQ(s.rt().vars.Get("KOUNT_HOLD").number(), (at + 1) / 2);
    EXPECT_EQ(s.rt().keys.last_key(), 'z');
    EXPECT_EQ(s.keys().pending(), 0u);
    EXPECT_EQ(s.rt().screen.SaveAll(), before);
  }
}

TEST(Count, AQueryMatchingNothingShowsZero) {
  QuerySession s;
  OpenPeople(s);
  s.set_query("AGE>100");
  // Esc during the scan stops it, but at this wait it is a key like any other.
  s.keys().PushKeysOnWait({kEsc});
  CountChoice(s.rt());
  EXPECT_EQ(TextAt(s.last_wait(), 7, 35, 26), "         0 matches found  ");
  EXPECT_EQ(TextAt(s.last_wait(), 6, 35, 23), "      3 records counted");
}

TEST(Count, ProgressProcedureWritesTheCurrentRecordAndKountHold) {
  QuerySession s;
  OpenPeople(s);
  // Q_CTL_ takes both numbers from the session, the current record and KOUNT_HOLD, and counts
  // nothing itself; no box needs to be open.
  s.rt().areas.current().Goto(2);
  s.rt().vars.Set("KOUNT_HOLD", N(1));
  EXPECT_TRUE(Q_CTL_(s.rt(), {}).logical());
  EXPECT_EQ(TextAt(s.rt().screen.buffer, 6, 35, 23), "      2 records counted");
  EXPECT_EQ(TextAt(s.rt().screen.buffer, 7, 35, 26), "         1 matches found  ");
}

// Count and viewer look at the records in record order and leave the index order as it was.
TEST(Matches, RecordOrderWhileTheyRunIndexOrderAfter) {
  QuerySession s;
  OpenPeople(s);
  WorkArea& people = s.rt().areas.current();
  ASSERT_TRUE(people.IndexOn("NAME", s.dir().File("names.ndx")));
  ASSERT_EQ(people.index_order(), 1);
  std::vector<uint32_t> visited;
  s.rt().procs.AddFunction("SNAP", OnScreen([&](Runtime& rt, Args) {
                             visited.push_back(rt.areas.current().recno());
                             return Value::Logical(true);
                           }));
  s.set_query("SNAP().AND.AGE>0");
  s.keys().PushKeysOnWait({'x', 'q'});

  CountChoice(s.rt());
  EXPECT_EQ(visited, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(people.index_order(), 1);
  EXPECT_EQ(s.rt().vars.Get("NDX_ORDER").number(), 1);

  ViewChoice(s.rt());
  EXPECT_EQ(TextAt(s.last_wait(), 3, 12, 16), "RECORD       1 ]");
  EXPECT_EQ(people.index_order(), 1);
  people.GoTop();
  EXPECT_EQ(people.recno(), 2u);  // BOB first by name
}

// A table of `n` character fields F01, F02, ... whose values are V01, V02, ..., one record.
void OpenWide(QuerySession& s, int n) {
  std::vector<FieldSpec> fields;
  std::vector<Value> row;
  for (int i = 1; i <= n; ++i) {
    // Adding 100 and dropping the first digit pads to two digits: 7 gives "107", then "07". This
    // holds for n up to 99.
    std::string number = std::to_string(100 + i).substr(1);
    fields.push_back({"F" + number, 'C', 3});
    row.push_back(Value::Char("V" + number));
  }
  s.Open("wide", fields, {row});
}

// The fields the viewer shows, as "first-last" from the rows 4 to 18 of its box; row 19
// says the table's code page.
std::string FieldsShown(const ScreenBuffer& screen) {
  EXPECT_EQ(TextAt(screen, 19, 12, 42), "Code page cp437, the default  (F7 another)");
  std::string first, last;
  for (int row = 4; row <= 18; ++row) {
    std::string line = TextAt(screen, row, 12, 24);
    if (line == std::string(24, ' ')) continue;
    std::string number = line.substr(1, 2);
    EXPECT_EQ(line, "F" + number + std::string(17, ' ') + " V" + number) << row;
    if (first.empty()) first = number;
    last = number;
  }
  return first + "-" + last;
}

struct PagingCase {
  int fields;
  std::vector<int> keys;           // before the Q that ends it
  std::vector<std::string> pages;  // one a wait for a key
};

class ViewerPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(ViewerPaging, DownPagesOnAndWrapsUpGoesBackTwenty) {
  const PagingCase& c = GetParam();
  QuerySession s;
  OpenWide(s, c.fields);
  // The only record has to match, since without a match the viewer opens no box and there are no
  // pages to compare.
  s.set_query("F01=\"V01\"");
  for (int k : c.keys) s.keys().PushKeysOnWait({k});
  s.keys().PushKeysOnWait({'q'});

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), c.pages.size());
  for (size_t i = 0; i < c.pages.size(); ++i) {
    EXPECT_EQ(FieldsShown(s.wait(i)), c.pages[i]) << "wait " << i;
  }
}

// With 40 fields, Down goes to the field after the last one shown and returns to 1 after field 40.
// Up from 31 gives 11, from 11 it would give -9 and is held at 1, and at 1 it stays. With 10
// fields the next start would be 11, past the end, so Down shows the same page again.
INSTANTIATE_TEST_SUITE_P(
    Fields, ViewerPaging,
    ::testing::Values(PagingCase{40,
                                 {kDown, kDown, kDown, kDown, kDown, kUp, kUp, kUp},
                                 {"01-15", "16-30", "31-40", "01-15", "16-30", "31-40", "11-25",
                                  "01-15", "01-15"}},
                      PagingCase{10, {kDown, kDown, kUp}, {"01-10", "01-10", "01-10", "01-10"}},
                      // Esc and other keys only redraw.
                      PagingCase{40, {kDown, kEsc, 'x'}, {"01-15", "16-30", "16-30", "16-30"}}));

// A record of every kind of field: a long text, a memo, a number with decimals, a
// logical, a date.
TEST(Viewer, ShowsTheBoxAndEachFieldByType) {
  QuerySession s;
  s.Open("kinds",
         {{"NAME", 'C', 40},
          {"NOTES", 'M', 10},
          {"PRICE", 'N', 8, 2},
          {"PAID", 'L', 1},
          {"HIRED", 'D', 8}},
         {{C("BOB"), Value(), N(1), Value::Logical(false), Value()},
          {C("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"), Value(), N(12.5), Value::Logical(true),
           Value()}});
  s.set_query("PAID");
  s.keys().PushKeysOnWait({'Q'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  const ScreenBuffer& v = s.last_wait();
  EXPECT_EQ(TextAt(v, 3, 10, 20), "┌─RECORD       2 ]──");
  EXPECT_EQ(TextAt(v, 20, 10, 61),
            "└─[  ( N ) Next match    ( Q ) Quit    (\x18\x19)  More Fields  ]─┘");
  EXPECT_EQ(TextAt(v, 4, 12, 57), "NAME                 ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567» ");
  EXPECT_EQ(TextAt(v, 5, 12, 34), "NOTES                (MEMO FIELD) ");
  EXPECT_EQ(TextAt(v, 6, 12, 27), "PRICE                12.50 ");
  EXPECT_EQ(TextAt(v, 7, 12, 25), "PAID                 .T. ");
  EXPECT_EQ(TextAt(v, 8, 12, 30), "HIRED                  /  /   ");
  EXPECT_EQ(TextAt(v, 9, 11, 59), std::string(59, ' '));
  EXPECT_EQ(v.AttrAt(4, 12), kPopcol);
  // Q leaves on the first record, the screen as it was.
  EXPECT_EQ(s.rt().areas.current().recno(), 1u);
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
}

// Each number shows the digits stored in the file, also where a double has others.
TEST(Viewer, NumbersShowTheirStoredDigits) {
  // The file is built from raw bytes so that the stored digits are exactly these, with no
  // conversion from a double on the way in.
  testing::RawDbf t;
  t.fields = {{"ID", 'N', 24, 15}, {"ACCT", 'N', 15}, {"AMT", 'N', 16, 2}};
  // The deletion flag, then each field right-aligned in its width.
  t.records = {
      " "
      "   28801.000000000000000"
      "300000000000000"
      "9999999999999.99"};
  QuerySession s;
  s.dir().Write("nums.dbf", t.Bytes());
  s.Use("nums");
  s.set_query("ACCT>0");
  s.keys().PushKeysOnWait({'Q'});

  ViewChoice(s.rt());

  const ScreenBuffer& v = s.last_wait();
  EXPECT_EQ(TextAt(v, 4, 12, 43), "ID                   28801.000000000000000 ");
  EXPECT_EQ(TextAt(v, 5, 12, 37), "ACCT                 300000000000000 ");
  EXPECT_EQ(TextAt(v, 6, 12, 38), "AMT                  9999999999999.99 ");
}

// The fields of OpenWide the viewer shows, as "first-last", from every row of its box.
std::string FieldsShownOnAnySize(const ScreenBuffer& screen) {
  std::string first, last;
  for (int row = 4; row < screen.rows(); ++row) {
    const std::string line = TextAt(screen, row, 12, 3);
    if (line.size() < 3 || line[0] != 'F') continue;
    if (first.empty()) first = line.substr(1);
    last = line.substr(1);
  }
  return first + "-" + last;
}

// A larger screen gives the viewer more fields at once and wider values; a resize while
// it is open lays it out again from the same first field.
TEST(Viewer, ALargerScreenShowsMoreFieldsAndFollowsAResize) {
  const struct {
    ScreenSize size;
    std::string fields;
    int bottom;  // the row of the key line
  } kCases[] = {{{25, 80}, "01-15", 20}, {{50, 160}, "01-40", 45}, {{60, 240}, "01-50", 55}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size.cols);
    QuerySession s;
    OpenWide(s, 60);
    s.keys().SetSize(c.size);
    s.rt().screen.FitDisplay();
    s.set_query("F01=\"V01\"");
    s.keys().PushKeysOnWait({'q'});
    ViewChoice(s.rt());
    const ScreenBuffer& v = s.last_wait();
    EXPECT_EQ(FieldsShownOnAnySize(v), c.fields);
    EXPECT_NE(v.RowText(c.bottom).find("( Q ) Quit"), std::string::npos) << v.RowText(c.bottom);
    EXPECT_EQ(TextAt(v, c.bottom, c.size.cols - 10, 1), "┘");
  }
  QuerySession s;
  OpenWide(s, 60);
  s.set_query("F01=\"V01\"");
  s.keys().PushKeysOnWait({kDown});
  s.keys().PushResizeOnWait({50, 160});
  s.keys().PushKeysOnWait({kDown, 'q'});
  ViewChoice(s.rt());
  ASSERT_EQ(s.keys().waits().size(), 4u);
  EXPECT_EQ(FieldsShownOnAnySize(s.wait(1)), "16-30");
  EXPECT_EQ(FieldsShownOnAnySize(s.wait(2)), "16-55") << "laid out again, from field 16";
  EXPECT_EQ(FieldsShownOnAnySize(s.wait(3)), "56-60");
}

// A value longer than its column ends in the mark; on a screen wide enough it shows
// whole. Enter shows every value of the record whole, C copies the record's values as
// tab-separated text.
TEST(Viewer, LongValuesEndInAMarkAndOpenWholeWithEnter) {
  const std::string kLong =
      "Bashkir|Bashkiriya|Bashkirskaya A.S.S.R.|" + std::string(50, 'x') + "|END";
  const struct {
    ScreenSize size;
    bool whole;
  } kCases[] = {{{25, 80}, false}, {{60, 240}, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size.cols);
    QuerySession s;
    s.Open("names", {{"NAME", 'C', 120}, {"CODE", 'C', 3}}, {{C(kLong.c_str()), C("BA")}});
    s.keys().SetSize(c.size);
    s.rt().screen.FitDisplay();
    s.set_query("CODE=\"BA\"");
    s.keys().PushKeysOnWait({kEnter, kEsc, 'c', 'q'});
    ViewChoice(s.rt());
    ASSERT_EQ(s.keys().waits().size(), 4u);
    const std::string row = s.wait(0).RowText(4);
    if (c.whole) {
      EXPECT_NE(row.find(kLong + " "), std::string::npos) << row;
    } else {
      EXPECT_NE(row.find("NAME                 " + kLong.substr(0, 34) + "»  │"), std::string::npos)
          << row;
    }
    std::string whole;
    for (int r = 0; r < s.wait(1).rows(); ++r) whole += s.wait(1).RowText(r);
    EXPECT_NE(whole.find("END"), std::string::npos) << "the value shown whole";
    EXPECT_NE(whole.find("RECORD 1"), std::string::npos);
    EXPECT_EQ(s.keys().copies(), (std::vector<std::string>{kLong + "\tBA"}));
    EXPECT_EQ(TextAt(s.wait(3), 3, 50, 10), "[ Copied ]");
  }
}

// "No more matches" leaves the viewer on the last match, where P still goes back and
// only Q closes it; the table is then on its first record.
TEST(Viewer, NoMoreMatchesStaysOnTheLastMatch) {
  QuerySession s;
  OpenPeople(s);
  // SNAP sees the top border while CONTINUE searches.
  std::vector<std::string> notice;
  std::vector<uint8_t> notice_attr;
  s.rt().procs.AddFunction("SNAP", OnScreen([&](Runtime& rt, Args) {
                             notice.push_back(TextAt(rt.screen.buffer, 3, 50, 16));
                             notice_attr.push_back(rt.screen.buffer.AttrAt(3, 50));
                             return Value::Logical(true);
                           }));
  s.set_query("SNAP().AND.NAME=\"ED\"");
  s.keys().PushKeysOnWait({'n', 'N', 'x', 'p', 'q'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), 5u);
  EXPECT_EQ(TextAt(s.wait(0), 3, 12, 17), "RECORD       1 ]─");
  EXPECT_EQ(TextAt(s.wait(1), 3, 12, 17), "RECORD       3 ]─");
  EXPECT_EQ(TextAt(s.wait(1), 3, 50, 16), Repeat("─", 16));
  EXPECT_EQ(TextAt(s.wait(1), 4, 12, 23), "NAME                 ED");
  EXPECT_EQ(TextAt(s.wait(2), 9, 32, 15), "No more matches");
  EXPECT_EQ(TextAt(s.wait(3), 3, 12, 17), "RECORD       3 ]─");
  EXPECT_EQ(TextAt(s.wait(3), 4, 12, 23), "NAME                 ED");
  EXPECT_EQ(TextAt(s.wait(4), 3, 12, 17), "RECORD       1 ]─");
  // The first search ran under the please-wait box, the next ones under the notice.
  ASSERT_GE(notice.size(), 3u);
  EXPECT_EQ(notice[1], "[ Searching... ]");
  EXPECT_EQ(notice_attr[1], kPopcolBlink);
  EXPECT_EQ(s.rt().areas.current().recno(), 1u);
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
}

TEST(Viewer, TheTitleMarksARecordMarkedDeleted) {
  QuerySession s;
  // Record 2 is left unmarked between two marked ones, so the mark has to be taken off and then
  // drawn again.
  s.Open("people", {{"NAME", 'C', 10}, {"AGE", 'N', 3}},
         {{C("ED"), N(30)}, {C("BOB"), N(40)}, {C("ED"), N(50)}}, {1, 3});
  s.set_query("AGE>0");
  s.keys().PushKeysOnWait({'n', 'n', 'q'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), 3u);
  const std::string border = Repeat("─", 11);
  EXPECT_EQ(TextAt(s.wait(0), 3, 12, 30), "RECORD       1 ]──[ DELETED ]─");
  EXPECT_EQ(s.wait(0).AttrAt(3, 30), kPopcol);
  EXPECT_EQ(TextAt(s.wait(1), 3, 12, 30), "RECORD       2 ]──" + border + "─");
  // The restored border must also have its own colour back, so the first cell under the mark is
  // compared with its neighbour, which the mark never covers.
  EXPECT_EQ(s.wait(1).AttrAt(3, 30), s.wait(1).AttrAt(3, 29));
  EXPECT_EQ(TextAt(s.wait(2), 3, 12, 30), "RECORD       3 ]──[ DELETED ]─");
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
}

TEST(Viewer, NoMatchOpensNoBox) {
  QuerySession s;
  OpenPeople(s);
  s.set_query("AGE>100");
  s.keys().PushKeysOnWait({'x'});
  const std::string before = s.rt().screen.SaveAll();

  ViewChoice(s.rt());

  ASSERT_EQ(s.keys().waits().size(), 1u);
  EXPECT_EQ(TextAt(s.last_wait(), 9, 32, 10), "No matches");
  // The viewer's top left corner would be at row 3, column 10.
  EXPECT_NE(s.last_wait().CharAt(3, 10), U'┌');
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// F7 in the viewer reads the table in a code page picked from a list, at once; a .cpg
// file keeps the choice only when the user says so.
TEST(Viewer, F7ReadsTheTableInAnotherCodePageAndKeepsItWhenAsked) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    testing::RawDbf t;
    t.fields = {{"NAME", 'C', 8}};
    t.records = {" M\xDCLLER  "};  // MÜLLER in cp1252
    QuerySession s;
    s.dir().Write("names.dbf", t.Bytes());
    s.Use("names");
    s.set_query(".T.");
    // The list: UTF-8, then the driver bytes' code pages: 437, 850, 1252, ...
    s.keys().PushKeysOnWait({kF7, kDown, kDown, kDown, kEnter, keep ? 'Y' : 'N', 'Q'});

    ViewChoice(s.rt());

    const ScreenBuffer& before = s.wait(0);
    EXPECT_EQ(TextAt(before, 4, 33, 6), "M▄LLER");
    const ScreenBuffer& after = s.last_wait();
    EXPECT_EQ(TextAt(after, 4, 33, 6), "MÜLLER");
    EXPECT_EQ(TextAt(after, 19, 12, 35), "Code page cp1252, chosen on screen ");
    EXPECT_EQ(access(s.dir().File("names.cpg").c_str(), F_OK) == 0, keep);
    if (keep) {
      EXPECT_EQ(s.dir().Read("names.cpg"), "cp1252\n");
    }
  }
}

// The code page list is drawn whole at once and goes at once, even with the growing boxes
// of C_XPLODE on: every screen shown between the viewer's holds the list whole.
TEST(Viewer, F7sListOpensAndClosesAtOnce) {
  testing::RawDbf t;
  t.fields = {{"NAME", 'C', 8}};
  t.records = {" ABC     "};
  QuerySession s;
  s.dir().Write("names.dbf", t.Bytes());
  s.Use("names");
  s.set_query(".T.");
  s.rt().vars.Set("C_XPLODE", Value::Logical(true));
  s.keys().PushKeysOnWait({kF7, kEsc, 'Q'});
  s.keys().KeepPresented();

  ViewChoice(s.rt());

  const ScreenBuffer& viewer = s.wait(0);
  auto is_viewer = [&](const ScreenBuffer& shown) {
    for (int row = 0; row < viewer.rows(); ++row) {
      if (shown.RowText(row) != viewer.RowText(row)) return false;
    }
    return true;
  };
  // The screens from F7 to the viewer's coming back: those between the first and the
  // last showing the viewer as it waited.
  const std::vector<ScreenBuffer>& shown_all = s.keys().presented();
  size_t first = shown_all.size(), last = 0;
  for (size_t i = 0; i < shown_all.size(); ++i) {
    if (!is_viewer(shown_all[i])) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, last);
  int lists = 0;
  for (size_t i = first + 1; i < last; ++i) {
    const ScreenBuffer& shown = shown_all[i];
    if (is_viewer(shown)) continue;
    ++lists;
    EXPECT_EQ(TextAt(shown, 3, 56, 13), "┌─[Code page]");
    EXPECT_EQ(TextAt(shown, 21, 56, 17), "└" + Repeat("─", 15) + "┘");
  }
  EXPECT_GE(lists, 1);
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// A field named outside ASCII keeps its name while F7 reads the table in other code pages:
// the query naming it, and the field list the builder and viewer show, keep finding it.
TEST(Viewer, F7KeepsAFieldNamedOutsideAsciiFoundByTheQuery) {
  testing::RawDbf t;
  t.driver = 0x03;  // cp1252
  t.fields = {{"CAF\xC9", 'C', 4}, {"NR", 'C', 2}};
  t.records = {" a   1 ", " b   2 ", " a   3 "};
  QuerySession s;
  s.dir().Write("cafe.dbf", t.Bytes());
  s.Use("cafe");
  s.set_query("CAFÉ = \"a\"");
  // To cp437, N to record 3, back to cp1252, P to record 1, T and out of it; nothing
  // written. The list: UTF-8, 437, 850, 1252, ...
  s.keys().PushKeysOnWait({kF7, kDown, kEnter, 'N', 'N', kF7, kDown, kDown, kDown, kEnter, 'N',
                           'P', 'T', kEsc, 'Q'});

  ViewChoice(s.rt());

  bool saw_record_3 = false;
  for (const ScreenBuffer& w : s.keys().waits()) {
    if (TextAt(w, 3, 12, 6) != "RECORD") continue;  // the table of matches
    EXPECT_EQ(TextAt(w, 4, 12, 4), "CAFÉ");
    saw_record_3 = saw_record_3 || TextAt(w, 3, 12, 14) == "RECORD       3";
  }
  EXPECT_TRUE(saw_record_3);
  EXPECT_EQ(TextAt(s.last_wait(), 3, 12, 14), "RECORD       1");
  EXPECT_EQ(TextAt(s.last_wait(), 19, 12, 35), "Code page cp1252, chosen on screen ");
  EXPECT_NE(access(s.dir().File("cafe.cpg").c_str(), F_OK), 0);

  // Count still finds both, the table read as 437 now.
  DbfTable& table = *s.rt().areas.current().table();
  table.ChooseCodePage(CodePage::Cp437());
  s.keys().PushKeysOnWait({'x'});
  CountChoice(s.rt());
  EXPECT_EQ(TextAt(s.last_wait(), 7, 22, 39), std::string(22, ' ') + "2 matches found  ");
}

}  // namespace
}  // namespace varno
