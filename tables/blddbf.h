#ifndef VARNO_TABLES_BLDDBF_H_
#define VARNO_TABLES_BLDDBF_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Core;

// BLDDBF(table name, structure): creates an empty table from a structure string such as
// "DBF,C,12:DES,C,30:FQUERY,C,220" (descriptions "name,type[,length[,decimals]]" separated
// by ":"; D, L and M take their fixed lengths), through the structure table M_A_K_DB,
// which is deleted again. Descriptions without a name or with a type that is no part of
// "CNDLM" are skipped. Refuses (false, nothing changed) with fewer than two arguments,
// a table open in the current work area, or a table of that name already there. Returns
// whether the table's file exists at the end; the new table is left open in the current
// work area.
Value BLDDBF(Core& rt, Args args);

}  // namespace varno

#endif  // VARNO_TABLES_BLDDBF_H_
