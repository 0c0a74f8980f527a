#include "tests/testing/reactive_backend.h"

namespace varno::testing {

std::optional<int> ReactiveBackend::ReadKey(int timeout_ms) {
  if (shown_ == nullptr) return std::nullopt;
  if (watch_) watch_(*shown_);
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

namespace {
std::unique_ptr<Backend> Make(ReactiveBackend::Decide decide, ReactiveBackend::Watch watch,
                              ReactiveBackend** out) {
  auto b = std::make_unique<ReactiveBackend>(std::move(decide), std::move(watch));
  *out = b.get();
  return b;
}
}  // namespace

ReactiveRuntime::ReactiveRuntime(ReactiveBackend::Decide decide, ReactiveBackend::Watch watch)
    : backend(nullptr), rt(Make(std::move(decide), std::move(watch), &backend)) {}

}  // namespace varno::testing
