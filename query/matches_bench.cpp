// The interactive count beside the batch count, on the same table and query: the count
// choice writes its two progress lines for every record and offers the screen to the back
// end, yet must take at most twice the time of the batch count's bare scan.
//
// The table is $VARNO_BENCH_TABLE (scripts/bench_count makes the 5,000,000-record one);
// the query $VARNO_BENCH_QUERY, by default that of the batch benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "query/matches.h"
#include "runtime/display/headless_backend.h"
#include "runtime/terminal/terminal_backend.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/scan.h"
#include "screen/colors.h"
#include "tests/testing/pseudo_terminal.h"

namespace varno {
namespace {

constexpr const char* kDefaultQuery = "  (NAME=\"ED\").AND.(PRICE*QTY>=100)";

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

// The user's table open as QUERY has it, with the variables the count reads.
bool OpenSession(Runtime& rt, benchmark::State& state) {
  const std::string table = Env("VARNO_BENCH_TABLE", "");
  if (table.empty() || !rt.areas.Use(table)) {
    state.SkipWithError("set VARNO_BENCH_TABLE to a table (scripts/bench_count makes one)");
    return false;
  }
  INITCOL(rt, {});
  rt.vars.DeclarePublic("QUERY_EXP");
  rt.vars.Set("QUERY_EXP", Value::Char(Env("VARNO_BENCH_QUERY", kDefaultQuery)));
  for (const char* v : {"OLDAREA", "NDX_ORDER", "KOUNT_HOLD"}) rt.vars.DeclarePrivate(v);
  rt.vars.Set("OLDAREA", Value::Number(1));
  return true;
}

void Report(benchmark::State& state, Runtime& rt, double matches) {
  state.counters["matches"] = matches;
  state.SetItemsProcessed(state.iterations() * rt.areas.current().lastrec());
}

// What `varno --count` does: the condition compiled once, then COUNT FOR.
void BM_BatchCount(benchmark::State& state) {
  Runtime rt(std::make_unique<HeadlessBackend>());
  Runtime::Proc proc(rt, "BENCH");
  if (!OpenSession(rt, state)) return;
  auto cond = rt.expr.Compile(rt.vars.Get("QUERY_EXP").text());
  if (!cond.ok()) {
    state.SkipWithError(cond.status().message().c_str());
    return;
  }
  double matches = 0;
  for (auto _ : state) matches = CountFor(rt, **cond);
  Report(state, rt, matches);
}
BENCHMARK(BM_BatchCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// The count choice, box, progress lines and final key, on the headless back end.
void BM_CountChoiceHeadless(benchmark::State& state) {
  auto owned = std::make_unique<HeadlessBackend>();
  HeadlessBackend* keys = owned.get();
  Runtime rt(std::move(owned));
  Runtime::Proc proc(rt, "QUERY");
  if (!OpenSession(rt, state)) return;
  for (auto _ : state) {
    keys->PushKeysOnWait({'x'});
    CountChoice(rt);
  }
  Report(state, rt, rt.vars.Get("KOUNT_HOLD").number());
}
BENCHMARK(BM_CountChoiceHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the terminal back end, drawing into a pseudo-terminal.
void BM_CountChoiceTerminal(benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  testing::PseudoTerminal pty;
  auto backend = TerminalBackend::Open(pty.BackendOptions(false));
  if (!backend.ok()) {
    state.SkipWithError(backend.status().message().c_str());
    return;
  }
  TerminalBackend* terminal = backend->get();
  Runtime rt(std::move(*backend));
  Runtime::Proc proc(rt, "QUERY");
  if (!OpenSession(rt, state)) return;
  for (auto _ : state) {
    pty.Type("x");
    CountChoice(rt);
  }
  state.counters["frames"] = static_cast<double>(terminal->frames());
  Report(state, rt, rt.vars.Get("KOUNT_HOLD").number());
}
BENCHMARK(BM_CountChoiceTerminal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varno
