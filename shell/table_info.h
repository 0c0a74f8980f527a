#ifndef VARNO_SHELL_TABLE_INFO_H_
#define VARNO_SHELL_TABLE_INFO_H_

#include <ostream>
#include <string>

namespace varno {

// varno --info TABLE: writes the structure of the table (".DBF" added to a name without
// an extension, case ignored as DOS does) to `out` in UTF-8: its dialect and version
// byte, code page and where it came from, records live and deleted, header and record
// length, date of last update, memo file and its block size, then one line a field
// (name as stored, type letter, width, decimals). Returns 0, or 2 with one line on `err`
// when the table cannot be read. The table is only read.
int PrintTableInfo(const std::string& table, std::ostream& out, std::ostream& err);

// The program's entry for `varno --info ...`.
int RunInfoMain(int argc, char** argv);

}  // namespace varno

#endif  // VARNO_SHELL_TABLE_INFO_H_
