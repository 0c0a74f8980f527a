/*
 * Serves keys from a queue that a callback refills after looking at the presented screen.
 */
#include "tests/testing/reactive_backend.h"

namespace varno::testing {

std::optional<int> ReactiveBackend::ReadKey(int timeout_ms) {
  if (shown_ == nullptr) return std::nullopt;
  if (watch_) watch_(*shown_);
  // A zero timeout is a poll: it may take a queued key but does not ask for new ones.
  if (timeout_ms != 0) {
    last_wait_ = *shown_;
    ++waits_;
    if (keys_.empty()) decide_(*shown_, keys_);
  }
  if (keys_.empty()) return std::nullopt;
  last_key_ = keys_.front();
  keys_.pop_front();
  return last_key_;
}

}  // namespace varno::testing
