#ifndef VARNO_SCREEN_HELPERS_H_
#define VARNO_SCREEN_HELPERS_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// Small helpers over runtime state, strings and arrays. Each takes its arguments as the
// caller passed them and returns one value.

// P_STAT(n): whether SET flag n (1-19) is on; false for any other number.
Value P_STAT(Runtime& rt, Args args);
// PUSH_KEYS(): saves the whole key-assignment table on a stack of at most 10.
Value PUSH_KEYS(Runtime& rt, Args args);
// POP_KEYS(): puts the most recently saved table back.
Value POP_KEYS(Runtime& rt, Args args);
// TAKEOUT(string, delimiter, n): the n-th delimited piece of the string, or "".
Value TAKEOUT(Runtime& rt, Args args);
// ALENG(array): how many elements hold a value; 0 for a non-array.
Value ALENG(Runtime& rt, Args args);
// BIGELEM(array): the length of the longest character element; 0 when there is none.
Value BIGELEM(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_SCREEN_HELPERS_H_
