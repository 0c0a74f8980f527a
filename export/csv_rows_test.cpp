#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv_writer.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "tests/testing/make_table.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

// Enough records for the blocks past the first, small ones to go to other threads.
constexpr int kRecords = 220000;

// Lines made on the scan's threads from the matches' bytes must be those written one
// current record at a time, in record order, whatever the number of threads.
class CsvRowsTest : public ::testing::Test {
 protected:
  CsvRowsTest() {
    std::vector<std::vector<Value>> rows;
    std::set<uint32_t> deleted;
    const char* names[] = {"plain", "a, comma", "say \"hi\"", "", "two\nlines"};
    for (int i = 1; i <= kRecords; ++i) {
      rows.push_back({Value::Char(names[i % 5]),
                      i % 7 == 0 ? Value() : Value::Number(i * 0.25 - 1000, 10, 2),
                      i % 11 == 0 ? Value() : Value::Date(2450000 + i % 9000),
                      Value::Logical(i % 3 == 0)});
      if (i % 13 == 0) deleted.insert(static_cast<uint32_t>(i));
    }
    testing::MakeTable(dir.File("t.dbf"),
                       {{"NAME", 'C', 12}, {"PRICE", 'N', 10, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}},
                       rows, deleted);
    EXPECT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  }

  // The CSV of the matches of `cond`, written from the work area's current record.
  std::string OneAtATime(const std::string& cond) {
    DbfTable& table = *t.rt.areas.current().table();
    std::ostringstream out;
    CsvWriter csv(table, {0, 1, 2, 3}, false, out);
    csv.WriteHeader();
    RowCallback rows([&] {
      csv.WriteRecord(t.rt.areas.current().cursor()->record());
      return Status();
    });
    auto c = std::move(*t.rt.expr.Compile(cond));
    EXPECT_TRUE(ExportMatches(t.rt, *c, {0, 1, 2, 3}, rows).ok());
    csv.Flush();
    return out.str();
  }

  Status Blocks(const std::string& cond, std::ostream& out) {
    CsvRows rows(*t.rt.areas.current().cursor(), false, out);
    auto c = std::move(*t.rt.expr.Compile(cond));
    return ExportMatches(t.rt, *c, {0, 1, 2, 3}, rows);
  }

  testing::TempDir dir;
  testing::TestCore t;
};

TEST_F(CsvRowsTest, LinesFromTheScansThreadsAreThoseOfOneRecordAtATime) {
  for (bool skip_deleted : {false, true}) {
    t.rt.set.Set(SetFlag::kDeleted, skip_deleted);
    for (const char* cond : {".T.", "PRICE>20000.AND.OK", "NAME=\"a\""}) {
      const std::string expected = OneAtATime(cond);
      for (const char* threads : {"1", "2", "5"}) {
        testing::ScopedEnv env("VARNO_THREADS", threads);
        std::ostringstream out;
        ASSERT_TRUE(Blocks(cond, out).ok());
        EXPECT_TRUE(out.str() == expected) << cond << " on " << threads << " threads";
      }
    }
  }
}

// Records past the end of a table cut short read as blanks; none becomes a line (every
// record of the table has a logical value, so no line of its is all empty).
TEST_F(CsvRowsTest, ATableCutShortEndsTheExportBeforeAnyBlankLine) {
  DbfTable& table = *t.rt.areas.current().table();
  const off_t keep = static_cast<off_t>(table.header_length() + 150000 * table.record_length());
  ASSERT_EQ(truncate(table.path().c_str(), keep), 0);
  testing::ScopedEnv env("VARNO_THREADS", "4");
  std::ostringstream out;
  EXPECT_EQ(Blocks(".T.", out).message(), table.path() + " was cut short while it was read");
  EXPECT_EQ(out.str().find("\r\n,,,\r\n"), std::string::npos);
}

}  // namespace
}  // namespace varno
