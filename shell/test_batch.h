#ifndef VARNO_SHELL_TEST_BATCH_H_
#define VARNO_SHELL_TEST_BATCH_H_

// For the tests of batch mode: a run of it and what it gave.

#include <sstream>
#include <string>
#include <vector>

#include "shell/batch.h"
#include "tests/testing/test_runtime.h"

namespace varno::testing {

// The exit status of a run and what it wrote on each stream.
struct Outcome {
  int status;
  std::string out, err;
};

// Batch mode run with `args` (the words after the program's name) on a runtime of its
// own, as a fresh process runs it.
inline Outcome Batch(const std::vector<std::string>& args) {
  TestRuntime t;
  std::ostringstream out, err;
  const int status = RunBatch(t.rt, args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace varno::testing

#endif  // VARNO_SHELL_TEST_BATCH_H_
