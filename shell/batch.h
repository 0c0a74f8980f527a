#ifndef VARNO_SHELL_BATCH_H_
#define VARNO_SHELL_BATCH_H_

#include <ostream>
#include <string>
#include <vector>

namespace varno {

class Core;

// Batch mode, for scripts and benchmarks; `args` are the command-line arguments after the
// program name:
//   --count EXPR TABLE   prints how many records of TABLE satisfy EXPR (deleted ones too)
//   --csv EXPR TABLE     writes those records to `out` as CSV (see CsvWriter)
//   options before EXPR: --raw (text as stored), --skip-deleted, --fields A,B,C (--csv)
//   --help, --version
// EXPR's names are resolved before any record is read. A bad expression, an unknown
// name, a table that cannot be read, a non-logical EXPR or any run-time error (which
// names the record) writes exactly one line to `err` and gives 2, with nothing written
// to `out` save CSV rows already written out when a later record fails. Returns the
// exit status. Registers QLIKE and its own error handlers in `rt`.
int RunBatch(Core& rt, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// RunBatch on a core of its own (no screen), on standard output and error; standard
// output that is a regular file is written only when the run succeeds (HeldOutput).
int RunBatchMain(int argc, char** argv);

}  // namespace varno

#endif  // VARNO_SHELL_BATCH_H_
