#ifndef VARNO_RUNTIME_XBASE_EXPR_H_
#define VARNO_RUNTIME_XBASE_EXPR_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/base/value.h"

namespace varno {

class Core;
namespace expr {
class Frame;
struct RecordRun;
class Node;
}  // namespace expr

// How deep an expression may nest, so that compiling, evaluating, printing or freeing it
// never runs out of stack. Deeper text is refused as "expression nested too deeply", as
// any bad expression is.
// Levels of the tree: each operator, sign, .NOT., function call and subscript is one
// level over its deepest operand, so a chain a+b+c+... takes one level an operator.
// A pair of parentheses makes no node but is a level of the parser's own recursion,
// which is held to the same figure.
constexpr int kMaxExprNesting = 500;
// Levels of text: TYPE(), or a macro run by a function the expression calls, compiles
// text while the expression is evaluated; such texts nest this deep at most.
// TYPE("TYPE('TYPE([X])')"), inside a text that TYPE() checks, is four.
constexpr int kMaxExprTexts = 4;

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
  // Whether a handler gave the last evaluation up.
  bool given_up() const;

  // Whether evaluations may run on other threads than the runtime's, each on a frame of
  // its own: nothing in the expression changes state, calls a user function or reads the
  // work area's position or the clock.
  bool Parallel() const;
  // The condition on `frame`'s record, for a scan's evaluator: the tree is only read. A
  // failure is raised only when the frame is not deferred; in a deferred frame it throws
  // expr::Deferred, for the runtime's thread to evaluate the record again.
  bool TestOn(expr::Frame& frame) const;
  // The records sel[0..n) of `run` on which the condition holds, kept in order in `sel`;
  // returns how many. Throws where TestOn would fail or raise on one of them, leaving
  // `sel` undecided: the caller then tests the records one by one with TestOn.
  size_t SelectOn(expr::Frame& frame, const expr::RecordRun& run, uint32_t* sel, size_t n) const;
  // The type of the result when it is known without evaluating (fields, literals,
  // operators, most functions), else Type::kUndefined.
  Type static_type() const;
  // The first name that nothing answers to now, as an error says it: "undefined
  // identifier NOSUCH" for a variable (or aliased field) that does not exist, "unknown
  // function LOG" for a call of a procedure not registered; nothing when all resolve.
  std::optional<std::string> UnknownName() const;
  // The compiled tree as text, "(.AND. (= NAME \"ED\") (>= (* PRICE QTY) 100))", for tests
  // and diagnostics.
  std::string Dump() const;

  // Many evaluations over the records of tables that stay open (COUNT, LOCATE): fields
  // are checked against their tables once, when the scan begins, instead of on every
  // read. No table may be opened or closed while the object lives, except by an error
  // handler (raising an error ends the trust); conditions that call user functions,
  // which could do that, keep checking on every read.
  class Scan {
   public:
    explicit Scan(CompiledExpr& e);
    ~Scan();
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    void Untrust();

   private:
    Core& rt_;
    std::vector<expr::Node*> trusted_;
  };

 private:
  friend class ExprEngine;
  struct Rep;
  explicit CompiledExpr(std::unique_ptr<Rep> rep);
  std::unique_ptr<Rep> rep_;
};

// The runtime's expression evaluator.
class ExprEngine {
 public:
  explicit ExprEngine(Core& rt) : rt_(rt) {}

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

  // The condition of the last LOCATE in work area `area`, kept for CONTINUE (scan.h).
  std::unique_ptr<CompiledExpr>& locate_condition(int area) { return locates_[area]; }

  // Whether compiling works constants out and reads fields in place where it can; off
  // only to compare with the general nodes, which give the same answers more slowly.
  bool fast_paths = true;

  // Ends the trust of every open CompiledExpr::Scan (after an error handler ran).
  void DropScanTrust() {
    for (CompiledExpr::Scan* s : scans_) s->Untrust();
  }

 private:
  friend class CompiledExpr;
  friend class CompiledExpr::Scan;
  Core& rt_;
  // Texts now being evaluated (by Evaluate(), TypeOf() or CompiledExpr), one inside another.
  int texts_running_ = 0;
  std::vector<CompiledExpr::Scan*> scans_;
  std::map<int, std::unique_ptr<CompiledExpr>> locates_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_EXPR_H_
