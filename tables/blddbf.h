#ifndef VARNO_TABLES_BLDDBF_H_
#define VARNO_TABLES_BLDDBF_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Core;

// BLDDBF(table name, structure [, code page]): creates an empty table from a structure string such
// as "DBF,C,12:DES,C,30:FQUERY,C,220" (descriptions "name,type[,length[,decimals]]" separated by
// ":"; D, L and M take their fixed lengths), through a structure table. Descriptions without a name
// or with a type that is no part of "CNDLM" are skipped. Refuses (false, nothing changed) with
// fewer than two arguments, a table open in the current work area, or a table of that name already
// there. A code page ("UTF-8", "cp1252", any name a .cpg file may give) is declared by a .cpg file
// beside the new table.
//
// Several programs may build the same table at once: the structure table and the new
// table are built in scratch files of this call's own (hidden, uniquely named, in the
// target's folder), and the finished table takes its name only if no file of that name
// appeared meanwhile; one that did is taken as the table asked for. No scratch file stays
// behind, whichever way the call ends. Returns whether the table's file exists at the
// end; the table is left open in the current work area.
Value BLDDBF(Core& rt, Args args);

}  // namespace varno

#endif  // VARNO_TABLES_BLDDBF_H_
