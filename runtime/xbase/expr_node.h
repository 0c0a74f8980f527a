#ifndef VARNO_RUNTIME_XBASE_EXPR_NODE_H_
#define VARNO_RUNTIME_XBASE_EXPR_NODE_H_

// The compiled form of an expression, shared by the parser, the operators, the names and
// the functions. Not a seam: callers use expr.h.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/utf8.h"
#include "runtime/base/value.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/error_protocol.h"

namespace varno {

class Core;

namespace expr {

// The longest character value an expression may build.
constexpr size_t kMaxString = 65535;

// One intermediate value. Text is a view into storage that outlives the evaluation step
// using it (a constant, the record buffer or a node's own buffer), so evaluating an
// ordinary condition copies no strings and allocates nothing once buffers have grown.
// A width of 0 means "as wide as the value needs" (FitWidth).
struct Datum {
  Type type = Type::kUndefined;
  int16_t width = 0;
  int16_t decimals = 0;
  double num = 0;        // number, day number of a date, 0/1 of a logical
  std::string_view str;  // character and memo text
  // A number's decimal text when it was read from a field (the field's bytes, not yet
  // checked) or from a value that has digits; empty for a computed number.
  std::string_view digits;
  const ArrayRef* arr = nullptr;  // arrays: held by the node that produced it

  static Datum Number(double n, int decimals = 0, int width = 0) {
    Datum d;
    d.type = Type::kNumber;
    d.num = n;
    d.decimals = static_cast<int16_t>(decimals);
    d.width = static_cast<int16_t>(width);
    return d;
  }
  static Datum Logical(bool b) {
    Datum d;
    d.type = Type::kLogical;
    d.num = b ? 1 : 0;
    return d;
  }
  static Datum Date(int32_t day) {
    Datum d;
    d.type = Type::kDate;
    d.num = day;
    return d;
  }
  static Datum Text(std::string_view s, Type t = Type::kChar) {
    Datum d;
    d.type = t;
    d.str = s;
    return d;
  }
  bool is_text() const { return type == Type::kChar || type == Type::kMemo; }
  bool truth() const { return num != 0; }
};

// What one evaluation of a node writes: the text it builds, the values of its operands.
// The compiled tree itself stays as compiling left it, so that several evaluators (the
// threads of a scan) can run one tree at once, each on a frame of its own.
struct Scratch {
  std::string buf;
  ArrayRef held;
  std::vector<Datum> datums;
  std::vector<Value> values;
  const void* made_for = nullptr;  // what `buf` was derived from, for nodes that keep it
  bool flag = false;
};

// The record a scan's evaluator stands on, read in place of its area's current record.
struct RecordAt {
  const DbfTable* table = nullptr;  // nullptr: every field reads its area's current record
  const uint8_t* bytes = nullptr;
  uint32_t recno = 0;
};

// Records of one table side by side, as a scan reads them: record i (from 0) at
// bytes + i * length, numbered first + i.
struct RecordRun {
  const DbfTable* table = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  uint32_t first = 0;
  const uint8_t* at(uint32_t i) const { return bytes + static_cast<size_t>(i) * length; }
};

// The state of one evaluator of a compiled tree: a node's scratch by its slot, the record
// fields are read from, and how failures end.
class Frame {
 public:
  // Stays where it is while the frame grows.
  Scratch& scratch(uint32_t slot) {
    if (slot < slots_.size() && slots_[slot]) return *slots_[slot];
    return Grow(slot);
  }
  RecordAt record;
  // A failure is not raised here but ends the evaluation with Deferred, for the thread
  // that owns the error handlers to evaluate the record again.
  bool deferred = false;
  // A handler gave the last evaluation up.
  bool given_up = false;

 private:
  Scratch& Grow(uint32_t slot) {
    if (slot >= slots_.size()) slots_.resize(slot + 1);
    slots_[slot] = std::make_unique<Scratch>();
    return *slots_[slot];
  }

  std::vector<std::unique_ptr<Scratch>> slots_;
};

// Evaluation state. A probe (TYPE()) reports failures to its caller instead of raising
// them, so it has no side effects.
struct EvalCtx {
  Core& rt;
  Frame& frame;
  bool probe = false;
};

// Thrown by Fail in a deferred frame.
struct Deferred {};

// Thrown when an error handler gives the operation up: the evaluation ends at once.
struct GiveUp {};
// Thrown instead of raising an error during a probe.
struct ProbeFailure {
  bool undefined = false;  // an undefined name, rather than an invalid operation
};

// Thrown by Node::Test for a value that is not logical; whoever needed the logical raises
// the error with its own model (TestOrFail).
struct NotLogical {
  Datum value;
};

// Raises `e` through the error protocol. Returns when the handler asks for a retry;
// throws GiveUp when it gives up (BreakSignal and ProgramExit pass through), and
// ProbeFailure during a probe.
void Fail(EvalCtx& c, const RuntimeError& e);
// The same, building an EXPR_ERROR from its description, model and operands.
void FailExpr(EvalCtx& c, const char* info, std::string model, std::vector<Datum> operands);

// The slow path of TestOrFail: raises for `bad`, then tests again until the value is
// logical. The model's operands are `operands` in order, `n` among them (`n` alone when
// empty); the error shows the others by their values, or as ... where they cannot be
// evaluated without effects.
bool RetestAfterFailure(EvalCtx& c, class Node& n, const char* model, const Datum& bad,
                        std::span<Node* const> operands);

Value ToValue(const Datum& d);
// The Datum of `v`; its text and array are copied into `buf` and `held`.
Datum FromValue(const Value& v, std::string& buf, ArrayRef& held);
// The Datum's description in a node dump.
void DumpDatum(const Datum& d, std::string& out);

// String comparison: negative, zero or positive. Unless `exact`, only as many characters
// as the right operand has are compared, so "ABC" equals "AB" and "" equals everything.
// With `exact` trailing blanks do not count. Characters order as CompareChars has it.
inline int CompareText(std::string_view a, std::string_view b, bool exact) {
  if (exact) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  } else if (b.size() <= a.size()) {
    // Whole characters match whole characters, so the byte prefix is the character one.
    if (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0) return 0;
  }
  size_t n = std::min(a.size(), b.size());
  // Compared texts are mostly short and ASCII; a loop beats a call of memcmp there.
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) return x - y;
    return CompareUtf8(a, b);
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

class Node {
 public:
  virtual ~Node() = default;
  virtual Datum Eval(EvalCtx& c) = 0;
  // The node as a condition; raises when its value is not logical.
  virtual bool Test(EvalCtx& c);
  // Keeps of the records sel[0..n) of `run` (indexes in ascending order) those on which
  // the node holds, in order, and returns how many; the frame's record is left on any of
  // them. What Test would raise on one of them is thrown, with the records kept so far
  // undecided: the caller then tests them one by one. Nodes that decide many records
  // faster at once than one by one override it.
  virtual size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n);
  // "(+ 1 (* 2 3))": the tree, for tests and diagnostics.
  virtual void Dump(std::string& out) const = 0;
  // Calls `f` on each direct child.
  virtual void ForEachChild(const std::function<void(Node&)>& f) { (void)f; }
  // The result type when it is known without evaluating, else kUndefined.
  virtual Type static_type() const { return Type::kUndefined; }
  // The node's value when it is a constant: a literal, or a call worked out when compiled
  // whose settings still hold. nullptr for any other node.
  virtual const Datum* Constant(const EvalCtx& c) const {
    (void)c;
    return nullptr;
  }

  // Whether the node must be evaluated on the thread that owns the runtime, with its work
  // area on the record (it changes state, or reads the area's position or the clock).
  virtual bool serial() const { return false; }

  // The node's place in a frame (Frame::scratch), given when the tree is complete.
  uint32_t slot = 0;
};
using NodePtr = std::unique_ptr<Node>;

// A call's dump: `(head arg arg ...)`.
void DumpCall(std::string_view head, std::span<const NodePtr> args, std::string& out);

// n.Test(c), raising "type mismatch" with `model` while the value is not logical;
// `operands` as RetestAfterFailure takes them.
inline bool TestOrFail(EvalCtx& c, Node& n, const char* model,
                       std::span<Node* const> operands = {}) {
  try {
    return n.Test(c);
  } catch (const NotLogical& bad) {
    return RetestAfterFailure(c, n, model, bad.value, operands);
  }
}

// Calls `f` on `n` and every node below it.
void Walk(Node& n, const std::function<void(Node&)>& f);
// Gives every node of the finished tree its slot.
void NumberSlots(Node& root);
// The frame's record when it stands on one of `table`'s (for RECNO() and DELETED() of
// its area); nullptr when it does not.
inline const RecordAt* FrameRecord(const EvalCtx& c, const DbfTable* table) {
  return table != nullptr && c.frame.record.table == table ? &c.frame.record : nullptr;
}

}  // namespace expr
}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_EXPR_NODE_H_
