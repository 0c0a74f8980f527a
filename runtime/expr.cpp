/*
 * Compiles expression text into a node tree and evaluates it, either repeatedly through
 * CompiledExpr or once for a macro, and works out the type letters for TYPE(). Compile, Evaluate
 * and TypeOf share ParseText but treat a parse error differently: the first returns it as a
 * status, the second raises it, the third turns it into a code. While evaluating, a failure that
 * is given up arrives as a GiveUp exception, which is caught here and becomes NIL or false.
 */
#include "runtime/expr.h"

#include <variant>

#include "runtime/expr_names.h"
#include "runtime/expr_parser.h"
#include "runtime/runtime.h"

namespace varno {

using expr::Datum;
using expr::EvalCtx;
using expr::NodePtr;

namespace {

class EngineBinder : public expr::Binder {
 public:
  explicit EngineBinder(Runtime& rt) : rt_(rt) {}

  NodePtr Name(const std::string& name) override { return expr::MakeMemvar(name); }

  NodePtr Aliased(const std::string& alias, const std::string& name) override {
    // These two aliases give the same node as the bare name.
    if (alias == "M" || alias == "MEMVAR") return expr::MakeMemvar(name);
    return expr::MakeUnresolved(alias + "->" + name);
  }

 private:
  [[maybe_unused]] Runtime& rt_;
};

// Macro names are looked up while parsing, so the tree reflects the variables as they were then. A
// variable that is missing or not of character type gives no expansion.
std::variant<NodePtr, expr::ParseError> ParseText(Runtime& rt, std::string_view text) {
  EngineBinder binder(rt);
  auto macros = [&rt](std::string_view name) -> std::optional<std::string> {
    const Value* v = rt.vars.Find(name);
    if (v == nullptr || v->type() != Type::kChar) return std::nullopt;
    return v->text();
  };
  return expr::Parse(text, binder, macros);
}

// Relies on the numeric value of each Type being the code of its letter.
std::string TypeLetter(Type t) { return std::string(1, static_cast<char>(t)); }

}  // namespace

// Holds the runtime by reference, so a compiled expression must not outlive it.
struct CompiledExpr::Rep {
  Runtime& rt;
  NodePtr root;
};

CompiledExpr::CompiledExpr(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}
// Defined here because destroying the unique_ptr needs the complete Rep.
CompiledExpr::~CompiledExpr() = default;

Value CompiledExpr::Eval() {
  EvalCtx c{rep_->rt};
  try {
    return expr::ToValue(rep_->root->Eval(c));
  } catch (const expr::GiveUp&) {
    return Value();
  }
}

bool CompiledExpr::EvalCondition() {
  EvalCtx c{rep_->rt};
  try {
    return expr::TestOrFail(c, *rep_->root, "FOR _1");
  } catch (const expr::GiveUp&) {
    // A condition that was given up counts as not met.
    return false;
  }
}

Type CompiledExpr::static_type() const { return rep_->root->static_type(); }

std::string CompiledExpr::Dump() const {
  std::string out;
  rep_->root->Dump(out);
  return out;
}

Result<std::unique_ptr<CompiledExpr>> ExprEngine::Compile(std::string_view text) {
  auto parsed = ParseText(rt_, text);
  if (auto* e = std::get_if<expr::ParseError>(&parsed)) {
    // The parser counts from 0 and the message from 1, so an error at the first character reads
    // "at position 1".
    return Status::Error(e->message + " at position " + std::to_string(e->pos + 1));
  }
  auto rep = std::make_unique<CompiledExpr::Rep>(
      CompiledExpr::Rep{rt_, std::move(std::get<NodePtr>(parsed))});
  // The constructor is private, which rules out make_unique here.
  return std::unique_ptr<CompiledExpr>(new CompiledExpr(std::move(rep)));
}

Value ExprEngine::Evaluate(std::string_view text) {
  // Stays in force until the function returns, so it covers both parse errors and evaluation.
  ErrorProtocol::Context in_macro(rt_, "macro");
  for (;;) {
    auto parsed = ParseText(rt_, text);
    if (auto* e = std::get_if<expr::ParseError>(&parsed)) {
      RuntimeError error = e->undefined_macro.empty()
                               ? RuntimeError{ErrorClass::kExpr,
                                              "expression error",
                                              "_1",
                                              {Value::Char(std::string(text))}}
                               : RuntimeError{ErrorClass::kUndef,
                                              "undefined identifier",
                                              "_1",
                                              {Value::Char(e->undefined_macro)}};
      // True means try again: the text is parsed anew with its macros looked up afresh, so a
      // handler that has defined the missing variable lets it succeed. The loop has no limit of
      // its own and goes on as long as the text fails and Raise gives true.
      if (rt_.errors.Raise(error)) continue;
      return Value();
    }
    EvalCtx c{rt_};
    try {
      return expr::ToValue(std::get<NodePtr>(parsed)->Eval(c));
    } catch (const expr::GiveUp&) {
      return Value();
    }
  }
}

std::string ExprEngine::TypeOf(std::string_view text) {
  auto parsed = ParseText(rt_, text);
  if (auto* e = std::get_if<expr::ParseError>(&parsed)) {
    return e->undefined_macro.empty() ? "UE" : "U";
  }
  expr::Node& root = *std::get<NodePtr>(parsed);
  bool calls = false, undefined = false;
  // The tree is inspected before anything is evaluated, so a user function is found without being
  // run.
  expr::Walk(root, [&](expr::Node& n) {
    calls = calls || expr::IsUserCall(n);
    const std::string* name = expr::MemvarName(n);
    undefined = undefined || (name != nullptr && !rt_.vars.Exists(*name));
  });
  // The user call is tested first: a call with an undefined variable as its argument gives "UI",
  // not "U".
  if (calls) return "UI";
  if (undefined) return "U";
  // The second member selects probing, in which a failure arrives as ProbeFailure instead of going
  // to a handler.
  EvalCtx c{rt_, true};
  try {
    return TypeLetter(root.Eval(c).type);
  } catch (const expr::ProbeFailure& f) {
    return f.undefined ? "U" : "UE";
  }
}

}  // namespace varno
