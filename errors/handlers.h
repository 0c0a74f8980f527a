#ifndef VARNO_ERRORS_HANDLERS_H_
#define VARNO_ERRORS_HANDLERS_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// The handlers the runtime calls by name on a run-time error, with NAME, LINE, INFO,
// MODEL and the operands of the error's class (runtime/error_protocol.h). Each sends
// output to the screen and shows the warning box (ERROR_MSG); on its answer it returns
// .T. (try again), .F. (give up: only OPEN_ERROR, where the open is skipped) or abandons
// the operation (throws BreakSignal). Quit in the box ends the program.
//
//   handler      Retry      Ignore     without a box
//   DB_ERROR     .T.        abandon
//   EXPR_ERROR   abandon    abandon
//   MISC_ERROR   .T.        abandon
//   OPEN_ERROR   .T.        .F.        .F. when NETERR() is set and MODEL is "USE"
//   PRINT_ERRO   .T.        abandon    abandon, setting L_PERR, while L_LERR is .T.
//   UNDEF_ERRO   .T.        abandon
Value DB_ERROR(Runtime& rt, Args args);
Value EXPR_ERROR(Runtime& rt, Args args);
Value MISC_ERROR(Runtime& rt, Args args);
Value OPEN_ERROR(Runtime& rt, Args args);
Value PRINT_ERRO(Runtime& rt, Args args);
Value UNDEF_ERRO(Runtime& rt, Args args);

// ERRORSYS(): does nothing; the handlers are found by their names.
Value ERRORSYS(Runtime& rt, Args args);

// Registers the six handlers with the runtime under their names.
void RegisterErrorHandlers(Runtime& rt);

}  // namespace varno

#endif  // VARNO_ERRORS_HANDLERS_H_
