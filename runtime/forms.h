/*
 * Keeps its Runtime by reference only, so the Runtime has to live longer.
 */
#ifndef VARNO_RUNTIME_FORMS_H_
#define VARNO_RUNTIME_FORMS_H_

namespace varno {

class Runtime;

class Forms {
 public:
  explicit Forms(Runtime& rt) : rt_(rt) {}

 private:
  [[maybe_unused]] Runtime& rt_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_FORMS_H_
