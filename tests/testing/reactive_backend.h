#ifndef VARNO_TESTS_TESTING_REACTIVE_BACKEND_H_
#define VARNO_TESTS_TESTING_REACTIVE_BACKEND_H_

#include <deque>
#include <functional>
#include <optional>

#include "runtime/display/backend.h"
#include "runtime/display/screen_buffer.h"
#include "tests/testing/test_runtime.h"

namespace varno::testing {

// A headless back end whose keys are decided as the program goes: each time the program
// waits for a key with none queued, `decide` looks at the screen and queues the next keys
// (several at once for a paste). `watch` sees the screen at every read of a key, polls
// included, so that a test can check what must hold after each key.
class ReactiveBackend : public Backend {
 public:
  using Decide = std::function<void(const ScreenBuffer& screen, std::deque<int>& keys)>;
  using Watch = std::function<void(const ScreenBuffer& screen)>;

  explicit ReactiveBackend(Decide decide, Watch watch = {})
      : decide_(std::move(decide)), watch_(std::move(watch)) {}

  void Present(const ScreenBuffer& screen, bool) override { shown_ = &screen; }
  std::optional<int> ReadKey(int timeout_ms) override;
  void DiscardKeys() override { keys_.clear(); }
  bool IsColor() const override { return true; }
  void Pause(int) override {}

  // The screen as it stood at the last wait for a key.
  const ScreenBuffer& last_wait() const { return last_wait_; }
  long waits() const { return waits_; }
  // The last key the program took, 0 before any.
  int last_key() const { return last_key_; }

 private:
  Decide decide_;
  Watch watch_;
  std::deque<int> keys_;
  const ScreenBuffer* shown_ = nullptr;
  ScreenBuffer last_wait_;
  long waits_ = 0;
  int last_key_ = 0;
};

// A runtime on that back end: ReactiveRuntime t(decide [, watch]).
using ReactiveRuntime = RuntimeOn<ReactiveBackend>;

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_REACTIVE_BACKEND_H_
