/*
 * Holds a reference to the Runtime it is built with, which must outlive it.
 */
#ifndef VARNO_RUNTIME_FILES_H_
#define VARNO_RUNTIME_FILES_H_

namespace varno {

class Runtime;

class Files {
 public:
  explicit Files(Runtime& rt) : rt_(rt) {}

 private:
  [[maybe_unused]] Runtime& rt_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_FILES_H_
