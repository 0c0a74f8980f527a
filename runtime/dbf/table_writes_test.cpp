// Writes that lose nothing: a table the runtime writes keeps every record whose append
// completed, whether a write fails half-way (the file may not grow, or the filesystem is
// full), the appending process is killed at a random moment, or two processes append at
// once. The appends run in child processes, as programs of their own, through the work
// area (APPEND BLANK, then REPLACE of each field) with failures going to the handlers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/date.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/xbase/core.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::TempDir;
using testing::TestCore;

const std::vector<FieldSpec> kPlain = {{"ID", 'N', 9}, {"NAME", 'C', 14}, {"BORN", 'D', 8}};
const std::vector<FieldSpec> kWithMemo = {
    {"ID", 'N', 9}, {"NAME", 'C', 14}, {"BORN", 'D', 8}, {"NOTE", 'M', 10}};

// Everything a record holds follows from its ID, so that any damage shows. Notes take
// one or two memo blocks.
std::string NameOf(int id) { return "REC-" + std::to_string(id); }
int32_t BornOf(int id) { return DayNumber(2000, 1, 1) + id % 5000; }
std::string NoteOf(int id) {
  return "note of " + std::to_string(id) + std::string(static_cast<size_t>(id % 7) * 100, '*');
}

void WriteLine(int fd, const std::string& line) {
  std::string s = line + "\n";
  (void)!write(fd, s.data(), s.size());
}

// Appends records first .. first + count - 1 in a runtime of its own, writing "D id" to
// `out` once each append has completed and "E info" for each error raised. Returns the
// IDs whose appends completed.
std::set<int> Append(const std::string& path, bool memo, int first, int count, int out) {
  std::set<int> done;
  TestCore t;
  for (const char* handler : {"DB_ERROR", "OPEN_ERROR", "MISC_ERROR", "UNDEF_ERRO"}) {
    t.rt.procs.Add(handler, [out](Core&, Args args) {
      WriteLine(out, "E " + (args.size() > 2 ? args[2].text() : std::string("?")));
      return Value::Logical(false);
    });
  }
  try {
    if (!t.rt.areas.Use(path)) return done;
    WorkArea& a = t.rt.areas.current();
    for (int id = first; id < first + count; ++id) {
      a.AppendBlank();
      a.Replace("ID", Value::Number(id, 9));
      a.Replace("NAME", Value::Char(NameOf(id)));
      a.Replace("BORN", Value::Date(BornOf(id)));
      if (memo) a.Replace("NOTE", Value::Memo(NoteOf(id)));
      WriteLine(out, "D " + std::to_string(id));
      done.insert(id);
    }
  } catch (const ProgramExit&) {
  }
  return done;
}

// A child process running `body`, which reports through the pipe it is handed.
struct Child {
  explicit Child(const std::function<void(int out)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      body(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    in = fdopen(fds[0], "r");
  }
  ~Child() {
    if (in) fclose(in);
  }
  // The next line reported, "" once the child has gone.
  std::string Line() {
    char buf[512];
    if (!in || !fgets(buf, sizeof buf, in)) return "";
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Reads what is left to report and waits for the child's end.
  void Finish(std::set<int>& done, std::vector<std::string>& errors) {
    for (std::string l = Line(); !l.empty(); l = Line()) {
      if (l[0] == 'D') done.insert(std::stoi(l.substr(2)));
      if (l[0] == 'E') errors.push_back(l.substr(2));
      if (l[0] == 'S') skipped = l.substr(2);
      if (l[0] == 'C') checked = l.substr(1);
    }
    waitpid(pid, &status, 0);
  }

  pid_t pid = -1;
  FILE* in = nullptr;
  int status = 0;
  std::string skipped;  // why the child could not do its work
  std::string checked;  // what a check inside the child found
};

// What is wrong with the table at `path`: it must open for writing, and hold each record
// of `done` once, intact. Records of appends that did not complete may be there too, as
// may a blank one. "" when all is well.
std::string Check(const std::string& path, const std::set<int>& done, bool memo) {
  auto opened = DbfTable::Open(path);
  if (!opened.ok()) return "does not open: " + opened.status().message();
  DbfTable& t = **opened;
  DbfCursor at(t);
  std::ostringstream problems;
  if (!t.writable()) problems << "opens read-only; ";
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.back() != '\x1a') problems << "the end marker is gone; ";
  std::map<int, int> seen;
  for (uint32_t r = 1; r <= t.record_count(); ++r) {
    at.Goto(r);
    int id = static_cast<int>(at.FieldValue(0).number());
    if (done.count(id) == 0) continue;
    ++seen[id];
    std::string name = at.FieldValue(1).text();
    name.erase(name.find_last_not_of(' ') + 1);
    if (name != NameOf(id) || at.FieldValue(2).date() != BornOf(id) ||
        (memo && at.FieldValue(3).text() != NoteOf(id))) {
      problems << "record " << r << " (ID " << id << ") damaged; ";
    }
  }
  for (int id : done) {
    if (seen[id] != 1) problems << "ID " << id << " held " << seen[id] << " times; ";
  }
  return problems.str();
}

std::set<int> Ids(int first, int count) {
  std::set<int> s;
  for (int id = first; id < first + count; ++id) s.insert(id);
  return s;
}

void Add(std::set<int>& to, const std::set<int>& more) { to.insert(more.begin(), more.end()); }

off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A table with three records, and its bytes (table, memo file) to start each run from.
struct Base {
  Base(const TempDir& dir, bool memo) : memo(memo), dbf(dir.File("T.DBF")), dbt(dir.File("T.DBT")) {
    EXPECT_TRUE(DbfTable::Create(dbf, memo ? kWithMemo : kPlain).ok());
    Child c([&](int out) { Append(dbf, memo, 1, 3, out); });
    std::set<int> done;
    std::vector<std::string> errors;
    c.Finish(done, errors);
    EXPECT_EQ(done, Ids(1, 3));
    dbf_bytes = dir.Read("T.DBF");
    if (memo) dbt_bytes = dir.Read("T.DBT");
  }
  void Restore(const TempDir& dir) const {
    dir.Write("T.DBF", dbf_bytes);
    if (memo) dir.Write("T.DBT", dbt_bytes);
  }
  bool memo;
  std::string dbf, dbt, dbf_bytes, dbt_bytes;
};

// The files may not grow past a limit, set at every byte (or memo block part) where the
// appends write: the write that passes it is cut short and then fails (EFBIG).
TEST(TableWrites, AWriteCutShortIsReportedAndKeepsEveryEarlierRecord) {
  constexpr int kAppends = 6;
  int faults = 0;
  for (bool memo : {false, true}) {
    SCOPED_TRACE(memo ? "with a memo file" : "without a memo file");
    TempDir dir;
    Base base(dir, memo);
    // The file that grows the most fails first: the memo file when there is one.
    const std::string& grows = memo ? base.dbt : base.dbf;
    const off_t from = static_cast<off_t>((memo ? base.dbt_bytes : base.dbf_bytes).size());
    Child full([&](int out) { Append(base.dbf, memo, 100, kAppends, out); });
    std::set<int> all;
    std::vector<std::string> none;
    full.Finish(all, none);
    const off_t to = SizeOf(grows);
    ASSERT_GT(to, from);

    for (off_t limit = from; limit < to; limit += memo ? 61 : 1) {
      SCOPED_TRACE("size limit " + std::to_string(limit));
      base.Restore(dir);
      Child c([&](int out) {
        struct rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &r) == 0) Append(base.dbf, memo, 100, kAppends, out);
      });
      std::set<int> done;
      std::vector<std::string> errors;
      c.Finish(done, errors);
      ASSERT_LT(done.size(), static_cast<size_t>(kAppends)) << "the limit was never reached";
      ASSERT_EQ(errors.size(), 1u) << "the failed write is reported once";
      EXPECT_EQ(errors[0], "File too large");
      ++faults;
      Add(done, Ids(1, 3));
      ASSERT_EQ(Check(base.dbf, done, memo), "");

      // The table takes further appends, which land after what is there.
      Child later([&](int out) { Append(base.dbf, memo, 900, 1, out); });
      std::set<int> more;
      later.Finish(more, errors);
      ASSERT_EQ(more, Ids(900, 1)) << errors.back();
      Add(done, more);
      ASSERT_EQ(Check(base.dbf, done, memo), "");
    }
  }
  std::printf("write faults injected: %d\n", faults);
}

// A full filesystem: a small tmpfs, mounted in a mount namespace of the child's own.
TEST(TableWrites, AFullDiskIsReportedAndKeepsEveryEarlierRecord) {
  TempDir dir;
  Base base(dir, true);
  Child c([&](int out) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      WriteLine(out, "S cannot mount a tmpfs here");
      return;
    }
    base.Restore(dir);
    std::set<int> done = Append(base.dbf, true, 100, 1000, out);
    Add(done, Ids(1, 3));
    WriteLine(out, "C " + Check(base.dbf, done, true));
  });
  std::set<int> done;
  std::vector<std::string> errors;
  c.Finish(done, errors);
  if (!c.skipped.empty()) GTEST_SKIP() << c.skipped;
  EXPECT_GT(done.size(), 10u);
  EXPECT_LT(done.size(), 1000u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "No space left on device");
  EXPECT_EQ(c.checked, " ") << "checked inside, where the tmpfs is";
}

// SIGKILL at a random moment once the appends have begun, many times over one table.
TEST(TableWrites, AKilledAppenderLeavesEveryCompletedRecord) {
  constexpr int kTrials = 100;
  const unsigned seed = 20240517;
  std::mt19937 random(seed);
  TempDir dir;
  std::string path = dir.File("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kWithMemo).ok());
  std::set<int> done;
  int killed = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
    const int first = (trial + 1) * 100000;
    Child c([&](int out) { Append(path, true, first, 99999, out); });
    std::string line = c.Line();
    ASSERT_EQ(line.substr(0, 2), "D ") << "the first append did not complete: " << line;
    done.insert(std::stoi(line.substr(2)));
    usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    kill(c.pid, SIGKILL);
    std::vector<std::string> errors;
    c.Finish(done, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    killed += WIFSIGNALED(c.status) ? 1 : 0;
    ASSERT_EQ(Check(path, done, true), "");
  }
  EXPECT_EQ(killed, kTrials);
  std::printf("kills tried: %d, completed appends kept: %zu\n", kTrials, done.size());
}

TEST(TableWrites, TwoProcessesAppendingAtOnceKeepAllTheirRecords) {
  constexpr int kEach = 500;
  TempDir dir;
  std::string path = dir.File("T.DBF");
  ASSERT_TRUE(DbfTable::Create(path, kWithMemo).ok());
  // Both start when the parent closes the starting pipe.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  auto appender = [&](int first) {
    return [&, first](int out) {
      close(start[1]);
      char c;
      (void)!read(start[0], &c, 1);
      Append(path, true, first, kEach, out);
    };
  };
  Child a(appender(100000));
  Child b(appender(200000));
  close(start[0]);
  close(start[1]);
  std::set<int> done;
  std::vector<std::string> errors;
  a.Finish(done, errors);
  b.Finish(done, errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(done.size(), 2u * kEach);
  EXPECT_EQ(Check(path, done, true), "");
  auto t = DbfTable::Open(path, DbfTable::Mode::kReadOnly);
  ASSERT_TRUE(t.ok());
  DbfCursor at(**t);
  EXPECT_EQ((*t)->record_count(), 2u * kEach);
  // Each process's records are in its own order.
  int last[2] = {0, 0};
  for (uint32_t r = 1; r <= (*t)->record_count(); ++r) {
    at.Goto(r);
    int id = static_cast<int>(at.FieldValue(0).number());
    int& prev = last[id / 100000 - 1];
    EXPECT_GT(id, prev) << r;
    prev = id;
  }
}

}  // namespace
}  // namespace varno
