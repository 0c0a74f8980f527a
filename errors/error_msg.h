#ifndef VARNO_ERRORS_ERROR_MSG_H_
#define VARNO_ERRORS_ERROR_MSG_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// The text of a DOS extended error code as the warning box shows it: "<unspecified>" for
// 0, the first 30 characters of the code's description for 1 to 88, "Unknown DOS error
// NN" above.
std::string DosErrorText(int code);

// The information (INFO) of a run-time error in the lines the warning box shows it on:
// 35 characters wide at most, broken between words where it can. The box shows up to
// kErrorInfoLines of them.
constexpr size_t kErrorInfoLines = 4;
std::vector<std::string> ErrorInfoLines(std::string_view info);

// ERROR_MSG(kind, name, line, info, model, _1, _2, _3): the warning box over rows 3-22,
// columns 13-67 with what is known of a run-time error (undefined values show "<none>",
// the last DOS error on the "Code 5" row), and the menu Quit / Retry / Ignore. Information
// that takes more than one line is shown whole: the box's top and the rows down to the
// information's first line move up one row for each further line. Keys typed
// before the box cannot answer it. Retry gives 2 and Ignore 3, with screen and colour put
// back; Quit, or Esc, ends the program (ProgramExit) with the box left on the screen.
Value ERROR_MSG(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_ERRORS_ERROR_MSG_H_
