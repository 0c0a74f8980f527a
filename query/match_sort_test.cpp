#include "query/match_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "query/match_scan.h"
#include "query/value_counts.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/workareas.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

// A UTF-8 table of text in several scripts and cases, with blanks, ties and characters
// code page 437 has and lacks; numbers with blanks and negatives; dates with blanks;
// logicals of every spelling.
testing::RawDbf Mixed() {
  testing::RawDbf t;
  t.fields = {{"NAME", 'C', 12}, {"AMOUNT", 'N', 7, 2}, {"SINCE", 'D', 8}, {"OK", 'L', 1}};
  const char* kNames[] = {"Águas", "Aguas", "bob", "Bob", "", "Émile", "émile", "東京", "zoe",
                          "Ωmega", "a b", "ab", "a", "Zürich", "Zurich", "→x", "bob"};
  const char* kAmounts[] = {"  10.50", "  -2.00", "       ", "   9.00", "   0.00", "  -0.00",
                            "1000.00"};
  const char* kDates[] = {"20240101", "19991231", "        ", "18991231", "20240102"};
  const char* kOks = "TtYyFfNn? ";
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i) {
    std::string name = kNames[i % 17];
    while (name.size() < 12) name += ' ';
    t.records.push_back(" " + name + kAmounts[i % 7] + kDates[i % 5] + kOks[i % 10]);
  }
  return t;
}

class MatchSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("mixed.dbf", Mixed().Bytes());
    ASSERT_TRUE(t_.rt.areas.Use(dir_.File("mixed.dbf")));
  }
  WorkArea& area() { return t_.rt.areas.current(); }

  std::vector<uint32_t> Sorted(const char* field, bool descending, const char* query = ".T.") {
    auto q = t_.rt.expr.Compile(query);
    EXPECT_TRUE(q.ok());
    auto sorted = SortMatches(area(), **q, area().table()->FindField(field), descending);
    EXPECT_TRUE(sorted.has_value());
    return sorted ? *sorted : std::vector<uint32_t>{};
  }
  bool IsBlank(int field, uint32_t recno) {
    area().Goto(recno);
    const DbfTable& t = *area().table();
    const std::string_view bytes = area().cursor()->FieldBytes(field);
    return t.field(field).type == 'L'
               ? std::string_view("TtYyFfNn").find(bytes[0]) == std::string_view::npos
               : bytes.find_first_not_of(' ') == std::string_view::npos;
  }
  std::string Key(int field, uint32_t recno) {
    const bool blank = IsBlank(field, recno);
    std::string key;
    AppendOrderKey(blank ? Value() : area().cursor()->FieldValue(field), blank, key);
    return key;
  }
  // The value as queries compare it, a blank as the value it compares as.
  std::string Compared(int field, uint32_t recno) {
    area().Goto(recno);
    std::string key;
    AppendOrderKey(area().cursor()->FieldValue(field), false, key);
    return key;
  }

  testing::TempDir dir_;
  testing::TestCore t_;
};

// The sort's order of values is F5's value order: the first record of each value, in the
// sort, comes in the order F5 lists the values in; and records of one value stay in
// record order.
TEST_F(MatchSortTest, OrdersValuesAsTheValueListDoes) {
  for (const char* name : {"NAME", "AMOUNT", "SINCE", "OK"}) {
    const int field = area().table()->FindField(name);
    auto counts = ValueCounts::Scan(t_.rt, name);
    ASSERT_TRUE(counts.ok()) << name;
    // F5 counts a blank number with 0 and an unset logical with false, as queries compare
    // them, where the sort puts them first: apart from those, the orders are one.
    const char type = area().table()->field(field).type;
    const bool merged = type == 'N' || type == 'L';
    std::vector<std::string> listed;
    for (uint32_t i : counts->ByValue()) {
      const uint32_t first = counts->entry(i).first;
      listed.push_back(merged ? Compared(field, first) : Key(field, first));
    }

    const std::vector<uint32_t> sorted = Sorted(name, false);
    ASSERT_EQ(sorted.size(), 60u) << name;
    std::vector<std::string> firsts;
    for (size_t i = 0; i < sorted.size(); ++i) {
      if (i > 0 && Key(field, sorted[i]) == Key(field, sorted[i - 1])) {
        EXPECT_LT(sorted[i - 1], sorted[i]) << name;
        continue;
      }
      if (merged && IsBlank(field, sorted[i])) continue;
      const std::string key = merged ? Compared(field, sorted[i]) : Key(field, sorted[i]);
      if (firsts.empty() || firsts.back() != key) firsts.push_back(key);
    }
    EXPECT_EQ(firsts, listed) << name;
  }
}

// Descending reverses the values, ties still in record order; only the matches take part.
TEST_F(MatchSortTest, DescendingKeepsTiesInRecordOrderAndSortsOnlyTheMatches) {
  const std::vector<uint32_t> up = Sorted("AMOUNT", false, "RECNO()<=14");
  const std::vector<uint32_t> down = Sorted("AMOUNT", true, "RECNO()<=14");
  // Amounts by record: 10.5 -2 blank 9 0 -0 1000, twice over.
  EXPECT_EQ(up, (std::vector<uint32_t>{3, 10, 2, 9, 5, 6, 12, 13, 4, 11, 1, 8, 7, 14}));
  EXPECT_EQ(down, (std::vector<uint32_t>{7, 14, 1, 8, 4, 11, 5, 6, 12, 13, 2, 9, 3, 10}));
}

// Many blocks of records, scanned on several threads and merged: the order is the one a
// plain stable sort of the matches by name gives, whatever the threads did.
TEST(MatchSort, ManyBlocksMergeInRecordOrder) {
  testing::TempDir dir;
  testing::TestCore t;
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 4}};
  const char* kNames[] = {"    ", "ZED ", "ANN ", "BO  ", "B   ", "ANNA", "EVE "};
  std::vector<std::string> names;
  uint64_t seed = 7;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    names.push_back(kNames[(seed >> 33) % 7]);
    raw.records.push_back(" " + names.back());
  }
  dir.Write("big.dbf", raw.Bytes());
  ASSERT_TRUE(t.rt.areas.Use(dir.File("big.dbf")));
  auto q = t.rt.expr.Compile(".NOT. NAME=\"EVE\"");
  ASSERT_TRUE(q.ok());

  auto sorted = SortMatches(t.rt.areas.current(), **q, 0, false);
  ASSERT_TRUE(sorted.has_value());

  std::vector<uint32_t> expected;
  for (uint32_t r = 1; r <= names.size(); ++r) {
    if (names[r - 1] != "EVE ") expected.push_back(r);
  }
  auto trimmed = [&](uint32_t r) {
    std::string n = names[r - 1];
    n.erase(n.find_last_not_of(' ') + 1);
    return n;
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint32_t a, uint32_t b) { return trimmed(a) < trimmed(b); });
  EXPECT_EQ(*sorted, expected);
}

}  // namespace
}  // namespace varno
