// Several programs doing the first Save at once, in a folder without QUERIES.DBF: each
// builds the table or takes the one another made a moment before, and every query lands
// in the one table. The programs are forked processes on the library, released together.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "query/stored.h"
#include "runtime/base/text.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "screen/colors.h"
#include "tests/testing/make_table.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

constexpr int kPrograms = 4;
constexpr int kTrials = 20;
constexpr const char* kQuery = "AGE>30";

std::string Description(int program) { return "PROGRAM " + std::to_string(program); }

// One program: the user's table CUSTOMER open as QUERY has it, then Save with this
// program's description once `start` can be read. No error handler is registered, so any
// run-time error ends the program with a non-zero status.
int SaveOnce(int program, int start) {
  try {
    testing::TestRuntime t;
    Runtime& rt = t.rt;
    Runtime::Proc proc(rt, "QUERY");
    INITCOL(rt, {});
    rt.vars.DeclarePublic("QUERY_EXP");
    rt.vars.Set("QUERY_EXP", Value::Char(kQuery));
    for (const char* v : {"OLDAREA", "DBF_ALIAS", "QUERY_DESC", "KOUNTER", "PICK_QUERY"}) {
      rt.vars.DeclarePrivate(v);
    }
    if (!rt.areas.Use("customer")) return 2;
    rt.vars.Set("OLDAREA", Value::Number(1));
    rt.vars.Set("DBF_ALIAS", Value::Char("CUSTOMER"));
    t.backend->PushTextOnWait(Description(program) + "\r");
    char go;
    if (read(start, &go, 1) != 0) return 3;
    SaveChoice(rt);
    return t.backend->pending() == 0 ? 0 : 4;
  } catch (...) {
    return 5;
  }
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {"cannot list " + dir};
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

// The stored queries as "DBF|DES|FQUERY", trimmed.
std::multiset<std::string> StoredIn(const std::string& file) {
  auto t = DbfTable::Open(file, DbfTable::Mode::kReadOnly);
  if (!t.ok()) return {"cannot open: " + t.status().message()};
  DbfCursor at(**t);
  std::multiset<std::string> rows;
  for (uint32_t n = 1; n <= (*t)->record_count(); ++n) {
    at.Goto(n);
    rows.insert(AllTrim(at.FieldValue(0).text()) + "|" + AllTrim(at.FieldValue(1).text()) +
                "|" + AllTrim(at.FieldValue(2).text()));
  }
  return rows;
}

TEST(StoredConcurrency, ProgramsSavingFirstAtOnceAllLandInOneTable) {
  std::multiset<std::string> expected;
  for (int p = 1; p <= kPrograms; ++p) {
    expected.insert("CUSTOMER|" + Description(p) + "|" + kQuery);
  }
  for (int trial = 1; trial <= kTrials; ++trial) {
    testing::TempDir dir;
    testing::ChangeDir cd(dir.path());
    testing::MakeTable(dir.File("customer.dbf"), {{"AGE", 'N', 3}}, {{Value::Number(40)}});
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[kPrograms];
    for (int p = 0; p < kPrograms; ++p) {
      children[p] = fork();
      ASSERT_GE(children[p], 0);
      if (children[p] == 0) {
        close(start[1]);
        _exit(SaveOnce(p + 1, start[0]));
      }
    }
    close(start[0]);
    close(start[1]);  // all programs go
    for (int p = 0; p < kPrograms; ++p) {
      int status = 0;
      ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "trial " << trial << ", program " << p + 1 << ": status " << status;
    }
    EXPECT_EQ(StoredIn(dir.File("queries.dbf")), expected) << "trial " << trial;
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"customer.dbf", "queries.cpg", "queries.dbf"}))
        << "trial " << trial;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace varno
