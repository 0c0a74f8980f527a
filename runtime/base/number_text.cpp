/*
 * Writes numbers by working on strings of decimal digits instead of binary arithmetic. Round takes
 * the digits from the given text when it is well formed, otherwise from the double through
 * FromDouble, and RoundDecimal rounds them. Text joins the result and Str fits it into a width.
 * FitWidth measures with the same rounding, so a width it returns below the upper limit has room
 * for what Str writes from the same double.
 */
#include "runtime/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "runtime/base/date.h"

namespace varno {

namespace {

// Also the limit for decimals in Round, since a picture can have more decimal places than
// kMaxDecimals.
constexpr int kMaxWidth = 255;
constexpr int kMaxDecimals = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as decimal digits: |value| is whole.fraction.
struct Decimal {
  bool negative = false;
  std::string whole;
  std::string fraction;
};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The parts of a well-formed decimal text, pointing into it.
struct DecimalText {
  // The views are valid only while the parsed text lives, so Round copies them into a Decimal.
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

std::optional<DecimalText> ParseDecimal(std::string_view text) {
  std::string_view s = Trimmed(text);
  DecimalText out;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    out.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const size_t point = s.find('.');
  out.whole = s.substr(0, point);
  out.fraction = point == std::string_view::npos ? "" : s.substr(point + 1);
  // One side may be empty, as in ".5" or "12.", but not both, which rules out "-" and ".". A
  // second point ends up in the fraction and fails the digit test.
  if (out.whole.empty() && out.fraction.empty()) return std::nullopt;
  if (!std::all_of(out.whole.begin(), out.whole.end(), IsDigit)) return std::nullopt;
  if (!std::all_of(out.fraction.begin(), out.fraction.end(), IsDigit)) return std::nullopt;
  return out;
}

// The shortest digits that read back as `n` (n finite).
Decimal FromDouble(double n) {
  Decimal d;
  d.negative = std::signbit(n);
  char buf[64];
  // Scientific form has the same layout for every size of number: 2.675 gives "2.675e+00", so the
  // mantissa is "2675" and the exponent 0.
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(n), std::chars_format::scientific);
  std::string_view s(buf, ec == std::errc() ? end - buf : 0);
  const size_t e = s.find('e');
  std::string mantissa;
  for (char c : s.substr(0, e)) {
    if (IsDigit(c)) mantissa.push_back(c);
  }
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    // from_chars accepts a minus sign but not a plus, and to_chars writes a plus for exponents
    // from 0 up.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  }
  // 0.004 is 4e-03, so this is -2 and the fraction becomes "00" and "4". 300 is 3e+02, so this is
  // 3 and "3" gains two zeros.
  const int whole_digits = exponent + 1;  // digits of mantissa before the point
  if (whole_digits <= 0) {
    d.fraction = std::string(-whole_digits, '0') + mantissa;
  } else if (static_cast<size_t>(whole_digits) >= mantissa.size()) {
    d.whole = mantissa + std::string(whole_digits - mantissa.size(), '0');
  } else {
    d.whole = mantissa.substr(0, whole_digits);
    d.fraction = mantissa.substr(whole_digits);
  }
  return d;
}

RoundedNumber RoundDecimal(const Decimal& d, int decimals) {
  // Whole and decimal digits stand in one string without the point, so that a carry can run across
  // it. decimals must not be negative, which Round sees to.
  std::string digits = d.whole + d.fraction.substr(0, decimals);
  if (d.fraction.size() < static_cast<size_t>(decimals)) {
    digits.append(decimals - d.fraction.size(), '0');
  }
  // The first dropped digit alone decides. For 99.99 to one decimal, digits is "999" and the
  // dropped digit 9; the carry leaves "000", and the inserted 1 makes "1000", read as 100.0.
  if (d.fraction.size() > static_cast<size_t>(decimals) && d.fraction[decimals] >= '5') {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
    } else {
      ++digits[i - 1];
    }
  }
  RoundedNumber r;
  r.whole = digits.substr(0, digits.size() - decimals);
  r.fraction = digits.substr(digits.size() - decimals);
  // When the whole part is all zeros the search gives npos, and min turns that into erasing all of
  // it.
  r.whole.erase(0, std::min(r.whole.find_first_not_of('0'), r.whole.size()));
  // The sign is settled after rounding, so -0.004 to two decimals is 0.00 without a minus.
  r.negative = d.negative && digits.find_first_not_of('0') != std::string::npos;
  return r;
}

std::string Text(const RoundedNumber& r) {
  std::string s = r.negative ? "-" : "";
  s += r.whole.empty() ? "0" : r.whole;
  if (!r.fraction.empty()) s += "." + r.fraction;
  return s;
}

}  // namespace

RoundedNumber Round(double n, std::string_view digits, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxWidth);
  if (std::optional<DecimalText> t = ParseDecimal(digits)) {
    return RoundDecimal(Decimal{t->negative, std::string(t->whole), std::string(t->fraction)},
                        decimals);
  }
  return RoundDecimal(FromDouble(std::isfinite(n) ? n : 0), decimals);
}

bool IsDecimalText(std::string_view text) { return ParseDecimal(text).has_value(); }

std::string_view StoredDigits(std::string_view bytes) {
  return IsDecimalText(bytes) ? Trimmed(bytes) : std::string_view();
}

std::string TypedDigits(std::string_view text) {
  std::optional<DecimalText> d = ParseDecimal(text);
  if (!d) return "";
  d->whole.remove_prefix(std::min(d->whole.find_first_not_of('0'), d->whole.size()));
  // Zero loses its sign but keeps its decimals: "-0.00" becomes "0.00".
  const bool zero = d->whole.empty() && d->fraction.find_first_not_of('0') == std::string::npos;
  std::string s = d->negative && !zero ? "-" : "";
  s += d->whole.empty() ? "0" : d->whole;
  if (!d->fraction.empty()) s.append(".").append(d->fraction);
  return s;
}

int FitWidth(double n, int decimals) {
  if (!std::isfinite(n)) return Value::kDefaultWidth;
  int needed = static_cast<int>(Text(Round(n, {}, decimals)).size());
  return std::clamp(needed, static_cast<int>(Value::kDefaultWidth), kMaxWidth);
}

Value FittedNumber(double n, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  return Value::Number(n, FitWidth(n, decimals), decimals);
}

std::string Str(double n, int width, int decimals, std::string_view digits) {
  width = std::clamp(width, 1, kMaxWidth);
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  if (!std::isfinite(n) && !IsDecimalText(digits)) return std::string(width, '*');
  // Each try rounds the full digits again and not the previous result. 1.45 in width 1 gives
  // "1.5", which is too wide, and then "1"; rounding 1.5 once more would give "2".
  for (int d = decimals; d >= 0; --d) {
    std::string text = Text(Round(n, digits, d));
    if (text.size() <= static_cast<size_t>(width)) {
      return std::string(width - text.size(), ' ') + text;
    }
  }
  return std::string(width, '*');
}

std::string Str(const Value& v, int width, int decimals) {
  return Str(v.number(), width, decimals, v.digits());
}

std::string DisplayText(const Value& v, bool century) {
  switch (v.type()) {
    case Type::kNumber:
      // A number without a positive width gets one measured from its double.
      return Str(v, v.width() > 0 ? v.width() : FitWidth(v.number(), v.decimals()), v.decimals());
    case Type::kChar:
    case Type::kMemo:
      return v.text();
    case Type::kDate:
      return DateToText(v.date(), century);
    case Type::kLogical:
      return v.logical() ? ".T." : ".F.";
    case Type::kArray:
      return "{...}";
    case Type::kUndefined:
      break;
  }
  return "NIL";
}

}  // namespace varno
