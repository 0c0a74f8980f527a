/*
 * Copies the screen at each waiting key read, from the buffer last presented, before the base
 * class handles the read.
 */
#include "tests/testing/wait_screens.h"

#include <stdexcept>

namespace varno::testing {

void WaitScreensBackend::Present(const ScreenBuffer& screen, bool force) {
  // Only the address is kept, so the buffer must still exist at the next waiting ReadKey.
  shown_ = &screen;
  if (keep_presented_) presented_.push_back(screen);
  HeadlessBackend::Present(screen, force);
}

std::optional<int> WaitScreensBackend::ReadKey(int timeout_ms) {
  // Before any Present there is no screen to copy, so such a wait goes unrecorded.
  if (timeout_ms != 0 && shown_ != nullptr) waits_.push_back(*shown_);
  return HeadlessBackend::ReadKey(timeout_ms);
}

const ScreenBuffer& WaitScreensBackend::last_wait() const {
  if (waits_.empty()) throw std::logic_error("the program never waited for a key");
  return waits_.back();
}

std::string TextAt(const ScreenBuffer& s, int row, int col, int len) {
  return s.CellsText(row, col, len);
}

}  // namespace varno::testing
