// scripts/start, copied into a scratch tree with stand-ins for cmake, the dependency
// check and the two programs: it says that it builds and where the log goes, then starts
// the program on the example tables; a failed build shows the log's end and exits 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

class StartScript : public ::testing::Test {
 protected:
  StartScript() {
    for (const char* d : {"scripts", "bin", "build", "build/shell"}) {
      mkdir(tree_.File(d).c_str(), 0777);
    }
    Program("scripts/start", ReadSource("scripts/start"));
    Program("scripts/deps", "#!/bin/sh\nexit 0\n");
    Program("build/shell/varno_examples", "#!/bin/sh\nexit 0\n");
    Program("build/shell/varno", "#!/bin/sh\necho \"varno ran in $(pwd) with $*\"\n");
  }

  static std::string ReadSource(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return "";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }

  void Program(const std::string& name, const std::string& text) {
    tree_.Write(name, text);
    chmod(tree_.File(name).c_str(), 0755);
  }

  // A cmake that prints `output` and ends with `status`.
  void Cmake(const std::string& output, int status) {
    Program("bin/cmake", "#!/bin/sh\necho '" + output + "'\nexit " + std::to_string(status) + "\n");
  }

  // What scripts/start printed (both streams) and its exit status.
  std::pair<std::string, int> Start(const std::string& args) {
    const std::string command = "PATH='" + tree_.File("bin") + "':\"$PATH\" '" +
                                tree_.File("scripts/start") + "' " + args + " 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return {"popen failed", -1};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

  std::string Building() const {
    return "varno: building in " + tree_.File("build") + " (the log is " +
           tree_.File("build/start-build.log") + ") ...\n";
  }

  testing::TempDir tree_;
};

TEST_F(StartScript, SaysItBuildsAndWhereTheLogIsThenStartsTheProgram) {
  Cmake("compiling quietly", 0);
  auto [out, status] = Start("customer");
  EXPECT_EQ(out, Building() + "varno ran in " + tree_.File("build/examples") + " with customer\n");
  EXPECT_EQ(status, 0);
  EXPECT_NE(tree_.Read("build/start-build.log").find("compiling quietly"), std::string::npos);
}

TEST_F(StartScript, AFailedBuildShowsTheLogsEndAndExitsOne) {
  Cmake("error: something broke", 1);
  auto [out, status] = Start("");
  EXPECT_EQ(out, Building() +
                     "error: something broke\nvarno: the build failed; the whole log is in " +
                     tree_.File("build/start-build.log") + "\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace varno
