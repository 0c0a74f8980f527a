#ifndef VARNO_QUERY_HELP_H_
#define VARNO_QUERY_HELP_H_

#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// Q_HELP(procedure, line, variable): the procedure QUERY assigns to F1. It is called as a
// SET KEY procedure, with the name of the procedure that was waiting for a key and the
// variable being read, and shows in a box the keys that work there; any key closes the
// box, and screen, colour and cursor are as they were. Returns "".
Value Q_HELP(Runtime& rt, Args args);

// The lines of help for a waiting procedure and the variable it reads (names as the
// runtime normalises them; "" outside READ).
std::vector<std::string> HelpLines(std::string_view procedure, std::string_view variable);

}  // namespace varno

#endif  // VARNO_QUERY_HELP_H_
