#include "export/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cstdio>

#include "runtime/base/codepage.h"
#include "runtime/base/date.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

namespace {

// Day 0 of a sheet's dates is 30 December 1899; before 1 March 1900 they are off by the
// leap day 1900 never had.
const int32_t kSheetEpoch = DayNumber(1899, 12, 30);
const int32_t kFirstSheetDate = DayNumber(1900, 3, 1);

constexpr int kSheetDigits = 15;

// The digits of a number's text from its first that is not 0 to its last that is not 0
// ("0.012300" has 3); the shortest form of a double with an exponent counts its mantissa.
int SignificantDigits(std::string_view text) {
  text = text.substr(0, text.find_first_of("eE"));
  size_t first = text.find_first_of("123456789");
  size_t last = text.find_last_of("123456789");
  if (first == std::string_view::npos) return 0;
  int n = 0;
  for (size_t i = first; i <= last; ++i) n += text[i] >= '0' && text[i] <= '9';
  return n;
}

// The table's file name without its folder and extension, as a sheet's name may be.
std::string SheetName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
  }
  // At most 31 characters, cut between characters.
  size_t chars = 0, cut = 0;
  for (; cut < name.size() && chars < LXW_SHEETNAME_MAX; ++cut) {
    if ((static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80) ++chars;
    if (chars == LXW_SHEETNAME_MAX) {
      for (++cut; cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80;)
        ++cut;
      break;
    }
  }
  name.resize(cut);
  return name.empty() ? "Sheet1" : name;
}

}  // namespace

XlsxWriter::XlsxWriter(const DbfCursor& at, std::string path)
    : table_(at.table()), at_(at), file_(std::move(path)) {}

XlsxWriter::~XlsxWriter() { Close(); }

void XlsxWriter::Close() {
  if (book_ == nullptr) return;
  // Closing writes the file; an abandoned one is removed after.
  workbook_close(book_);
  book_ = nullptr;
}

Status XlsxWriter::Failed(int error) {
  return Status::Error("cannot write " + file_.target() + ": " +
                       lxw_strerror(static_cast<lxw_error>(error)));
}

Status XlsxWriter::Begin(const std::vector<int>& fields) {
  fields_ = fields;
  if (Status s = file_.Create(); !s.ok()) return s;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  book_ = workbook_new_opt(file_.temp_path().c_str(), &options);
  if (book_ == nullptr) return Status::Error("cannot create " + file_.target());
  sheet_ = workbook_add_worksheet(book_, SheetName(table_.path()).c_str());
  if (sheet_ == nullptr) return Status::Error("cannot create " + file_.target());
  date_ = workbook_add_format(book_);
  format_set_num_format(date_, "yyyy-mm-dd");
  lxw_format* bold = workbook_add_format(book_);
  format_set_bold(bold);
  worksheet_freeze_panes(sheet_, 1, 0);
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::string name = table_.codepage().Decode(table_.field(fields_[i]).stored_name);
    lxw_error e = worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(i), name.c_str(), bold);
    if (e != LXW_NO_ERROR) return Failed(e);
  }
  row_ = 1;
  return Status();
}

Status XlsxWriter::Row() {
  if (row_ >= LXW_ROW_MAX) {
    return Status::Error("cannot write " + file_.target() + ": more rows than a sheet holds (" +
                         std::to_string(LXW_ROW_MAX) + ")");
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    ReadCell(at_, fields_[i], cell_);
    auto column = static_cast<lxw_col_t>(i);
    lxw_error e = LXW_NO_ERROR;
    switch (cell_.kind) {
      case FieldCell::Kind::kNull:
        break;
      case FieldCell::Kind::kText:
        if (cell_.text.empty()) break;
        // A sheet holds no NUL: it reads as U+FFFD, as other bytes a sheet cannot hold.
        for (size_t at; (at = cell_.text.find('\0')) != std::string::npos;) {
          cell_.text.replace(at, 1, "\xEF\xBF\xBD");
        }
        e = worksheet_write_string(sheet_, row_, column, cell_.text.c_str(), nullptr);
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
          return Status::Error("cannot write " + file_.target() + ": " +
                               table_.field(fields_[i]).name + " of record " +
                               std::to_string(at_.recno()) +
                               " holds more text than a cell does (32,767 characters)");
        }
        break;
      case FieldCell::Kind::kNumber:
        // A sheet's numbers keep 15 digits: more are kept as text, never rounded away.
        if (SignificantDigits(cell_.text) > kSheetDigits) {
          e = worksheet_write_string(sheet_, row_, column, cell_.text.c_str(), nullptr);
        } else {
          e = worksheet_write_number(sheet_, row_, column, cell_.number, nullptr);
        }
        break;
      case FieldCell::Kind::kDate:
        if (cell_.date < kFirstSheetDate) {
          e = worksheet_write_string(sheet_, row_, column, cell_.text.c_str(), nullptr);
        } else {
          e = worksheet_write_number(sheet_, row_, column, cell_.date - kSheetEpoch, date_);
        }
        break;
      case FieldCell::Kind::kLogical:
        e = worksheet_write_boolean(sheet_, row_, column, cell_.logical, nullptr);
        break;
    }
    if (e != LXW_NO_ERROR) return Failed(e);
  }
  ++row_;
  return Status();
}

Status XlsxWriter::Finish() {
  lxw_error e = workbook_close(book_);
  book_ = nullptr;
  if (e != LXW_NO_ERROR) return Failed(e);
  return file_.Commit();
}

void XlsxWriter::Abandon() {
  Close();
  file_.Discard();
}

}  // namespace varno
