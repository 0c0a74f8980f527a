#ifndef VARNO_RUNTIME_BASE_NUMBER_TEXT_H_
#define VARNO_RUNTIME_BASE_NUMBER_TEXT_H_

#include <string>
#include <string_view>

#include "runtime/base/value.h"

namespace varno {

// How numbers get their display width and decimals:
// - a numeric field keeps its own width and decimals;
// - a literal, and VAL() of a text, has as many decimals as it is written with ("12.50"
//   has 2);
// - RECNO(), LASTREC() and RECCOUNT() are 7 wide, DAY(), MONTH() and DOW() 3, YEAR() 5;
// - + - and % give the larger of the operands' decimals, * their sum, / SQRT() and
//   fractional ** at least SET DECIMALS, ROUND(n, d) d, INT() none; MAX(), MIN() and
//   IIF() give the chosen operand as it is;
// - every other number (literals and results included) is 10 wide, widened when its
//   sign, integer digits, point and decimals would not fit (FitWidth).
// STR(n) writes n with that width and those decimals; STR(n, w) with w and none;
// STR(n, w, d) with w and d.

// Numbers are written from their decimal digits, never from a binary value nudged before
// rounding: a computed number from the shortest digits that read back as the same double
// (2.675 is 2.675, so it rounds to 2.68), a number read from a field or typed into a GET
// from the digits it was written with (Value::digits()), which keep values beyond a
// double's precision exact.

// A number rounded half away from zero to a number of decimals: the integer digits
// without leading zeros ("" below 1), exactly that many decimal digits, and the sign of a
// result that is not zero.
struct RoundedNumber {
  bool negative = false;
  std::string whole;
  std::string fraction;
};
// `digits` is used in place of `n` when it is a well-formed decimal text (IsDecimalText).
RoundedNumber Round(double n, std::string_view digits, int decimals);

// Blanks around an optional sign and digits with at most one point, at least one digit.
bool IsDecimalText(std::string_view text);
// The digits a numeric field's bytes hold: the bytes trimmed of blanks, when they are a
// well-formed number; "" otherwise (blank, or not a number). Points into `bytes`.
std::string_view StoredDigits(std::string_view bytes);
// A typed number's text with its leading zeros and a trailing point dropped ("007" is
// "7", "0.50" stays, "12." is "12", "-0" is "0"); "" when it is not a well-formed number.
std::string TypedDigits(std::string_view text);

// The width a number with `decimals` decimals needs: at least Value::kDefaultWidth, more
// when its sign, integer digits, point and decimals take more.
int FitWidth(double n, int decimals);

// A number value whose width is FitWidth(n, decimals).
Value FittedNumber(double n, int decimals);

// `n` as STR() writes it: rounded half away from zero to `decimals` places, right-aligned
// in `width` characters. When it does not fit, decimals are dropped one at a time, and
// when even no decimals do not fit it is all "*". A width below 1 counts as 1, above 255
// as 255; decimals above 15 count as 15. `digits` as for Round.
std::string Str(double n, int width = Value::kDefaultWidth, int decimals = 0,
                std::string_view digits = {});
// STR() of a number value: from its own digits when it has them.
std::string Str(const Value& v, int width, int decimals);

// How ? and @ SAY show a value: numbers as Str with their own width and decimals, text as
// it is, dates as DateToText writes them with `century`, logicals .T. or .F., NIL as "NIL"
// and an array as "{...}".
std::string DisplayText(const Value& v, bool century = true);

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_NUMBER_TEXT_H_
