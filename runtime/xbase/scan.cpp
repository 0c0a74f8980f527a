#include "runtime/xbase/scan.h"

#include <memory>
#include <string>

#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"

namespace varno {

namespace {

// nullptr when the text does not compile and the handler gives up.
std::unique_ptr<CompiledExpr> CompileOrRaise(Core& rt, std::string_view text) {
  for (;;) {
    auto c = rt.expr.Compile(text);
    if (c.ok()) return std::move(*c);
    RuntimeError e{ErrorClass::kExpr, "expression error", "_1", {Value::Char(std::string(text))}};
    if (!rt.errors.Raise(e)) return nullptr;
  }
}

// From the current record to the first on which `cond` holds, or to the end; a scan
// whose evaluation is given up stops where it is.
void ScanForward(WorkArea& area, CompiledExpr& cond) {
  CompiledExpr::Scan scan(cond);
  while (!area.eof()) {
    bool holds = cond.EvalCondition();
    if (holds || cond.given_up()) {
      area.found = holds;
      return;
    }
    area.Skip(1);
  }
  area.found = false;
}

}  // namespace

void Locate(Core& rt, std::string_view cond) {
  ErrorProtocol::Context in_locate(rt, "LOCATE");
  std::unique_ptr<CompiledExpr> c = CompileOrRaise(rt, cond);
  if (!c) return;
  WorkArea& area = rt.areas.current();
  area.GoTop();
  ScanForward(area, *c);
  rt.expr.locate_condition(area.number()) = std::move(c);
}

void Continue(Core& rt) {
  ErrorProtocol::Context in_locate(rt, "LOCATE");
  WorkArea& area = rt.areas.current();
  CompiledExpr* c = rt.expr.locate_condition(area.number()).get();
  if (c == nullptr || area.eof()) {
    area.found = false;
    return;
  }
  area.Skip(1);
  ScanForward(area, *c);
}

double CountFor(Core& rt, std::string_view cond) {
  std::unique_ptr<CompiledExpr> c = CompileOrRaise(rt, cond);
  return c ? CountFor(rt, *c) : 0;
}

double CountFor(Core& rt, CompiledExpr& cond) {
  WorkArea& area = rt.areas.current();
  double count = 0;
  CompiledExpr::Scan scan(cond);
  for (area.GoTop(); !area.eof(); area.Skip(1)) {
    if (cond.EvalCondition()) ++count;
    if (cond.given_up()) break;
  }
  return count;
}

}  // namespace varno
