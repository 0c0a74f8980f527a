// Tables whose character data is in another code page read as code page 437, for the
// screen and for expressions alike, and are written back in their own code page.
#include <gtest/gtest.h>

#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/scan.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::MemoRef;
using testing::RawDbf;
using testing::ScopedEnv;
using testing::TempDir;

// MÜLLER and JOSÉ as the screen holds them.
const std::string kMuller437 =
    "M\x9A"
    "LLER";
const std::string kJose437 = "JOS\x90";

// A dBASE III table with memo of two records whose names and notes are stored in
// code page 1252, declared by its language-driver byte.
void WriteCp1252Table(const TempDir& dir) {
  auto memo =
      testing::Dbase3Memo({"Gr\xFC\xDF"
                           "e, late",
                           "on time"});
  dir.Write("t.dbt", memo.bytes);
  RawDbf raw;
  raw.version = 0x83;
  raw.driver = 0x03;
  raw.fields = {{"NAME", 'C', 8}, {"AGE", 'N', 3}, {"NOTES", 'M', 10}};
  raw.records = {" M\xDCLLER   41" + MemoRef(memo.blocks[0]),
                 " JOS\xC9     7" + MemoRef(memo.blocks[1])};
  dir.Write("t.dbf", raw.Bytes());
}

TEST(DbfCodePage, FieldsRecordBytesAndMemosReadAsCodePage437) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  WriteCp1252Table(dir);
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_TRUE(t.ok()) << t.status().message();
  DbfTable& table = **t;
  EXPECT_EQ(table.codepage().name(), "cp1252");
  EXPECT_EQ(table.FieldValue(0).text(), kMuller437 + "  ");
  EXPECT_EQ(table.FieldBytes(0), kMuller437 + "  ");
  EXPECT_EQ(table.FieldValue(1).number(), 41);
  EXPECT_EQ(table.FieldValue(2).text(),
            "Gr\x81\xE1"
            "e, late");
  table.Goto(2);
  EXPECT_EQ(table.FieldValue(0).text(), kJose437 + "    ");
}

TEST(DbfCodePage, WritesGoBackInTheTablesCodePage) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  WriteCp1252Table(dir);
  {
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->Replace(0, Value::Char("REN\x90")).ok());  // RENÉ
    EXPECT_EQ((*t)->FieldValue(0).text(), "REN\x90    ");
    ASSERT_TRUE((*t)->Replace(2, Value::Memo("s\x81\xE1")).ok());  // süß
  }
  std::string bytes = dir.Read("t.dbf");
  EXPECT_NE(bytes.find("REN\xC9    "), std::string::npos);
  EXPECT_NE(dir.Read("t.dbt").find("s\xFC\xDF\x1A\x1A"), std::string::npos);
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->FieldValue(0).text(), "REN\x90    ");
  EXPECT_EQ((*t)->FieldValue(2).text(), "s\x81\xE1");
}

TEST(DbfCodePage, Utf8TablesKeepTheirFieldWidthsAcrossBlocks) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  dir.Write("t.cpg", "UTF-8");
  RawDbf raw;
  raw.fields = {{"NAME", 'C', 7}, {"N", 'N', 6}};
  // More records than one block of reading holds, so that later blocks are translated too.
  const uint32_t kCount = 20000;
  for (uint32_t i = 1; i <= kCount; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "%6u", i);
    raw.records.push_back(std::string(i % 2 ? " M\xC3\x9CLLER" : " JOS\xC3\x89  ") + n);
  }
  dir.Write("t.dbf", raw.Bytes());
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_TRUE(t.ok());
  DbfTable& table = **t;
  EXPECT_EQ(table.codepage().name(), "utf-8");
  for (uint32_t n : {1u, 2u, kCount - 1, kCount, 10000u, 9999u}) {
    table.Goto(n);
    EXPECT_EQ(table.FieldValue(1).number(), n);
    EXPECT_EQ(table.FieldValue(0).text(), n % 2 ? kMuller437 + " " : kJose437 + "   ") << n;
  }
  // Walking back and forth across block edges.
  for (uint32_t n = kCount; n >= 1; --n) {
    table.Goto(n);
    if (table.FieldValue(0).text() != (n % 2 ? kMuller437 + " " : kJose437 + "   ")) {
      FAIL() << "record " << n;
    }
  }
}

TEST(DbfCodePage, TheEnvironmentOverridesTheTable) {
  TempDir dir;
  WriteCp1252Table(dir);
  {
    ScopedEnv env("VARNO_CODEPAGE", "437");
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->FieldValue(0).text(), "M\xDCLLER  ");  // the bytes as stored
  }
  ScopedEnv env("VARNO_CODEPAGE", "cp-nonsense");
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.status().message(), "unknown code page in VARNO_CODEPAGE: cp-nonsense");
}

// Compiled conditions read character fields straight from the record bytes.
TEST(DbfCodePage, ConditionsCompareWhatTheUserTypes) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  WriteCp1252Table(dir);
  testing::TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  EXPECT_EQ(CountFor(t.rt, "NAME=\"M\x9A\""), 1);
  EXPECT_EQ(CountFor(t.rt, "\"\x90\"$NAME"), 1);
  EXPECT_EQ(CountFor(t.rt, "\"\xE1\"$NOTES"), 1);
  EXPECT_EQ(CountFor(t.rt, "\"late\"$NOTES"), 1);
}

}  // namespace
}  // namespace varno
