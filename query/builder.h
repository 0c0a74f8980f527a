#ifndef VARNO_QUERY_BUILDER_H_
#define VARNO_QUERY_BUILDER_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// The condition builder. All of it runs inside QUERY and works on QUERY's private
// variables (FIELDS, FIELD_DESC, FLD_COUNT, the per-type field arrays, OPERATE, OP_DESC,
// FIELDTYPE, FIELDNAME, OPERATOR, COMPARE_TO, TEMP_VAL, AND_OR, HOLD_QUERY, OLDQUERY,
// MENUCHOICE) and the public QUERY_EXP.

// The build section of menu choices 1 ("Build a new Query") and 2 ("Add to current
// query"), told apart by MENUCHOICE.
void BuildSection(Runtime& rt);

// QU_ANDOR(): the connector menu; ".AND.", ".OR.", ".AND.!", ".OR.!" or "".
Value QU_ANDOR(Runtime& rt, Args args);
// Q_FLD_GET(): the field picker; the picked element of FIELDS, or "".
Value Q_FLD_GET(Runtime& rt, Args args);
// Q_OPS_GET(): the operator picker for FIELDTYPE; the operator code, or "".
Value Q_OPS_GET(Runtime& rt, Args args);
// Q_OP_D(): fills OPERATE and OP_DESC for FIELDTYPE.
Value Q_OP_D(Runtime& rt, Args args);
// Q_ALT_BLD(): sorts FIELDS into the per-type field arrays.
Value Q_ALT_BLD(Runtime& rt, Args args);
// Q_ALT_GET(): a second field of FIELDTYPE's type (F2 and arithmetic); sets TEMP_VAL and
// queues an Enter.
Value Q_ALT_GET(Runtime& rt, Args args);
// Q_CURR_GET(): F3, a value picked from the table itself, queued as keystrokes.
Value Q_CURR_GET(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_QUERY_BUILDER_H_
