#ifndef VARNO_RUNTIME_DISPLAY_HEADLESS_BACKEND_H_
#define VARNO_RUNTIME_DISPLAY_HEADLESS_BACKEND_H_

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "runtime/display/backend.h"

namespace varno {

// Thrown when the program waits for a key the script does not have, so a test fails at
// once instead of hanging.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("the key script has no more keys") {}
};

// A back end for tests: keys come from a script, and the screen is the buffer itself.
class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(bool color = true) : color_(color) {}

  void PushKey(int code) { keys_.push_back(code); }
  void PushKeys(std::initializer_list<int> codes);
  // Each character becomes the key of its code, ASC() of it.
  void PushText(std::string_view text);
  // Keys the user types one at a time, each only once the program waits for a key (a
  // blocking read or one with a time-out): a poll does not see them, and dropping the
  // keys typed ahead does not drop them. They come after the keys pushed above.
  void PushKeysOnWait(std::initializer_list<int> codes);
  void PushTextOnWait(std::string_view text);
  size_t pending() const { return keys_.size() + on_wait_.size(); }
  int presents() const { return presents_; }

  void Present(const ScreenBuffer& screen, bool force) override;
  std::optional<int> ReadKey(int timeout_ms) override;
  void DiscardKeys() override { keys_.clear(); }
  bool IsColor() const override { return color_; }
  void Pause(int) override {}

 private:
  bool color_;
  std::deque<int> keys_;
  std::deque<int> on_wait_;
  int presents_ = 0;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DISPLAY_HEADLESS_BACKEND_H_
