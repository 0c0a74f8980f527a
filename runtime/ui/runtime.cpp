#include "runtime/ui/runtime.h"

namespace varno {

Runtime::Runtime(std::unique_ptr<Backend> b)
    : backend(std::move(b)),
      errors(*this),
      files(*this),
      areas(*this),
      expr(*this),
      screen(*this),
      keys(*this),
      forms(*this) {}

// The last screen is shown before the runtime goes, so that what the program wrote last (a
// closing notice) is what the terminal back end leaves behind.
Runtime::~Runtime() { backend->Present(screen.buffer, true); }

Runtime::Proc::Proc(Runtime& rt, std::string_view name) : rt_(rt), frame_(rt.vars) {
  rt_.procedures_.push_back(ProcRegistry::Normalize(name));
}

Runtime::Proc::~Proc() { rt_.procedures_.pop_back(); }

std::string Runtime::current_procedure() const {
  return procedures_.empty() ? "<startup>" : procedures_.back();
}

Value Runtime::Call(std::string_view name, Args args) {
  for (;;) {
    if (const Procedure* p = procs.Find(name)) return (*p)(*this, args);
    RuntimeError e{
        ErrorClass::kUndef, "missing EXTERNAL", "_1", {Value::Char(ProcRegistry::Normalize(name))}};
    if (!errors.Raise(e)) return Value::Char("");
  }
}

}  // namespace varno
