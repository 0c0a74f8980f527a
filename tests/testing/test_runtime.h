#ifndef VARNO_TESTS_TESTING_TEST_RUNTIME_H_
#define VARNO_TESTS_TESTING_TEST_RUNTIME_H_

#include <memory>

#include "runtime/headless_backend.h"
#include "runtime/runtime.h"

namespace varno::testing {

// A runtime on the headless back end, for tests that drive procedures with scripted keys.
struct TestRuntime {
  explicit TestRuntime(bool color = true);

  HeadlessBackend* backend;  // owned by rt
  Runtime rt;
};

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_TEST_RUNTIME_H_
