/*
 * Turns raw terminal bytes into a queue of key codes and decides when an unfinished sequence has
 * waited long enough. Wait polls and hands ready input to Read, which converts it to UTF-8 where
 * needed, feeds the decoder and queues the result for Take. Wait does not end an overdue sequence
 * itself: the caller has to wake by due() and then call FlushDue.
 */
#include "runtime/terminal/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/terminal/terminal_backend.h"

namespace varno {

namespace {

constexpr auto kEscDelay = std::chrono::milliseconds(25);
// A sequence cut off in the middle may be a slow link; give the rest longer to come.
constexpr auto kSequenceDelay = std::chrono::milliseconds(100);

}  // namespace

std::optional<int> KeyInput::Take() {
  if (keys_.empty()) return std::nullopt;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

KeyInput::Clock::time_point KeyInput::due() const {
  switch (decoder_.pending()) {
    case KeyDecoder::Pending::kNone:
      return Clock::time_point::max();
    case KeyDecoder::Pending::kEscape:
      return pending_since_ + kEscDelay;
    case KeyDecoder::Pending::kSequence:
      break;
  }
  return pending_since_ + kSequenceDelay;
}

void KeyInput::FlushDue(Clock::time_point now) {
  if (now < due()) return;
  std::vector<int> decoded;
  decoder_.Flush(decoded);
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

void KeyInput::Read() {
  char buf[512];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw TerminalClosed();
  std::string_view bytes(buf, static_cast<size_t>(n));
  std::string utf8;
  if (charset_ != nullptr && !charset_->utf8()) {
    charset_->DecodeInput(bytes, utf8);
    bytes = utf8;
  }
  std::vector<int> decoded;
  decoder_.Feed(bytes, decoded);
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  // Each read restarts the delay, so a sequence arriving in pieces is timed from its latest piece.
  pending_since_ = Clock::now();
}

void KeyInput::Wait(Clock::time_point until, int wake_fd) {
  int wait_ms = -1;
  if (until != Clock::time_point::max()) {
    // Rounded up, so 0.4 ms left waits 1 ms; rounded down it would be 0 and the caller would spin
    // until the time came. A time already past gives 0, and the cap keeps the count within an int.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  int n = poll(fds, wake_fd >= 0 ? 2 : 1, wait_ms);
  if (n < 0) {
    if (errno == EINTR) return;
    throw TerminalClosed();
  }
  if (wake_fd >= 0 && fds[1].revents != 0) {
    char drain[64];
    // Emptied, or the next poll would return at once. `wake_fd` must be non-blocking, since the
    // loop ends only when a read yields nothing.
    while (read(wake_fd, drain, sizeof drain) > 0) {
    }
  }
  // A hangup or error counts too: Read then finds the end of input and throws.
  if (fds[0].revents != 0) Read();
}

void KeyInput::Discard() {
  tcflush(fd_, TCIFLUSH);
  keys_.clear();
  if (charset_ != nullptr) charset_->DropInput();
  std::vector<int> dropped;
  decoder_.Flush(dropped);
}

}  // namespace varno
