#ifndef VARNO_TESTS_TESTING_WAIT_SCREENS_H_
#define VARNO_TESTS_TESTING_WAIT_SCREENS_H_

#include <optional>
#include <string>
#include <vector>

#include "runtime/display/headless_backend.h"
#include "runtime/display/screen_buffer.h"
#include "tests/testing/test_runtime.h"

namespace varno::testing {

// A headless back end that keeps the screen as it stood at each wait for a key, so that a
// test can look at a pop-up that is gone again when the procedure returns.
class WaitScreensBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;

  void Present(const ScreenBuffer& screen, bool force) override;
  std::optional<int> ReadKey(int timeout_ms) override;

  // One screen for each read that waited (a poll is not a wait), oldest first.
  const std::vector<ScreenBuffer>& waits() const { return waits_; }
  const ScreenBuffer& last_wait() const;
  // From now on, also every screen presented (forced or not), oldest first: how a box
  // opens and closes, step by step.
  void KeepPresented() { keep_presented_ = true; }
  const std::vector<ScreenBuffer>& presented() const { return presented_; }

 private:
  const ScreenBuffer* shown_ = nullptr;
  std::vector<ScreenBuffer> waits_;
  bool keep_presented_ = false;
  std::vector<ScreenBuffer> presented_;
};

// A runtime on that back end.
using WaitScreensRuntime = RuntimeOn<WaitScreensBackend>;

// `len` characters of `row` from `col`.
std::string TextAt(const ScreenBuffer& s, int row, int col, int len);

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_WAIT_SCREENS_H_
