#ifndef VARNO_QUERY_VALUE_ENTRY_H_
#define VARNO_QUERY_VALUE_ENTRY_H_

#include "runtime/base/value.h"

namespace varno {

class Runtime;

// The value box of the build section: the entry for FIELDTYPE with F2 and F3 assigned.
// Leaves TEMP_VAL holding a field matched with F2 (or "") and gives what the READ left in
// COMPARE_TO.
Value ValueEntry(Runtime& rt);

// How many characters the value box's entry field takes for FIELDTYPE and FIELDNAME.
int EntryWidth(Runtime& rt);

}  // namespace varno

#endif  // VARNO_QUERY_VALUE_ENTRY_H_
