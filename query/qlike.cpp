#include "query/qlike.h"

#include "runtime/xbase/core.h"
#include "runtime/xbase/expr_functions.h"

namespace varno {

Value QLIKE(Core& rt, Args args) {
  for (;;) {
    bool texts = args.size() >= 2 && args[0].is_text() && args[1].is_text();
    if (texts) {
      std::string left = Soundex(args[0].text());
      std::string right = Soundex(args[1].text());
      return Value::Logical(left.compare(0, right.size(), right) == 0);
    }
    RuntimeError e{ErrorClass::kExpr, "type mismatch", "QLIKE(_1, _2)", {}};
    for (size_t i = 0; i < args.size() && i < 2; ++i) e.operands.push_back(args[i]);
    if (!rt.errors.Raise(e)) return Value::Logical(false);
  }
}

void RegisterQlike(Core& rt) { rt.procs.Add("QLIKE", QLIKE); }

}  // namespace varno
