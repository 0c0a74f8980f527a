#ifndef VARNO_RUNTIME_BASE_NUMBER_TEXT_H_
#define VARNO_RUNTIME_BASE_NUMBER_TEXT_H_

#include <string>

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

// The width a number with `decimals` decimals needs: at least Value::kDefaultWidth, more
// when its sign, integer digits, point and decimals take more.
int FitWidth(double n, int decimals);

// A number value whose width is FitWidth(n, decimals).
Value FittedNumber(double n, int decimals);

// `n` as STR() writes it: rounded half away from zero to `decimals` places, right-aligned
// in `width` characters, all "*" when it does not fit. Decimals that leave no room for a
// digit and the point are reduced; a width below 1 counts as 1, above 255 as 255.
std::string Str(double n, int width = Value::kDefaultWidth, int decimals = 0);

// How ? and @ SAY show a value: numbers as Str with their own width and decimals, text as
// it is, dates MM/DD/YY ("  /  /  " when empty), logicals .T. or .F., NIL as "NIL" and an
// array as "{...}".
std::string DisplayText(const Value& v);

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_NUMBER_TEXT_H_
