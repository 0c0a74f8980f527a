#ifndef VARNO_TESTS_TESTING_TEMP_DIR_H_
#define VARNO_TESTS_TESTING_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace varno::testing {

// A fresh directory under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;

 private:
  std::string path_;
};

// Changes the working directory while it lives.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& path);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::string old_;
};

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_TEMP_DIR_H_
