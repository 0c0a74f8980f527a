// A small program of the runtime on the terminal back end, for the end-to-end tests: it
// draws frames and a coloured cell and shows the code of every key it receives.
// q ends it normally, x by an exception, a by abort(); b starts endless busy work that
// hands the screen to the back end on every step.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "runtime/terminal/terminal_backend.h"
#include "runtime/ui/runtime.h"

namespace varno {
namespace {

void Draw(Runtime& rt) {
  Screen& s = rt.screen;
  s.Clear();
  s.Say(0, 0, "VARNO demo: keys echo; q quits");
  s.Say(1, 0, "PID " + std::to_string(getpid()) + " ");
  s.Frame(3, 2, 7, 30, true);
  s.Frame(3, 40, 7, 60, false);
  s.SayAttr(5, 5, "COLOUR", 0x1E);
  s.SayAttr(6, 5, "REVERSE", 0x70);
  s.SayAttr(6, 14, "UNDER", 0x01);
  s.Say(5, 43, "░▒▓█ ↑↓");
  s.buffer.PutText(24, 0, "bottom line", 0x07);
}

void BusyWork(Runtime& rt) {
  for (long n = 0;; ++n) {
    rt.screen.Say(20, 0, "Working " + std::to_string(n));
    rt.backend->Present(rt.screen.buffer, false);
  }
}

int Run(Runtime& rt) {
  Draw(rt);
  std::string history;
  for (;;) {
    rt.screen.SetPos(10, 11);
    int k = rt.keys.Inkey(true);
    rt.screen.Say(10, 0, "Key: " + std::to_string(k) + "       ");
    history = (history + " " + std::to_string(k));
    if (history.size() > 70) history.erase(0, history.size() - 70);
    rt.screen.Say(11, 0, history);
    if (k == 'q') break;
    if (k == 'x') throw std::runtime_error("thrown on request");
    if (k == 'a') std::abort();
    if (k == 'b') BusyWork(rt);
  }
  rt.screen.Say(13, 0, "Bye.");
  return 0;
}

}  // namespace
}  // namespace varno

int main() {
  auto backend = varno::TerminalBackend::Open();
  if (!backend.ok()) {
    std::fprintf(stderr, "varno_demo: %s\n", backend.status().message().c_str());
    return 1;
  }
  try {
    varno::Runtime rt(std::move(*backend));
    return varno::Run(rt);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "varno_demo: %s\n", e.what());
    return 2;
  }
}
