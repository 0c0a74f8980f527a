#include "runtime/xbase/scan_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/xbase/core.h"
#include "tests/testing/make_table.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

constexpr uint32_t kRecords = 3000;

// Records 1 to 3000: NAME "ED" on every seventh, ID the record number, VAL ID % 13;
// every tenth record is deleted.
class ScanEngineTest : public ::testing::Test {
 protected:
  ScanEngineTest() {
    std::vector<std::vector<Value>> rows;
    std::set<uint32_t> deleted;
    for (uint32_t r = 1; r <= kRecords; ++r) {
      rows.push_back({Value::Char(r % 7 == 0 ? "ED" : "BOB"), Value::Number(r),
                      Value::Number(r % 13)});
      if (r % 10 == 0) deleted.insert(r);
    }
    testing::MakeTable(dir_.File("t.dbf"), {{"NAME", 'C', 8}, {"ID", 'N', 6}, {"VAL", 'N', 4}},
                       rows, deleted);
  }

  // The matches of `cond` in scan order, in a runtime of its own, with `threads` threads
  // in blocks of `block` records; `serial` scans record by record on the calling thread.
  struct Run {
    std::vector<uint32_t> matches;
    ScanEnd end;
    std::vector<uint32_t> errors_at;  // where the error handler was called
  };
  Run Scan(const std::string& cond, ScanOptions o, bool give_up = false) {
    testing::TestCore t;
    Core& rt = t.rt;
    EXPECT_TRUE(rt.areas.Use(dir_.File("t.dbf")));
    rt.vars.Set("FIX", Value::Number(0));
    Run run;
    // The first error sets FIX, which ends the errors, and the division is tried again;
    // or it gives up.
    rt.procs.Add(HandlerName(ErrorClass::kExpr), [&](Core& rt, Args) {
      run.errors_at.push_back(rt.areas.current().recno());
      rt.vars.Set("FIX", Value::Number(1));
      return Value::Logical(!give_up);
    });
    auto c = rt.expr.Compile(cond);
    EXPECT_TRUE(c.ok()) << cond;
    EachMatchSink sink([&](uint32_t r) {
      run.matches.push_back(r);
      return true;
    });
    run.end = RunScan(rt.areas.current(), c->get(), sink, o);
    return run;
  }

  testing::TempDir dir_;
};

const char* const kConditions[] = {
    "ID % 3 = 0",
    "NAME = \"ED\" .AND. ID > 100",
    "DELETED()",
    "RECNO() > 2900 .OR. RECNO() < 3",
    ".F.",
    // Zero divide from record 2007 on (VAL 5) until the handler sets FIX.
    "IIF(ID > 2000, ID / (VAL - 5 + FIX * 100), 1) > 0",
};

// Every number of threads and size of block gives the matches, the errors and the end
// that a scan record by record on the calling thread gives.
TEST_F(ScanEngineTest, ResultsDoNotDependOnThreadsOrBlocks) {
  const int cores = ScanThreads();
  for (const char* cond : kConditions) {
    for (bool skip_deleted : {false, true}) {
      for (bool backward : {false, true}) {
        ScanOptions o;
        o.skip_deleted = skip_deleted;
        o.backward = backward;
        if (backward) {
          o.from = kRecords - 5;
          o.to = 2;
        } else {
          o.from = 3;
          o.to = kRecords - 4;
        }
        ScanOptions serial = o;
        serial.serial = true;
        const Run expected = Scan(cond, serial);
        for (int threads : {1, 2, cores}) {
          for (uint32_t block : {7u, 0u}) {
            SCOPED_TRACE(std::string(cond) + " threads " + std::to_string(threads) + " block " +
                         std::to_string(block) + (skip_deleted ? " skip" : "") +
                         (backward ? " backward" : ""));
            ScanOptions p = o;
            p.threads = threads;
            p.block_records = block;
            const Run got = Scan(cond, p);
            EXPECT_EQ(got.matches, expected.matches);
            EXPECT_EQ(got.errors_at, expected.errors_at);
            EXPECT_EQ(got.end.why, ScanEnd::Why::kDone);
          }
        }
      }
    }
  }
}

// A handler that gives up ends the scan on the lowest record that fails, with the matches
// before it, however many threads scan.
TEST_F(ScanEngineTest, AGivenUpErrorEndsTheScanAtTheFirstFailingRecord) {
  const char* cond = kConditions[5];
  ScanOptions serial;
  serial.serial = true;
  const Run expected = Scan(cond, serial, true);
  for (int threads : {1, 2, ScanThreads()}) {
    ScanOptions o;
    o.threads = threads;
    o.block_records = 5;
    const Run got = Scan(cond, o, true);
    EXPECT_EQ(got.errors_at, std::vector<uint32_t>{2007}) << threads;
    EXPECT_EQ(got.end.why, ScanEnd::Why::kGivenUp) << threads;
    EXPECT_EQ(got.end.last, 2007u) << threads;
    EXPECT_EQ(got.matches, expected.matches) << threads;
  }
}

// The first match, the count and a stop between blocks, on every number of threads.
TEST_F(ScanEngineTest, SinksAndStops) {
  testing::TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir_.File("t.dbf")));
  auto c = t.rt.expr.Compile("NAME = \"ED\"");
  ASSERT_TRUE(c.ok());
  WorkArea& area = t.rt.areas.current();
  for (int threads : {1, 2, ScanThreads()}) {
    ScanOptions o;
    o.threads = threads;
    o.block_records = 16;
    o.from = 100;
    FirstMatchSink first;
    EXPECT_EQ(RunScan(area, c->get(), first, o).why, ScanEnd::Why::kWanted);
    EXPECT_EQ(first.recno(), 105u);
    o.backward = true;
    o.to = 1;
    first.Reset();
    RunScan(area, c->get(), first, o);
    EXPECT_EQ(first.recno(), 98u);
    o.backward = false;
    o.from = 1;
    o.to = UINT32_MAX;
    CountSink count;
    EXPECT_EQ(RunScan(area, c->get(), count, o).why, ScanEnd::Why::kDone);
    EXPECT_EQ(count.count(), kRecords / 7);
    // Stopped after the third block: the matches of its 48 records are counted.
    int asked = 0;
    o.stop = [&](uint32_t last) {
      EXPECT_EQ(last, static_cast<uint32_t>(16 * ++asked));
      return asked == 3;
    };
    count.Reset();
    const ScanEnd end = RunScan(area, c->get(), count, o);
    EXPECT_EQ(end.why, ScanEnd::Why::kStopped);
    EXPECT_EQ(end.last, 48u);
    EXPECT_EQ(count.count(), 48u / 7);
  }
}

// Scans of several tables side by side give each what a scan of it alone gives, on every
// number of threads: tables of no records, of a few and of many, a condition that fails
// and is mended, one whose handler gives up, one whose handler throws (which ends that
// scan alone), a scan on the calling thread, and the same table twice.
TEST_F(ScanEngineTest, ScansSideBySideGiveWhatEachGivesAlone) {
  std::vector<std::vector<Value>> few;
  for (uint32_t r = 1; r <= 5; ++r) few.push_back({Value::Char("ED"), Value::Number(r), Value::Number(r)});
  testing::MakeTable(dir_.File("few.dbf"), {{"NAME", 'C', 8}, {"ID", 'N', 6}, {"VAL", 'N', 4}},
                     few);
  testing::MakeTable(dir_.File("none.dbf"), {{"NAME", 'C', 8}, {"ID", 'N', 6}, {"VAL", 'N', 4}},
                     {});
  struct Case {
    const char* table;
    const char* cond;
    bool skip_deleted = false;
    bool serial = false;
    enum { kMend, kGiveUp, kThrow } on_error = kMend;
  };
  const Case cases[] = {
      {"t.dbf", "ID % 3 = 0"},
      {"few.dbf", "VAL > 2"},
      {"t.dbf", kConditions[5]},
      {"none.dbf", "ID > 0"},
      {"t.dbf", "NAME = \"ED\" .AND. ID > 100", true},
      {"t.dbf", kConditions[5], false, false, Case::kGiveUp},
      {"t.dbf", kConditions[5], false, false, Case::kThrow},
      {"few.dbf", "ID < 4", false, true},
      {"t.dbf", "ID % 3 = 0"},
  };
  struct Scan {
    testing::TestCore t;
    std::unique_ptr<CompiledExpr> cond;
    std::vector<uint32_t> matches, errors_at;
    std::unique_ptr<EachMatchSink> sink;
  };
  auto make = [&](const Case& c) {
    auto s = std::make_unique<Scan>();
    Core& rt = s->t.rt;
    EXPECT_TRUE(rt.areas.Use(dir_.File(c.table)));
    rt.vars.Set("FIX", Value::Number(0));
    rt.procs.Add(HandlerName(ErrorClass::kExpr), [&c, scan = s.get()](Core& rt, Args) {
      scan->errors_at.push_back(rt.areas.current().recno());
      if (c.on_error == Case::kThrow) throw ProgramExit{2};
      rt.vars.Set("FIX", Value::Number(1));
      return Value::Logical(c.on_error == Case::kMend);
    });
    s->cond = std::move(*rt.expr.Compile(c.cond));
    s->sink = std::make_unique<EachMatchSink>([scan = s.get()](uint32_t r) {
      scan->matches.push_back(r);
      return true;
    });
    return s;
  };
  auto options = [](const Case& c, uint32_t block) {
    ScanOptions o;
    o.skip_deleted = c.skip_deleted;
    o.serial = c.serial;
    o.block_records = block;
    return o;
  };
  for (int threads : {1, 2, ScanThreads()}) {
    for (uint32_t block : {7u, 0u}) {
      std::vector<std::unique_ptr<Scan>> alone, together;
      std::vector<ScanTask> tasks;
      std::vector<size_t> started, done;
      for (const Case& c : cases) alone.push_back(make(c));
      // At most three tasks started and not done: each is made as it is started, and
      // done in order.
      RunScans(
          std::size(cases),
          [&](size_t i, ScanTask& task) {
            EXPECT_LE(i, done.size() + 2);
            started.push_back(i);
            together.push_back(make(cases[i]));
            Scan& s = *together.back();
            task.area = &s.t.rt.areas.current();
            task.cond = s.cond.get();
            task.sink = s.sink.get();
            task.options = options(cases[i], block);
          },
          [&](size_t i, ScanTask& task) {
            done.push_back(i);
            tasks.push_back(task);
          },
          threads, 3);
      EXPECT_EQ(started, done);
      ASSERT_EQ(done.size(), std::size(cases));
      for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].table) + " " + cases[i].cond + " threads " +
                     std::to_string(threads) + " block " + std::to_string(block));
        Scan& a = *alone[i];
        ScanOptions serial = options(cases[i], block);
        serial.serial = true;
        ScanEnd end;
        bool threw = false;
        try {
          end = RunScan(a.t.rt.areas.current(), a.cond.get(), *a.sink, serial);
        } catch (const ProgramExit&) {
          threw = true;
        }
        EXPECT_EQ(together[i]->errors_at, a.errors_at);
        EXPECT_EQ(tasks[i].error != nullptr, threw);
        // What a sink got before a throw depends on the blocks merged by then.
        if (!threw) {
          EXPECT_EQ(together[i]->matches, a.matches);
          EXPECT_EQ(tasks[i].end.why, end.why);
          EXPECT_EQ(tasks[i].end.last, end.last);
        }
      }
      EXPECT_EQ(together[6]->errors_at, std::vector<uint32_t>{2007});
    }
  }
}

TEST(ScanThreads, VarnoThreadsSetsTheNumberElseTheCoresThatMayBeUsed) {
  {
    testing::ScopedEnv env("VARNO_THREADS", "3");
    EXPECT_EQ(ScanThreads(), 3);
  }
  testing::ScopedEnv unset("VARNO_THREADS", nullptr);
  const int cores = ScanThreads();
  EXPECT_GE(cores, 1);
  for (const char* bad : {"0", "-2", "many", ""}) {
    testing::ScopedEnv env("VARNO_THREADS", bad);
    EXPECT_EQ(ScanThreads(), cores) << bad;
  }
}

}  // namespace
}  // namespace varno
