// F1 in the real program: the help box over the query screen and over the value box, and
// the terminal exactly as it was once a key closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"
#include "tests/testing/temp_dir.h"

namespace varno::e2e {
namespace {

const std::string kVarno = VARNO_BIN;
const std::string kExamples = VARNO_EXAMPLES;

class HelpE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(tmux_.ok()) << "the tmux session did not start";
    ASSERT_EQ(std::system((kExamples + " " + dir_.path() + " >/dev/null").c_str()), 0);
  }
  void Start(const std::string& args) {
    tmux_.SendLine("cd " + dir_.path() + " && clear && " + kVarno + args + "; echo EXIT=$?");
  }

  // The pane with its attributes, and the cursor when the program shows it (a hidden
  // cursor is left wherever drawing ended).
  std::string Screen() {
    return tmux_.Capture(true) + (cursor_shown_ ? tmux_.Format("#{cursor_x},#{cursor_y}") : "");
  }
  // Waits until the screen settles: the same twice in a row.
  std::string Settled() {
    std::string last = Screen();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string now = Screen();
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // F1 shows the help box titled `title` holding `line`; a key closes it and the screen
  // comes back as it was.
  void HelpAndBack(const std::string& title, const std::string& line, bool cursor_shown) {
    cursor_shown_ = cursor_shown;
    const std::string before = Settled();
    tmux_.SendKeys({"F1"});
    ASSERT_TRUE(tmux_.WaitFor("[" + title + ": keys]")) << tmux_.last();
    // The title shows while the box is still opening: its last line means it is whole.
    ASSERT_TRUE(tmux_.WaitFor("[ any key closes ]")) << tmux_.last();
    EXPECT_NE(tmux_.last().find(line), std::string::npos) << tmux_.last();
    tmux_.SendKeys({"x"});
    std::string after;
    for (int i = 0; i < 100 && after != before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      after = Screen();
    }
    EXPECT_EQ(after, before);
  }

  testing::TempDir dir_;
  TmuxSession tmux_;
  bool cursor_shown_ = false;
};

TEST_F(HelpE2eTest, F1InTheQueryScreenAndInTheValueBox) {
  Start(" customer");
  ASSERT_TRUE(tmux_.WaitFor("[Online Query Builder]")) << tmux_.last();
  HelpAndBack("Query screen", "run the choice it starts: B A C Z S R E V Q", false);

  tmux_.SendKeys({"b"});
  ASSERT_TRUE(tmux_.WaitFor("[Pick Field]")) << tmux_.last();
  tmux_.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux_.WaitFor("[Pick Operation]")) << tmux_.last();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(tmux_.WaitFor("VALUE TO COMPARE")) << tmux_.last();
  HelpAndBack("Value to compare", "F2         compare with another field instead", true);

  // The value box goes on as if F1 had not been pressed.
  tmux_.SendKeys({"E", "d", "Enter"});
  ASSERT_TRUE(tmux_.WaitFor("DONE")) << tmux_.last();
  tmux_.SendKeys({"Enter"});
  ASSERT_TRUE(tmux_.WaitFor("│   (NAME=\"Ed\")")) << tmux_.last();
  tmux_.SendKeys({"q"});
  EXPECT_TRUE(tmux_.WaitFor("EXIT=0")) << tmux_.last();
}

TEST_F(HelpE2eTest, F1InTheTablePicker) {
  Start("");
  ASSERT_TRUE(tmux_.WaitFor("CUSTOMER.DBF")) << tmux_.last();
  HelpAndBack("Select DBF", "Enter      query the highlighted table", false);
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(tmux_.WaitFor("EXIT=0")) << tmux_.last();
  EXPECT_NE(tmux_.last().find("USAGE:"), std::string::npos) << tmux_.last();
}

}  // namespace
}  // namespace varno::e2e
