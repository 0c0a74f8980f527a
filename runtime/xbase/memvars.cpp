/*
 * Keeps a stack of bindings for each normalized name, the visible one at the back, and for each
 * open frame a list of the names it declared. Lookups normalize the name and read the back of its
 * stack. Closing a frame walks its list and erases only the bindings that carry its number. depth_
 * and declared_ must change together, because frame N's list is declared_[N - 1], and frames must
 * close in the reverse order of opening.
 */
#include "runtime/xbase/memvars.h"

#include <algorithm>
#include <cctype>

#include "runtime/base/text.h"

namespace varno {

Memvars::Frame::Frame(Memvars& vars) : vars_(vars) {
  ++vars_.depth_;
  vars_.declared_.emplace_back();
}

Memvars::Frame::~Frame() { vars_.CloseFrame(); }

Memvars::Memvars() = default;
Memvars::~Memvars() = default;

std::string Memvars::Normalize(std::string_view name) {
  auto strip = [&](std::string_view prefix) {
    // A prefix with nothing after it is kept as the name itself.
    if (name.size() <= prefix.size()) return;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i]) return;
    }
    name.remove_prefix(prefix.size());
  };
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  strip("MEMVAR->");
  strip("M->");
  // The cut comes after the prefixes are gone, so "M->UNDEF_ERROR" gives UNDEF_ERRO and not the
  // shorter UNDEF_E.
  return ToUpper(name.substr(0, kSignificant));
}

// Release and CloseFrame can leave an empty stack in the map, which counts as no variable.
Memvars::Binding* Memvars::Visible(const std::string& key) {
  auto it = vars_.find(key);
  return it == vars_.end() || it->second.empty() ? nullptr : it->second.back().get();
}

const Memvars::Binding* Memvars::Visible(const std::string& key) const {
  auto it = vars_.find(key);
  return it == vars_.end() || it->second.empty() ? nullptr : it->second.back().get();
}

// The pointer survives later declarations, since each binding has its own allocation, but not the
// removal of its binding.
Value* Memvars::Find(std::string_view name) {
  Binding* b = Visible(Normalize(name));
  return b ? &b->value : nullptr;
}

const Value* Memvars::Find(std::string_view name) const {
  const Binding* b = Visible(Normalize(name));
  return b ? &b->value : nullptr;
}

Value Memvars::Get(std::string_view name) const {
  const Value* v = Find(name);
  return v ? *v : Value();
}

void Memvars::Set(std::string_view name, Value v) {
  std::string key = Normalize(name);
  if (Binding* b = Visible(key)) {
    b->value = std::move(v);
    return;
  }
  DeclarePrivate(key);
  Visible(key)->value = std::move(v);
}

void Memvars::DeclarePublic(std::string_view name) {
  std::string key = Normalize(name);
  if (Visible(key)) return;
  auto& stack = vars_[key];
  // Frame 0 matches no open frame, so CloseFrame leaves this binding alone.
  stack.insert(stack.begin(), std::make_unique<Binding>(Binding{Value::Logical(false), 0}));
}

void Memvars::DeclarePrivate(std::string_view name) {
  std::string key = Normalize(name);
  auto& stack = vars_[key];
  // Outside every frame this test does not apply, and each call stacks another binding.
  if (!stack.empty() && stack.back()->frame == depth_ && depth_ > 0) return;
  stack.push_back(std::make_unique<Binding>(Binding{Value(), depth_}));
  if (depth_ > 0) declared_.back().push_back(key);
}

void Memvars::Release(std::string_view name) {
  std::string key = Normalize(name);
  auto it = vars_.find(key);
  if (it == vars_.end() || it->second.empty()) return;
  int frame = it->second.back()->frame;
  it->second.pop_back();
  if (frame > 0) {
    // The binding may belong to a caller: releasing frame 1's private from frame 2 edits
    // declared_[0], not the last list.
    auto& names = declared_[frame - 1];
    auto pos = std::find(names.rbegin(), names.rend(), key);
    // std::next(pos).base() is the forward iterator to the element that the reverse iterator pos
    // stands on.
    if (pos != names.rend()) names.erase(std::next(pos).base());
  }
}

void Memvars::CloseFrame() {
  for (const std::string& key : declared_.back()) {
    auto& stack = vars_[key];
    auto pos = std::find_if(stack.rbegin(), stack.rend(),
                            [&](const auto& b) { return b->frame == depth_; });
    if (pos != stack.rend()) stack.erase(std::next(pos).base());
  }
  declared_.pop_back();
  // Lowered last, because the search above compares bindings with the closing frame's number.
  --depth_;
}

}  // namespace varno
