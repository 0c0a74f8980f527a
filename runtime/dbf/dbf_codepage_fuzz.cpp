// A table and its memo file of fuzzed bytes, read with no code page set and with
// VARNO_CODEPAGE=auto: the UTF-8 test, the charset guess and the field names never fail;
// a table read as UTF-8 by that test whose records the sample covers whole holds valid
// UTF-8 in every text field; a guess is made only for a table read as code page 437 for
// want of anything declaring its code page, and auto takes it or keeps 437.
//
// Input: a 2-byte length, the table's bytes, then the memo file's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "tests/testing/fuzz_support.h"

namespace varno {
namespace {

// The sample reads every record of a table this small.
constexpr uint64_t kWholeSample = 8 * 32 * 1024;

void Check(const DbfTable& t) {
  for (int i = 0; i < t.field_count(); ++i) {
    const FieldDesc& f = t.field(i);
    VARNO_FUZZ_CHECK(IsValidUtf8(f.name) && IsValidUtf8(f.stored_name));
    VARNO_FUZZ_CHECK(t.FindField(f.name) == i);
  }
  const bool guessed = t.codepage_source() == CodePageSource::kGuessed;
  VARNO_FUZZ_CHECK(t.text_looks_like().empty() || guessed ||
                   (t.codepage_source() == CodePageSource::kDefault && t.codepage().is_cp437()));
  if (t.codepage_source() != CodePageSource::kDetected) return;
  VARNO_FUZZ_CHECK(t.codepage().is_utf8());
  if (uint64_t{t.record_count()} * t.record_length() > kWholeSample) return;
  DbfCursor at(t);
  for (uint32_t r = 1; r <= t.record_count(); ++r) {
    at.Goto(r);
    for (int i = 0; i < t.field_count(); ++i) {
      if (t.field(i).text) VARNO_FUZZ_CHECK(IsValidUtf8(at.FieldBytes(i)));
    }
  }
}

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  testing::TwoParts in = testing::SplitInput(data, size);
  const std::string dbf = testing::FuzzDir() + "/T.DBF";
  testing::WriteFile(dbf, reinterpret_cast<const uint8_t*>(in.first.data()), in.first.size());
  testing::WriteFile(testing::FuzzDir() + "/T.DBT",
                     reinterpret_cast<const uint8_t*>(in.second.data()), in.second.size());
  for (const char* setting : {static_cast<const char*>(nullptr), "auto"}) {
    if (setting) {
      setenv("VARNO_CODEPAGE", setting, 1);
    } else {
      unsetenv("VARNO_CODEPAGE");
    }
    auto table = DbfTable::Open(dbf, DbfTable::Mode::kReadOnly);
    if (table.ok()) Check(**table);
  }
  unsetenv("VARNO_CODEPAGE");
  return 0;
}
