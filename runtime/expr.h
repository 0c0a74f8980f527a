#ifndef VARNO_RUNTIME_EXPR_H_
#define VARNO_RUNTIME_EXPR_H_

#include <memory>
#include <string>
#include <string_view>

#include "runtime/status.h"
#include "runtime/value.h"

namespace varno {

class Runtime;

// An expression compiled once and evaluated many times, for instance once per record.
// Fields are bound to the work area and field they named when compiled and read from the
// current record's bytes on each evaluation. Failures go through the error protocol; when
// a handler gives the operation up, Eval() gives NIL and EvalCondition() false.
class CompiledExpr {
 public:
  ~CompiledExpr();
  CompiledExpr(const CompiledExpr&) = delete;
  CompiledExpr& operator=(const CompiledExpr&) = delete;

  Value Eval();
  // The value of a logical expression. Evaluates ordinary conditions without allocating.
  // A value that is not logical raises "type mismatch".
  bool EvalCondition();
  // The type of the result when it is known without evaluating (fields, literals,
  // operators, most functions), else Type::kUndefined.
  Type static_type() const;
  // The compiled tree as text, "(.AND. (= NAME \"ED\") (>= (* PRICE QTY) 100))", for tests
  // and diagnostics.
  std::string Dump() const;

 private:
  friend class ExprEngine;
  struct Rep;
  explicit CompiledExpr(std::unique_ptr<Rep> rep);
  std::unique_ptr<Rep> rep_;
};

// The runtime's expression evaluator.
class ExprEngine {
 public:
  explicit ExprEngine(Runtime& rt) : rt_(rt) {}

  // Compiles `text`, bound to the current work area's fields; macros (&name) are expanded
  // now. Fails with a message naming the first error and its position.
  Result<std::unique_ptr<CompiledExpr>> Compile(std::string_view text);
  // Macro evaluation: compiles and evaluates `text` once. Failures, invalid text included,
  // go through the error protocol (in the "macro" context); NIL when given up.
  Value Evaluate(std::string_view text);
  // TYPE(): "C" "N" "D" "L" "M" "A" for the value's type, "U" when a name in the text is
  // undefined (or the value is NIL), "UE" when the text is no valid expression, "UI" when
  // it calls a user function. Nothing is changed and no handler is called.
  std::string TypeOf(std::string_view text);

 private:
  Runtime& rt_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_EXPR_H_
