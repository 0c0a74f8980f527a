/*
 * Helpers for fuzz targets: a shared scratch directory, file writing that aborts on failure, error
 * handlers that answer false, and input splitting.
 */
#include "tests/testing/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "runtime/base/unique_fd.h"
#include "runtime/xbase/core.h"
#include "tests/testing/temp_dir.h"

namespace varno::testing {

const std::string& FuzzDir() {
  static const TempDir dir;
  return dir.path();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t n) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd || !WriteAt(fd.get(), data, n, 0)) {
    std::perror(path.c_str());
    std::abort();
  }
}

void GiveUpOnErrors(Core& rt) {
  for (ErrorClass c : {ErrorClass::kExpr, ErrorClass::kUndef, ErrorClass::kOpen, ErrorClass::kDb,
                       ErrorClass::kMisc, ErrorClass::kPrint}) {
    rt.procs.Add(HandlerName(c), [](Core&, Args) { return Value::Logical(false); });
  }
}

TwoParts SplitInput(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  // The length is clamped to the bytes after the prefix, so a wrong one still splits: 03 00 "abcd"
  // gives "abc" and "d", FF FF "abcd" gives "abcd" and "". Both views point into `data`.
  size_t n = std::min<size_t>(static_cast<size_t>(data[0] | data[1] << 8), size - 2);
  const char* p = reinterpret_cast<const char*>(data) + 2;
  return {std::string_view(p, n), std::string_view(p + n, size - 2 - n)};
}

}  // namespace varno::testing
