/*
 * Checks mask matching and error codes from tables, and lookup, listing and deletion against real
 * files in a temporary directory. The file test works with relative names inside that directory.
 * Its steps share one Files object and depend on their order: the listing counts include
 * notes.txt, which is erased only afterwards.
 */
#include "runtime/base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::ChangeDir;
using testing::TempDir;

TEST(Files, DosMaskMatching) {
  // "*.DBF" matches "a.b.dbf" because names are split at the last dot; a split at the first would
  // leave "b.dbf" as the extension.
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } kCases[] = {
      {"cust.dbf", "*.DBF", true},     {"CUST.DBF", "*.dbf", true}, {"cust.dbt", "*.DBF", false},
      {"cust", "*.DBF", false},        {"cust", "*", true},         {"a.b.dbf", "*.*", true},
      {"a.b.dbf", "A.B.*", true},      {"a.b.dbf", "*.DBF", true},  {"x.dbf", "?.DBF", true},
      {"xy.dbf", "?.DBF", false},      {"x.dbf", "??.DBF", true},   {"cust.dbf", "C*T.D?F", true},
      {"cust.dbf", "CUST", false},     {"cust", "CUST", true},      {"cust", "C?ST", true},
      {"queries.dbf", "Q*.DBF", true}, {"cust.dbf", "*.DB", false}, {"cust.db", "*.DB?", true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchesDosMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  }
}

TEST(Files, ResolveFileAdirErase) {
  TempDir dir;
  ChangeDir cd(dir.path());
  dir.Write("Cust.dbf", "x");
  dir.Write("orders.DBF", "x");
  dir.Write("notes.txt", "x");
  ASSERT_EQ(mkdir(dir.File("sub.dbf").c_str(), 0755), 0);  // directories are not listed
  ASSERT_EQ(mkdir(dir.File("Data").c_str(), 0755), 0);
  dir.Write("Data/Inner.dbf", "x");

  Files f;
  // The result is the spelling on disk, not the one asked for.
  EXPECT_EQ(f.Resolve("CUST.DBF"), "Cust.dbf");
  EXPECT_EQ(f.Resolve("Cust.dbf"), "Cust.dbf");
  EXPECT_EQ(f.Resolve("data/inner.dbf"), std::nullopt);  // only the last part ignores case
  EXPECT_EQ(f.Resolve("Data\\INNER.DBF"), "Data/Inner.dbf");
  EXPECT_TRUE(f.Exists("cust.DBF"));
  EXPECT_FALSE(f.Exists("sub.dbf"));
  EXPECT_FALSE(f.Exists("none.dbf"));

  EXPECT_EQ(f.Adir("*.DBF"), (std::vector<std::string>{"CUST.DBF", "ORDERS.DBF"}));
  // The three are Cust.dbf, orders.DBF and notes.txt; sub.dbf and Data fit the mask as well but
  // are directories.
  EXPECT_EQ(f.Adir("*.*").size(), 3u);
  EXPECT_EQ(f.Adir("Data/*.dbf"), std::vector<std::string>{"INNER.DBF"});
  EXPECT_TRUE(f.Adir("*.NDX").empty());

  EXPECT_TRUE(f.Erase("NOTES.TXT"));
  EXPECT_FALSE(f.Exists("notes.txt"));
  // The name no longer resolves, so Erase fails before it reaches unlink and records ENOENT
  // itself, which is code 2.
  EXPECT_FALSE(f.Erase("notes.txt"));
  EXPECT_EQ(f.dos_error(), 2);
}

TEST(Files, DosErrorCodes) {
  const struct {
    int err;
    int dos;
  } kCases[] = {{0, 0},     {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},
                {EPERM, 5}, {EROFS, 5},  {EBADF, 6},   {ENOMEM, 8}, {EEXIST, 80}, {EINVAL, 87}};
  for (const auto& c : kCases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

}  // namespace
}  // namespace varno
