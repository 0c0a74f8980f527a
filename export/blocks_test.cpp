// Rows made on the scan's threads, a block at a time, are those a writer makes one current
// record at a time, in record order, in every format, whatever the number of threads and
// the size of the blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv_writer.h"
#include "export/dbf_writer.h"
#include "export/jsonl_writer.h"
#include "export/sqlite_writer.h"
#include "export/xlsx_writer.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "tests/testing/make_table.h"
#include "tests/testing/python_script.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

// Enough records for the blocks past the first, small ones to go to other threads.
constexpr int kRecords = 220000;
// Enough for blocks of the engine's sizes to go to other threads, and for many small ones.
constexpr int kSomeRecords = 40000;

// A writer that offers no sink: the scan hands it its rows one current record at a time.
class OneAtATime : public RowWriter {
 public:
  explicit OneAtATime(RowWriter& w) : w_(w) {}
  Status Begin(const std::vector<int>& fields) override { return w_.Begin(fields); }
  Status Row() override { return w_.Row(); }
  Status Finish() override { return w_.Finish(); }
  void Abandon() override { w_.Abandon(); }

 private:
  RowWriter& w_;
};

enum class Format { kCsv, kJsonl, kSqlite, kXlsx, kDbf };
constexpr Format kFormats[] = {Format::kCsv, Format::kJsonl, Format::kSqlite, Format::kXlsx,
                               Format::kDbf};
const char* NameOf(Format f) {
  static const char* kNames[] = {"csv", "jsonl", "sqlite", "xlsx", "dbf"};
  return kNames[static_cast<int>(f)];
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class BlocksTest : public ::testing::Test {
 protected:
  void Use(const std::string& table) { ASSERT_TRUE(t.rt.areas.Use(dir.File(table))); }

  // What `format` writes of the matches of `cond` (`fields`, every field when empty): the
  // stream's bytes, the file's, or a sheet's rows as they stand in the file. `options`
  // unset: one current record at a time.
  std::string Export(Format format, const std::string& cond, std::vector<int> fields,
                     const ScanOptions* options) {
    const DbfTable& table = *t.rt.areas.current().table();
    const DbfCursor& at = *t.rt.areas.current().cursor();
    if (fields.empty()) {
      for (int i = 0; i < table.field_count(); ++i) fields.push_back(i);
    }
    const std::string path = dir.File(std::string("out.") + NameOf(format));
    std::ostringstream out;
    std::unique_ptr<RowWriter> w;
    switch (format) {
      case Format::kCsv:
        w = std::make_unique<CsvRows>(at, false, out);
        break;
      case Format::kJsonl:
        w = std::make_unique<JsonlWriter>(at, out);
        break;
      case Format::kSqlite:
        w = std::make_unique<SqliteWriter>(at, path);
        break;
      case Format::kXlsx:
        w = std::make_unique<XlsxWriter>(at, path);
        break;
      case Format::kDbf:
        w = std::make_unique<DbfExportWriter>(at, path);
        break;
    }
    auto c = std::move(*t.rt.expr.Compile(cond));
    OneAtATime serial(*w);
    const Status s = options ? ExportMatches(t.rt, *c, fields, *w, *options, nullptr)
                             : ExportMatches(t.rt, *c, fields, serial);
    EXPECT_TRUE(s.ok()) << s.message();
    if (format == Format::kCsv || format == Format::kJsonl) return out.str();
    if (format != Format::kXlsx) return Read(path);
    return testing::RunPython(dir, R"(import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode())
)",
                              path);
  }

  // Every format on 1, 2 and all threads, in blocks of `block_records` (0: the engine's),
  // against one record at a time.
  void ExpectTheSame(const std::string& cond, const std::vector<int>& fields,
                     uint32_t block_records) {
    for (Format f : kFormats) {
      const std::string expected = Export(f, cond, fields, nullptr);
      ASSERT_GT(expected.size(), 0u);
      for (int threads : {1, 2, ScanThreads()}) {
        ScanOptions o;
        o.threads = threads;
        o.block_records = block_records;
        EXPECT_TRUE(Export(f, cond, fields, &o) == expected)
            << NameOf(f) << " of " << cond << " on " << threads << " threads";
      }
    }
  }

  testing::ScopedEnv unset_{"VARNO_CODEPAGE", nullptr};
  testing::TempDir dir;
  testing::TestCore t;
};

// Text to quote, blanks of every type, deleted records; with and without SET DELETED.
TEST_F(BlocksTest, ManyBlocksOnAnyThreadsWriteWhatOneRecordAtATimeDoes) {
  std::vector<std::vector<Value>> rows;
  std::set<uint32_t> deleted;
  const char* names[] = {"plain", "a, comma", "say \"hi\"", "", "two\nlines"};
  for (int i = 1; i <= kSomeRecords; ++i) {
    rows.push_back(
        {Value::Char(names[i % 5]), i % 7 == 0 ? Value() : Value::Number(i * 0.25 - 1000, 10, 2),
         i % 11 == 0 ? Value() : Value::Date(2450000 + i % 9000), Value::Logical(i % 3 == 0)});
    if (i % 13 == 0) deleted.insert(static_cast<uint32_t>(i));
  }
  testing::MakeTable(dir.File("t.dbf"),
                     {{"NAME", 'C', 12}, {"PRICE", 'N', 10, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}},
                     rows, deleted);
  Use("t.dbf");
  for (const char* cond : {".T.", "PRICE>2000.AND.OK", "NAME=\"a\""}) {
    for (uint32_t block : {0u, 997u}) ExpectTheSame(cond, {}, block);
  }
  t.rt.set.Set(SetFlag::kDeleted, true);
  ExpectTheSame("PRICE>2000.AND.OK", {}, 997);
}

// Blocks of one record and of two: every type of field, non-ASCII text in a single-byte
// code page and in UTF-8, digits a double would not keep, NULLs and other dialects' types.
TEST_F(BlocksTest, BlocksOfARecordWriteWhatOneRecordAtATimeDoes) {
  testing::RawDbf raw;
  raw.driver = 0x03;  // code page 1252
  raw.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}, {"PRICE", 'N', 8, 2}, {"RATE", 'F', 10, 4},
                {"BORN", 'D', 8},  {"OK", 'L', 1},  {"BIG", 'N', 18}};
  auto pad = [](const std::string& v, size_t width) {
    return std::string(width - v.size(), ' ') + v;
  };
  auto left = [](const std::string& v, size_t width) {
    return v + std::string(width - v.size(), ' ');
  };
  raw.records = {
      " " + left("Zo\xEB \"x\",", 10) + pad("12", 5) + pad("3.50", 8) + pad("0.1250", 10) +
          "20230501T" + pad("123456789012345678", 18),
      "*" + left("Gone", 10) + pad("1", 5) + pad("1.00", 8) + pad("1.0000", 10) + "20000101F" +
          pad("1", 18),
      " " + std::string(41, ' ') + "?" + std::string(18, ' '),
      " " + left("  lead", 10) + pad("-7", 5) + pad("-.5", 8) + pad("+2.0000", 10) + "18991230f" +
          pad("-99", 18),
  };
  dir.Write("every.dbf", raw.Bytes());
  testing::RawDbf utf8;
  utf8.fields = {{"NAME", 'C', 12}};
  utf8.records = {" " + left("C\xC3\xB3rdoba", 12), " " + left("\xE5\x8C\x97\xE4\xBA\xAC", 12),
                  " " + left("\xFF bad", 12)};
  dir.Write("u.dbf", utf8.Bytes());
  dir.Write("u.cpg", "UTF-8");
  dir.Write("fox.dbf", testing::FoxNullTable().Bytes());
  for (const char* table : {"every.dbf", "u.dbf", "fox.dbf"}) {
    SCOPED_TRACE(table);
    Use(table);
    for (uint32_t block : {1u, 2u}) ExpectTheSame(".T.", {}, block);
    ExpectTheSame("RECNO()<>2", {0}, 1);
  }
}

// Records past the end of a table cut short read as blanks; none becomes a line (every
// record of the table has a logical value, so no line of its is all empty).
TEST_F(BlocksTest, ATableCutShortEndsTheExportBeforeAnyBlankLine) {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= kRecords; ++i) rows.push_back({Value::Char("x"), Value::Logical(true)});
  testing::MakeTable(dir.File("t.dbf"), {{"NAME", 'C', 12}, {"OK", 'L', 1}}, rows);
  Use("t.dbf");
  DbfTable& table = *t.rt.areas.current().table();
  const DbfCursor& at = *t.rt.areas.current().cursor();
  const off_t keep = static_cast<off_t>(table.header_length() + 150000 * table.record_length());
  ASSERT_EQ(truncate(table.path().c_str(), keep), 0);
  testing::ScopedEnv env("VARNO_THREADS", "4");
  for (bool csv : {true, false}) {
    std::ostringstream out;
    std::unique_ptr<RowWriter> w;
    if (csv) {
      w = std::make_unique<CsvRows>(at, false, out);
    } else {
      w = std::make_unique<JsonlWriter>(at, out);
    }
    auto c = std::move(*t.rt.expr.Compile(".T."));
    EXPECT_EQ(ExportMatches(t.rt, *c, {0, 1}, *w).message(),
              table.path() + " was cut short while it was read");
    EXPECT_EQ(out.str().find(csv ? "\r\n,\r\n" : "\"OK\":null"), std::string::npos);
  }
}

}  // namespace
}  // namespace varno
