/*
 * Moves record pointers, writes records and picks the current area for a set of xBase work areas.
 * WorkAreas::Use closes the current area, opens a table and hands it to WorkArea::Attach, which
 * builds a cursor and perhaps a writer over it and goes to the first record. Moves in record order
 * run on the cursor alone; with order_ above 0 they go to the index routines. AppendBlank and
 * Replace write through the writer and then bring the open indexes up to date. The answer to a
 * raised error decides whether Use or a lookup by field name tries again.
 */
#include "runtime/xbase/workareas.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "runtime/base/text.h"
#include "runtime/xbase/core.h"

namespace varno {

namespace {

// Only `name` is trimmed and upper-cased, so `alias` must already be in the upper-case form
// AliasFor gives: "cust " matches "CUST", but a stored "cust" would match nothing.
bool SameAlias(std::string_view alias, std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (alias.size() != name.size()) return false;
  for (size_t i = 0; i < alias.size(); ++i) {
    if (alias[i] != std::toupper(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// DOS code for a table that is not a valid table: "Invalid format".
constexpr int kInvalidFormat = 11;
// DOS code for a file another program keeps locked: "Sharing violation".
constexpr int kSharingViolation = 32;

}  // namespace

// --- WorkArea ---------------------------------------------------------------------------

void WorkArea::Attach(std::unique_ptr<DbfTable> table, std::string alias) {
  table_ = std::move(table);
  // Cursor and writer both refer to *table_, so the table is moved in first. Without a writer, the
  // write methods refuse.
  cursor_ = std::make_unique<DbfCursor>(*table_);
  writer_ = table_->writable() ? std::make_unique<DbfWriter>(*table_) : nullptr;
  alias_ = std::move(alias);
  GoTop();
}

bool WorkArea::RequireTable() {
  if (table_) return true;
  rt_.errors.Raise(RuntimeError{ErrorClass::kDb, "database required", "", {}});
  return false;
}

bool WorkArea::Hidden() const {
  // The end counts as visible, so that both skipping loops stop there.
  return cursor_->deleted() && !cursor_->at_end() && set_.Get(SetFlag::kDeleted);
}

void WorkArea::SkipHiddenForward() {
  while (!cursor_->at_end() && Hidden()) cursor_->Goto(cursor_->recno() + 1);
}

bool WorkArea::SkipHiddenBackward() {
  // Going below record 1 would ask for record 0, which Goto treats as the end. On false the cursor
  // is still on hidden record 1, and the caller has to move it.
  while (Hidden()) {
    if (cursor_->recno() == 1) return false;
    cursor_->Goto(cursor_->recno() - 1);
  }
  return true;
}

void WorkArea::GoTop() {
  if (!RequireTable()) return;
  found = false;
  if (order_ > 0) return GoEdgeOrdered(true);
  cursor_->Goto(1);
  SkipHiddenForward();
  bof_ = cursor_->at_end();
}

void WorkArea::GoBottom() {
  if (!RequireTable()) return;
  found = false;
  if (order_ > 0) return GoEdgeOrdered(false);
  // In an empty table this is Goto(0), which lands on the end. With 1, 3, 4 and 6 of six records
  // hidden, the walk goes from 6 to 5 and stops.
  cursor_->Goto(table_->record_count());
  if (!SkipHiddenBackward()) cursor_->Goto(table_->record_count() + 1);
  bof_ = cursor_->at_end();
}

void WorkArea::Goto(uint32_t n) {
  if (!RequireTable()) return;
  found = false;
  bof_ = false;
  synced_ = false;
  cursor_->Goto(n);
}

void WorkArea::SkipSlow(int64_t n) {
  if (!RequireTable()) return;
  found = false;
  bof_ = false;
  if (order_ > 0) return SkipOrdered(n);
  if (n > 0) {
    for (int64_t i = 0; i < n && !cursor_->at_end(); ++i) {
      cursor_->Goto(cursor_->recno() + 1);
      SkipHiddenForward();
    }
    return;
  }
  // Each step looks for the next visible record below. With six visible records, SKIP -10 from 6
  // takes five steps to reach 1; the sixth finds `from` at 1 and ends the loop through GoTop.
  // GoTop sets bof_ itself, so bof_ = true has to follow it.
  for (int64_t i = 0; i > n; --i) {
    uint32_t from = cursor_->recno();
    if (from <= 1) {
      // Before the first record: BOF() is true and the first visible record is current.
      GoTop();
      bof_ = true;
      return;
    }
    // From the end, recno() is record_count() + 1, so the first step back gives the last record.
    cursor_->Goto(std::min(from - 1, table_->record_count()));
    if (!SkipHiddenBackward()) {
      GoTop();
      bof_ = true;
      return;
    }
  }
}

std::string WorkArea::FieldName(int n) const {
  if (!table_ || n < 1 || n > table_->field_count()) return "";
  return table_->field(n - 1).name;
}

int WorkArea::AFields(Array& names) const {
  int stored = 0;
  for (int i = 0; i < fcount() && static_cast<size_t>(i) < names.size(); ++i, ++stored) {
    names[static_cast<size_t>(i)] = Value::Char(table_->field(i).name);
  }
  return stored;
}

void WorkArea::RaiseWriteError(const Status& s) {
  if (writer_ && writer_->last_errno() != 0) rt_.files.SetErrno(writer_->last_errno());
  rt_.errors.Raise(RuntimeError{ErrorClass::kDb, s.message(), "", {}});
}

void WorkArea::AppendBlank() {
  if (!RequireTable()) return;
  found = false;
  bof_ = false;
  synced_ = false;
  // The new record's keys are those of the blank record past the end; a key that cannot
  // be stored refuses the record before it is added.
  const uint32_t was = cursor_->recno();
  cursor_->Goto(table_->record_count() + 1);
  std::vector<std::optional<std::string>> keys;
  Status fit = KeysOfCurrent(keys);
  cursor_->Goto(was);
  if (!fit.ok()) return RaiseWriteError(fit);
  Status s = writer_ ? writer_->AppendBlank(*cursor_) : DbfWriter::Refusal(*table_);
  if (!s.ok()) return RaiseWriteError(s);
  UpdateIndexes(nullptr, keys);
}

void WorkArea::Append(std::span<const Value> values) {
  if (!RequireTable()) return;
  if (!indexes_.empty()) {
    return RaiseWriteError(Status::Error("append of a whole record with indexes open"));
  }
  found = false;
  bof_ = false;
  synced_ = false;
  Status s = writer_ ? writer_->Append(*cursor_, values) : DbfWriter::Refusal(*table_);
  if (!s.ok()) return RaiseWriteError(s);
}

void WorkArea::Replace(int field, const Value& v) {
  if (!RequireTable() || field < 0 || field >= table_->field_count()) return;
  // Tested before the type, so at the end of the table even a value of the wrong type raises
  // nothing.
  if (cursor_->at_end()) return;
  if (!DbfWriter::Accepts(table_->field(field), v)) {
    rt_.errors.Raise(RuntimeError{ErrorClass::kMisc, "type mismatch", "REPLACE", {}});
    return;
  }
  // The old keys have to be read before the write, while the record still holds them;
  // UpdateIndexes needs them to find the entries to move.
  std::vector<std::optional<std::string>> before;
  for (const auto& x : indexes_) before.push_back(KeyOf(*x));
  // Keys the expressions build are worked out on the record as it will be, before it is
  // written, so that one the table's code page cannot hold refuses the write. A field's
  // key is its bytes, which always fit.
  std::vector<std::optional<std::string>> after;
  std::function<Status()> check;
  if (HasBuiltKey()) check = [&] { return KeysOfCurrent(after); };
  Status s = writer_ ? writer_->Replace(*cursor_, field, v, check) : DbfWriter::Refusal(*table_);
  if (!s.ok()) return RaiseWriteError(s);
  // Without a check, the keys are plain field bytes and can be read from the record just written.
  // With one, `after` was filled when the writer ran it.
  if (!check) KeysOfCurrent(after);
  UpdateIndexes(&before, after);
}

void WorkArea::SetDeleted(bool deleted) {
  if (!RequireTable() || cursor_->at_end()) return;
  Status s = writer_ ? writer_->SetDeleted(*cursor_, deleted) : DbfWriter::Refusal(*table_);
  if (!s.ok()) return RaiseWriteError(s);
}

void WorkArea::Replace(std::string_view field, const Value& v) {
  if (!RequireTable()) return;
  int i = table_->FindField(field);
  if (i < 0) {
    for (;;) {
      // A true answer means try again: the name is looked up anew, and asked about again until it
      // is found or given up.
      RuntimeError e{
          ErrorClass::kUndef, "undefined identifier", "_1", {Value::Char(std::string(field))}};
      if (!rt_.errors.Raise(e)) return;
      if ((i = table_->FindField(field)) >= 0) break;
    }
  }
  Replace(i, v);
}

// --- WorkAreas --------------------------------------------------------------------------

WorkAreas::WorkAreas(Core& rt) : rt_(rt) {
  areas_.reserve(kCount);
  // Area n sits at index n - 1, which current(), At() and Alias() count on. Each area is allocated
  // on its own, so pointers to it hold as long as WorkAreas does.
  for (int n = 1; n <= kCount; ++n) areas_.push_back(std::make_unique<WorkArea>(rt, n));
}

WorkAreas::~WorkAreas() = default;

bool WorkAreas::Select(int n) {
  if (n < 0 || n > kCount) return false;
  if (n == 0) {
    for (const auto& a : areas_) {
      if (!a->in_use()) {
        current_ = a->number();
        return true;
      }
    }
    rt_.errors.Raise(RuntimeError{ErrorClass::kDb, "no free work area", "", {}});
    return false;
  }
  current_ = n;
  return true;
}

WorkArea* WorkAreas::Find(std::string_view alias) {
  if (SameAlias(current().alias(), alias) && current().in_use()) return &current();
  for (const auto& a : areas_) {
    if (a->in_use() && SameAlias(a->alias(), alias)) return a.get();
  }
  return nullptr;
}

bool WorkAreas::SelectAlias(std::string_view alias) {
  if (WorkArea* a = Find(alias)) {
    current_ = a->number();
    return true;
  }
  const std::string name = AllTrim(alias);
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    // Three digits at most keep std::stoi in range; Select turns away 251 to 999. "0" takes the
    // lowest free area.
    return name.size() <= 3 && Select(std::stoi(name));
  }
  if (name.size() == 1) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter >= 'A' && letter <= 'J') return Select(letter - 'A' + 1);
  }
  return false;
}

WorkArea* WorkAreas::At(int n) {
  if (n < 1 || n > kCount) return nullptr;
  return areas_[static_cast<size_t>(n - 1)].get();
}

std::string WorkAreas::Alias(int n) const {
  if (n < 1 || n > kCount) return "";
  return areas_[static_cast<size_t>(n - 1)]->alias();
}

std::string WorkAreas::AliasFor(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string alias;
  for (char c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    alias += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  if (alias.empty() || std::isdigit(static_cast<unsigned char>(alias[0]))) alias = "_" + alias;
  // The length tested is that of the file's base name, not of the alias: "1234567890" has 10
  // characters, becomes "_1234567890" and is cut to "_123456789".
  if (base.size() <= kAliasLength) return alias.substr(0, kAliasLength);
  // Long names share their first characters often (a folder of exports, a series of
  // maps): a hash of the whole name keeps their aliases, and so their stored queries, apart.
  uint32_t hash = 2166136261u;  // 32-bit FNV-1a
  for (char c : base) {
    hash ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    hash *= 16777619u;
  }
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const uint32_t pair = hash % (36 * 36);
  // 7 + 1 + 2 characters. A `pair` of 906 gives 906 / 36 = 25, which is P, and 906 % 36 = 6, so
  // the alias ends in "_P6".
  return alias.substr(0, kAliasLength - 3) + "_" + kDigits[pair / 36] + kDigits[pair % 36];
}

bool WorkAreas::Use(const std::string& name, std::string_view alias, DbfTable::Mode mode) {
  current().Close();
  std::string file = WithDefaultExtension(AllTrim(name), ".DBF");
  for (;;) {
    // Resolved again on each try, since the error handler may have put the file in place
    // meanwhile.
    std::string path = rt_.files.Resolve(file).value_or(file);
    DbfTable::OpenError why;
    auto table = DbfTable::Open(path, mode, &why);
    rt_.files.set_neterr(why.locked);
    if (table.ok()) {
      last_open_error_.clear();
      // A given alias goes through AliasFor too, which upper-cases it as SameAlias needs and
      // shortens it when long.
      current().Attach(std::move(*table), alias.empty() ? AliasFor(path) : AliasFor(alias));
      return true;
    }
    last_open_error_ = table.status().message();
    if (why.sys_errno != 0) {
      rt_.files.SetErrno(why.sys_errno);
    } else {
      rt_.files.SetDosError(why.locked ? kSharingViolation : kInvalidFormat);
    }
    RuntimeError e{ErrorClass::kOpen, "open error", "USE", {Value::Char(file)}};
    if (!rt_.errors.Raise(e)) return false;
  }
}

void WorkAreas::Close() { current().Close(); }

void WorkAreas::CloseAll() {
  for (const auto& a : areas_) a->Close();
}

}  // namespace varno
