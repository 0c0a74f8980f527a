/*
 * Stores the Runtime by reference and does not own it; the Runtime must outlive it.
 */
#ifndef VARNO_RUNTIME_KEYBOARD_H_
#define VARNO_RUNTIME_KEYBOARD_H_

namespace varno {

class Runtime;

class Keyboard {
 public:
  explicit Keyboard(Runtime& rt) : rt_(rt) {}

 private:
  [[maybe_unused]] Runtime& rt_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_KEYBOARD_H_
