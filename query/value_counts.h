#ifndef VARNO_QUERY_VALUE_COUNTS_H_
#define VARNO_QUERY_VALUE_COUNTS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/value_tally.h"
#include "runtime/base/status.h"
#include "runtime/base/value.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan_engine.h"

namespace varno {

class Core;
class WorkArea;
class ValueScan;


// The distinct values the left side of a condition takes over a table's records, and how
// many records hold each: one scan with a hash table keyed on the value as stored (a
// field's bytes, or the computed value of an expression). Values are told apart as
// queries compare them: a blank number counts as 0, an unset logical as false, a NULL as
// the blank value of its type, so that a term built for a value counts its records.
// Memory is bounded: once the limits are reached no further value is collected, while the
// records of values already collected are still counted.
class ValueCounts {
 public:
  using Limits = ValueLimits;
  // Given the record just counted; true stops the scan there.
  using StopAsk = std::function<bool(uint32_t recno)>;

  // One distinct value: the records holding it, and the first of them.
  using Entry = ValueTally::Entry;

  // Counts the values of `left` (a field of the current work area, or an expression over
  // its fields) on every record from the first, moving as SKIP does: the caller chooses
  // the order, and SET DELETED leaves out deleted records as it does for COUNT. A left
  // side that does not compile fails; a handler that gives an evaluation up ends the scan
  // there. With `within`, only the records on which it holds are counted. The work area
  // must stay open while the object is used.
  static Result<ValueCounts> Scan(Core& rt, std::string_view left, const Limits& limits = {},
                                  const StopAsk& stop = {}, CompiledExpr* within = nullptr);

  ValueCounts(ValueCounts&&) noexcept;
  ValueCounts& operator=(ValueCounts&&) noexcept;
  ~ValueCounts();

  // The values in the order first met.
  size_t size() const { return tally_->size(); }
  const Entry& entry(size_t i) const { return tally_->entry(i); }
  // For a field's values: value i as the field's bytes hold it (for a logical field T, F
  // or a blank), so that it can be written without reading its record again; nothing for
  // values that bytes do not tell (an expression's, a field with null flags or lengths).
  std::optional<std::string_view> stored(size_t i) const {
    if (!keys_are_bytes_) return std::nullopt;
    return Key(i);
  }
  // Whether value i is blank: a field of blanks (or NULs), an unset logical, empty text.
  bool blank(size_t i) const;
  // Records counted, and those among them whose value came after the limits were reached.
  uint32_t records() const { return records_; }
  uint32_t uncollected() const { return uncollected_; }
  // The record the scan was stopped at (counted), 0 when it ran to the end.
  uint32_t stopped_at() const { return stopped_at_; }

  // Positions of the values, most frequent first (the first met first among equals).
  std::vector<uint32_t> ByCount() const;
  // Positions of the values in value order, blanks first: text as the runtime compares
  // it, numbers, dates and logicals by value. Values that only other dialects' binary
  // fields hold are read from their first record, which moves the record pointer.
  std::vector<uint32_t> ByValue();

 private:
  friend class ValueScan;
  enum class Kind : uint8_t;
  class Part;
  class Sink;
  // A record's key: its bytes, or `buf` filled; false when a handler gave it up.
  using KeyOf = std::function<bool(const ScanRecord& r, std::string_view& key, std::string& buf)>;

  // How the key of each record is taken: `key_of` gives keys of `key_size` bytes, or of
  // any length for 0; `serial` evaluates with the area on each record.
  struct Keys {
    KeyOf key_of;
    size_t key_size = 0;
    bool serial = false;
  };

  ValueCounts(WorkArea& area, const Limits& limits);
  Keys FieldKeys(int field);
  Keys ComputedKeys(CompiledExpr& left);
  // Once the scan is over: the values that compare equal made one.
  void Finish();
  std::string ComparedKey(std::string_view key);
  // A field's key (its bytes, a logical's T, F or blank) as the table reads it.
  Value FieldValueOfKey(std::string_view key);
  // Makes the values that compare equal one, their keys `key_size` bytes long.
  void MergeCompared(size_t key_size);
  std::string_view Key(size_t i) const;
  // Value i as the table or the expression gives it.
  Value ValueOf(size_t i);

  WorkArea* area_;
  CompiledExpr* within_ = nullptr;
  Limits limits_;
  Kind kind_;
  int field_ = -1;
  size_t key_size_ = 0;
  std::unique_ptr<ValueTally> tally_;
  uint32_t records_ = 0;
  uint32_t uncollected_ = 0;
  uint32_t stopped_at_ = 0;
  bool keys_are_bytes_ = false;  // each key is the field's bytes in the record
  std::vector<uint8_t> record_;  // a record for FieldValueOfKey
};

// ValueCounts::Scan in its three steps, for the values of several tables whose scans run
// side by side (RunScans): set up when made, then the scan of task() (none when the set-up
// failed), then End with how that scan ended. The object stays where it was made while
// the scan runs.
class ValueScan {
 public:
  ValueScan(Core& rt, std::string_view left, const ValueCounts::Limits& limits = {},
            const ValueCounts::StopAsk& stop = {}, CompiledExpr* within = nullptr);
  ValueScan(const ValueScan&) = delete;
  ValueScan& operator=(const ValueScan&) = delete;
  ~ValueScan();
  std::optional<ScanTask> task();
  // Once the scan of task() is over: the values counted, or why the set-up failed.
  Result<ValueCounts> End();

 private:
  Status status_;
  std::optional<ValueCounts> counts_;
  std::unique_ptr<CompiledExpr> left_;  // an expression's, evaluated on each record
  std::optional<CompiledExpr::Scan> trust_;
  std::unique_ptr<ValueCounts::Sink> sink_;
  ValueCounts::StopAsk stop_;
  ScanOptions options_;
};

}  // namespace varno

#endif  // VARNO_QUERY_VALUE_COUNTS_H_
