#ifndef VARNO_RUNTIME_XBASE_EXPR_REFINE_H_
#define VARNO_RUNTIME_XBASE_EXPR_REFINE_H_

// What the compiler does to a node once it is built, so that evaluating it per record
// costs less: constants worked out once, fields compared where their bytes lie. Each
// faster node keeps the general one it stands for, which it dumps as and falls back on
// for whatever it cannot decide in place (errors included), so every answer is the
// general one's. Faster nodes hold no state that evaluating changes.

#include <memory>
#include <optional>
#include <string_view>

#include "runtime/xbase/expr_node.h"

namespace varno {
class CodePage;
}

namespace varno::expr {

// `n`, or a node of the same meaning that evaluates faster:
//  - a call of a built-in function of constants, or a sign before one, worked out now
//    (again when SET EPOCH has changed since, for CTOD);
//  - a field of type C, N, D or L compared with a constant of its type (=, ==, <>, <, >,
//    <=, >=), "constant" $ field, UPPER(field) compared with a constant text and
//    "constant" $ UPPER(field), read in place in the record's bytes;
//  - EMPTY(field) on the field's bytes and DELETED() on the record's flag;
//  - a call of a registered function of a text and a constant text that has a prepared
//    form (ProcRegistry::AddFunction), through that form: QLIKE's sound code of the
//    constant is worked out once.
NodePtr Refine(Core& rt, NodePtr n);
// The part of Refine that reads fields in place: the faster node, taking `n` over, or
// nullptr with `n` left as it was.
NodePtr RefineInPlace(Core& rt, NodePtr& n);

// For a node that Refine made of `field = "text"` (SET EXACT deciding how far it
// compares): the field node and the text in the field's code page, compared as bytes.
struct EqualityTerm {
  Node* field;
  const CodePage* cp;
  std::string_view encoded;
};
std::optional<EqualityTerm> AsEqualityTerm(Node& n);

// Two neighbouring terms of an .AND. chain decided at once. Nothing where a term would not
// decide in place (the field bound otherwise, a constant gone stale): the terms then
// decide one by one, as they would without it.
class TermPair {
 public:
  virtual ~TermPair() = default;
  virtual std::optional<bool> Test(EvalCtx& c) const = 0;
  // Keeps the records of the run for which both terms hold.
  virtual std::optional<size_t> Select(EvalCtx& c, const RecordRun& run, uint32_t* sel,
                                       size_t n) const = 0;
};
// For nodes that Refine made of `field op number` (op <, <=, > or >=) on one numeric
// field, `first .AND. second` reading the field's digits once; else nullptr. Both nodes
// must outlive the pair.
std::unique_ptr<TermPair> AsNumericRange(Node& first, Node& second);

// Whether constant node `n` may lose its value (Node::Constant giving nullptr): a value
// worked out with a setting that may change.
bool MayGoStale(const Node& n);

}  // namespace varno::expr

#endif  // VARNO_RUNTIME_XBASE_EXPR_REFINE_H_
