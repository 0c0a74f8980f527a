// The varno program in batch mode, run as a script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/tmux_test.h"

namespace varno::e2e {
namespace {

// Text nested 40,000 parentheses deep is refused with status 2, also on a stack of 1 MB,
// where a parser that recursed without a limit would overflow long before the end.
TEST(BatchE2eTest, DeeplyNestedTextGivesStatusTwoAndTheReason) {
  testing::TempDir dir;
  ASSERT_EQ(std::system((kExamples + " " + dir.path() + " >/dev/null").c_str()), 0);
  const std::string text = std::string(40'000, '(') + "1" + std::string(40'000, ')') + "=1";
  // The stack the tests run with, and 1 MB.
  for (const std::string stack : {"", "ulimit -s 1024 && "}) {
    const std::string command = "cd " + dir.path() + " && " + stack + kVarno + " --count '" + text +
                                "' customer >out 2>err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << stack << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << stack;
    EXPECT_EQ(dir.Read("out"), "") << stack;
    EXPECT_EQ(dir.Read("err"),
              "varno: bad expression: expression nested too deeply at position 501\n")
        << stack;
  }
}

// "--" ends the options of --info as of --count, for a table named like an option.
TEST(BatchE2eTest, DoubleDashBeforeATableNamedLikeAnOption) {
  testing::TempDir dir;
  ASSERT_EQ(std::system((kExamples + " " + dir.path() + " >/dev/null").c_str()), 0);
  dir.Write("--x.dbf", dir.Read("PRODUCTS.DBF"));
  const std::string cd = "cd " + dir.path() + " && " + kVarno;
  EXPECT_EQ(std::system((cd + " --info -- --x.dbf >info 2>&1").c_str()), 0);
  EXPECT_EQ(dir.Read("info").rfind("Table        --x.dbf\n", 0), 0u) << dir.Read("info");
  EXPECT_EQ(std::system((cd + " --count -- '--1=1' --x >count 2>&1").c_str()), 0);
  EXPECT_EQ(std::system((cd + " --count .T. PRODUCTS >all 2>&1").c_str()), 0);
  EXPECT_EQ(dir.Read("count"), dir.Read("all"));
  EXPECT_NE(dir.Read("all"), "0\n");
}

// An option after the expression or the table still asks for batch mode.
TEST(BatchE2eTest, OptionsAfterTheTableAreBatchMode) {
  testing::TempDir dir;
  ASSERT_EQ(std::system((kExamples + " " + dir.path() + " >/dev/null").c_str()), 0);
  const std::string cd = "cd " + dir.path() + " && " + kVarno;
  EXPECT_EQ(std::system((cd + " --csv --fields NAME .T. customer >before 2>&1").c_str()), 0);
  EXPECT_EQ(std::system((cd + " .T. customer --fields NAME --csv >after 2>&1").c_str()), 0);
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(dir.Read("before").rfind("NAME\r\n", 0), 0u) << dir.Read("before");
}

}  // namespace
}  // namespace varno::e2e
