#ifndef VARNO_RUNTIME_FORMAT_H_
#define VARNO_RUNTIME_FORMAT_H_

#include <string>

#include "runtime/value.h"

namespace varno {

// How numbers get their display width and decimals:
// - a numeric field keeps its own width and decimals;
// - a literal has as many decimals as it is written with ("12.50" has 2);
// - RECNO(), LASTREC() and RECCOUNT() have width 7;
// - + and - give the larger of the operands' decimals, * their sum, / and the other
//   functions that make fractions (SQRT, **) at least SET DECIMALS;
// - every other number (literals and results included) is 10 wide, widened when its
//   integer part, sign and decimals would not fit (FitWidth).
// STR(n) writes n with that width and those decimals; STR(n, w [, d]) with w and d.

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

#endif  // VARNO_RUNTIME_FORMAT_H_
