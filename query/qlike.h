#ifndef VARNO_QUERY_QLIKE_H_
#define VARNO_QUERY_QLIKE_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Core;

// QLIKE(STRING1, STRING2): .T. when the sound codes of the two texts are equal by the
// non-exact "=", so a second text whose code is "" is similar to everything. Texts that
// are not character values raise "type mismatch", another number of arguments "wrong
// number of arguments".
Value QLIKE(Core& rt, Args args);

// Makes QLIKE callable by name from expression text.
void RegisterQlike(Core& rt);

}  // namespace varno

#endif  // VARNO_QUERY_QLIKE_H_
