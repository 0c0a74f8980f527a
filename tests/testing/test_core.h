#ifndef VARNO_TESTS_TESTING_TEST_CORE_H_
#define VARNO_TESTS_TESTING_TEST_CORE_H_

#include "runtime/xbase/core.h"

namespace varno::testing {

// The UI-free core for tests of tables, expressions and the other services below the
// screen: no back end, no screen, no keyboard.
struct TestCore {
  Core rt;
};

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_TEST_CORE_H_
