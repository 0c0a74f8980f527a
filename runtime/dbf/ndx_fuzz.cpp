// Index files of fuzzed bytes: walked in both directions, searched, and changed by an
// insert and a removal (an inserted entry is found again unless the index was found
// damaged); and set as the index of a small table, whose navigation and SEEK follow it
// or fail through the error handlers.
#include <cstdint>
#include <string>

#include "runtime/base/date.h"
#include "runtime/dbf/ndx.h"
#include "runtime/xbase/core.h"
#include "tests/testing/fuzz_support.h"
#include "tests/testing/make_table.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

constexpr int kMaxSteps = 200;

struct Fixture {
  Fixture() {
    table = testing::FuzzDir() + "/PEOPLE.DBF";
    testing::MakeTable(
        table, {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}},
        {{Value::Char("SMITH"), Value::Number(12.5), Value::Date(DayNumber(1962, 3, 4))},
         {Value::Char("EDNA"), Value::Number(-3), Value::Date(kEmptyDate)},
         {Value::Char("ED"), Value::Number(7), Value::Date(DayNumber(2001, 1, 1))}});
    testing::GiveUpOnErrors(t.rt);
  }
  std::string table;
  testing::TestCore t;
};

void Walk(NdxIndex& x) {
  int steps = 0;
  for (bool on = x.First(); on && steps < kMaxSteps; on = x.Next(), ++steps) {
    (void)x.recno();
    (void)x.key();
  }
  steps = 0;
  for (bool on = x.Last(); on && steps < kMaxSteps; on = x.Prev(), ++steps) (void)x.key();
}

void Change(NdxIndex& x) {
  std::string key = x.key_type() == NdxIndex::KeyType::kNumeric ? NdxIndex::NumericKey(3)
                                                                : std::string(x.key_length(), 'E');
  (void)x.Seek(key.substr(0, 2));
  if (!x.Insert(key, 3).ok() || x.corrupt()) return;
  VARNO_FUZZ_CHECK(x.Find(key, 3) || x.corrupt());
  (void)x.Remove(key, 3);
}

void UseAsIndex(Core& rt, const std::string& table, const std::string& index) {
  testing::Guarded([&] {
    if (!rt.areas.Use(table)) return;
    WorkArea& area = rt.areas.current();
    if (!area.SetIndex({index})) return;
    area.GoTop();
    for (int i = 0; i < 10 && !area.eof(); ++i) area.Skip(1);
    area.GoBottom();
    area.Skip(-2);
    area.Seek(Value::Char("ED"));
    area.Seek(Value::Number(7));
    area.Seek(Value::Date(DayNumber(2001, 1, 1)));
    (void)area.IndexKey(0);
  });
  rt.areas.CloseAll();
  rt.areas.Select(1);
}

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  static Fixture f;
  std::string path = testing::FuzzDir() + "/T.NDX";
  testing::WriteFile(path, data, size);
  if (auto index = NdxIndex::Open(path, true); index.ok()) {
    Walk(**index);
    Change(**index);
  }
  testing::WriteFile(path, data, size);
  UseAsIndex(f.t.rt, f.table, path);
  return 0;
}
