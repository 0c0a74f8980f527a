#ifndef VARNO_RUNTIME_EXPR_H_
#define VARNO_RUNTIME_EXPR_H_

namespace varno {

class Runtime;

class ExprEngine {
 public:
  explicit ExprEngine(Runtime& rt) : rt_(rt) {}

 private:
  [[maybe_unused]] Runtime& rt_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_EXPR_H_
