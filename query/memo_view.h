#ifndef VARNO_QUERY_MEMO_VIEW_H_
#define VARNO_QUERY_MEMO_VIEW_H_

#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// Q_MEMOVIEW(): F4 in the record viewer. A box over the viewer with the text of every memo
// field among FIELDS on the current record, each under its description, wrapped to the
// box; the arrow, page, Home and End keys scroll it, Esc, Enter or F4 close it and the
// screen is as it was. Returns "".
Value Q_MEMOVIEW(Runtime& rt, Args args);

// `text` as lines of at most `width` characters: broken at line ends (CR LF, LF, CR and
// the soft return 0x8D LF) and wrapped at the last blank that fits, or cut where none
// does; tabs become blanks up to the next multiple of four.
std::vector<std::string> WrapText(std::string_view text, size_t width);

}  // namespace varno

#endif  // VARNO_QUERY_MEMO_VIEW_H_
