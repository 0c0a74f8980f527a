#include "errors/handlers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "errors/error_msg.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/error_protocol.h"

namespace varno {

namespace {

constexpr int kRetry = 2;
// NAME, LINE, INFO, MODEL and up to three operands.
constexpr size_t kParameters = 7;
constexpr size_t kMostOperands = 3;

// What a handler does with the box's answer.
enum class Answer { kRetry, kGiveUp, kAbandon };

// Shows the box for the handler `kind` with the handler's own parameters (those it did
// not receive stay undefined) and returns the box's choice, 2 or 3.
int Dialog(Runtime& rt, const char* kind, Args args) {
  rt.set.device = Device::kScreen;
  std::vector<Value> params = {Value::Char(kind)};
  for (size_t i = 0; i < kParameters; ++i) params.push_back(Arg(args, i));
  return static_cast<int>(ERROR_MSG(rt, params).number());
}

Value Act(Answer a) {
  switch (a) {
    case Answer::kRetry:
      return Value::Logical(true);
    case Answer::kGiveUp:
      return Value::Logical(false);
    case Answer::kAbandon:
      break;
  }
  throw BreakSignal{};
}

// The box for the handler of class `c` with the parameters that class receives, and what
// its answer does.
Value Handle(Runtime& rt, const char* kind, ErrorClass c, Args args, Answer on_retry,
             Answer on_ignore) {
  const Args own = args.first(std::min(args.size(), PassedCount(c, kMostOperands)));
  return Act(Dialog(rt, kind, own) == kRetry ? on_retry : on_ignore);
}

}  // namespace

Value DB_ERROR(Runtime& rt, Args args) {
  return Handle(rt, "db_error", ErrorClass::kDb, args, Answer::kRetry, Answer::kAbandon);
}

Value EXPR_ERROR(Runtime& rt, Args args) {
  return Handle(rt, "expr_error", ErrorClass::kExpr, args, Answer::kAbandon, Answer::kAbandon);
}

Value MISC_ERROR(Runtime& rt, Args args) {
  return Handle(rt, "misc_error", ErrorClass::kMisc, args, Answer::kRetry, Answer::kAbandon);
}

Value OPEN_ERROR(Runtime& rt, Args args) {
  // A table locked by another program is simply not opened.
  if (rt.files.neterr() && TextArg(args, 3) == "USE") return Value::Logical(false);
  return Handle(rt, "open_error", ErrorClass::kOpen, args, Answer::kRetry, Answer::kGiveUp);
}

Value PRINT_ERRO(Runtime& rt, Args args) {
  // A caller that watches for printer faults (L_LERR .T.) is told through L_PERR.
  Value watch = rt.vars.Get("L_LERR");
  if (watch.type() == Type::kLogical && watch.logical()) {
    if (rt.vars.Exists("L_PERR")) rt.vars.Set("L_PERR", Value::Logical(true));
    throw BreakSignal{};
  }
  return Handle(rt, "print_error", ErrorClass::kPrint, args, Answer::kRetry, Answer::kAbandon);
}

Value UNDEF_ERRO(Runtime& rt, Args args) {
  return Handle(rt, "undef_error", ErrorClass::kUndef, args, Answer::kRetry, Answer::kAbandon);
}

Value ERRORSYS(Runtime&, Args) { return Value::Char(""); }

void RegisterErrorHandlers(Runtime& rt) {
  rt.procs.Add("DB_ERROR", OnScreen(DB_ERROR));
  rt.procs.Add("EXPR_ERROR", OnScreen(EXPR_ERROR));
  rt.procs.Add("MISC_ERROR", OnScreen(MISC_ERROR));
  rt.procs.Add("OPEN_ERROR", OnScreen(OPEN_ERROR));
  rt.procs.Add("PRINT_ERRO", OnScreen(PRINT_ERRO));
  rt.procs.Add("UNDEF_ERRO", OnScreen(UNDEF_ERRO));
  rt.procs.Add("ERRORSYS", OnScreen(ERRORSYS));
}

}  // namespace varno
