#include "tables/blddbf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/base/files.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/core.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::ChangeDir;
using testing::TempDir;
using testing::TestCore;

// The fields of a table file (found as DOS would) as "NAME C 12 0|...".
std::string FieldsOf(const std::string& name) {
  const std::optional<std::string> path = ResolvePath(name);
  if (!path) return "no such file";
  auto table = DbfTable::Open(*path, DbfTable::Mode::kReadOnly);
  if (!table.ok()) return "cannot open: " + table.status().message();
  std::string out;
  for (const FieldDesc& f : (*table)->fields()) {
    if (!out.empty()) out += "|";
    out += f.name + " " + f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals);
  }
  return out;
}

TEST(Blddbf, CreatesTheDescribedFieldsInOrder) {
  const struct {
    const char* structure;
    const char* fields;
  } kCases[] = {
      {"DBF,C,12:DES,C,30:FQUERY,C,220", "DBF C 12 0|DES C 30 0|FQUERY C 220 0"},
      {"NAME,C,20:BORN,D:PAID,L:NOTE,M:SUM,N,10,2",
       "NAME C 20 0|BORN D 8 0|PAID L 1 0|NOTE M 10 0|SUM N 10 2"},
      // Fixed lengths override what is written; text fields take no decimals.
      {"born,d,3,2:paid,l,9:note,m,4:name,c,5,3", "BORN D 8 0|PAID L 1 0|NOTE M 10 0|NAME C 5 0"},
      // An unknown type and a type starting with a blank are skipped.
      {"A,X,5:B,C,5:C, C,5", "B C 5 0"},
      // A type is any part of CNDLM; only its first letter is stored.
      {"A,CN,5:B,ND,4,1:C,NC,4", "A C 5 0|B N 4 1"},
      // Reading stops at an empty or blank description.
      {"A,C,5:", "A C 5 0"},
      {"A,C,5:   :B,C,6", "A C 5 0"},
      // Names are cut to 10 characters; lengths read as VAL() does.
      {"LONGFIELDNAME,C, 7x:N,N,6,2.", "LONGFIELDN C 7 0|N N 6 2"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    ChangeDir cd(dir.path());
    TestCore t;
    EXPECT_TRUE(BLDDBF(t.rt, Vals("new", c.structure)).logical()) << c.structure;
    EXPECT_EQ(FieldsOf("new.dbf"), c.fields) << c.structure;
    EXPECT_EQ(t.rt.areas.current().alias(), "NEW") << "the new table is left open";
    EXPECT_EQ(t.rt.areas.current_number(), 1);
    EXPECT_FALSE(t.rt.files.Exists("M_A_K_DB.DBF")) << c.structure;
  }
}

TEST(Blddbf, RefusalsChangeNothing) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestCore t;
  EXPECT_FALSE(BLDDBF(t.rt, Vals("one")).logical()) << "one argument";
  EXPECT_FALSE(t.rt.files.Exists("one.dbf"));

  ASSERT_TRUE(BLDDBF(t.rt, Vals("queries", "DBF,C,12")).logical());
  EXPECT_FALSE(BLDDBF(t.rt, Vals("other", "A,C,5")).logical()) << "the area is in use";
  EXPECT_EQ(t.rt.areas.current().alias(), "QUERIES");
  EXPECT_FALSE(t.rt.files.Exists("other.dbf"));

  t.rt.areas.Close();
  for (const char* existing : {"queries", "QUERIES", "queries.dbf"}) {
    EXPECT_FALSE(BLDDBF(t.rt, Vals(existing, "A,C,5")).logical()) << existing;
    EXPECT_FALSE(t.rt.areas.current().in_use());
  }
  EXPECT_EQ(FieldsOf("queries.dbf"), "DBF C 12 0") << "an existing table is never overwritten";
}

TEST(Blddbf, NoUsableDescriptionCreatesNothing) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestCore t;
  for (const char* structure : {"A,X,5", "", " A, C,5"}) {
    EXPECT_FALSE(BLDDBF(t.rt, Vals("none", structure)).logical()) << structure;
    EXPECT_FALSE(t.rt.files.Exists("none.dbf")) << structure;
    EXPECT_FALSE(t.rt.files.Exists("M_A_K_DB.DBF")) << structure;
    EXPECT_FALSE(t.rt.areas.current().in_use()) << structure;
  }
}

}  // namespace
}  // namespace varno
