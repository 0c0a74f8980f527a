#ifndef VARNO_RUNTIME_XBASE_PROCS_H_
#define VARNO_RUNTIME_XBASE_PROCS_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/base/value.h"

namespace varno {

class Core;

// A procedure callable by name: positional arguments, as many as the caller passed, and
// one result ("" when it has nothing to return).
using Args = std::span<const Value>;
using Procedure = std::function<Value(Core&, Args)>;

// Procedures reachable by name: user functions called from expression text, SET KEY
// targets, ACHOICE user functions and the error handlers. Names are case-insensitive and
// significant to 10 characters, so "undef_error" finds UNDEF_ERRO.
class ProcRegistry {
 public:
  static constexpr size_t kSignificant = 10;

  static std::string Normalize(std::string_view name);

  // Registers `proc` under `name`, replacing an earlier one.
  void Add(std::string_view name, Procedure proc);
  // nullptr when no procedure has that name.
  const Procedure* Find(std::string_view name) const;

 private:
  std::unordered_map<std::string, Procedure> procs_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_PROCS_H_
