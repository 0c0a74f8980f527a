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
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "tests/testing/fuzz_support.h"

namespace varno {
namespace {

using testing::FuzzDir;

constexpr uint32_t kMaxRecordsRead = 64;

void ReadRecord(const DbfCursor& at) {
  for (int i = 0; i < at.table().field_count(); ++i) {
    Value v = at.FieldValue(i);
    (void)DisplayText(v);
    (void)at.FieldBytes(i);
  }
  (void)at.deleted();
}

void ReadEverywhere(DbfCursor& at) {
  uint32_t count = at.table().record_count();
  uint32_t ahead = std::min(count, kMaxRecordsRead);
  for (uint32_t r = 1; r <= ahead + 1; ++r) {
    at.Goto(r);
    ReadRecord(at);
  }
  for (uint32_t r = count; r > 0 && r + kMaxRecordsRead > count; --r) {
    at.Goto(r);
    ReadRecord(at);
  }
  at.Goto(0);
  ReadRecord(at);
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

void AppendAndReopen(DbfTable& t, DbfCursor& at, const std::string& path) {
  uint32_t before = t.record_count();
  DbfWriter writer(t);
  Status appended = writer.AppendBlank(at);
  std::vector<Value> written(static_cast<size_t>(t.field_count()));
  if (appended.ok()) {
    for (int i = 0; i < t.field_count(); ++i) {
      Value v = Sample(t.field(i), before + 1);
      if (v.type() != Type::kUndefined && writer.Replace(at, i, v).ok()) written[i] = v;
    }
  }
  at.Goto(1);
  auto again = DbfTable::Open(path, DbfTable::Mode::kReadOnly);
  VARNO_FUZZ_CHECK(again.ok());
  DbfCursor again_at(**again);
  VARNO_FUZZ_CHECK((*again)->record_count() == before + (appended.ok() ? 1 : 0));
  if (!appended.ok()) return;
  again_at.Goto(before + 1);
  for (int i = 0; i < t.field_count(); ++i) {
    if (written[i].type() == Type::kUndefined) continue;
    Value back = again_at.FieldValue(i);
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
  DbfCursor at(**table);
  ReadEverywhere(at);
  if ((*table)->writable()) AppendAndReopen(**table, at, dbf);
  return 0;
}
