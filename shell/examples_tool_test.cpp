// The example-table writer: a directory it cannot write into gives one line naming the
// directory and the reason, and exit status 1, as does a table it cannot make there; a
// good one gets the three tables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

// Standard output and error of the writer run on `dir`, and how it ended.
std::pair<std::string, int> RunExamples(const std::string& dir) {
  const std::string command = std::string(VARNO_EXAMPLES) + " '" + dir + "' 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return {"popen failed", -1};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return {out, pclose(p)};
}

TEST(ExamplesTool, ADirectoryThatIsNotThereOrNotADirectoryIsNamedWithExitOne) {
  testing::TempDir dir;
  dir.Write("plain", "x");
  const struct {
    std::string dir;
    const char* reason;
  } kCases[] = {
      {dir.File("missing"), "No such file or directory"},
      {dir.File("missing/deeper"), "No such file or directory"},
      {dir.File("plain"), "not a directory"},
  };
  for (const auto& c : kCases) {
    auto [out, status] = RunExamples(c.dir);
    ASSERT_TRUE(WIFEXITED(status)) << c.dir << " ended by a signal: " << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.dir;
    EXPECT_EQ(out, "varno_examples: " + c.dir + ": " + c.reason + "\n");
  }
}

// A table that cannot be made there (here a folder has its name) is named, with the
// reason, and the writer stops.
TEST(ExamplesTool, ATableThatCannotBeWrittenIsNamedWithExitOne) {
  testing::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("PRODUCTS.DBF").c_str(), 0777), 0);
  auto [out, status] = RunExamples(dir.path());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << out;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(out.starts_with("varno_examples: " + dir.File("PRODUCTS.DBF") + ": ")) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(access(dir.File("CUSTOMER.DBF").c_str(), F_OK), 0);
}

TEST(ExamplesTool, WritesTheThreeTables) {
  testing::TempDir dir;
  auto [out, status] = RunExamples(dir.path());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  for (const char* table : {"CUSTOMER.DBF", "CUSTOMER.DBT", "ORDERS.DBF", "PRODUCTS.DBF"}) {
    EXPECT_EQ(access(dir.File(table).c_str(), F_OK), 0) << table;
  }
}

}  // namespace
}  // namespace varno
