#ifndef VARNO_RUNTIME_EXPR_OPS_H_
#define VARNO_RUNTIME_EXPR_OPS_H_

#include "runtime/expr_node.h"

namespace varno::expr {

enum class BinOp {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,
  kEq,
  kEqEq,
  kNe,
  kLt,
  kGt,
  kLe,
  kGe,
  kContains,
  kAnd,
  kOr,
};

// A constant: a number (with the decimals it was written with), text, a logical or a date.
NodePtr MakeLiteral(const Value& v);
NodePtr MakeBinary(BinOp op, NodePtr left, NodePtr right);
NodePtr MakeNot(NodePtr operand);
// Unary minus, or unary plus when `minus` is false.
NodePtr MakeSign(NodePtr operand, bool minus);

}  // namespace varno::expr

#endif  // VARNO_RUNTIME_EXPR_OPS_H_
