#ifndef VARNO_EXPORT_CSV_WRITER_H_
#define VARNO_EXPORT_CSV_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "export/cells.h"
#include "export/row_writer.h"

namespace varno {

class DbfCursor;
class DbfTable;

// Records of a table as CSV (RFC 4180): fields separated by commas, lines ended by CR LF,
// a field holding a comma, a double quote, CR or LF put between double quotes with its
// quotes doubled. The header line holds the field names as the file spells them. Each
// value is taken from the record's bytes:
//   C     the text without its trailing blanks and NULs
//   N, F  the stored digits without their blanks when they are a well-formed number
//         (sign, digits, point, exponent); else the number as the runtime reads it, in
//         its shortest form; blank, or without any digit: empty
//   D     YYYY-MM-DD; blank or not a valid date: empty
//   L     true (T t Y y) or false (F f N n); ? blank or anything else: empty
//   M     the memo text
//   T, @  ISO 8601 with milliseconds: 2024-03-05T13:35:39.120
// Fields of other dialects held in binary (I, Y, B, O) are written from their values, a
// field of a type its dialect does not define as its bytes in hexadecimal, and a NULL
// field (Visual FoxPro's _NullFlags) as empty.
// Text is written in UTF-8, decoded from the table's code page, or as the bytes stored in
// the file when `raw` (the table then being read as code page 437). Rows gather in one
// buffer, written out in large pieces, or held in it until taken.
class CsvWriter {
 public:
  // `fields`: indexes of the table's fields, in the order of the columns.
  CsvWriter(const DbfTable& table, std::vector<int> fields, bool raw, std::ostream& out);
  // A writer that holds its rows until they are taken (held(), Clear()).
  CsvWriter(const DbfTable& table, std::vector<int> fields, bool raw);
  ~CsvWriter();
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // Each line ends with `tail` (CSV text of further columns, after a comma) when given.
  void WriteHeader(std::string_view tail = {});
  // A record of the table's, record_length() bytes (one a reader holds, or one made up
  // to hold a value).
  void WriteRecord(const uint8_t* record, std::string_view tail = {});
  // Writes out what is buffered; false when the stream has failed.
  bool Flush();
  // What a writer that holds its rows has written since the last Clear().
  std::string_view held() const { return {buffer_.data(), used_}; }
  void Clear() { used_ = 0; }
  // Whether each column is made from the record's bytes alone (no memo file, no value of
  // another dialect's), so that records may be written on any thread, a writer each.
  bool ByRecord() const;

 private:
  enum class Kind : uint8_t { kText, kDigits, kDate, kLogical, kMemo, kStamp, kValue };
  struct Column {
    Kind kind;
    int field;
    size_t offset;
    size_t size;
    bool nullable;  // NULL when the record's _NullFlags say so
  };

  // Room for `n` more bytes at the end of the buffer.
  char* Room(size_t n);
  // The most bytes a value of the column takes, 0 for those that make their own room.
  static size_t Room(const Column& c);
  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  void Put(std::string_view s) {
    std::memcpy(Room(s.size()), s.data(), s.size());
    used_ += s.size();
  }
  // The writers of one value at `w`, with room enough; each gives the end of what it
  // wrote. Text is a C field's text, read as every export reads it (ReadCell), quoted
  // as needed; text that needs neither decoding nor quotes is copied as it stands.
  char* Text(char* w, const Column& c, const uint8_t* record);
  // Text that is the CSV's already (UTF-8, or in raw mode the bytes to write), quoted as
  // needed.
  char* Quoted(char* w, const uint8_t* p, size_t n) const;
  static char* Digits(char* w, const uint8_t* p, size_t n);
  static char* Date(char* w, const uint8_t* p, size_t n);
  static char* Logical(char* w, uint8_t b);
  // A datetime or timestamp as ISO 8601 with milliseconds.
  char* Stamp(char* w, int field, const uint8_t* record) const;
  // Quoted text of any length, making room for it.
  void Quoted(std::string_view s);
  // Memo fields and the binary fields of other dialects, from their values.
  void FromValue(const Column& c, const uint8_t* record);

  const DbfTable& table_;
  std::vector<Column> columns_;
  size_t row_room_ = 4;  // the most a record's columns other than memos take, "" and CR LF
  bool raw_;
  std::ostream* out_;  // nullptr when the rows are held
  std::vector<char> buffer_;
  size_t used_ = 0;
  // Per byte: whether it makes a field quoted.
  std::array<bool, 256> quoted_{};
  FieldCell cell_;       // a text's value, its room kept from row to row
  std::string decoded_;  // in raw mode, a value's bytes
  bool empty_value_ = false;  // whether FromValue's value was empty
};

// CsvWriter as an export format: the header line at Begin, a line a row. Rows already
// written out when the export is abandoned stay; HeldOutput keeps them from a regular file.
// When every column is made from the record's bytes, each block's lines are written on
// the thread that scans it (TextBlocks), and written out in record order.
class CsvRows : public RowWriter {
 public:
  CsvRows(const DbfCursor& at, bool raw, std::ostream& out);
  ~CsvRows() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override;
  void Abandon() override;
  RowsSink* ByRecord() override;

 private:
  const DbfTable& table_;
  const DbfCursor& at_;  // stands on the row being written
  bool raw_;
  std::ostream& out_;
  std::optional<CsvWriter> csv_;
  std::unique_ptr<TextBlocks> blocks_;
};

}  // namespace varno

#endif  // VARNO_EXPORT_CSV_WRITER_H_
