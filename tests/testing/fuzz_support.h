#ifndef VARNO_TESTS_TESTING_FUZZ_SUPPORT_H_
#define VARNO_TESTS_TESTING_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/xbase/error_protocol.h"

namespace varno {
class Core;
}

namespace varno::testing {

// A directory for the files a fuzz target writes, made on first use and removed when the
// program ends.
const std::string& FuzzDir();

// Writes `n` bytes to `path`, replacing the file.
void WriteFile(const std::string& path, const uint8_t* data, size_t n);

// Handlers for every error class that give the failed operation up without a dialog, so
// the runtime's error paths run to their end.
void GiveUpOnErrors(Core& rt);

// Runs `f`, stopping at the runtime's ways of unwinding: BREAK and the end of the program
// that DB_ERROR and MISC_ERROR ask for.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const BreakSignal&) {
  } catch (const ProgramExit&) {
  }
}

// A property a fuzz target checks: when it does not hold, the input is a finding.
#define VARNO_FUZZ_CHECK(cond)                                                      \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The input cut in two at its first two bytes (a little-endian length of the first part).
struct TwoParts {
  std::string_view first;
  std::string_view second;
};
TwoParts SplitInput(const uint8_t* data, size_t size);

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_FUZZ_SUPPORT_H_
