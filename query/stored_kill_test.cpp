// A Save killed at any moment leaves QUERIES.DBF holding the queries it held, or those and
// the whole new one: never a blank or half-filled record that Restore would list. Each
// Save runs in a forked child that dies at its k-th write to a file, before the write or
// halfway through it, for every k until a Save finishes.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

constexpr int kKilled = 77;

// Armed only in a child: its `at`-th positioned write from then on ends the process.
struct KillPoint {
  int at = 0;
  bool half = false;  // write the first half of the bytes, then die
  int seen = 0;
};
KillPoint kill_point;

}  // namespace

// Every write the tables make goes through pwrite; this one takes its place in the test.
extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  if (kill_point.at > 0 && ++kill_point.seen == kill_point.at) {
    if (kill_point.half) (void)!syscall(SYS_pwrite64, fd, buf, n / 2, offset);
    _exit(kKilled);
  }
  return syscall(SYS_pwrite64, fd, buf, n, offset);
}

namespace varno {
namespace {

constexpr const char* kQuery = "AGE>30";

// Save of kQuery under `description` on the table CUSTOMER, as QUERY has it; 0 when it
// ran to its end.
int Save(const std::string& description) {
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
  t.backend->PushTextOnWait(description + "\r");
  SaveChoice(rt);
  return t.backend->pending() == 0 ? 0 : 4;
}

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

TEST(StoredKill, ASaveKilledAtAnyWriteLeavesNoPartRecord) {
  const std::string first = std::string("CUSTOMER|FIRST|") + kQuery;
  const std::string second = std::string("CUSTOMER|SECOND|") + kQuery;
  for (bool half : {false, true}) {
    for (int at = 1;; ++at) {
      ASSERT_LT(at, 50) << "the Save never ends";
      testing::TempDir dir;
      testing::ChangeDir cd(dir.path());
      testing::MakeTable(dir.File("customer.dbf"), {{"AGE", 'N', 3}}, {{Value::Number(40)}});
      ASSERT_EQ(Save("FIRST"), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        kill_point = KillPoint{at, half};
        _exit(Save("SECOND"));
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      const std::multiset<std::string> rows = StoredIn(dir.File("queries.dbf"));
      const std::string where = std::string(half ? "halfway through" : "before") + " write " +
                                std::to_string(at);
      if (WEXITSTATUS(status) == 0) {
        EXPECT_EQ(rows, (std::multiset<std::string>{first, second})) << "finished";
        break;
      }
      ASSERT_EQ(WEXITSTATUS(status), kKilled) << where;
      EXPECT_TRUE(rows == std::multiset<std::string>{first} ||
                  rows == (std::multiset<std::string>{first, second}))
          << "killed " << where << ": " << ::testing::PrintToString(rows);
      // The next Save finds the table sound and adds its whole record.
      ASSERT_EQ(Save("THIRD"), 0);
      EXPECT_EQ(StoredIn(dir.File("queries.dbf")).count(std::string("CUSTOMER|THIRD|") + kQuery),
                1u)
          << where;
    }
  }
}

}  // namespace
}  // namespace varno
