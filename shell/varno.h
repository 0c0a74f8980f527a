#ifndef VARNO_SHELL_VARNO_H_
#define VARNO_SHELL_VARNO_H_

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// VARNO([dbfname [, command [, indexes]]]): the program. Makes its settings, takes the
// table named on the command line or (dbfname undefined) picked from the tables of the
// current directory, opens it with the .NDX files named in the array `indexes` as its
// indexes and runs QUERY on it; then leaves the closing notice on the screen, which names
// `command` (the program as it was started, "varno" when not given) as the way to start
// it again. When no table was named or picked it leaves the usage screen; when the table
// or one of its indexes could not be opened, the usage screen with the reason, and the
// program ends with status 1 (ProgramExit).
Value VARNO(Runtime& rt, Args args);

// Registers every procedure of the program that is reached by name: the error handlers,
// the pick-list user function, and the query builder's procedures.
void RegisterProgram(Runtime& rt);

}  // namespace varno

#endif  // VARNO_SHELL_VARNO_H_
