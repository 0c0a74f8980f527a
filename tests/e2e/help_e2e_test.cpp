// F1 in the real program: the help box over the query screen and over the value box, and
// the terminal exactly as it was once a key closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/tmux_test.h"

namespace varno::e2e {
namespace {

class HelpE2eTest : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (Stopped()) return;
    WriteExamples();
  }

  // F1 shows the help box titled `title` holding `line`; a key closes it and the screen
  // comes back as it was: its cells and, when the program shows it, the cursor (a hidden
  // cursor is left wherever drawing ended).
  void HelpAndBack(const std::string& title, const std::string& line, bool cursor_shown) {
    const std::string before = Settled(cursor_shown);
    tmux_.SendKeys({"F1"});
    ASSERT_TRUE(tmux_.WaitFor("[" + title + ": keys]")) << tmux_.last();
    // The title shows while the box is still opening: its last line means it is whole.
    ASSERT_TRUE(tmux_.WaitFor("[ any key closes ]")) << tmux_.last();
    EXPECT_NE(tmux_.last().find(line), std::string::npos) << tmux_.last();
    tmux_.SendKeys({"x"});
    std::string after;
    for (int i = 0; i < 100 && after != before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      after = Screen(cursor_shown);
    }
    EXPECT_EQ(after, before);
  }
};

TEST_F(HelpE2eTest, F1InTheQueryScreenAndInTheValueBox) {
  StartVarno(" customer");
  ASSERT_TRUE(tmux_.WaitFor("[Online Query Builder]")) << tmux_.last();
  HelpAndBack("Query screen", "run the choice it starts: B A C Z S R E V Q", false);

  ASSERT_NO_FATAL_FAILURE(ToValueBox(1));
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
  StartVarno("");
  ASSERT_TRUE(tmux_.WaitFor("CUSTOMER.DBF")) << tmux_.last();
  HelpAndBack("Select DBF", "Enter      query the highlighted table", false);
  tmux_.SendKeys({"Escape"});
  EXPECT_TRUE(tmux_.WaitFor("EXIT=0")) << tmux_.last();
  EXPECT_NE(tmux_.last().find("USAGE:"), std::string::npos) << tmux_.last();
}

}  // namespace
}  // namespace varno::e2e
