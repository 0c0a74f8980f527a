#ifndef VARNO_RUNTIME_XBASE_ARGS_H_
#define VARNO_RUNTIME_XBASE_ARGS_H_

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

// Conversions for argument lists written in C++: numbers, texts, logicals and Values.
inline Value ToValue(const Value& v) { return v; }
inline Value ToValue(Value&& v) { return std::move(v); }
inline Value ToValue(bool b) { return Value::Logical(b); }
inline Value ToValue(const char* s) { return Value::Char(s); }
inline Value ToValue(std::string_view s) { return Value::Char(std::string(s)); }
inline Value ToValue(const std::string& s) { return Value::Char(s); }
template <typename N, typename = std::enable_if_t<std::is_arithmetic_v<N>>>
Value ToValue(N n) {
  return Value::Number(static_cast<double>(n));
}

// An argument list for a procedure called from C++: MAKEBOX(rt, Vals(5, 20, 9, 70)).
template <typename... T>
std::vector<Value> Vals(T&&... v) {
  return {ToValue(std::forward<T>(v))...};
}

// Argument `i` (from 0), undefined when the caller passed fewer.
inline const Value& Arg(Args args, size_t i) {
  static const Value kNil;
  return i < args.size() ? args[i] : kNil;
}

// Argument `i` as a number; 0 when it is missing or not a number.
inline double NumArg(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.is_number() ? v.number() : 0;
}

// Argument `i` as text; "" when it is missing or not character.
inline std::string TextArg(Args args, size_t i) {
  const Value& v = Arg(args, i);
  return v.is_text() ? v.text() : std::string();
}

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_ARGS_H_
