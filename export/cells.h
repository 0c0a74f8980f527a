#ifndef VARNO_EXPORT_CELLS_H_
#define VARNO_EXPORT_CELLS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace varno {

class DbfCursor;
class DbfTable;
struct FieldDesc;

// What a column holds in a format with types of its own.
enum class ColumnType : uint8_t {
  kText,     // C, memo, and the text forms of other dialects' fields
  kInteger,  // N without decimals that fits 64 bits, I
  kReal,     // N with decimals, F, and the binary numbers of other dialects
  kDate,     // D
  kLogical,  // L
};
ColumnType TypeOf(const FieldDesc& f);

// One field's value in the current record, read through the table's decoding.
//   text     C: the text without its trailing blanks and NULs; memo: the memo text;
//            both UTF-8 (never null: a blank field is "")
//   number   N, F: `text` holds the stored digits in the form of a JSON number ("-12.50",
//            "0.5" for ".5"), or for a field that is no well-formed number the number as
//            it reads in its shortest form; a field without any digit is null
//   date     D: `date` is the day number, `text` "YYYY-MM-DD"; blank or not a valid
//            date: null
//   logical  L: T t Y y true, F f N n false; ? blank or anything else: null
//   T, @     the moment as ISO 8601 text (2024-03-05T13:35:39.120); none: null
// A field whose null flag is set is null, whatever its type.
struct FieldCell {
  enum class Kind : uint8_t { kNull, kText, kNumber, kDate, kLogical };
  Kind kind = Kind::kNull;
  std::string text;
  double number = 0;
  int32_t date = 0;
  bool logical = false;
};
// Field `field` of `record` (record_length() bytes of the table: the current record, or
// one a scan holds); safe from several threads at once. `cell` keeps its text's room from
// call to call. Memo text is read whole, however long.
// Without `numbers`, a number's `number` is left as it was (its text alone is wanted).
void ReadCell(const DbfTable& table, int field, const uint8_t* record, FieldCell& cell,
              bool numbers = true);
// The same of the record `at` stands on.
void ReadCell(const DbfCursor& at, int field, FieldCell& cell, bool numbers = true);

// Whether any of `fields` is a memo field, whose text may be long: the rows of many
// blocks at once would hold much of it, so writers take such rows one by one.
bool AnyMemo(const DbfTable& table, const std::vector<int>& fields);

// "YYYY-MM-DD" of a day number.
std::string IsoDate(int32_t day_number);

}  // namespace varno

#endif  // VARNO_EXPORT_CELLS_H_
