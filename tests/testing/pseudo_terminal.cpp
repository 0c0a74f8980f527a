/*
 * Opens a pseudo-terminal pair and runs a thread that copies what arrives at the master into
 * `output_`, which `mu_` guards against the test's own thread. A byte in the `stop_` pipe ends
 * that thread. It has to be joined before the master is closed, because it polls and reads that
 * descriptor without a lock.
 */
#include "tests/testing/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace varno::testing {

PseudoTerminal::PseudoTerminal(int rows, int cols) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const char* name = ptsname(master_);
  if (name == nullptr) return;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
  Resize(rows, cols);
  reader_ = std::thread([this] { Drain(); });
}

PseudoTerminal::~PseudoTerminal() {
  StopReader();
  for (int fd : {master_, slave_, stop_[0], stop_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void PseudoTerminal::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PseudoTerminal::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the rest goes round again; an error other than
    // EINTR drops it.
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string PseudoTerminal::output() const {
  std::lock_guard<std::mutex> lock(mu_);
  return output_;
}

bool PseudoTerminal::WaitForOutput(std::string_view text, std::chrono::milliseconds limit) const {
  auto until = std::chrono::steady_clock::now() + limit;
  do {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void PseudoTerminal::StopReader() {
  // Not joinable when the constructor returned early or the reader was already stopped, so
  // HangUp() followed by the destructor joins it once.
  if (!reader_.joinable()) return;
  char b = 1;
  [[maybe_unused]] ssize_t w = write(stop_[1], &b, 1);
  reader_.join();
}

void PseudoTerminal::HangUp() {
  StopReader();
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the same number again, which might by then belong to another
  // file.
  master_ = -1;
}

void PseudoTerminal::Drain() {
  char buf[4096];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is looked at first, so output not yet read when the stop comes is left out.
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        output_.append(buf, static_cast<size_t>(n));
        continue;
      }
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // No slave open: wait to be stopped rather than spin.
      poll(&fds[1], 1, 20);
    }
  }
}

}  // namespace varno::testing
