#include "runtime/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/testing/pseudo_terminal.h"

namespace varno {
namespace {

TerminalSession::Setup Plain(int in_fd, int out_fd, bool handle_signals = false) {
  TerminalSession::Setup s;
  s.in_fd = in_fd;
  s.out_fd = out_fd;
  s.handle_signals = handle_signals;
  s.print_last_screen = false;
  return s;
}

// A descriptor left non-blocking by another program takes a frame in parts as its reader
// drains it; none of the frame may be lost or sent twice.
TEST(TerminalSession, AFrameGoesOutWholeToADescriptorLeftNonBlocking) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  std::string frame(1 << 20, '\0');
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
      received.append(buf, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  {
    auto session = TerminalSession::Open(Plain(fds[0], fds[1]));
    ASSERT_TRUE(session.ok());
    (*session)->Write(frame);
    EXPECT_FALSE((*session)->gone());
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  ASSERT_EQ(received.size(), frame.size());
  EXPECT_TRUE(received == frame) << "the bytes arrived out of order";
}

TEST(TerminalSession, AfterAFailedWriteNothingMoreIsWritten) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // the reader went away: EPIPE
  auto session = TerminalSession::Open(Plain(-1, fds[1]));
  ASSERT_TRUE(session.ok());
  (*session)->Write("frame");
  EXPECT_TRUE((*session)->gone());
  session->reset();
  close(fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
}

// SIGCONT without a SIGTSTP before it (kill -STOP, then -CONT): whatever ran meanwhile
// may have put the terminal back to line mode and drawn on it.
TEST(TerminalSession, AContinueAfterAStopFromOutsideTakesTheTerminalAgain) {
  testing::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  auto opened = TerminalSession::Open(Plain(pty.slave(), pty.slave(), true));
  ASSERT_TRUE(opened.ok());
  TerminalSession& session = **opened;
  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  t.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &t), 0);
  EXPECT_FALSE(session.TakeResumed());

  ASSERT_EQ(raise(SIGCONT), 0);

  pollfd wake = {session.wake_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 1000), 1) << "the back end is woken to draw";
  EXPECT_TRUE(session.TakeResumed());
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw again";
}

}  // namespace
}  // namespace varno
