#ifndef VARNO_TESTS_E2E_TMUX_TEST_H_
#define VARNO_TESTS_E2E_TMUX_TEST_H_

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/testing/temp_dir.h"

namespace varno::e2e {

// The programs under test, as the build names them.
inline const std::string kVarno = VARNO_BIN;
inline const std::string kExamples = VARNO_EXAMPLES;

// A test of real programs in a real terminal: a tmux session of its own and a fresh folder.
// Skipped where tmux cannot be run.
class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Whether SetUp skipped or failed, so a derived SetUp stops too.
  bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

  // Writes the example tables (CUSTOMER, ORDERS, PRODUCTS) into the folder.
  void WriteExamples();
  // Runs varno with `args` in the folder on a cleared pane; "EXIT=status" follows its end.
  void StartVarno(const std::string& args);
  // In the query screen, builds a new Query up to the value box: the field `down` rows
  // below the first, the operator =.
  void ToValueBox(int down = 0);
  // The pane with its attributes; with `cursor`, the cursor's place as well.
  std::string Screen(bool cursor = false);
  // The same once two captures in a row agree, so no frame is half drawn.
  std::string Settled(bool cursor = false);
  // After a program ended with `exit_line`: line input and echo are on again, the cursor
  // is shown and the main screen is back.
  void ExpectSaneTerminalAfter(const std::string& exit_line);

  testing::TempDir dir_;
  TmuxSession tmux_;
};

}  // namespace varno::e2e

#endif  // VARNO_TESTS_E2E_TMUX_TEST_H_
