// Batch mode on tables of the other dialects: Visual FoxPro's varchar fields and null
// flags, datetimes, doubles, and fields of types a dialect does not define.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/base/date.h"
#include "shell/test_batch.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::Le;
using testing::RawDbf;

using testing::Batch;
using testing::Outcome;

class BatchDialectsTest : public ::testing::Test {
 protected:
  std::string Count(const std::string& expr, const std::string& table) {
    Outcome r = Batch({"--count", expr, dir.File(table)});
    return r.status == 0 ? r.out : "status " + std::to_string(r.status) + ": " + r.err;
  }
  std::string Csv(const std::string& table, const std::string& fields) {
    return Batch({"--csv", ".T.", dir.File(table), "--fields", fields}).out;
  }

  testing::ScopedEnv unset_{"VARNO_CODEPAGE", nullptr};
  testing::TempDir dir;
};

std::string Double(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return Le(bits, 8);
}

// A Visual FoxPro table: KMMC varchar (bit 0 of _NullFlags says its last byte holds its
// length), AMT and ADDED nullable (bits 1 and 2).
void WriteFox(const testing::TempDir& dir) {
  RawDbf raw;
  raw.version = 0x32;
  raw.driver = 0x03;
  raw.backlink = 263;
  raw.fields = {{"KMMC", 'V', 10},
                {"AMT", 'N', 6, 2, 0x02},
                {"ADDED", 'D', 8, 0, 0x02},
                {"_NullFlags", '0', 1, 0, 0x05}};
  raw.records = {" TEST     \x04  1.5020240101\x01",
                 " ABCDEFGHIJ      20240102\x02",         // AMT NULL
                 " AB\xC9      \x03  0.00        \x05"};  // ADDED NULL, ABÉ
  dir.Write("fox.dbf", raw.Bytes());
}

TEST_F(BatchDialectsTest, VarcharFieldsEndWhereTheirLengthSays) {
  WriteFox(dir);
  EXPECT_EQ(Count("TRIM(KMMC)==\"TEST\"", "fox.dbf"), "1\n");
  EXPECT_EQ(Count("KMMC==\"ABCDEFGHIJ\"", "fox.dbf"), "1\n");
  EXPECT_EQ(Count("KMMC==\"ABÉ\"", "fox.dbf"), "1\n");
  EXPECT_EQ(Csv("fox.dbf", "KMMC"), "KMMC\r\nTEST\r\nABCDEFGHIJ\r\nABÉ\r\n");
}

TEST_F(BatchDialectsTest, NullFieldsAreEmptyAndCompareAsBlanks) {
  WriteFox(dir);
  EXPECT_EQ(Count("EMPTY(AMT)", "fox.dbf"), "2\n");  // NULL and 0.00
  EXPECT_EQ(Count("EMPTY(ADDED)", "fox.dbf"), "1\n");
  EXPECT_EQ(Count("AMT=0", "fox.dbf"), "2\n");
  EXPECT_EQ(Csv("fox.dbf", "AMT,ADDED"),
            "AMT,ADDED\r\n1.50,2024-01-01\r\n,2024-01-02\r\n0.00,\r\n");
  // NULL counts with 0, as a query compares it; written from its first record.
  Outcome values = Batch({"--values", "AMT", dir.File("fox.dbf")});
  EXPECT_EQ(values.out, "AMT,count\r\n,2\r\n1.50,1\r\n");
}

TEST_F(BatchDialectsTest, DatetimesAreIsoWithTheirMillisecondsAndDoublesShortest) {
  RawDbf raw;
  raw.version = 0x30;
  raw.backlink = 263;
  raw.fields = {{"SEEN", 'T', 8}, {"LEFT", 'T', 8}, {"RATE", 'B', 8, 2}};
  const uint64_t day = static_cast<uint32_t>(DayNumber(2024, 3, 5));
  const uint64_t ms = (13 * 3600 + 35 * 60 + 39) * 1000;
  raw.records = {" " + Le(day, 4) + Le(ms + 120, 4) + Le(day, 4) + Le(ms - 1, 4) + Double(0.1),
                 " " + std::string(16, '\0') + Double(-1e300)};
  dir.Write("t.dbf", raw.Bytes());
  EXPECT_EQ(Csv("t.dbf", "SEEN,LEFT,RATE"),
            "SEEN,LEFT,RATE\r\n"
            "2024-03-05T13:35:39.120,2024-03-05T13:35:38.999,0.1\r\n"
            ",,-1e+300\r\n");
  // On screen a moment is rounded to its second: both read 13:35:39.
  EXPECT_EQ(Count("SEEN=\"03/05/2024 13:35:39\".AND.LEFT=SEEN", "t.dbf"), "1\n");
}

TEST_F(BatchDialectsTest, FieldsOfATypeTheDialectLacksAreHexAndRefusedInExpressions) {
  RawDbf raw;
  raw.fields = {{"NAME", 'C', 4}, {"RATE", 'O', 4}, {"X", '7', 2}};
  raw.records = {std::string(" ED  \x01\x02\xFE\xFF\x00\x7F", 11)};
  dir.Write("odd.dbf", raw.Bytes());
  EXPECT_EQ(Csv("odd.dbf", "NAME,RATE,X"), "NAME,RATE,X\r\nED,0102FEFF,007F\r\n");
  const std::string refused = Count("RATE=\"0102FEFF\"", "odd.dbf");
  EXPECT_EQ(refused,
            "status 2: varno: field RATE is of type O, which dBASE III tables do not have: it "
            "cannot be read here\n");
  EXPECT_EQ(Count("NAME=\"ED\"", "odd.dbf"), "1\n");
}

TEST_F(BatchDialectsTest, FieldNamesInAnyScriptAndTwiceOverCanBeNamed) {
  RawDbf raw;
  raw.driver = 0x4D;  // GBK
  // 设计 in GBK, then a name the table holds twice.
  raw.fields = {{"\xC9\xE8\xBC\xC6", 'C', 2}, {"Z600701270", 'N', 2}, {"Z600701270", 'N', 2}};
  raw.records = {" AB 1 2", " CD 3 4"};
  dir.Write("gbk.dbf", raw.Bytes());
  EXPECT_EQ(Count("设计=\"CD\"", "gbk.dbf"), "1\n");
  EXPECT_EQ(Count("Z600701270=1.AND.Z600701270_2=2", "gbk.dbf"), "1\n");
  EXPECT_EQ(Csv("gbk.dbf", "设计,Z600701270_2"), "设计,Z600701270_2\r\nAB,2\r\nCD,4\r\n");
  EXPECT_EQ(Batch({"--values", "z600701270_2", dir.File("gbk.dbf")}).out,
            "Z600701270_2,count\r\n2,1\r\n4,1\r\n");
}

// UPPER() and LOWER() change the case of every letter whose other case the table's code
// page holds, so case-blind searches find accented names.
TEST_F(BatchDialectsTest, UpperAndLowerFollowTheTablesCodePage) {
  RawDbf raw;
  raw.driver = 0x57;  // cp1252
  raw.fields = {{"NM_BAIR", 'C', 16}};
  raw.records = {" Jardim Atl\xE2ntico", " JARDIM ATL\xC2NTICO"};
  dir.Write("olinda.dbf", raw.Bytes());
  EXPECT_EQ(Count("UPPER(NM_BAIR)=\"JARDIM ATLÂNTICO\"", "olinda.dbf"), "2\n");
  EXPECT_EQ(Count("LOWER(NM_BAIR)=\"jardim atlântico\"", "olinda.dbf"), "2\n");
  EXPECT_EQ(Count("ISLOWER(SUBSTR(NM_BAIR, 11))", "olinda.dbf"), "1\n");  // â, whose Â 437 lacks
  raw.driver = 0;
  raw.fields = {{"NAME", 'C', 8}};
  raw.records = {" C\xC3\xB3rdoba", " C\xC3\x93RDOBA", " c\xC3\xB3rdoba"};
  dir.Write("cities.dbf", raw.Bytes());
  EXPECT_EQ(Count("UPPER(NAME)=\"CÓRDOBA\"", "cities.dbf"), "3\n");
  // Code page 437 lacks Â: â keeps its case there, as under DOS.
  raw.fields = {{"NM_BAIR", 'C', 16}};
  raw.records = {" Jardim Atl\x83ntico"};
  dir.Write("dos.dbf", raw.Bytes());
  EXPECT_EQ(Count("UPPER(NM_BAIR)=\"JARDIM ATLâNTICO\"", "dos.dbf"), "1\n");
}

}  // namespace
}  // namespace varno
