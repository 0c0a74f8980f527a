#include "query/qlike.h"

#include <algorithm>

#include "runtime/xbase/core.h"
#include "runtime/xbase/expr_functions.h"

namespace varno {

namespace {

// The error of a call: the operands as given, at most three of them ("QLIKE("ED")").
RuntimeError CallError(Args args) {
  if (args.size() == 2)
    return {ErrorClass::kExpr, "type mismatch", "QLIKE(_1, _2)", {args[0], args[1]}};
  static constexpr const char* kModels[] = {"QLIKE()", "QLIKE(_1)", "QLIKE(_1, _2)",
                                            "QLIKE(_1, _2, _3)", "QLIKE(_1, _2, _3, ...)"};
  size_t shown = std::min<size_t>(args.size(), 3);
  return {ErrorClass::kExpr,
          "wrong number of arguments (2 expected)",
          kModels[std::min<size_t>(args.size(), 4)],
          {args.begin(), args.begin() + shown}};
}

}  // namespace

Value QLIKE(Core& rt, Args args) {
  for (;;) {
    if (args.size() == 2 && args[0].is_text() && args[1].is_text()) {
      std::string left = Soundex(args[0].text());
      std::string right = Soundex(args[1].text());
      return Value::Logical(left.compare(0, right.size(), right) == 0);
    }
    if (!rt.errors.Raise(CallError(args))) return Value::Logical(false);
  }
}

void RegisterQlike(Core& rt) { rt.procs.Add("QLIKE", QLIKE); }

}  // namespace varno
