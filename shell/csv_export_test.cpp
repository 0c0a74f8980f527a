// The CSV of batch mode loses nothing a table holds: names as stored, text without its
// padding, numbers as their stored digits, ISO dates, memo text, deleted records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/test_batch.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::Batch;
using testing::Outcome;

// Lower-case names; padding by NULs as well as blanks; numbers a double cannot hold
// digit for digit; dates of two centuries; memo text with line breaks and quotes; record
// 2 deleted.
class CsvExportTest : public ::testing::Test {
 protected:
  CsvExportTest() {
    testing::RawMemo memo = testing::Dbase3Memo({"line one\r\nsaid \"hi\"", "a,b"});
    testing::RawDbf raw;
    raw.version = 0x83;
    raw.fields = {{"name", 'C', 10}, {"amount", 'N', 24, 15}, {"acct", 'N', 15},  {"born", 'D', 8},
                  {"ok", 'L', 1},    {"notes", 'M', 10},      {"Pop_Est", 'N', 5}};
    raw.records = {
        " Smith, \"J\"" + Pad("75.000000000000000", 24) + "300000000000000" + "20230501" + "T" +
            testing::MemoRef(memo.blocks[0]) + "  300",
        "*ab" + std::string(8, '\0') + std::string(24, ' ') + Pad("-12", 15) + "        " + "?" +
            std::string(10, ' ') + "     ",
        "    lead   " + Pad("-0.500000000000000", 24) + "999999999999999" + "18991230" + "f" +
            testing::MemoRef(memo.blocks[1]) + "00012",
    };
    dir.Write("every.dbf", raw.Bytes());
    dir.Write("every.dbt", memo.bytes);
  }
  static std::string Pad(const std::string& digits, size_t width) {
    return std::string(width - digits.size(), ' ') + digits;
  }
  std::string Table() const { return dir.File("every.dbf"); }

  testing::ScopedEnv unset_{"VARNO_CODEPAGE", nullptr};
  testing::TempDir dir;
};

constexpr const char* kHeader = "name,amount,acct,born,ok,notes,Pop_Est\r\n";
constexpr const char* kFirst =
    "\"Smith, \"\"J\"\"\",75.000000000000000,300000000000000,2023-05-01,true,"
    "\"line one\r\nsaid \"\"hi\"\"\",300\r\n";
constexpr const char* kDeleted = "ab,,-12,,,,\r\n";
constexpr const char* kLast =
    "   lead,-0.500000000000000,999999999999999,1899-12-30,false,\"a,b\",00012\r\n";

TEST_F(CsvExportTest, WritesEachValueAsStored) {
  Outcome r = Batch({"--csv", ".T.", Table()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kHeader) + kFirst + kDeleted + kLast);
}

TEST_F(CsvExportTest, SkipDeletedLeavesOutDeletedRecordsFromCsvAndCount) {
  EXPECT_EQ(Batch({"--csv", "--skip-deleted", ".T.", Table()}).out,
            std::string(kHeader) + kFirst + kLast);
  EXPECT_EQ(Batch({"--count", ".T.", Table()}).out, "3\n");
  EXPECT_EQ(Batch({"--skip-deleted", "--count", ".T.", Table()}).out, "2\n");
}

TEST_F(CsvExportTest, FieldsChoosesAndOrdersTheColumns) {
  Outcome r = Batch({"--csv", "--fields", "OK, name,acct", "acct>0", Table()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "ok,name,acct\r\n"
            "true,\"Smith, \"\"J\"\"\",300000000000000\r\n"
            "false,   lead,999999999999999\r\n");
  Outcome unknown = Batch({"--csv", "--fields", "name,nope", ".T.", Table()});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "varno: unknown field in --fields: nope\n");
  // --fields chooses columns, which a count has none of.
  EXPECT_EQ(Batch({"--count", "--fields", "name", ".T.", Table()}).status, 2);
}

// A number stored in a form the runtime reads but that is no well-formed number is
// written as the runtime reads it; one with no digits at all is empty.
TEST_F(CsvExportTest, MalformedNumbersAreWrittenAsTheyRead) {
  testing::RawDbf raw;
  raw.fields = {{"N", 'N', 6, 1}};
  raw.records = {"   12.5", "  1,5  ", "  *****", std::string(" \0\0 7.0", 7)};
  dir.Write("odd.dbf", raw.Bytes());
  EXPECT_EQ(Batch({"--csv", ".T.", dir.File("odd.dbf")}).out, "N\r\n12.5\r\n1\r\n\"\"\r\n7.0\r\n");
}

// Text of multi-byte and single-byte code pages alike comes out as UTF-8, quoted where
// its decoded form needs it; a malformed UTF-8 byte as U+FFFD, memo text decoded too.
TEST_F(CsvExportTest, TextIsDecodedFromTheTablesCodePage) {
  testing::RawMemo memo = testing::Dbase3Memo({"caf\xE9"});
  testing::RawDbf raw;
  raw.version = 0x83;
  raw.driver = 0x03;  // code page 1252
  raw.fields = {{"NAME", 'C', 8}, {"NOTES", 'M', 10}};
  raw.records = {" Zo\xEB, \x22x " + testing::MemoRef(memo.blocks[0])};
  dir.Write("cp.dbf", raw.Bytes());
  dir.Write("cp.dbt", memo.bytes);
  EXPECT_EQ(Batch({"--csv", ".T.", dir.File("cp.dbf")}).out,
            "NAME,NOTES\r\n\"Zo\xC3\xAB, \"\"x\",caf\xC3\xA9\r\n");
  testing::RawDbf utf8;
  utf8.fields = {{"NAME", 'C', 8}};
  utf8.records = {" Zo\xC3\xAB,\xFF  "};
  dir.Write("u.dbf", utf8.Bytes());
  dir.Write("u.cpg", "UTF-8");
  EXPECT_EQ(Batch({"--csv", ".T.", dir.File("u.dbf")}).out,
            "NAME\r\n\"Zo\xC3\xAB,\xEF\xBF\xBD\"\r\n");
}

// pandas and Python's csv module read the CSV back with the values the table holds.
TEST_F(CsvExportTest, PandasAndPythonCsvReadItBack) {
  std::string csv = dir.File("every.csv");
  {
    std::ofstream out(csv, std::ios::binary);
    out << Batch({"--csv", ".T.", Table()}).out;
  }
  dir.Write("check.py", R"(import csv, math, sys
import pandas as pd
path = sys.argv[1]
with open(path, newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
assert rows[0] == ["name", "amount", "acct", "born", "ok", "notes", "Pop_Est"], rows[0]
assert rows[1] == ['Smith, "J"', "75.000000000000000", "300000000000000", "2023-05-01", "true",
                   'line one\r\nsaid "hi"', "300"], rows[1]
assert rows[2] == ["ab", "", "-12", "", "", "", ""], rows[2]
assert rows[3][0] == "   lead" and rows[3][5] == "a,b", rows[3]
df = pd.read_csv(path, parse_dates=["born"], dtype={"acct": "Int64"})
assert list(df["name"]) == ['Smith, "J"', "ab", "   lead"], list(df["name"])
assert list(df["acct"]) == [300000000000000, -12, 999999999999999], list(df["acct"])
assert df["amount"][0] == 75.0 and math.isnan(df["amount"][1]) and df["amount"][2] == -0.5
assert str(df["born"][0].date()) == "2023-05-01" and str(df["born"][2].date()) == "1899-12-30"
assert pd.isna(df["born"][1])
assert df["ok"][0] == True and pd.isna(df["ok"][1]) and df["ok"][2] == False
assert df["notes"][0] == 'line one\r\nsaid "hi"', repr(df["notes"][0])
print("read back")
)");
  // Debian's Python, which has pandas, before any other on the path.
  std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string command = python + " " + dir.File("check.py") + " " + csv + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) said.append(buf, n);
  EXPECT_EQ(said, "read back\n");
}

}  // namespace
}  // namespace varno
