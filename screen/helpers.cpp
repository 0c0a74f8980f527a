#include "screen/helpers.h"

#include <algorithm>
#include <vector>

#include "runtime/args.h"
#include "runtime/runtime.h"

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
  if (stack.saved.size() >= KeyStack::kMaxDepth) return Value::Logical(false);
  stack.saved.push_back(rt.keys.table());
  return Value::Logical(true);
}

Value POP_KEYS(Runtime& rt, Args) {
  KeyStack& stack = rt.state<KeyStack>();
  if (stack.saved.empty()) return Value::Logical(false);
  rt.keys.set_table(stack.saved.back());
  stack.saved.pop_back();
  return Value::Logical(true);
}

Value TAKEOUT(Runtime&, Args args) {
  const std::string s = TextArg(args, 0);
  const std::string delim = TextArg(args, 1);
  const char d = delim.empty() ? '\0' : delim[0];
  const double n = NumArg(args, 2);
  if (s.empty() || n < 1) return Value::Char("");
  // Positions here count from 0; the piece starts after the (n-1)-th delimiter.
  size_t start = 0;
  for (double k = 1; k < n; ++k) {
    size_t pos = s.find(d, start);
    if (pos == std::string::npos) return Value::Char("");
    start = pos + 1;
  }
  if (start >= s.size()) return Value::Char("");
  // The character at the start belongs to the piece even when it is a delimiter.
  size_t end = s.find(d, start + 1);
  return Value::Char(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

Value ALENG(Runtime&, Args args) {
  const Value& a = Arg(args, 0);
  if (a.type() != Type::kArray) return Value::Number(0);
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
