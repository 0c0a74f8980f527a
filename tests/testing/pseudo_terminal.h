#ifndef VARNO_TESTS_TESTING_PSEUDO_TERMINAL_H_
#define VARNO_TESTS_TESTING_PSEUDO_TERMINAL_H_

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/terminal/terminal_backend.h"

namespace varno::testing {

// A pseudo-terminal for driving the terminal back end inside a test: the back end gets
// `slave()` as its input and output, the test types with Type() and reads what was drawn
// with output(). A thread drains the output so that drawing never blocks.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows = 25, int cols = 80);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  // A terminal back end on this terminal that leaves the signals to the test process.
  TerminalBackend::Options BackendOptions(bool print_last_screen) const {
    TerminalBackend::Options o;
    o.in_fd = o.out_fd = slave_;
    o.handle_signals = false;
    o.print_last_screen = print_last_screen;
    return o;
  }
  void Resize(int rows, int cols);
  void Type(std::string_view bytes);
  // Everything written to the terminal so far.
  std::string output() const;
  // Waits until the output holds `text`; false when it has not come after `limit`.
  bool WaitForOutput(std::string_view text,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Closes the terminal's other end, as a hang-up does.
  void HangUp();

 private:
  void Drain();
  void StopReader();

  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  mutable std::mutex mu_;
  std::string output_;
  std::thread reader_;
};

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_PSEUDO_TERMINAL_H_
