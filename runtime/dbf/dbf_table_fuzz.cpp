// A table and its memo file made of fuzzed bytes: it either fails to open or opens and
// reads everywhere (header, field descriptors, every record in both directions, memo
// texts); one that opens for writing takes an appended record, and opens again holding
// it with the values written.
//
// Input: a 2-byte length, the table's bytes, then the memo file's bytes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "runtime/base/date.h"
#include "runtime/base/number_text.h"
#include "runtime/dbf/dbf_table.h"
#include "tests/testing/fuzz_support.h"

namespace varno {
namespace {

using testing::FuzzDir;

constexpr uint32_t kMaxRecordsRead = 64;

void ReadRecord(const DbfTable& t) {
  for (int i = 0; i < t.field_count(); ++i) {
    Value v = t.FieldValue(i);
    (void)DisplayText(v);
    (void)t.FieldBytes(i);
  }
  (void)t.deleted();
}

void ReadEverywhere(DbfTable& t) {
  uint32_t count = t.record_count();
  uint32_t ahead = std::min(count, kMaxRecordsRead);
  for (uint32_t r = 1; r <= ahead + 1; ++r) {
    t.Goto(r);
    ReadRecord(t);
  }
  for (uint32_t r = count; r > 0 && r + kMaxRecordsRead > count; --r) {
    t.Goto(r);
    ReadRecord(t);
  }
  t.Goto(0);
  ReadRecord(t);
}

// A value of the field's type that its width can hold, or NIL.
Value Sample(const FieldDesc& f, uint32_t n) {
  switch (f.type) {
    case 'C':
      return Value::Char(std::string(static_cast<size_t>(std::min(f.width, 3)), 'x'));
    case 'M':
      return Value::Memo("memo " + std::to_string(n));
    case 'N':
      return Value::Number(7, f.width, f.decimals);
    case 'D':
      return Value::Date(DayNumber(1999, 12, 31));
    case 'L':
      return Value::Logical(true);
    default:
      return Value();
  }
}

void AppendAndReopen(DbfTable& t, const std::string& path) {
  uint32_t before = t.record_count();
  Status appended = t.AppendBlank();
  std::vector<Value> written(static_cast<size_t>(t.field_count()));
  if (appended.ok()) {
    for (int i = 0; i < t.field_count(); ++i) {
      Value v = Sample(t.field(i), before + 1);
      if (v.type() != Type::kUndefined && t.Replace(i, v).ok()) written[i] = v;
    }
  }
  t.Goto(1);
  auto again = DbfTable::Open(path, DbfTable::Mode::kReadOnly);
  VARNO_FUZZ_CHECK(again.ok());
  VARNO_FUZZ_CHECK((*again)->record_count() == before + (appended.ok() ? 1 : 0));
  if (!appended.ok()) return;
  (*again)->Goto(before + 1);
  for (int i = 0; i < t.field_count(); ++i) {
    if (written[i].type() == Type::kUndefined) continue;
    Value back = (*again)->FieldValue(i);
    VARNO_FUZZ_CHECK(back.type() == written[i].type() || (back.is_text() && written[i].is_text()));
    VARNO_FUZZ_CHECK(DisplayText(back).find(DisplayText(written[i])) != std::string::npos);
  }
}

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  testing::TwoParts in = testing::SplitInput(data, size);
  std::string dbf = FuzzDir() + "/T.DBF";
  testing::WriteFile(dbf, reinterpret_cast<const uint8_t*>(in.first.data()), in.first.size());
  testing::WriteFile(FuzzDir() + "/T.DBT", reinterpret_cast<const uint8_t*>(in.second.data()),
                     in.second.size());
  auto table = DbfTable::Open(dbf);
  if (!table.ok()) return 0;
  ReadEverywhere(**table);
  if ((*table)->writable()) AppendAndReopen(**table, dbf);
  return 0;
}
