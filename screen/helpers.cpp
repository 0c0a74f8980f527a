/*
 * Answers questions about SET flags, strings and arrays, and saves and restores the key-assignment
 * table. The saved tables live in the runtime's KeyStack state, which PUSH_KEYS and POP_KEYS
 * share, so the last table pushed is the first put back. The other helpers change nothing in the
 * runtime.
 */
#include "screen/helpers.h"

#include <algorithm>
#include <vector>

#include "runtime/base/text.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"

namespace varno {

namespace {

// The saved copies of the key-assignment table, kept for the whole run.
struct KeyStack {
  static constexpr size_t kMaxDepth = 10;
  std::vector<Keyboard::KeyTable> saved;
};

}  // namespace

Value P_STAT(Runtime& rt, Args args) {
  return Value::Logical(rt.set.ByNumber(static_cast<int>(NumArg(args, 0))));
}

Value PUSH_KEYS(Runtime& rt, Args) {
  KeyStack& stack = rt.state<KeyStack>();
  // A full stack refuses the eleventh push and keeps its ten tables, so the next pop restores the
  // tenth.
  if (stack.saved.size() >= KeyStack::kMaxDepth) return Value::Logical(false);
  stack.saved.push_back(rt.keys.table());
  return Value::Logical(true);
}

Value POP_KEYS(Runtime& rt, Args) {
  KeyStack& stack = rt.state<KeyStack>();
  if (stack.saved.empty()) return Value::Logical(false);
  // The table is handed over first, because pop_back destroys the element that back() refers to.
  rt.keys.set_table(stack.saved.back());
  stack.saved.pop_back();
  return Value::Logical(true);
}

Value TAKEOUT(Runtime&, Args args) {
  return Value::Char(TakePiece(TextArg(args, 0), TextArg(args, 1), NumArg(args, 2)));
}

Value ALENG(Runtime&, Args args) {
  const Value& a = Arg(args, 0);
  if (a.type() != Type::kArray) return Value::Number(0);
  // The whole array is scanned, so undefined gaps between elements do not end the count.
  auto n = std::count_if(a.array()->begin(), a.array()->end(),
                         [](const Value& v) { return !v.is_undefined(); });
  return Value::Number(static_cast<double>(n));
}

Value BIGELEM(Runtime&, Args args) {
  const Value& a = Arg(args, 0);
  size_t longest = 0;
  if (a.type() == Type::kArray) {
    for (const Value& v : *a.array()) {
      if (v.type() == Type::kChar) longest = std::max(longest, v.text().size());
    }
  }
  return Value::Number(static_cast<double>(longest));
}

}  // namespace varno
