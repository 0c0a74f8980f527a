#ifndef VARNO_RUNTIME_XBASE_WORKAREAS_H_
#define VARNO_RUNTIME_XBASE_WORKAREAS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/dbf/ndx.h"
#include "runtime/xbase/settings.h"

namespace varno {

class CompiledExpr;
class Core;

// One work area: a table (or none) with its alias, record pointer (a cursor of its own
// over the table) and open indexes, and a writer when the table is open for writing.
// Navigation follows the controlling index when one is set and honours SET DELETED.
// Commands that need a table raise DB_ERROR "database required" without one.
class WorkArea {
 public:
  WorkArea(Core& rt, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  // nullptr when no table is open here.
  DbfTable* table() const { return table_.get(); }
  // The current record, nullptr when no table is open here. Moves go through the area.
  const DbfCursor* cursor() const { return cursor_.get(); }
  bool in_use() const { return table_ != nullptr; }
  // "" when no table is open.
  const std::string& alias() const { return alias_; }

  // GO TOP, GO BOTTOM, GOTO n, SKIP n. GOTO takes deleted records too; a number outside
  // 1 to LASTREC() goes to the end. SKIP past the last record stops at the end (EOF());
  // SKIP before the first stays on the first with BOF() true.
  void GoTop();
  void GoBottom();
  void Goto(uint32_t n);
  void Skip(int64_t n = 1) {
    // The step of every sequential scan: the next record in record order.
    if (n == 1 && table_ && order_ == 0 && !set_.Get(SetFlag::kDeleted)) {
      found = false;
      bof_ = false;
      cursor_->Goto(cursor_->recno() + 1);
      return;
    }
    SkipSlow(n);
  }

  bool eof() const { return table_ == nullptr || cursor_->at_end(); }
  bool bof() const { return bof_; }
  // RECNO(): LASTREC() + 1 at the end, 0 without a table.
  uint32_t recno() const { return table_ ? cursor_->recno() : 0; }
  // LASTREC() and RECCOUNT().
  uint32_t lastrec() const { return table_ ? table_->record_count() : 0; }
  bool deleted() const { return table_ && !cursor_->at_end() && cursor_->deleted(); }
  // Whether moves pass over records marked deleted (SET DELETED ON).
  bool hides_deleted() const { return set_.Get(SetFlag::kDeleted); }
  // FCOUNT(), FIELD(n) (1-based, "" outside), AFIELDS(array) (fills the array's
  // elements with field names, returns how many it stored).
  int fcount() const { return table_ ? table_->field_count() : 0; }
  std::string FieldName(int n) const;
  int AFields(Array& names) const;

  // APPEND BLANK, REPLACE field WITH value (field 0-based or by name). A number too wide
  // for its field raises DB_ERROR "field numeric overflow"; a value of another type
  // MISC_ERROR "type mismatch". REPLACE at the end of the table does nothing. A record
  // whose key in an open index would hold a character the table's code page lacks is
  // refused with DB_ERROR, and nothing is written.
  void AppendBlank();
  // APPEND BLANK and REPLACE of the leading fields with `values` as one write: the record
  // is never seen blank or half filled, also by a program killed while it is written.
  // Not for an area with indexes open (DB_ERROR).
  void Append(std::span<const Value> values);
  void Replace(int field, const Value& v);
  void Replace(std::string_view field, const Value& v);
  // DELETE (true) and RECALL (false) of the current record; at the end of the table they
  // do nothing.
  void SetDeleted(bool deleted);

  // SET INDEX TO files: closes the open indexes, opens these (".NDX" added to a name
  // without an extension), the first controlling, and goes to the first record in its
  // order; no files leaves record order. A file that cannot be opened raises OPEN_ERROR
  // (MODEL "SET INDEX"; giving up skips it); a damaged one DB_ERROR "index file
  // corrupted". Returns whether every file was opened.
  bool SetIndex(const std::vector<std::string>& files);
  // SET ORDER TO n: index n controls the order (0 = record order); the record stays.
  // False, changing nothing, for a number outside 0 to the number of open indexes.
  bool SetOrder(int n);
  int index_order() const { return order_; }
  int index_count() const { return static_cast<int>(indexes_.size()); }
  // INDEXKEY(n): the key expression of open index n (0 = the controlling one), "" when
  // there is none.
  std::string IndexKey(int n) const;
  // SEEK value in the controlling index: a character value matches keys that begin with
  // it (the whole key under SET EXACT), numbers and dates match equal keys. Found: that
  // record, FOUND() true. Not found: the end of the table, or under SET SOFTSEEK the
  // record with the next higher key. A text holding a character the table's code page
  // lacks matches no key: the end of the table. Returns FOUND().
  bool Seek(const Value& v);
  // INDEX ON key TO file: writes an index of the table's records on the key expression
  // (character keys of up to 100 bytes, numbers, dates) and opens it as the only index.
  bool IndexOn(const std::string& key, const std::string& file);

  // Set by LOCATE, CONTINUE and SEEK; cleared by every other move.
  bool found = false;

 private:
  struct OpenIndex;
  friend class WorkAreas;
  void Attach(std::unique_ptr<DbfTable> table, std::string alias);
  void Close();
  // Raises DB_ERROR "database required" when no table is open; false then.
  bool RequireTable();
  bool Hidden() const;  // the current record is skipped under SET DELETED
  void SkipHiddenForward();
  // Moves back over hidden records; false when none is left before.
  bool SkipHiddenBackward();
  void RaiseWriteError(const Status& s);
  void SkipSlow(int64_t n);
  // Index order.
  NdxIndex& Controlling() const;
  bool OpenOneIndex(const std::string& name);
  std::unique_ptr<CompiledExpr> CompileHere(const std::string& text);
  // The character field that the key `expression` names alone, -1 when it builds its key.
  int KeyField(std::string_view expression) const;
  // Whether an open index has a key its expression builds.
  bool HasBuiltKey() const;
  // The key of the current record for index `x`, or nullopt when the key's value does
  // not fit the index: of another type (DB_ERROR "index file corrupted" raised), or text
  // holding a character the table's code page lacks (DB_ERROR raised, or, given
  // `refused`, the error put there).
  std::optional<std::string> KeyOf(const OpenIndex& x, Status* refused = nullptr);
  // The keys of the current record for every open index; the first refusal of KeyOf.
  Status KeysOfCurrent(std::vector<std::optional<std::string>>& keys);
  bool PlaceAtCursor();
  bool StepOrdered(bool forward);
  bool SyncCursor();
  void GoEdgeOrdered(bool top);
  void SkipOrdered(int64_t n);
  void RaiseCorrupt();
  // After a write of the current record: its entry in each index is moved from the key
  // it had `before` (nullptr after APPEND BLANK: added) to the key it has `after`.
  void UpdateIndexes(const std::vector<std::optional<std::string>>* before,
                     const std::vector<std::optional<std::string>>& after);

  Core& rt_;
  const Settings& set_;
  int number_;
  // The cursor and the writer stand on the table: they go first.
  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<DbfCursor> cursor_;
  std::unique_ptr<DbfWriter> writer_;  // nullptr for a table opened read-only
  std::string alias_;
  bool bof_ = false;
  std::vector<std::unique_ptr<OpenIndex>> indexes_;
  int order_ = 0;
  bool synced_ = false;  // the controlling index's cursor stands on the current record
};

// The 250 work areas, numbered from 1, and the current one.
class WorkAreas {
 public:
  static constexpr int kCount = 250;

  explicit WorkAreas(Core& rt);
  ~WorkAreas();

  WorkArea& current() { return *areas_[static_cast<size_t>(current_ - 1)]; }
  int current_number() const { return current_; }
  // SELECT n; SELECT 0 takes the lowest free area (DB_ERROR when none is free).
  // Numbers outside 0 to 250 change nothing and give false.
  bool Select(int n);
  // SELECT alias: an open table's alias, ignoring case; else a number, or a letter A-J
  // for areas 1-10. False, changing nothing, when nothing matches.
  bool SelectAlias(std::string_view alias);
  // The area holding a table under that alias (the current area first), or nullptr.
  WorkArea* Find(std::string_view alias);
  // Area n (1-250), or nullptr.
  WorkArea* At(int n);
  // ALIAS(n); ALIAS() is Alias(current_number()). "" for a free or invalid area.
  std::string Alias(int n) const;

  // USE name [ALIAS a] in the current area: closes what is open there, opens the table
  // (".DBF" added when the name has no extension; the name resolved as DOS would) and
  // goes to its first record. A failure raises OPEN_ERROR (INFO "open error", MODEL
  // "USE", the file name): a retry tries again, giving up leaves the area free.
  // Returns whether a table is open. `mode` kReadOnly opens it for reading alone, for
  // those that never write it.
  bool Use(const std::string& name, std::string_view alias = "",
           DbfTable::Mode mode = DbfTable::Mode::kReadWrite);
  // USE with no name: closes the current area.
  void Close();
  void CloseAll();
  // Why the last USE failed ("truncated header", "No such file or directory", ...).
  const std::string& last_open_error() const { return last_open_error_; }

  // The alias a table file gets: its base name upper-cased and made a valid name (letters,
  // digits, _; not starting with a digit). A base name of up to 10 characters gives that
  // name cut to 10; a longer one gives its first 7 characters, "_" and two base-36 digits
  // (0-9, A-Z) of the 32-bit FNV-1a hash of the upper-cased base name, taken modulo 1296.
  static constexpr size_t kAliasLength = 10;
  static std::string AliasFor(std::string_view path);

 private:
  Core& rt_;
  std::vector<std::unique_ptr<WorkArea>> areas_;
  int current_ = 1;
  std::string last_open_error_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_WORKAREAS_H_
