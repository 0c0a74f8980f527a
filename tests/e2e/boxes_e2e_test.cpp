// Nested pop-up boxes in a real terminal: each one closed puts back, cell for cell and
// colour for colour, the screen that was there when it opened.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/tmux_test.h"

namespace varno::e2e {
namespace {

const std::string kBoxesDemo = VARNO_BOXES_DEMO;

class BoxesE2eTest : public TmuxTest {
 protected:
  // Waits until the pane shows `want` exactly; false when it has not after a few seconds.
  bool Becomes(const std::string& want) {
    for (int i = 0; i < 100; ++i) {
      if (tmux_.Capture(true) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(BoxesE2eTest, NestedBoxesCloseToTheScreenBefore) {
  // Away from the repository, so that no colour file is found.
  tmux_.SendLine("cd /tmp && " + kBoxesDemo + "; echo EXIT=$?");
  ASSERT_TRUE(tmux_.WaitFor("o opens, c closes")) << tmux_.last();
  const std::string plain = Settled();

  tmux_.SendKeys({"o"});
  ASSERT_TRUE(tmux_.WaitFor("Box 1")) << tmux_.last();
  tmux_.SendKeys({"o"});
  ASSERT_TRUE(tmux_.WaitFor("Box 2")) << tmux_.last();
  const std::string two = Settled();
  EXPECT_NE(two.find("┌"), std::string::npos) << tmux_.Capture();
  EXPECT_NE(two.find("┘"), std::string::npos) << tmux_.Capture();

  tmux_.SendKeys({"o"});
  ASSERT_TRUE(tmux_.WaitFor("Box 3")) << tmux_.last();
  const std::string three = Settled();
  EXPECT_NE(three, two);

  tmux_.SendKeys({"c"});
  EXPECT_TRUE(Becomes(two)) << "closing the third box\n" << tmux_.Capture();
  tmux_.SendKeys({"c"});
  tmux_.SendKeys({"c"});
  EXPECT_TRUE(Becomes(plain)) << "closing all three\n" << tmux_.Capture();

  tmux_.SendKeys({"q"});
  EXPECT_TRUE(tmux_.WaitFor("EXIT=0")) << tmux_.last();
}

}  // namespace
}  // namespace varno::e2e
