#ifndef VARNO_RUNTIME_UI_RUNTIME_H_
#define VARNO_RUNTIME_UI_RUNTIME_H_

#include <functional>
#include <memory>

#include "runtime/display/backend.h"
#include "runtime/ui/forms.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/screen_output.h"
#include "runtime/xbase/core.h"

namespace varno {

// The full runtime of the full-screen program: the core with a back end, the screen, the
// keyboard and forms (GET/READ).
class Runtime : public Core {
 public:
  explicit Runtime(std::unique_ptr<Backend> backend);
  ~Runtime() override;

  // The full runtime `core` is part of. Throws std::logic_error when the core runs alone
  // (batch mode), where nothing that needs the screen may be reached.
  static Runtime& Of(Core& core);

  std::unique_ptr<Backend> backend;  // declared first: the screen services use it until they go
  Screen screen;
  Keyboard keys;
  Forms forms;
};

// A procedure that needs the screen, the keyboard or forms, made callable from the core:
// it receives the full runtime the calling core is part of.
using ScreenProc = std::function<Value(Runtime&, Args)>;
Procedure OnScreen(ScreenProc proc);

}  // namespace varno

#endif  // VARNO_RUNTIME_UI_RUNTIME_H_
