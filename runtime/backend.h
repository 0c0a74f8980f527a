#ifndef VARNO_RUNTIME_BACKEND_H_
#define VARNO_RUNTIME_BACKEND_H_

namespace varno {

class ScreenBuffer;

// Where the screen is shown and keys come from: the terminal for users, a script for
// tests. The screen buffer is the truth; a back end only shows it.
class Backend {
 public:
  virtual ~Backend() = default;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_BACKEND_H_
