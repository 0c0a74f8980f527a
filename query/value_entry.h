#ifndef VARNO_QUERY_VALUE_ENTRY_H_
#define VARNO_QUERY_VALUE_ENTRY_H_

#include <cstddef>

#include "runtime/base/value.h"

namespace varno {

class Runtime;

// The value box of the build section: the entry for FIELDTYPE with F2 and F3 assigned.
// Leaves TEMP_VAL holding a field matched with F2 (or "") and gives what the READ left in
// COMPARE_TO.
Value ValueEntry(Runtime& rt);

// How many characters the value box's entry field takes for FIELDTYPE and FIELDNAME.
int EntryWidth(Runtime& rt);

// Queues the left side's value on the current record as the keystrokes that type it over
// the whole entry (Home, Ctrl-Y, then the text; T or F for a logical), cut to `width`
// characters: a value that fills the entry ends it, and nothing is left over for the
// next input.
void QueueEntryValue(Runtime& rt, size_t width);

}  // namespace varno

#endif  // VARNO_QUERY_VALUE_ENTRY_H_
