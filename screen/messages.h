#ifndef VARNO_SCREEN_MESSAGES_H_
#define VARNO_SCREEN_MESSAGES_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// The ready-made pop-ups. Each leaves the screen, the colour and the cursor as it found
// them, and starts by emptying the keyboard's type-ahead (INITPAL), so that keys typed
// before a pop-up opens cannot answer it.

// MSG(line1 [, ... line9]): a box of the lines (further arguments are ignored) and
// "Press a key...", centred from row 8 in C_POPCOL, up until a key is pressed. Lines
// longer than 76 characters are cut, so the box stays on the screen. Returns "".
Value MSG(Runtime& rt, Args args);

// MESSYN(question [, p1, p2 [, p3, p4]]): asks the question in a box of C_POPMENU with
// the two prompts YES and NO side by side; .T. when the first is chosen, .F. for the
// second or Esc. With three or more arguments p1 and p2 are the prompts when p1 is
// character, else the top row and left column; with five, p3 and p4 are the other pair.
// With no argument it shows nothing and returns "".
Value MESSYN(Runtime& rt, Args args);

// PLSWAIT(.T. [, text [, top, left, bottom, right]]): puts up a box of C_POPCOL showing
// `text` ("Please wait..." by default; rows 10-12, columns 20-60 unless all four corners
// are given) and returns at once in the caller's colour, keeping the box in the PUBLIC
// variables PLS_TOP, PLS_LEFT, PLS_BOT, PLS_RIGHT and PL_WAIT. PLSWAIT(.F.) takes the
// box down and releases the five. A second box replaces an open one; closing with none
// open does nothing. Returns "".
Value PLSWAIT(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_SCREEN_MESSAGES_H_
