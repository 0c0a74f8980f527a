// Memory-variable files of fuzzed bytes: read whole or not at all, and restored (all
// variables, and only some of them) without harm.
#include <cstdint>
#include <string>

#include "runtime/base/number_text.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/mem_file.h"
#include "tests/testing/fuzz_support.h"
#include "tests/testing/test_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  std::string path = testing::FuzzDir() + "/T.MEM";
  testing::WriteFile(path, data, size);
  auto entries = ReadMemFile(path);
  if (entries.ok()) {
    for (const MemEntry& e : *entries) {
      VARNO_FUZZ_CHECK(!e.name.empty() && e.name.size() <= 10);
      (void)DisplayText(e.value);
    }
  }
  testing::TestCore t;
  testing::GiveUpOnErrors(t.rt);
  Status all = RestoreFrom(t.rt, path);
  VARNO_FUZZ_CHECK(all.ok() == entries.ok());
  testing::TestCore colours;
  (void)RestoreFrom(colours.rt, path, {"C_NORMCOL", "C_SHADPOS", "C_XPLODE"});
  return 0;
}
