#ifndef VARNO_TESTS_TESTING_SCOPED_ENV_H_
#define VARNO_TESTS_TESTING_SCOPED_ENV_H_

#include <optional>
#include <string>

namespace varno::testing {

// Sets (or, given nullptr, removes) an environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_SCOPED_ENV_H_
