/*
 * Makes a headless back end that the runtime owns, leaving the test a plain pointer to it.
 */
#include "tests/testing/test_runtime.h"

namespace varno::testing {

namespace {
std::unique_ptr<Backend> Make(bool color, HeadlessBackend** out) {
  auto b = std::make_unique<HeadlessBackend>(color);
  *out = b.get();
  return b;
}
}  // namespace

TestRuntime::TestRuntime(bool color) : backend(nullptr), rt(Make(color, &backend)) {}

}  // namespace varno::testing
