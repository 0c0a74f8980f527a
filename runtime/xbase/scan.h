#ifndef VARNO_RUNTIME_XBASE_SCAN_H_
#define VARNO_RUNTIME_XBASE_SCAN_H_

#include <string_view>

namespace varno {

class CompiledExpr;
class Core;

// Scans of the current work area in its navigation order (index order, SET DELETED).
// Each compiles its condition once; a text that does not compile raises EXPR_ERROR
// "expression error" (a retry compiles it again, giving up skips the command); when a
// handler gives up an evaluation the scan stops on that record.

// LOCATE FOR cond: from the first record to the first on which `cond` holds (FOUND()
// true) or to the end (EOF() true, FOUND() false). Errors show "(in LOCATE)".
void Locate(Core& rt, std::string_view cond);
// CONTINUE: resumes the current area's last LOCATE after the current record. Without
// one it only clears FOUND().
void Continue(Core& rt);
// COUNT FOR cond: the number of records from the first on which `cond` holds; the
// record pointer ends at the end of the table (a count given up: the number so far).
double CountFor(Core& rt, std::string_view cond);
double CountFor(Core& rt, CompiledExpr& cond);

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_SCAN_H_
