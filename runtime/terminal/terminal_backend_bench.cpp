// Drawing cost of long work: a progress line written into the screen buffer for every
// record and handed to the terminal back end each time, as a count over a large table
// does. The back end draws at most about 30 frames a second, so the cost per record is
// that of writing the buffer, not of drawing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/display/screen_buffer.h"
#include "runtime/terminal/terminal_backend.h"
#include "tests/testing/pseudo_terminal.h"

namespace varno {
namespace {

void BM_ProgressLinePerRecord(benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  testing::PseudoTerminal pty;
  auto backend = TerminalBackend::Open(pty.BackendOptions(false));
  if (!backend.ok()) {
    state.SkipWithError(backend.status().message().c_str());
    return;
  }
  const long records = state.range(0);
  ScreenBuffer screen;
  char line[32];
  for (auto _ : state) {
    for (long rec = 1; rec <= records; ++rec) {
      int n = std::snprintf(line, sizeof line, "Record %7ld", rec);
      screen.PutText(12, 30, std::string_view(line, static_cast<size_t>(n)), 0x1E);
      (*backend)->Present(screen, false);
    }
    (*backend)->Present(screen, true);
  }
  state.counters["frames"] = static_cast<double>((*backend)->frames());
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ProgressLinePerRecord)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varno
