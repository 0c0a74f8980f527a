#ifndef VARNO_QUERY_MATCHES_H_
#define VARNO_QUERY_MATCHES_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// Counting and viewing the records that match QUERY_EXP, in record-number order; both put
// the index order back afterwards. They run inside QUERY and use its private variables.

// Menu choice 3: counts the matches with a running progress display.
void CountChoice(Runtime& rt);
// Menu choice 8: the record viewer.
void ViewChoice(Runtime& rt);

// Q_CTL_(): the count's progress lines; always .T.
Value Q_CTL_(Runtime& rt, Args args);
// QVIEW_R(): shows the matching records one at a time.
Value QVIEW_R(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_QUERY_MATCHES_H_
