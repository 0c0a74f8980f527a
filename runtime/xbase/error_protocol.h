#ifndef VARNO_RUNTIME_XBASE_ERROR_PROTOCOL_H_
#define VARNO_RUNTIME_XBASE_ERROR_PROTOCOL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Core;

// The classes of run-time failure; each has a handler procedure of a fixed name.
enum class ErrorClass { kExpr, kUndef, kOpen, kDb, kMisc, kPrint };

// "EXPR_ERROR", "UNDEF_ERRO", ...: the name the handler is registered under.
const char* HandlerName(ErrorClass c);

// How many of NAME, LINE, INFO, MODEL, _1, _2, _3 the handler of class `c` receives for
// an error with `operands` operands.
size_t PassedCount(ErrorClass c, size_t operands);

// The one line an error is reported in where no dialog shows it, from the parameters its
// handler receives: INFO with MODEL's operands put in ("type mismatch in "ED" + 1"), or
// INFO and the name for an identifier or a file ("open error NOSUCH.DBF").
std::string ErrorLine(Args handler_args);

struct RuntimeError {
  ErrorClass kind = ErrorClass::kMisc;
  std::string info;             // "type mismatch", "open error", ...
  std::string model;            // "_1 / _2", "USE", "_1"
  std::vector<Value> operands;  // at most three: operands, or the file or identifier
};

// BREAK: unwinds to the nearest recovery point (a catch of this type).
struct BreakSignal {};

// Ends the program in order: every RAII resource on the way is released, and the main
// procedure returns `status` to the operating system.
struct ProgramExit {
  int status = 0;
};

// The runtime's side of the error protocol. A failed operation raises its error here;
// the handler registered under the class's name is called with NAME, LINE, INFO, MODEL
// and the operands its class receives, and its answer decides what follows.
class ErrorProtocol {
 public:
  explicit ErrorProtocol(Core& rt) : rt_(rt) {}

  // Returns true when the operation is to be tried again and false when it is to be given
  // up (an open is skipped). Throws BreakSignal when the handler abandons, and ProgramExit
  // when the answer ends the program (any answer to DB_ERROR and MISC_ERROR, and a raise
  // with no handler registered, which first writes the error's ErrorLine to standard
  // error, in UTF-8).
  bool Raise(const RuntimeError& e);

  // Marks a special context ("LOCATE", "macro", "VALID", "index key", ...) while it lives;
  // errors raised inside get " (in LOCATE, macro)" after their description.
  class Context {
   public:
    Context(Core& rt, std::string_view name);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

   private:
    ErrorProtocol& protocol_;
  };

  // INFO as the handler receives it, contexts included.
  std::string Describe(const RuntimeError& e) const;

 private:
  Core& rt_;
  std::vector<std::string> contexts_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_ERROR_PROTOCOL_H_
