/*
 * Tests how ExportMatches drives a RowWriter over the records that match a condition. A recording
 * writer logs the calls it gets, and the tests compare that log as one string, so a lost, extra or
 * misplaced call shows. The last test shortens the table's file in the middle of an export and
 * checks that the rows delivered are the true first ones and that the failure is reported.
 */
#include "export/row_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan.h"
#include "tests/testing/make_table.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

// Writes down each call and the record current at each row; fails or throws at a row
// when told to.
class Recorder : public RowWriter {
 public:
  explicit Recorder(Core& rt) : rt_(rt) {}
  Status Begin(const std::vector<int>& fields) override {
    calls += "begin" + std::to_string(fields.size()) + " ";
    return Status();
  }
  Status Row() override {
    uint32_t recno = rt_.areas.current().recno();
    // Logged before the checks below, so a row that fails or throws still shows: with fail_at 3
    // the log ends in "3 abandon".
    calls += std::to_string(recno) + " ";
    if (recno == fail_at) return Status::Error("full");
    if (recno == throw_at) throw std::runtime_error("handler");
    return Status();
  }
  Status Finish() override {
    calls += "finish";
    return Status();
  }
  void Abandon() override { calls += "abandon"; }

  std::string calls;
  // Record numbers start at 1, so 0 matches no row.
  uint32_t fail_at = 0, throw_at = 0;

 private:
  Core& rt_;
};

class RowWriterTest : public ::testing::Test {
 protected:
  RowWriterTest() {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 6; ++i) rows.push_back({Value::Number(i)});
    // ID equals the record number. Record 4, given in the last argument, is the one that drops out
    // once kDeleted is set.
    testing::MakeTable(dir.File("t.dbf"), {{"ID", 'N', 3}}, rows, {4});
    EXPECT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
    cond = std::move(*t.rt.expr.Compile("ID<>2"));
  }

  // Members are destroyed in reverse order, so the directory outlives the runtime that has its
  // table open.
  testing::TempDir dir;
  testing::TestCore t;
  std::unique_ptr<CompiledExpr> cond;
};

TEST_F(RowWriterTest, FeedsTheMatchesInRecordOrderThenFinishes) {
  Recorder w(t.rt);
  EXPECT_TRUE(ExportMatches(t.rt, *cond, {0}, w).ok());
  EXPECT_EQ(w.calls, "begin1 1 3 4 5 6 finish");
  t.rt.set.Set(SetFlag::kDeleted, true);
  Recorder skipping(t.rt);
  EXPECT_TRUE(ExportMatches(t.rt, *cond, {0}, skipping).ok());
  EXPECT_EQ(skipping.calls, "begin1 1 3 5 6 finish");
}

TEST_F(RowWriterTest, AFailingRowOrAnExceptionAbandonsTheWriter) {
  Recorder failing(t.rt);
  failing.fail_at = 3;
  Status s = ExportMatches(t.rt, *cond, {0}, failing);
  EXPECT_EQ(s.message(), "full");
  EXPECT_EQ(failing.calls, "begin1 1 3 abandon");

  Recorder throwing(t.rt);
  throwing.throw_at = 5;
  EXPECT_THROW(ExportMatches(t.rt, *cond, {0}, throwing), std::runtime_error);
  EXPECT_EQ(throwing.calls, "begin1 1 3 4 5 abandon");
}

// A table cut short by another program while it is read ends the scan with a failure
// before any record past the cut (which reads as blanks) reaches the writer, and a count
// says so too.
TEST(CutShortTest, NoRowIsMadeUpFromRecordsTheFileNoLongerHolds) {
  testing::TempDir dir;
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 50000; ++i) rows.push_back({Value::Number(i)});
  testing::MakeTable(dir.File("big.dbf"), {{"ID", 'N', 6}}, rows);
  testing::TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("big.dbf")));
  DbfTable& table = *t.rt.areas.current().table();
  std::string path = table.path();
  const off_t keep = static_cast<off_t>(table.header_length() + 1000 * table.record_length());
  std::vector<double> seen;
  RowCallback cut([&] {
    // Empty only at the first row, so the cut happens once, with the scan already under way.
    if (seen.empty()) {
      EXPECT_EQ(truncate(path.c_str(), keep), 0);
    }
    seen.push_back(t.rt.areas.current().cursor()->FieldValue(0).number());
    return Status();
  });
  auto all = std::move(*t.rt.expr.Compile(".T."));
  Status s = ExportMatches(t.rt, *all, {0}, cut);
  EXPECT_EQ(s.message(), path + " was cut short while it was read");
  ASSERT_FALSE(seen.empty());
  // How many rows arrive is left open; those that do must run 1, 2, 3 without a gap.
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<double>(i + 1));

  testing::TestCore again;
  ASSERT_TRUE(again.rt.areas.Use(dir.File("big.dbf")));
  // Opening a file that is already shortened does not set the flag; shrinking it below its size at
  // opening, then reading, does.
  EXPECT_FALSE(again.rt.areas.current().table()->cut_short());
  EXPECT_EQ(truncate(path.c_str(), keep / 2), 0);
  CountFor(again.rt, ".T.");
  EXPECT_TRUE(again.rt.areas.current().table()->cut_short());
}

}  // namespace
}  // namespace varno
