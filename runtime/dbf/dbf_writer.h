#ifndef VARNO_RUNTIME_DBF_DBF_WRITER_H_
#define VARNO_RUNTIME_DBF_DBF_WRITER_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/base/value.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

// The writes of a table: appends, REPLACE, DELETE and RECALL, each on the record of a
// cursor over the table. Every write leaves the file a valid table, and every cursor
// over the table reads what it wrote. A table opened read-only refuses every write with
// the reason ("table is read-only: opened for reading").
class DbfWriter {
 public:
  explicit DbfWriter(DbfTable& table) : table_(table) {}
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  // Why writes to `table` are refused: "table is read-only", with the reason when there
  // is one; ok when they are not.
  static Status Refusal(const DbfTable& table);

  // Whether `v` can be stored in field `f` (C and M take text, N numbers, D dates, L
  // logicals).
  static bool Accepts(const FieldDesc& f, const Value& v);
  // APPEND BLANK: adds a blank record, under the table's lock, and makes it current on `at`.
  Status AppendBlank(DbfCursor& at);
  // Adds a record holding `values` (field i gets values[i]; fields past them stay blank)
  // and makes it current on `at`. The record goes out under the lock in one write, before
  // the header counts it, so a program killed at any moment leaves either no new record
  // or the whole one. A value that cannot be stored refuses the record; nothing is written.
  Status Append(DbfCursor& at, std::span<const Value> values);
  // Writes `v` into field i of the record `at` stands on. Fails with "field numeric
  // overflow" when a number does not fit its field, and changes nothing then. `check`,
  // when given, runs before anything is written, with `at` showing the new value (to
  // record(), FieldBytes and FieldValue); an error from it refuses the write.
  Status Replace(DbfCursor& at, int i, const Value& v,
                 const std::function<Status()>& check = nullptr);
  // DELETE / RECALL of the record `at` stands on.
  Status SetDeleted(DbfCursor& at, bool deleted);
  // errno of the last failed write, 0 when none.
  int last_errno() const { return errno_; }

 private:
  // Whether `at` can be written: the table is writable and `at` stands on a record.
  Status CanWrite(const DbfCursor& at) const;
  // Writes bytes from..from + length - 1 of `at`'s record to the file.
  Status WriteCurrent(DbfCursor& at, size_t from, size_t length);
  // The bytes `v` takes in field i, field-wide; for a memo field its text as stored goes
  // to `memo` instead. Fails as Replace does.
  Status EncodeValue(int i, const Value& v, std::string& bytes, std::string& memo) const;
  // Writes a memo field's text `memo` to the memo file and makes `bytes` its block number.
  Status StoreMemo(const std::string& memo, std::string& bytes);
  // Writes `record` after the records the file counts, then the count: see Append.
  Status AppendRecord(DbfCursor& at, const std::vector<uint8_t>& record);
  // Runs `check` with field i of `at`'s record showing `bytes`, or, for a memo field, the
  // text `memo`.
  Status CheckAsWritten(DbfCursor& at, int i, std::string_view bytes, const std::string& memo,
                        const std::function<Status()>& check);
  // Writes today's date, and the record count when `count` is given.
  Status TouchHeader(const uint32_t* count);
  // After a write of bytes from..from + length - 1 of `at`'s record: the other cursors
  // whose windows hold that record hold them too.
  void Share(const DbfCursor& at, size_t from, size_t length);
  Status Failed(int err);

  DbfTable& table_;
  int errno_ = 0;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DBF_DBF_WRITER_H_
