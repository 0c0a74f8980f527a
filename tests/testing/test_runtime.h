#ifndef VARNO_TESTS_TESTING_TEST_RUNTIME_H_
#define VARNO_TESTS_TESTING_TEST_RUNTIME_H_

#include <memory>
#include <utility>

#include "runtime/display/headless_backend.h"
#include "runtime/ui/runtime.h"

namespace varno::testing {

// A runtime on a back end of type B made from `args`, which the test keeps at hand to
// script keys and to look at what the back end saw.
template <typename B>
struct RuntimeOn {
  template <typename... A>
  explicit RuntimeOn(A&&... args) : RuntimeOn(std::make_unique<B>(std::forward<A>(args)...)) {}

  B* backend;  // owned by rt
  Runtime rt;

 private:
  explicit RuntimeOn(std::unique_ptr<B> b) : backend(b.get()), rt(std::move(b)) {}
};

// A runtime on the headless back end, for tests that drive procedures with scripted keys;
// TestRuntime(false) has a monochrome display.
using TestRuntime = RuntimeOn<HeadlessBackend>;

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_TEST_RUNTIME_H_
