#include "export/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/scan_engine.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

std::string Right(const std::string& s, size_t width) {
  return std::string(width - s.size(), ' ') + s;
}

std::string DoubleBytes(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return testing::Le(bits, 8);
}

// A Visual FoxPro table of every kind of value: names with ties and blanks (more
// distinct ones than a small limit holds), nullable amounts with equal values written
// apart ("1.5" and "1.50"), doubles that turn the summary from exact to double figures
// part-way (1e300, equal minima), nullable dates, logicals of every spelling.
testing::RawDbf EveryKind(uint32_t records) {
  testing::RawDbf raw;
  raw.version = 0x30;
  raw.backlink = 263;
  raw.fields = {{"NAME", 'C', 6, 0, 0x02}, {"AMT", 'N', 8, 2, 0x02}, {"RATE", 'B', 8, 2},
                {"ADDED", 'D', 8, 0, 0x02}, {"OK", 'L', 1},          {"_NullFlags", '0', 1, 0, 0x05}};
  uint64_t seed = 11;
  auto next = [&](uint32_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>((seed >> 33) % n);
  };
  const char* kLogicals = "TtYyFfNn? ";
  for (uint32_t r = 1; r <= records; ++r) {
    std::string rec = " ";
    uint8_t nulls = 0;
    const uint32_t name = next(40);
    if (name == 0) nulls |= 1;
    rec += name < 3 ? std::string(6, ' ') : ("N" + Right(std::to_string(name % 23), 5));
    const uint32_t amount = next(300);
    if (amount == 1) nulls |= 2;
    rec += amount < 10 ? std::string(8, ' ')
           : amount < 40 ? Right(amount % 2 ? "1.5" : "1.50", 8)
                         : Right(std::to_string(amount / 7) + "." + std::to_string(amount % 90 + 10),
                                 8);
    const uint32_t rate = next(500);
    double d = (rate % 50) / 4.0 - 3;
    if (r > records / 3 && rate == 7) d = 1e300;
    rec += DoubleBytes(d);
    const uint32_t day = next(50);
    if (day == 0) nulls |= 4;
    rec += day < 4 ? std::string(8, ' ') : std::to_string(20000101 + (day % 12) * 100 + day % 28);
    rec += kLogicals[next(10)];
    rec += static_cast<char>(nulls);
    raw.records.push_back(rec);
  }
  return raw;
}

class SummaryBlocksTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kRecords = 700;
  SummaryBlocksTest() {
    dir.Write("every.dbf", EveryKind(kRecords).Bytes());
    EXPECT_TRUE(t.rt.areas.Use(dir.File("every.dbf")));
    for (int f = 0; f < table().field_count(); ++f) fields.push_back(f);
  }
  DbfTable& table() { return *t.rt.areas.current().table(); }

  // Each field's figures as text, to compare whole.
  static std::vector<std::string> Figures(const MatchSummary& m) {
    std::vector<std::string> out;
    for (const FieldSummary& s : m.fields()) {
      std::string f = std::to_string(s.non_blank) + " " + std::to_string(s.blank) + " [" + s.min +
                      "] [" + s.max + "] " + s.SumText() + " " + s.MeanText() + " " +
                      std::to_string(s.earliest) + " " + std::to_string(s.latest) + " " +
                      std::to_string(s.trues) + " " + std::to_string(s.falses) + " " +
                      std::to_string(s.shortest) + " " + std::to_string(s.longest) + " " +
                      std::to_string(s.tally.uncollected()) + " values";
      for (size_t i = 0; i < s.tally.size(); ++i) {
        f += " " + std::string(s.tally.key(i)) + ":" + std::to_string(s.tally.entry(i).count) +
             "@" + std::to_string(s.tally.entry(i).first);
      }
      f += " most";
      for (uint32_t i : s.tally.ByCount()) f += " " + std::to_string(i);
      out.push_back(f);
    }
    return out;
  }

  testing::TempDir dir;
  testing::TestCore t;
  std::vector<int> fields;
};

// Whatever the threads and the blocks, the summary is the one a record by record pass
// gives (Row, on a cursor's record): every figure, tie and limit.
TEST_F(SummaryBlocksTest, BlocksOnAnyThreadsGiveWhatOnePassGives) {
  for (const ValueLimits limits : {ValueLimits{}, ValueLimits{5, 1 << 20}, ValueLimits{100, 40}}) {
    DbfCursor at(table());
    MatchSummary one(at, limits);
    ASSERT_TRUE(one.Begin(fields).ok());
    for (uint32_t r = 1; r <= kRecords; ++r) {
      at.Goto(r);
      ASSERT_TRUE(one.Row().ok());
    }
    const std::vector<std::string> expected = Figures(one);
    for (int threads : {1, 2, ScanThreads()}) {
      for (uint32_t block : {1u, 3u, 7u, 64u, 0u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(block));
        MatchSummary m(*t.rt.areas.current().cursor(), limits);
        ASSERT_TRUE(m.Begin(fields).ok());
        ScanOptions o;
        o.threads = threads;
        o.block_records = block;
        RunScan(t.rt.areas.current(), nullptr, *m.ByRecord(), o);
        EXPECT_EQ(m.records(), kRecords);
        EXPECT_EQ(Figures(m), expected);
      }
    }
  }
}

// The rules themselves, on a few records: equal amounts keep the first met ("1.5" before
// "1.50"); once a double that is no plain decimal comes, the least and greatest are the
// last met among equal doubles; the limit of
// distinct values leaves a lower bound and counts the records left out.
TEST_F(SummaryBlocksTest, TiesAndTheTurnToDoubles) {
  testing::RawDbf raw;
  raw.version = 0x30;
  raw.backlink = 263;
  raw.fields = {{"AMT", 'N', 6, 2}, {"RATE", 'B', 8, 2}};
  const double rates[] = {2, -1, 0.25, -1, 1e300, -1, 5};
  const char* amounts[] = {"  1.50", "   1.5", "  1.50", "   0.5", "   0.5", "   2.5", "  2.50"};
  for (int i = 0; i < 7; ++i) raw.records.push_back(std::string(" ") + amounts[i] + DoubleBytes(rates[i]));
  dir.Write("ties.dbf", raw.Bytes());
  ASSERT_TRUE(t.rt.areas.Use(dir.File("ties.dbf")));
  for (uint32_t block : {1u, 2u, 0u}) {
    MatchSummary m(*t.rt.areas.current().cursor(), ValueLimits{2, 1 << 20});
    ASSERT_TRUE(m.Begin({0, 1}).ok());
    ScanOptions o;
    o.threads = 2;
    o.block_records = block;
    RunScan(t.rt.areas.current(), nullptr, *m.ByRecord(), o);
    const FieldSummary& amt = m.fields()[0];
    EXPECT_EQ(amt.min, "0.5");
    EXPECT_EQ(amt.max, "2.5");  // "2.50" ties, later
    EXPECT_EQ(amt.SumText(), "10.50");
    EXPECT_EQ(amt.tally.size(), 2u);  // "  1.50" and "   1.5": bytes apart
    EXPECT_FALSE(amt.tally.complete());
    EXPECT_EQ(amt.tally.uncollected(), 4u);
    const FieldSummary& rate = m.fields()[1];
    EXPECT_EQ(rate.min, "-1");
    EXPECT_EQ(rate.max, "1e+300");
    EXPECT_EQ(rate.SumText(), "1e+300");
    EXPECT_EQ(rate.non_blank, 7u);
  }
}

// Doubles are summed exactly, then rounded once: the order they come in does not matter.
// Counts that differ in each of their bytes, ties among them (kept in the order met), and
// counts that share all but one byte or every byte.
TEST(ValueTallyByCount, LargestFirstTheFirstMetFirstAmongEquals) {
  const std::vector<std::vector<uint32_t>> cases = {
      {5, 300, 5, 70000, 300, 1, 70000, 16777217, 256, 16777216, 1, 0x80000000u, 255},
      {7, 7, 7, 7},
      {3, 2, 1},
      {1, 2, 3},
      {0x10203, 0x10204, 0x10203},
      {},
  };
  for (const std::vector<uint32_t>& counts : cases) {
    ValueTally tally;
    for (size_t i = 0; i < counts.size(); ++i) {
      tally.Add("v" + std::to_string(i), counts[i], static_cast<uint32_t>(i + 1));
    }
    std::vector<uint32_t> want(counts.size());
    std::iota(want.begin(), want.end(), 0);
    std::stable_sort(want.begin(), want.end(),
                     [&](uint32_t a, uint32_t b) { return counts[a] > counts[b]; });
    EXPECT_EQ(tally.ByCount(), want) << counts.size();
  }
}

TEST(DoubleSum, IsTheExactSumRoundedOnce) {
  DoubleSum a;
  for (double x : {1e16, 1.0, -1e16, 1.0}) a.Add(x);
  EXPECT_EQ(a.value(), 2.0);
  DoubleSum tenths, halves;
  for (int i = 0; i < 10; ++i) (i < 5 ? tenths : halves).Add(0.1);
  tenths.Add(halves);
  EXPECT_EQ(tenths.value(), 1.0);  // added one by one, ten tenths are 0.9999999999999999
  DoubleSum big;
  big.Add(1e308);
  big.Add(1e308);
  EXPECT_TRUE(std::isinf(big.value()));
}

}  // namespace
}  // namespace varno
