#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_KEYS_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_KEYS_H_

#include <chrono>
#include <deque>
#include <optional>

#include "runtime/display/key_decoder.h"
#include "runtime/terminal/terminal_charset.h"

namespace varno {

// The keys typed on the terminal: read raw, decoded, and kept in order until taken. A lone
// Esc is the Esc key after a short wait; a sequence cut off in the middle is given longer.
// Outside UTF-8 the characters typed are read in the locale's character set.
class KeyInput {
 public:
  using Clock = std::chrono::steady_clock;

  // `charset` is borrowed; null for UTF-8.
  explicit KeyInput(int fd, TerminalCharset* charset = nullptr) : fd_(fd), charset_(charset) {}

  // The next key decoded, nothing when none is.
  std::optional<int> Take();
  // Ends a sequence that has waited long enough for its rest.
  void FlushDue(Clock::time_point now);
  // When the sequence waiting for its rest is due; time_point::max() when none waits.
  Clock::time_point due() const;
  // Waits until input comes, `wake_fd` (when not -1) becomes readable, or `until`, and
  // decodes what came. Throws TerminalClosed when the terminal has gone.
  void Wait(Clock::time_point until, int wake_fd);
  // Drops every key, decoded or still in the terminal.
  void Discard();

 private:
  void Read();

  int fd_;
  TerminalCharset* charset_;
  KeyDecoder decoder_;
  std::deque<int> keys_;
  Clock::time_point pending_since_{};
};

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_KEYS_H_
