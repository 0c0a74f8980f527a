/*
 * Saves a variable's old value on construction and puts it back on destruction; one that was
 * unset, unlike an empty one, is removed again.
 */
#include "tests/testing/scoped_env.h"

#include <stdlib.h>

namespace varno::testing {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = getenv(name)) old_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace varno::testing
