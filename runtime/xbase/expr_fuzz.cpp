// Expression texts of fuzzed bytes against a small table: TYPE() of the text, compiling
// it and evaluating it on every record (as a condition when it is logical), and macro
// evaluation, with every failure going through the error handlers. TYPE() changes
// nothing.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "runtime/base/date.h"
#include "runtime/base/number_text.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "tests/testing/fuzz_support.h"
#include "tests/testing/make_table.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

// The table mixes a filled record, a deleted one with an empty date and memo, and one that is
// blank throughout.
struct Fixture {
  Fixture() {
    std::string path = testing::FuzzDir() + "/PEOPLE.DBF";
    testing::MakeTable(
        path,
        {{"NAME", 'C', 10},
         {"AMOUNT", 'N', 8, 2},
         {"BORN", 'D', 8},
         {"ACTIVE", 'L', 1},
         {"NOTES", 'M', 10}},
        {{Value::Char("SMITH"), Value::Number(12.5), Value::Date(DayNumber(1962, 3, 4)),
          Value::Logical(true), Value::Memo("likes tea")},
         {Value::Char("Edwards"), Value::Number(-3), Value::Date(kEmptyDate), Value::Logical(false),
          Value()},
         {Value(), Value(), Value(), Value(), Value()}},
        {2});
    testing::GiveUpOnErrors(rt());
    VARNO_FUZZ_CHECK(rt().areas.Use(path));
    // NAME is also a field of the table, so the same bare name can be met in both places.
    rt().vars.DeclarePublic("NAME");
    rt().vars.Set("NAME", Value::Char("SMITH"));
    rt().vars.Set("N", Value::Number(12.5, 6, 2));
    rt().vars.Set("D", Value::Date(DayNumber(1992, 1, 15)));
    rt().vars.Set("Q", Value::Char("NAME = 'SMITH' .AND. AMOUNT > 1"));
    // SELF expands to a reference to itself and S holds a text that names S, which puts macro
    // expansion through self-reference.
    rt().vars.Set("SELF", Value::Char("&SELF"));
    rt().vars.Set("S", Value::Char("S+1"));
    Value a = Value::NewArray(2);
    (*a.array())[0] = Value::Number(10);
    (*a.array())[1] = Value::Char("two");
    rt().vars.Set("A", a);
  }
  Core& rt() { return t.rt; }
  testing::TestCore t;
};

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  // Built once and kept for all inputs, so the record and the area have to be put back for each.
  static Fixture f;
  Core& rt = f.rt();
  // The cap bounds the work one input can cause.
  std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1024));
  WorkArea& area = rt.areas.current();
  area.Goto(1);
  std::string type = rt.expr.TypeOf(text);
  VARNO_FUZZ_CHECK(area.recno() == 1 && rt.areas.current_number() == 1);
  // A second call would give another answer if the first had left something behind.
  VARNO_FUZZ_CHECK(rt.expr.TypeOf(text) == type);
  testing::Guarded([&] {
    auto compiled = rt.expr.Compile(text);
    if (!compiled.ok()) return;
    CompiledExpr& e = **compiled;
    bool logical = e.static_type() == Type::kLogical;
    // Goes one past the last record, so with three records the fourth pass evaluates at the end of
    // the table.
    for (uint32_t r = 1; r <= area.lastrec() + 1; ++r) {
      area.Goto(r);
      Value v = e.Eval();
      (void)DisplayText(v);
      if (logical) (void)e.EvalCondition();
    }
    (void)e.Dump();
  });
  // The loop, or an error that cut it short, has left the pointer on some other record.
  area.Goto(1);
  testing::Guarded([&] { (void)DisplayText(rt.expr.Evaluate(text)); });
  // The next input's check expects area 1, whatever this evaluation selected.
  rt.areas.Select(1);
  return 0;
}
