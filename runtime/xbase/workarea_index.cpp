// The index side of a work area: SET INDEX, SET ORDER, SEEK, INDEX ON, navigation in
// index order and the upkeep of open indexes on writes.
#include <algorithm>
#include <cerrno>

#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/workareas.h"

namespace varno {

struct WorkArea::OpenIndex {
  std::unique_ptr<NdxIndex> ndx;
  std::unique_ptr<CompiledExpr> key;
  // The character field of the table that the key is, whose bytes are then the key as
  // they stand; -1 for a key the expression builds.
  int field = -1;
};

namespace {

constexpr const char* kCorrupted = "index file corrupted";

// Cuts key bytes to `length` without splitting a character, and pads them to it.
std::string FitKey(std::string key, size_t length, const CodePage& cp) {
  key.resize(cp.Boundary(key, length));
  key.resize(length, ' ');
  return key;
}

// A value's key bytes in an index of this type and length: text in the table's code page,
// so that existing index files stay valid. nullopt when the value does not fit the
// index: of another type, or text holding a character the code page lacks (then `*bad`
// is that character).
std::optional<std::string> KeyBytes(const Value& v, NdxIndex::KeyType type, size_t length,
                                    const CodePage& cp, char32_t* bad) {
  if (type == NdxIndex::KeyType::kChar) {
    std::string key;
    if (!v.is_text() || !cp.Encode(v.text(), key, bad)) return std::nullopt;
    return FitKey(std::move(key), length, cp);
  }
  if (v.is_number()) return NdxIndex::NumericKey(v.number());
  if (v.type() == Type::kDate) return NdxIndex::NumericKey(v.date());
  return std::nullopt;
}

std::string KeyCannotHold(char32_t c, const CodePage& cp) {
  return "index key: " + CannotHold(c, cp);
}

}  // namespace

// Here, where an open index is a complete type.
WorkArea::WorkArea(Core& rt, int number) : rt_(rt), set_(rt.set), number_(number) {}
WorkArea::~WorkArea() = default;

void WorkArea::Close() {
  indexes_.clear();
  order_ = 0;
  synced_ = false;
  writer_.reset();
  cursor_.reset();
  table_.reset();
  alias_.clear();
  bof_ = false;
  found = false;
}

NdxIndex& WorkArea::Controlling() const { return *indexes_[static_cast<size_t>(order_ - 1)]->ndx; }

void WorkArea::RaiseCorrupt() {
  synced_ = false;
  rt_.errors.Raise(RuntimeError{ErrorClass::kDb, kCorrupted, "", {}});
}

std::unique_ptr<CompiledExpr> WorkArea::CompileHere(const std::string& text) {
  int previous = rt_.areas.current_number();
  rt_.areas.Select(number_);
  for (;;) {
    auto compiled = rt_.expr.Compile(text);
    if (compiled.ok()) {
      rt_.areas.Select(previous);
      return std::move(*compiled);
    }
    ErrorProtocol::Context context(rt_, "index key");
    RuntimeError e{ErrorClass::kExpr, "expression error", "_1", {Value::Char(text)}};
    if (!rt_.errors.Raise(e)) break;
  }
  rt_.areas.Select(previous);
  return nullptr;
}

int WorkArea::KeyField(std::string_view expression) const {
  const int i = table_->FindField(AllTrim(expression));
  if (i < 0) return -1;
  const FieldDesc& f = table_->field(i);
  return f.stored == 'C' && f.text && f.null_bit < 0 ? i : -1;
}

bool WorkArea::HasBuiltKey() const {
  return std::any_of(indexes_.begin(), indexes_.end(), [](const auto& x) { return x->field < 0; });
}

std::optional<std::string> WorkArea::KeyOf(const OpenIndex& x, Status* refused) {
  const CodePage& cp = table_->codepage();
  if (x.field >= 0)
    return FitKey(std::string(cursor_->FieldBytes(x.field)), x.ndx->key_length(), cp);
  Value v;
  {
    ErrorProtocol::Context context(rt_, "index key");
    v = x.key->Eval();
  }
  char32_t bad = 0;
  auto key = KeyBytes(v, x.ndx->key_type(), x.ndx->key_length(), cp, &bad);
  if (key) return key;
  if (bad != 0) {
    Status s = Status::Error(KeyCannotHold(bad, cp));
    if (refused != nullptr) {
      *refused = s;
    } else {
      rt_.errors.Raise(RuntimeError{ErrorClass::kDb, s.message(), "", {}});
    }
  } else if (!x.key->given_up()) {
    RaiseCorrupt();
  }
  return std::nullopt;
}

Status WorkArea::KeysOfCurrent(std::vector<std::optional<std::string>>& keys) {
  keys.clear();
  for (const auto& x : indexes_) {
    Status refused;
    keys.push_back(KeyOf(*x, &refused));
    if (!refused.ok()) return refused;
  }
  return Status();
}

bool WorkArea::OpenOneIndex(const std::string& name) {
  std::string file = WithDefaultExtension(AllTrim(name), ".NDX");
  for (;;) {
    std::string path = rt_.files.Resolve(file).value_or(file);
    errno = 0;
    auto ndx = NdxIndex::Open(path, table_->writable());
    if (ndx.ok()) {
      auto x = std::make_unique<OpenIndex>();
      x->ndx = std::move(*ndx);
      x->key = CompileHere(x->ndx->expression());
      if (!x->key) return false;
      if (x->ndx->key_type() == NdxIndex::KeyType::kChar) x->field = KeyField(x->ndx->expression());
      Type t = x->key->static_type();
      bool fits = t == Type::kUndefined || (x->ndx->key_type() == NdxIndex::KeyType::kChar
                                                ? t == Type::kChar || t == Type::kMemo
                                                : t == Type::kNumber || t == Type::kDate);
      if (!fits) {
        RaiseCorrupt();
        return false;
      }
      indexes_.push_back(std::move(x));
      return true;
    }
    if (errno == 0) {
      RaiseCorrupt();
      return false;
    }
    rt_.files.SetErrno(errno);
    RuntimeError e{ErrorClass::kOpen, "open error", "SET INDEX", {Value::Char(file)}};
    if (!rt_.errors.Raise(e)) return false;
  }
}

bool WorkArea::SetIndex(const std::vector<std::string>& files) {
  if (!RequireTable()) return false;
  indexes_.clear();
  order_ = 0;
  synced_ = false;
  bool all = true;
  for (const std::string& f : files) all = OpenOneIndex(f) && all;
  order_ = indexes_.empty() ? 0 : 1;
  GoTop();
  return all;
}

bool WorkArea::SetOrder(int n) {
  if (n < 0 || n > index_count()) return false;
  order_ = n;
  synced_ = false;
  return true;
}

std::string WorkArea::IndexKey(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > index_count()) return "";
  return indexes_[static_cast<size_t>(n - 1)]->ndx->expression();
}

// The table follows the cursor: its record, or the end when the cursor stands on none.
bool WorkArea::PlaceAtCursor() {
  NdxIndex& x = Controlling();
  uint32_t end = table_->record_count() + 1;
  if (!x.positioned()) {
    cursor_->Goto(end);
    synced_ = false;
    if (x.corrupt()) RaiseCorrupt();
    return false;
  }
  if (x.recno() >= end) {
    cursor_->Goto(end);
    RaiseCorrupt();
    return false;
  }
  cursor_->Goto(x.recno());
  synced_ = true;
  return true;
}

// One visible entry on; false (at the end) when there is none.
bool WorkArea::StepOrdered(bool forward) {
  NdxIndex& x = Controlling();
  do {
    if (!(forward ? x.Next() : x.Prev())) return PlaceAtCursor();
    if (!PlaceAtCursor()) return false;
  } while (Hidden());
  return true;
}

bool WorkArea::SyncCursor() {
  if (synced_) return true;
  if (cursor_->at_end()) return false;
  const OpenIndex& x = *indexes_[static_cast<size_t>(order_ - 1)];
  auto key = KeyOf(x);
  if (!key) return false;
  if (!x.ndx->Find(*key, cursor_->recno())) {
    RaiseCorrupt();
    return false;
  }
  synced_ = true;
  return true;
}

void WorkArea::GoEdgeOrdered(bool top) {
  NdxIndex& x = Controlling();
  bool on = top ? x.First() : x.Last();
  if (!on) {
    PlaceAtCursor();
  } else if (PlaceAtCursor() && Hidden()) {
    StepOrdered(top);
  }
  bof_ = cursor_->at_end();
}

void WorkArea::SkipOrdered(int64_t n) {
  if (n > 0) {
    if (cursor_->at_end() || !SyncCursor()) return;
    for (int64_t i = 0; i < n; ++i) {
      if (!StepOrdered(true)) return;
    }
    return;
  }
  if (n == 0) return;
  int64_t i = 0;
  if (cursor_->at_end()) {
    // Back from the end: the last visible record is the first step.
    GoEdgeOrdered(false);
    bof_ = false;
    if (cursor_->at_end()) {
      bof_ = true;
      return;
    }
    --i;
  } else if (!SyncCursor()) {
    return;
  }
  for (; i > n; --i) {
    if (!StepOrdered(false)) {
      GoEdgeOrdered(true);
      bof_ = true;
      return;
    }
  }
}

bool WorkArea::Seek(const Value& v) {
  if (!RequireTable()) return false;
  bof_ = false;
  found = false;
  if (order_ == 0) {
    rt_.errors.Raise(RuntimeError{ErrorClass::kDb, "database not indexed", "", {}});
    return false;
  }
  NdxIndex& x = Controlling();
  const CodePage& cp = table_->codepage();
  std::optional<std::string> key;
  char32_t bad = 0;
  if (x.key_type() == NdxIndex::KeyType::kChar && v.is_text()) {
    // A partial key finds the keys that begin with it, unless SET EXACT asks for all.
    std::string bytes;
    if (cp.Encode(v.text(), bytes, &bad)) {
      bytes.resize(cp.Boundary(bytes, x.key_length()));
      if (set_.Get(SetFlag::kExact)) bytes.resize(x.key_length(), ' ');
      key = std::move(bytes);
    }
  } else if (x.key_type() == NdxIndex::KeyType::kNumeric) {
    key = KeyBytes(v, x.key_type(), x.key_length(), cp, &bad);
  }
  if (bad != 0) {
    // No key holds a character that the table's code page lacks.
    cursor_->Goto(table_->record_count() + 1);
    synced_ = false;
    return false;
  }
  if (!key) {
    rt_.errors.Raise(RuntimeError{ErrorClass::kMisc, "type mismatch", "SEEK", {}});
    return false;
  }
  auto matches = [&] {
    std::string_view k = x.key();
    if (x.key_type() == NdxIndex::KeyType::kChar) return k.substr(0, key->size()) == *key;
    return k == *key;
  };
  x.Seek(*key);
  if (PlaceAtCursor() && Hidden()) StepOrdered(true);
  found = !cursor_->at_end() && x.positioned() && matches();
  if (!found && !set_.Get(SetFlag::kSoftseek)) {
    cursor_->Goto(table_->record_count() + 1);
    synced_ = false;
  }
  return found;
}

void WorkArea::UpdateIndexes(const std::vector<std::optional<std::string>>* before,
                             const std::vector<std::optional<std::string>>& after) {
  for (size_t i = 0; i < indexes_.size() && i < after.size(); ++i) {
    OpenIndex& x = *indexes_[i];
    if (before && !(*before)[i]) continue;  // its key could not be read; already raised
    if (!after[i] || (before && *(*before)[i] == *after[i])) continue;
    Status s;
    if (before) s = x.ndx->Remove(*(*before)[i], cursor_->recno());
    if (s.ok()) s = x.ndx->Insert(*after[i], cursor_->recno());
    if (!s.ok()) {
      rt_.errors.Raise(RuntimeError{ErrorClass::kDb, s.message(), "", {}});
      return;
    }
  }
  synced_ = false;
}

bool WorkArea::IndexOn(const std::string& key, const std::string& file) {
  if (!RequireTable()) return false;
  std::unique_ptr<CompiledExpr> expr = CompileHere(AllTrim(key));
  if (!expr) return false;
  // The key's type and length come from its value on the first record (or on the blank
  // record of an empty table).
  auto key_value = [&] {
    ErrorProtocol::Context context(rt_, "index key");
    return expr->Eval();
  };
  cursor_->Goto(1);
  const Value first = key_value();
  if (!first.is_text() && !first.is_number() && first.type() != Type::kDate) {
    if (!expr->given_up())
      rt_.errors.Raise(RuntimeError{ErrorClass::kMisc, "type mismatch", "INDEX", {}});
    return false;
  }
  const CodePage& cp = table_->codepage();
  const NdxIndex::KeyType type =
      first.is_text() ? NdxIndex::KeyType::kChar : NdxIndex::KeyType::kNumeric;
  // A field's key is its bytes, as wide as the field.
  const int field = first.is_text() ? KeyField(key) : -1;
  size_t length = 8;
  char32_t bad = 0;
  if (field >= 0) {
    length = std::min(static_cast<size_t>(table_->field(field).size), NdxIndex::kMaxKeyLength);
  } else if (first.is_text()) {
    std::string bytes;
    if (!cp.Encode(first.text(), bytes, &bad)) {
      rt_.errors.Raise(RuntimeError{ErrorClass::kDb, KeyCannotHold(bad, cp), "", {}});
      return false;
    }
    length = std::min(bytes.size(), NdxIndex::kMaxKeyLength);
  }
  if (length == 0) {
    rt_.errors.Raise(RuntimeError{ErrorClass::kDb, "zero length index key", "", {}});
    return false;
  }
  std::vector<NdxIndex::Entry> entries;
  entries.reserve(table_->record_count());
  for (uint32_t r = 1; r <= table_->record_count(); ++r) {
    cursor_->Goto(r);
    std::optional<std::string> bytes;
    if (field >= 0) {
      bytes = FitKey(std::string(cursor_->FieldBytes(field)), length, cp);
    } else {
      const Value v = key_value();
      if (expr->given_up()) return false;
      bytes = KeyBytes(v, type, length, cp, &bad);
    }
    if (!bytes) {
      // Nothing is written: an index missing a record would mislead every search.
      rt_.errors.Raise(bad != 0 ? RuntimeError{ErrorClass::kDb, KeyCannotHold(bad, cp), "", {}}
                                : RuntimeError{ErrorClass::kMisc, "type mismatch", "INDEX", {}});
      return false;
    }
    entries.push_back({std::move(*bytes), r});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [type](const NdxIndex::Entry& a, const NdxIndex::Entry& b) {
                     if (type == NdxIndex::KeyType::kChar) return a.key < b.key;
                     return NdxIndex::NumericKeyValue(a.key) < NdxIndex::NumericKeyValue(b.key);
                   });

  std::string name = WithDefaultExtension(AllTrim(file), ".NDX");
  for (;;) {
    std::string path = rt_.files.Resolve(name).value_or(name);
    errno = 0;
    Status s = NdxIndex::Write(path, AllTrim(key), type, length, entries);
    if (s.ok()) return SetIndex({path});
    rt_.files.SetErrno(errno);
    RuntimeError e{ErrorClass::kOpen, "open error", "INDEX", {Value::Char(name)}};
    if (!rt_.errors.Raise(e)) return false;
  }
}

}  // namespace varno
