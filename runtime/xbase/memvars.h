#ifndef VARNO_RUNTIME_XBASE_MEMVARS_H_
#define VARNO_RUNTIME_XBASE_MEMVARS_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/base/value.h"

namespace varno {

// Memory variables with xBase scoping. PUBLIC variables live for the whole run. PRIVATE
// variables belong to the frame that declared them: they are visible to every procedure
// called while the frame is open and hide any variable of the same name until the frame
// closes. Names are case-insensitive and significant to 10 characters.
class Memvars {
 public:
  static constexpr size_t kSignificant = 10;

  // A procedure's private scope, open while the object lives.
  class Frame {
   public:
    explicit Frame(Memvars& vars);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    Memvars& vars_;
  };

  Memvars();
  ~Memvars();

  // "query_exp" -> "QUERY_EXP"; "M->name" and "MEMVAR->name" lose their prefix.
  static std::string Normalize(std::string_view name);

  // The visible variable, or nullptr.
  Value* Find(std::string_view name);
  const Value* Find(std::string_view name) const;
  bool Exists(std::string_view name) const { return Find(name) != nullptr; }
  // The visible variable's value; undefined when there is none.
  Value Get(std::string_view name) const;

  // Assigns the visible variable; with none, creates a private of the current frame.
  void Set(std::string_view name, Value v);
  // Creates a public variable holding .F. unless a variable of that name is visible.
  void DeclarePublic(std::string_view name);
  // Creates a private of the current frame (undefined), hiding older ones; a second
  // declaration in the same frame keeps the variable.
  void DeclarePrivate(std::string_view name);
  // Removes the visible variable; a hidden one of the same name becomes visible again.
  void Release(std::string_view name);

 private:
  struct Binding {
    Value value;
    int frame;  // 0 for public variables and those made outside every frame
  };
  void CloseFrame();
  Binding* Visible(const std::string& key);
  const Binding* Visible(const std::string& key) const;

  std::unordered_map<std::string, std::vector<std::unique_ptr<Binding>>> vars_;
  std::vector<std::vector<std::string>> declared_;  // names declared by each open frame
  int depth_ = 0;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_MEMVARS_H_
