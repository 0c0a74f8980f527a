/*
 * Tests drive programs by typing into the tmux pane and waiting for text to show, with the pane's
 * last text as the failure message. A failed ASSERT ends only the helper it stands in, so a caller
 * that depends on the helper has to check for the failure itself.
 */
#include "tests/e2e/tmux_test.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace varno::e2e {

void TmuxTest::SetUp() {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(tmux_.ok()) << "the tmux session did not start";
}

void TmuxTest::WriteExamples() {
  ASSERT_EQ(std::system((kExamples + " " + dir_.path() + " >/dev/null").c_str()), 0);
}

void TmuxTest::StartVarno(const std::string& args) {
  // `args` brings its own leading space, as in " customer". The typed line holds "EXIT=$?", so
  // waiting for "EXIT=0" matches only the printed status.
  tmux_.SendLine("cd " + dir_.path() + " && clear && " + kVarno + args + "; echo EXIT=$?");
}

void TmuxTest::ToValueBox(int down) {
  tmux_.SendKeys({"b"});
  ASSERT_TRUE(tmux_.WaitFor("[Pick Field]")) << tmux_.last();
  for (int i = 0; i < down; ++i) tmux_.SendKeys({"Down"});
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(tmux_.WaitFor("[Pick Operation]")) << tmux_.last();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(tmux_.WaitFor("VALUE TO COMPARE")) << tmux_.last();
}

std::string TmuxTest::Screen(bool cursor) {
  return tmux_.Capture(true) + (cursor ? tmux_.Format("#{cursor_x},#{cursor_y}") : "");
}

std::string TmuxTest::Settled(bool cursor) {
  std::string last = Screen(cursor);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string now = Screen(cursor);
    if (now == last) return now;
    last = now;
  }
  // Still changing after 100 rounds of 50 ms: the latest capture is returned without a failure.
  return last;
}

void TmuxTest::ExpectSaneTerminalAfter(const std::string& exit_line) {
  // Until the program has ended, the check would be typed into it, not the shell.
  ASSERT_TRUE(tmux_.WaitFor(exit_line)) << tmux_.last();
  tmux_.SendLine(kTtyCheck);
  EXPECT_TRUE(tmux_.WaitFor("TTY:SANE.")) << tmux_.last();
  EXPECT_EQ(tmux_.Format("#{cursor_flag}"), "1") << "the cursor is shown again";
  EXPECT_EQ(tmux_.Format("#{alternate_on}"), "0");
}

}  // namespace varno::e2e
