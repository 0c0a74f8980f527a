// A QUERIES.DBF of fuzzed bytes (and its .cpg), read by --count and --csv --query for a
// fixed table, as Restore reads it: the run ends with status 0 (a stored query found and
// run) or 2 (none, or one that does not compile), never a crash, and a count is a number.
//
// Input: a 2-byte length, QUERIES.DBF's bytes, then the text of QUERIES.CPG, whose last
// byte also picks the request: --count or --csv, and the description.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/base/value.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/xbase/core.h"
#include "shell/batch.h"
#include "tests/testing/fuzz_support.h"

namespace varno {
namespace {

void Write(const std::string& path, std::string_view bytes) {
  testing::WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The table the stored queries are for: CUST, with a field of each type.
bool WriteTable() {
  unlink("CUST.DBF");
  if (!DbfTable::Create("CUST.DBF", {{"NAME", 'C', 12}, {"AMT", 'N', 8, 2}, {"BORN", 'D', 8}})
           .ok()) {
    return false;
  }
  auto t = DbfTable::Open("CUST.DBF");
  if (!t.ok()) return false;
  DbfCursor at(**t);
  DbfWriter w(**t);
  for (const char* name : {"ED", "SMITH", "JOSÉ"}) {
    if (!w.AppendBlank(at).ok() || !w.Replace(at, 0, Value::Char(name)).ok()) return false;
  }
  return true;
}

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  static const bool ready = chdir(testing::FuzzDir().c_str()) == 0 && WriteTable();
  VARNO_FUZZ_CHECK(ready);
  unsetenv("VARNO_CODEPAGE");
  testing::TwoParts in = testing::SplitInput(data, size);
  Write("QUERIES.DBF", in.first);
  Write("QUERIES.CPG", in.second);
  // The request by the input's last byte, so that each run reads the table once.
  const uint8_t pick = size > 0 ? data[size - 1] : 0;
  const char* mode = pick & 1 ? "--csv" : "--count";
  static const char* const kDescriptions[] = {"BIG SPENDERS", "big spenders", "NAMES", ""};
  const char* description = kDescriptions[(pick >> 1) % 4];
  Core rt;
  std::ostringstream out, err;
  const int status = RunBatch(rt, {mode, "--query", description, "CUST.DBF"}, out, err);
  VARNO_FUZZ_CHECK(status == 0 || status == 2);
  if (status == 0 && std::string(mode) == "--count") {
    const std::string n = out.str();
    VARNO_FUZZ_CHECK(!n.empty() && n.back() == '\n' &&
                     n.find_first_not_of("0123456789\n") == std::string::npos);
  }
  return 0;
}
