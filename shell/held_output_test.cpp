// Batch mode on a regular file as standard output writes nothing to it unless the whole
// run succeeds; to a pipe, rows before a failing record may have gone out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

class HeldOutputTest : public ::testing::Test {
 protected:
  // N holds the record number, so 1/(N-40000) fails at record 40000, after more rows
  // than the program writes out at once.
  HeldOutputTest() {
    testing::RawDbf raw;
    raw.fields = {{"N", 'N', 5}};
    for (int i = 1; i <= 50000; ++i) {
      char record[8];
      std::snprintf(record, sizeof record, " %5d", i);
      raw.records.emplace_back(record);
    }
    dir.Write("t.dbf", raw.Bytes());
  }
  // Runs `script` in the table's directory, $VARNO naming the program; gives the exit
  // status.
  int Shell(const std::string& script) {
    std::string command = "cd '" + dir.File("") + "' && VARNO='" VARNO_BINARY "' && " + script;
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static constexpr const char* kFails = "\"$VARNO\" --csv '1/(N-40000)<>0' t.dbf 2>err.txt";
  static constexpr const char* kError = "varno: zero divide in 1 / 0 at record 40000\n";

  testing::TempDir dir;
};

TEST_F(HeldOutputTest, AFailureLeavesTheFileAsItWas) {
  dir.Write("out.csv", "before\n");
  EXPECT_EQ(Shell(std::string(kFails) + " >>out.csv"), 2);
  EXPECT_EQ(dir.Read("out.csv"), "before\n");
  EXPECT_EQ(dir.Read("err.txt"), kError);
  EXPECT_EQ(Shell(std::string(kFails) + " >out.csv"), 2);
  EXPECT_EQ(dir.Read("out.csv"), "");
}

TEST_F(HeldOutputTest, ASuccessAppendsWhereTheFileEnds) {
  dir.Write("out.csv", "before\n");
  EXPECT_EQ(Shell("\"$VARNO\" --csv 'N<3' t.dbf >>out.csv 2>err.txt"), 0);
  EXPECT_EQ(Shell("\"$VARNO\" --count 'N>49990' t.dbf >>out.csv 2>>err.txt"), 0);
  EXPECT_EQ(dir.Read("out.csv"), "before\nN\r\n1\r\n2\r\n10\n");
  EXPECT_EQ(dir.Read("err.txt"), "");
}

// What went out before the failing record is whole rows, from the first on.
TEST_F(HeldOutputTest, ToAPipeRowsBeforeTheFailureMayBeWritten) {
  EXPECT_EQ(Shell("(" + std::string(kFails) + "; echo $? >status.txt) | cat >piped.csv"), 0);
  EXPECT_EQ(dir.Read("status.txt"), "2\n");
  EXPECT_EQ(dir.Read("err.txt"), kError);
  std::string piped = dir.Read("piped.csv");
  EXPECT_EQ(piped.rfind("N\r\n1\r\n2\r\n", 0), 0u);
  EXPECT_TRUE(piped.ends_with("\r\n"));
  EXPECT_EQ(piped.find("40000"), std::string::npos);
}

}  // namespace
}  // namespace varno
