// Feeds arbitrary text to the expression compiler, TYPE() and macro evaluation, on a
// runtime whose error handlers give every failure up. Build with -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/headless_backend.h"
#include "runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  Runtime rt(std::make_unique<HeadlessBackend>());
  for (ErrorClass c : {ErrorClass::kExpr, ErrorClass::kUndef, ErrorClass::kMisc}) {
    rt.procs.Add(HandlerName(c), [](Runtime&, Args) { return Value::Logical(false); });
  }
  rt.vars.Set("S", Value::Char("S+1"));
  rt.vars.Set("N", Value::Number(3));
  Value a = Value::NewArray(2);
  (*a.array())[0] = Value::Char("x");
  rt.vars.Set("A", a);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rt.expr.TypeOf(text);
  if (auto c = rt.expr.Compile(text); c.ok()) {
    (*c)->Eval();
    (*c)->EvalCondition();
  }
  rt.expr.Evaluate(text);
  return 0;
}
