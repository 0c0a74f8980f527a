#include "runtime/base/number_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "runtime/base/date.h"

namespace varno {

namespace {

constexpr int kMaxWidth = 255;
constexpr int kMaxDecimals = 15;

// |n| rounded to `decimals` places, as its decimal digits with the point put in.
// Binary fractions such as 2.675 (stored as 2.67499...) are nudged a few units in the
// last place away from zero first, so they round the way they are written.
std::string Magnitude(double n, int decimals) {
  double scaled = std::fabs(n) * std::pow(10.0, decimals);
  double rounded = std::round(scaled * (1.0 + 8 * DBL_EPSILON));
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", rounded);
  std::string digits = buf;
  if (decimals == 0) return digits;
  if (digits.size() <= static_cast<size_t>(decimals)) {
    digits.insert(0, decimals + 1 - digits.size(), '0');
  }
  digits.insert(digits.size() - decimals, 1, '.');
  return digits;
}

bool IsZero(const std::string& digits) {
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
}

std::string Formatted(double n, int decimals) {
  std::string digits = Magnitude(n, decimals);
  if (n < 0 && !IsZero(digits)) digits.insert(0, 1, '-');
  return digits;
}

}  // namespace

int FitWidth(double n, int decimals) {
  if (!std::isfinite(n)) return Value::kDefaultWidth;
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  int needed = static_cast<int>(Formatted(n, decimals).size());
  return std::clamp(needed, static_cast<int>(Value::kDefaultWidth), kMaxWidth);
}

Value FittedNumber(double n, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  return Value::Number(n, FitWidth(n, decimals), decimals);
}

std::string Str(double n, int width, int decimals) {
  width = std::clamp(width, 1, kMaxWidth);
  decimals = std::clamp(decimals, 0, std::min(kMaxDecimals, std::max(0, width - 2)));
  if (!std::isfinite(n)) return std::string(width, '*');
  std::string text = Formatted(n, decimals);
  if (text.size() > static_cast<size_t>(width)) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

std::string DisplayText(const Value& v) {
  switch (v.type()) {
    case Type::kNumber:
      return Str(v.number(), v.width() > 0 ? v.width() : FitWidth(v.number(), v.decimals()),
                 v.decimals());
    case Type::kChar:
    case Type::kMemo:
      return v.text();
    case Type::kDate:
      return DateToText(v.date());
    case Type::kLogical:
      return v.logical() ? ".T." : ".F.";
    case Type::kArray:
      return "{...}";
    case Type::kUndefined:
      return "NIL";
  }
  return "";
}

}  // namespace varno
