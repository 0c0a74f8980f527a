#ifndef VARNO_SHELL_COMMAND_INDEXES_H_
#define VARNO_SHELL_COMMAND_INDEXES_H_

#include <string>
#include <vector>

namespace varno {

class Runtime;

// `name` with `ext` (".DBF", ".NDX") added unless it holds that extension already, in
// any case; blanks around a name that gets it are dropped.
std::string WithExtension(const std::string& name, const std::string& ext);

// Opens the .NDX files named on the command line as the indexes of the table in the
// current work area, the first controlling, and goes to the table's first record in its
// order. Each name is resolved as a table's is (".NDX" added when it has no such
// extension, case ignored). Gives why one of them is not an index of this table (no such
// file, not an index, a key that names no field of the table or has another type), or
// "" when all are open. Nothing is opened when one fails.
std::string OpenCommandIndexes(Runtime& rt, const std::vector<std::string>& names);

}  // namespace varno

#endif  // VARNO_SHELL_COMMAND_INDEXES_H_
