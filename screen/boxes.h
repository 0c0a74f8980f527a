#ifndef VARNO_SCREEN_BOXES_H_
#define VARNO_SCREEN_BOXES_H_

#include <cstddef>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// A box handle: the colour setting in force before the box (kHandleColorLen characters,
// blank-padded or cut), the saved rectangle as four two-digit numbers (top, left, bottom,
// right), then the screen image of that rectangle as SAVESCREEN gives it.
inline constexpr size_t kHandleColorLen = 30;
inline constexpr size_t kHandleHeaderLen = kHandleColorLen + 8;

// MAKEBOX(top, left, bottom, right [, color [, shadow]]): saves the box's rectangle and
// the row and column its shadow falls on, installs `color` (with fewer than five
// arguments, the colour in force), draws the frame and shadow in the look of the colour
// variables (growing from the centre when C_XPLODE is on) and returns the box handle. The
// box colour stays in force. Shadow positions are 0, 1, 3, 7 and 9 as on a keypad
// (C_SHADPOS unless a sixth argument is passed); any other counts as 0. A box passing the
// screen's edge is cut at it: its frame is drawn on the edge.
Value MAKEBOX(Runtime& rt, Args args);

// UNBOX(handle): puts back the screen under a box, closing in from its edges, then the
// colour in force before the box. UNBOX(image, t, l, b, r) and UNBOX(image, x) write a
// bare screen image of that rectangle, or of the whole screen, the same way and leave the
// colour alone. The number of arguments chooses the form. Returns "".
Value UNBOX(Runtime& rt, Args args);

// ADDSPACE(string, n): the string blank-padded or cut to n characters.
Value ADDSPACE(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_SCREEN_BOXES_H_
