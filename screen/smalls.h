#ifndef VARNO_SCREEN_SMALLS_H_
#define VARNO_SCREEN_SMALLS_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// SMALLS(expression [, title [, table [, keys expression [, first [, last]]]]]): a pick list
// of ten lines, centred on the screen, showing the expression's text for the records of
// a range in the table's order, starting at the current record. `table` is the current
// area ("" or absent), an alias, "%table%index" (opened for the browse and closed after)
// or a work-area number (closed after). `first` and `last` are record numbers, or keys
// sought in a character index. Up, Down, PgUp, PgDn, Home and End move the highlight;
// letters and digits search a character index key incrementally; Enter (queuing the
// keys expression's value as keystrokes) or Esc ends, the table on the highlighted
// record, the caller's work area current again. Returns "".
Value SMALLS(Runtime& rt, Args args);

// SC_UPARR(n), SC_DNARR(n): move SMALLS's highlight up or down by up to n lines within
// the range, scrolling the list at its edges. They work on the state of the running
// SMALLS.
Value SC_UPARR(Runtime& rt, Args args);
Value SC_DNARR(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_SCREEN_SMALLS_H_
