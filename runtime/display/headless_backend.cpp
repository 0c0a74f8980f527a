#include "runtime/display/headless_backend.h"

namespace varno {

void HeadlessBackend::PushKeys(std::initializer_list<int> codes) {
  for (int c : codes) keys_.push_back(c);
}

void HeadlessBackend::PushText(std::string_view text) {
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

void HeadlessBackend::PushKeysOnWait(std::initializer_list<int> codes) {
  for (int c : codes) on_wait_.push_back(c);
}

void HeadlessBackend::PushTextOnWait(std::string_view text) {
  for (char c : text) on_wait_.push_back(static_cast<unsigned char>(c));
}

void HeadlessBackend::Present(const ScreenBuffer&, bool) { ++presents_; }

std::optional<int> HeadlessBackend::ReadKey(int timeout_ms) {
  if (keys_.empty()) {
    if (timeout_ms != 0 && !on_wait_.empty()) {
      int k = on_wait_.front();
      on_wait_.pop_front();
      return k;
    }
    if (timeout_ms < 0) throw ScriptExhausted();
    return std::nullopt;
  }
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace varno
