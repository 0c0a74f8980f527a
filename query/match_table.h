#ifndef VARNO_QUERY_MATCH_TABLE_H_
#define VARNO_QUERY_MATCH_TABLE_H_

#include <cstdint>

namespace varno {

class CompiledExpr;
class Runtime;

// The matches of the record viewer as a table, a row a record and a column a field, over
// the whole screen: opens on the record the viewer shows and moves among the matches,
// finding them as needed by scanning, never holding more than a screenful of record
// numbers. Returns the record chosen with Enter, or 0 when closed with Esc or Q; the
// table is then back on the record it was on. Uses the viewer's FIELDS, FIELD_DESC,
// FLD_COUNT and C_POPCOL.
uint32_t ShowMatchTable(Runtime& rt, CompiledExpr& query);

}  // namespace varno

#endif  // VARNO_QUERY_MATCH_TABLE_H_
