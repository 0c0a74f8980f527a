#ifndef VARNO_EXPORT_XLSX_WRITER_H_
#define VARNO_EXPORT_XLSX_WRITER_H_

#include <string>
#include <vector>

#include "export/cells.h"
#include "export/replace_file.h"
#include "export/row_writer.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace varno {

class DbfCursor;
class DbfTable;

// A new spreadsheet at `path`: one sheet named after the DBF file, its first row the
// field names in bold and frozen, then a row a record with typed cells: numbers as
// numbers (one of more than the 15 digits a sheet keeps as its text), dates as dates shown
// YYYY-MM-DD (a date before 1 March 1900, which a sheet's dates do not reach, as its text),
// logicals as TRUE/FALSE, text as text, and a field without a value left empty. Rows go out as they
// come (the library's constant-memory mode), so memory stays flat at any size. A text longer than a
// cell holds (32,767 characters) or more rows than a sheet holds fail the export, which then leaves
// no file: it is written under a temporary name and put in place by Finish.
class XlsxWriter : public RowWriter {
 public:
  XlsxWriter(const DbfCursor& at, std::string path);
  ~XlsxWriter() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override;
  void Abandon() override;

 private:
  Status Failed(int error);
  void Close();

  const DbfTable& table_;
  const DbfCursor& at_;  // stands on the row being written
  ReplaceFile file_;
  std::vector<int> fields_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* date_ = nullptr;
  uint32_t row_ = 0;
  FieldCell cell_;
};

}  // namespace varno

#endif  // VARNO_EXPORT_XLSX_WRITER_H_
