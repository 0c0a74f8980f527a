/*
 * Refers to a Runtime owned elsewhere, which has to outlive this object.
 */
#ifndef VARNO_RUNTIME_SCREEN_H_
#define VARNO_RUNTIME_SCREEN_H_

namespace varno {

class Runtime;

class Screen {
 public:
  explicit Screen(Runtime& rt) : rt_(rt) {}

 private:
  [[maybe_unused]] Runtime& rt_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_SCREEN_H_
