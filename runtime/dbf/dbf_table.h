#ifndef VARNO_RUNTIME_DBF_DBF_TABLE_H_
#define VARNO_RUNTIME_DBF_DBF_TABLE_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/base/codepage.h"
#include "runtime/base/date.h"
#include "runtime/base/status.h"
#include "runtime/base/unique_fd.h"
#include "runtime/base/value.h"
#include "runtime/dbf/dbf_format.h"
#include "runtime/dbf/dbt.h"

namespace varno {

class DbfCursor;

namespace dbf {
struct Dialect;
struct Stamp;
}  // namespace dbf

// One field of a table.
struct FieldDesc {
  std::string name;         // upper-cased
  std::string stored_name;  // as the file spells it (trailing blanks dropped)
  char type;                // the type of its values: C N D L M
  int width;                // display width of its values
  int decimals;
  size_t offset;  // within the record, the deletion flag being byte 0
  // The file's type letter and the field's bytes in the record. They differ from `type`
  // and `width` only for fields of other dialects (F I Y B T ...), whose bytes must go
  // through DbfTable::FieldValueOf.
  char stored = 0;
  int size = 0;
  // Character data in the table's code page (not a binary column), decoded as read.
  bool text = false;
  // Of a type letter its dialect does not define: read as its bytes in hexadecimal, and
  // refused in expressions.
  bool unknown = false;
  // Bits of the record's _NullFlags column (Visual FoxPro), -1 for none: set when the
  // field is NULL, and for V and Q fields when their last byte holds their value's length.
  // Such a field's bytes are read only through DbfTable::FieldValueOf.
  int null_bit = -1;
  int length_bit = -1;
};

// A field to create: name, type letter (C N D L M), width and decimals.
struct FieldSpec {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

// How the bytes of dBASE III fields read; compiled expressions that read record bytes
// directly use these same rules. C: the file's bytes decoded from the table's code page.
// N: leading blanks and a sign allowed, NUL bytes read as blanks, blanks read as 0,
// reading stops at the first character that cannot continue the number.
double DecodeNumeric(const uint8_t* p, size_t n);
// D: YYYYMMDD; blanks or anything else are the empty date.
int32_t DecodeDate(const uint8_t* p, size_t n);
// L: T t Y y are true, anything else false.
inline bool DecodeLogical(uint8_t b) { return b == 'T' || b == 't' || b == 'Y' || b == 'y'; }

// A DBF table: dBASE III tables (versions 0x03 and 0x83, fields C N D L M) are read and
// written; tables of other dialects open read-only. The table holds what its readers
// share: the header, the fields, the code page and the memo file, and reads records for
// them. Readers stand on records through cursors of their own (DbfCursor) or read blocks
// of records into buffers of their own (ReadRecords); writes go through a DbfWriter.
// Once open, a table is only read, by any number of readers on any threads, while
// nothing writes it.
class DbfTable {
  // Only Open makes a table; the constructor is public for std::make_unique alone.
  struct Token {
    explicit Token() = default;
  };

 public:
  enum class Mode { kReadWrite, kReadOnly };
  // Why an open failed, beyond its message.
  struct OpenError {
    int sys_errno = 0;    // the failing system call's errno, 0 for a malformed file
    bool locked = false;  // another program holds a lock on the table
  };

  // The read-only reason of a table damaged by a header that counts records it lacks.
  static constexpr std::string_view kOvercounted =
      "its header counts more records than the file holds";

  // Opens the DBF table at `path`, for writing when `mode` asks it and the file and its
  // dialect allow it (else read-only). A malformed file fails to open; so does a table
  // locked by another program. The table's memo file is looked up beside it; a missing
  // one makes its memos read as "".
  static Result<std::unique_ptr<DbfTable>> Open(const std::string& path,
                                                Mode mode = Mode::kReadWrite,
                                                OpenError* why = nullptr);
  // Writes an empty table with these fields at `path` (and its memo file when it has
  // memo fields), replacing any file. The fields must be valid (see ValidateFields).
  static Status Create(const std::string& path, const std::vector<FieldSpec>& fields);
  // Checks names (letters, digits and _, starting with a letter, at most 10, unique),
  // types and widths (C 1-254, N 1-19 with fewer decimals than width - 1, D 8, L 1,
  // M 10).
  static Status ValidateFields(const std::vector<FieldSpec>& fields);

  explicit DbfTable(Token) {}
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  const std::string& path() const { return path_; }
  uint8_t version() const { return version_; }
  const dbf::Dialect& dialect() const { return *dialect_; }
  // Date of last update from the header (day number; the empty date when invalid). Its
  // year byte counts years since 1900, but some programs write the year's last two
  // digits: a byte under 100 is read in the 100 years from `epoch` on, as a two-digit
  // year is (no table was written before 1946).
  int32_t last_update(int epoch = DefaultEpoch()) const;
  // Whether the table was opened for writing.
  bool writable() const { return writable_; }
  // Why writes are refused ("its header counts more records than the file holds"); ""
  // when they are not.
  const std::string& read_only_reason() const { return read_only_reason_; }
  bool has_memo_file() const { return memo_ != nullptr; }
  // The memo file the table's memo fields need when it could not be opened (missing or
  // unreadable), "" otherwise: a memo then reads as "" though the record points at one.
  const std::string& missing_memo() const { return missing_memo_; }
  // Whether field i, a memo field, of `record` points at a memo.
  bool HasMemoOf(int i, const uint8_t* record) const;
  // The memo file's path and block size ("" and 0 without one).
  const std::string& memo_path() const { return memo_path_; }
  size_t memo_block_size() const { return memo_ ? memo_->block_size() : 0; }
  size_t header_length() const { return header_length_; }
  uint8_t language_driver() const { return driver_; }
  // Where codepage() came from when the table was opened.
  CodePageSource codepage_source() const { return codepage_source_; }
  // For a table read as code page 437 only because nothing declares its code page: the
  // code page a charset detector takes its text to be in ("WINDOWS-1252"), which
  // VARNO_CODEPAGE=auto reads it in; "" when the text is ASCII, UTF-8 or plausible 437.
  const std::string& text_looks_like() const { return text_looks_like_; }
  // The code page of the character data in the file. Character fields and memo text are
  // decoded from it as they are read, and encoded in it as they are written; a character
  // it cannot hold is refused.
  const CodePage& codepage() const { return *codepage_; }
  // Reads and writes the character data as being in `cp` from now on.
  void SetCodePage(const CodePage& cp) {
    codepage_ = &cp;
    NameFields();
  }
  // The same for a code page the user picked for a look (codepage_source() says so),
  // but the field names keep the reading they had: queries, compiled or stored, and the
  // lists of fields name the fields by them. A .cpg file names them anew when the table
  // is opened again.
  void ChooseCodePage(const CodePage& cp) {
    codepage_ = &cp;
    codepage_source_ = CodePageSource::kChosen;
    text_looks_like_.clear();
  }
  // Writes a .cpg file beside the table naming its code page (replacing the one there),
  // so that it reads in that code page from now on.
  Status WriteCpg() const;

  int field_count() const { return static_cast<int>(fields_.size()); }
  const FieldDesc& field(int i) const { return fields_[static_cast<size_t>(i)]; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  // 0-based index of the first field of that name (ignoring case), -1 when absent.
  int FindField(std::string_view name) const;

  uint32_t record_count() const { return count_; }
  // The record count the header states; record_count() is the smaller of it and the
  // number of whole records the file's length holds.
  uint32_t stated_count() const { return stated_count_; }
  // The number of whole records after the header that the file held when opened.
  uint64_t records_in_file() const { return records_in_file_; }
  size_t record_length() const { return record_length_; }

  // The record past the end: record_length() blanks. The reads below take it as no
  // record (no memo, no NULL).
  const uint8_t* blank_record() const { return blank_.data(); }

  // The one place where a field's bytes become a value: field i of `record`,
  // record_length() bytes of this table (a cursor's, or a block a reader of its own
  // holds). A NULL field reads as the blank value of its type (blanks, 0, the empty
  // date, .F., ""). Safe from several threads at once.
  Value FieldValueOf(int i, const uint8_t* record) const;
  // Memo field i of `record` with its text whole, however long: FieldValueOf reads memo
  // text up to Dbt::kMaxMemo bytes. Safe from several threads at once.
  Value WholeMemoOf(int i, const uint8_t* record) const;
  // Reads records first to first + n - 1 (each of record_length() bytes) into `out`, in
  // one read; records the file no longer holds read as blanks. May run on several threads.
  void ReadRecords(uint32_t first, uint32_t n, uint8_t* out) const;
  // Whether a read found the file shorter than its record count says: another program
  // cut it while it was open, and the records past its end read as blanks.
  bool cut_short() const { return cut_short_.load(std::memory_order_relaxed); }
  // Whether field i of `record` is NULL: its bit in _NullFlags is set.
  bool IsNullOf(int i, const uint8_t* record) const {
    const FieldDesc& f = field(i);
    if (f.null_bit < 0 || null_flags_ == 0 || record == blank_.data()) return false;
    return (record[null_flags_ + static_cast<size_t>(f.null_bit) / 8] >> (f.null_bit % 8)) & 1;
  }
  // The moment a datetime or timestamp field (T, @) of `record` holds; false when it
  // holds none.
  bool FieldStampOf(int i, const uint8_t* record, dbf::Stamp* out) const;

 private:
  friend class DbfCursor;
  friend class DbfWriter;

  // Header date bytes for today: years since 1900, month, day.
  static void StampToday(uint8_t* p);
  // Whether a sample of the table's text (character fields of records spread through
  // the file, and the start of memos they point to) is all valid UTF-8 and holds a
  // multi-byte sequence. The sample is bounded in bytes, whatever the table's size.
  bool TextLooksUtf8() const;
  // Hands `take` the bytes of the sample TextLooksUtf8 reads, piece by piece, until it
  // returns false.
  void SampleText(const std::function<bool(std::string_view)>& take) const;
  // What a charset detector takes the sample to be ("WINDOWS-1252"), when it is neither
  // ASCII, UTF-8 nor plausible code page 437; "" otherwise.
  std::string GuessTextCharset() const;
  // Sets text_looks_like(), and with VARNO_CODEPAGE=auto the code page to that guess.
  void GuessCodePage();
  Status ParseHeader(const std::vector<uint8_t>& header, uint64_t file_size);
  // Reads the field descriptors (`level7`: 48 bytes each) up to the header's terminator.
  Status ReadDescriptors(const std::vector<uint8_t>& h, bool level7, std::vector<uint8_t>* flags);
  // Numbers the _NullFlags bits of the fields and drops the system columns.
  void TakeFlags(const std::vector<uint8_t>& flags);
  // The fields' names from their stored bytes in the table's code page; a name that an
  // earlier field has already gets "_2", "_3", ... after it.
  void NameFields();
  // The value of a field kept in binary (I Y B O T @ and level 7's +); nothing for the
  // other fields.
  // The memo that field f of `record` points at, read up to `limit` (Dbt::Read).
  Value MemoValue(const FieldDesc& f, const uint8_t* record, size_t limit) const;
  std::optional<Value> BinaryValue(const FieldDesc& f, const uint8_t* p, bool at_end) const;
  bool FieldStampAt(const FieldDesc& f, const uint8_t* p, dbf::Stamp* out) const;
  void OpenMemo();
  // A memo file to append to, made anew when the table's went missing.
  Status EnsureMemoFile();

  std::string path_;
  UniqueFd fd_;
  std::unique_ptr<Dbt> memo_;
  std::string memo_path_;
  std::string missing_memo_;
  uint8_t version_ = 0;
  const dbf::Dialect* dialect_ = nullptr;
  uint8_t driver_ = 0;
  std::array<uint8_t, 3> updated_{};  // the header's date bytes: year, month, day
  bool writable_ = false;
  std::string read_only_reason_;  // why the file cannot be written, "" when it can
  size_t header_length_ = 0;
  size_t record_length_ = 0;
  uint32_t count_ = 0;
  std::vector<FieldDesc> fields_;
  std::vector<std::string> raw_names_;  // the fields' names as the descriptors hold them
  size_t null_flags_ = 0;               // offset of the _NullFlags column in the record, 0 for none
  uint32_t stated_count_ = 0;
  uint64_t records_in_file_ = 0;
  const CodePage* codepage_ = &CodePage::Cp437();
  mutable std::atomic<bool> cut_short_{false};
  CodePageSource codepage_source_ = CodePageSource::kDefault;
  std::string text_looks_like_;

  std::vector<uint8_t> blank_;  // the record past the end
  // The cursors standing on the table, which its writer brings up to date. Cursors come
  // and go on any thread.
  mutable std::mutex cursors_mu_;
  mutable std::vector<DbfCursor*> cursors_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DBF_DBF_TABLE_H_
