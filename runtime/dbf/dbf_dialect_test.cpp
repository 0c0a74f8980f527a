// The dialect table against files: every row's version byte opens a table whose memo
// file is found and read in the row's layout, writable as the row says; no other byte
// opens.
#include "runtime/dbf/dbf_dialect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::MemoRef;
using testing::RawDbf;
using testing::RawMemo;
using testing::TempDir;

// A memo file in `kind`'s layout holding "first" and "late again", and its name.
std::pair<RawMemo, const char*> MemoFor(Dbt::Kind kind) {
  switch (kind) {
    case Dbt::Kind::kDbase3:
      return {testing::Dbase3Memo({"first", "late again"}), "t.dbt"};
    case Dbt::Kind::kDbase4:
      return {testing::Dbase4Memo({"first", "late again"}, 64), "t.dbt"};
    case Dbt::Kind::kFox:
      return {testing::FoxMemo({"first", "late again"}), "t.fpt"};
  }
  return {};
}

TEST(DbfDialect, EachRowOpensItsTablesAndMemosAsItSays) {
  std::set<uint8_t> seen;
  for (const dbf::Dialect& d : dbf::Dialects()) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(seen.insert(d.version).second) << "one row a version byte";
    EXPECT_EQ(dbf::FindDialect(d.version), &d);
    TempDir dir;
    auto [memo, memo_file] = MemoFor(d.memo);
    dir.Write(memo_file, memo.bytes);
    RawDbf raw;
    raw.version = d.version;
    raw.fields = {{"NAME", 'C', 4}, {"NOTES", 'M', 10}};
    raw.records = {" ED  " + MemoRef(memo.blocks[1])};
    dir.Write("t.dbf", raw.Bytes());

    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok()) << t.status().message();
    DbfCursor at(**t);
    EXPECT_EQ((*t)->writable(), d.writable);
    EXPECT_EQ(at.FieldValue(0).text(), "ED  ");
    EXPECT_EQ(at.FieldValue(1).text(), "late again");
  }
  for (int v = 0; v < 256; ++v) {
    if (seen.count(static_cast<uint8_t>(v)) || v == dbf::kVersionLevel7Memo) continue;
    EXPECT_EQ(dbf::FindDialect(static_cast<uint8_t>(v)), nullptr) << v;
    TempDir dir;
    RawDbf raw;
    raw.version = static_cast<uint8_t>(v);
    raw.fields = {{"NAME", 'C', 4}};
    dir.Write("t.dbf", raw.Bytes());
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_FALSE(t.ok()) << v;
    EXPECT_EQ(t.status().message(), "not a table (unknown version byte)");
  }
}

// A writable dialect's tables are written only while every field has one of its types.
TEST(DbfDialect, AFieldOfATypeOutsideTheDialectMakesTheTableReadOnly) {
  for (const dbf::Dialect& d : dbf::Dialects()) {
    if (!d.writable) continue;
    SCOPED_TRACE(d.name);
    for (char type : {'F', 'I', 'B', 'C'}) {
      TempDir dir;
      RawDbf raw;
      raw.version = d.version;
      raw.fields = {{"NAME", 'C', 4}, {"X", type, 4}};
      raw.records = {" ED  " + std::string(4, ' ')};
      dir.Write("t.dbf", raw.Bytes());
      auto t = DbfTable::Open(dir.File("t.dbf"));
      ASSERT_TRUE(t.ok()) << t.status().message();
      EXPECT_EQ((*t)->writable(), std::strchr(d.field_types, type) != nullptr) << type;
    }
  }
}

}  // namespace
}  // namespace varno
