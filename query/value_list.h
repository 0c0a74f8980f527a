#ifndef VARNO_QUERY_VALUE_LIST_H_
#define VARNO_QUERY_VALUE_LIST_H_

#include "query/value_counts.h"
#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// Q_CURR_CNT(): F5 in the value box. Counts the values of the left side (FIELDNAME, of
// type FIELDTYPE) over the whole table in record order, under a box that Esc stops it
// from, then lists them in a pick list like F3's, most frequent first: each line the
// value, its count, its share of the records and a bar as long as its share of the
// largest count; F5 switches to value order and back. Enter queues the highlighted value
// as F3 does and leaves the table on the first record holding it; Esc queues nothing
// and leaves the table where it was. Returns "".
Value Q_CURR_CNT(Runtime& rt, Args args);

// Q_CURR_CNT with the limits of what it collects.
Value ShowValueCounts(Runtime& rt, const ValueCounts::Limits& limits);

}  // namespace varno

#endif  // VARNO_QUERY_VALUE_LIST_H_
