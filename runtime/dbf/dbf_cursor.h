#ifndef VARNO_RUNTIME_DBF_DBF_CURSOR_H_
#define VARNO_RUNTIME_DBF_DBF_CURSOR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/dbf/dbf_format.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

// A current record of a table: its number and its bytes. Many cursors may stand on one
// table, each on a record of its own; a cursor is used by one thread at a time. Records
// are read in blocks of about kWindowBytes into the cursor's own window, so memory does
// not grow with the table.
//
// Writes go through a DbfWriter, which brings every cursor over the table up to date: a
// cursor whose window holds the written record holds its new bytes at once, so every
// cursor shows what the file now holds, and reading costs no check.
class DbfCursor {
 public:
  static constexpr size_t kWindowBytes = 128 * 1024;

  // Stands on record 1 (past the end of an empty table). The table outlives its cursors.
  explicit DbfCursor(const DbfTable& table);
  ~DbfCursor();
  DbfCursor(const DbfCursor&) = delete;
  DbfCursor& operator=(const DbfCursor&) = delete;

  const DbfTable& table() const { return *table_; }

  // The current record in record order: 1 to record_count(), or record_count() + 1
  // past the end, where the record is all blanks (and stays past the end when records
  // are added).
  uint32_t recno() const { return past_end_ ? table_->record_count() + 1 : recno_; }
  bool at_end() const { return past_end_; }
  // Makes record n current; a number outside 1 to record_count() goes past the end.
  // Moving to the next or previous record reads the following block of records at
  // once; other moves read one record.
  void Goto(uint32_t n) {
    if (n - window_first_ < window_count_) {
      recno_ = n;
      past_end_ = false;
      record_ = window_.data() + static_cast<size_t>(n - window_first_) * record_length();
      return;
    }
    Load(n);
  }
  // Bytes of the current record as the file holds them, record_length() of them.
  const uint8_t* record() const { return record_; }
  bool deleted() const { return record_[0] == dbf::kDeleted; }
  std::string_view FieldBytes(int i) const;
  // The one place where a field's bytes become a value. A NULL field reads as the blank
  // value of its type (blanks, 0, the empty date, .F., "").
  Value FieldValue(int i) const;
  // Whether field i is NULL: its bit in _NullFlags is set.
  bool IsNull(int i) const { return table_->IsNullOf(i, record_); }
  // The moment a datetime or timestamp field (T, @) holds; false when it holds none.
  bool FieldStamp(int i, dbf::Stamp* out) const { return table_->FieldStampOf(i, record_, out); }
  // Whether field i, a memo field, points at a memo.
  bool HasMemo(int i) const { return table_->HasMemoOf(i, record_); }

 private:
  friend class DbfWriter;

  size_t record_length() const { return table_->record_length(); }
  void Load(uint32_t n);
  // The current record's bytes in the window, for the writer (never the blank record).
  uint8_t* Writable() {
    return window_.data() + static_cast<size_t>(recno_ - window_first_) * record_length();
  }
  // After a write through another cursor: `length` bytes from `from` of record n are
  // `bytes` now.
  void Written(uint32_t n, size_t from, const uint8_t* bytes, size_t length);

  const DbfTable* table_;
  uint32_t window_capacity_ = 1;  // records the window can hold
  std::vector<uint8_t> window_;   // records window_first_ .. + window_count_ - 1
  uint32_t window_first_ = 0;
  uint32_t window_count_ = 0;
  uint32_t recno_ = 1;
  bool past_end_ = true;
  const uint8_t* record_ = nullptr;
  // While the writer runs the check of a memo field's REPLACE: that field and the text
  // it shows.
  int preview_memo_field_ = -1;
  const std::string* preview_memo_ = nullptr;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DBF_DBF_CURSOR_H_
