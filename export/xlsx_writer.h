#ifndef VARNO_EXPORT_XLSX_WRITER_H_
#define VARNO_EXPORT_XLSX_WRITER_H_

#include <memory>
#include <string>
#include <vector>

#include "export/cells.h"
#include "export/replace_file.h"
#include "export/row_writer.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace varno {

class DbfTable;

// A new spreadsheet at `path`: one sheet named after the DBF file, its first row the
// field names in bold and frozen, then a row a record with typed cells: numbers as
// numbers (one of more than the 15 digits a sheet keeps as its text), dates as dates shown
// YYYY-MM-DD (a date before 1 March 1900, which a sheet's dates do not reach, as its text),
// logicals as TRUE/FALSE, text as text, and a field without a value left empty. Rows go out as they
// come (the library's constant-memory mode), so memory stays flat at any size. A text longer than a
// cell holds (32,767 characters) or more rows than a sheet holds fail the export, which then leaves
// no file: it is written under a temporary name and put in place by Finish. Without memo
// fields, the cells of each block are read on the thread that scans it (CellBlocks).
class XlsxWriter : public RowWriter {
 public:
  XlsxWriter(const DbfTable& table, std::string path);
  ~XlsxWriter() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override;
  void Abandon() override;
  RowsSink* ByRecord() override { return blocks_.get(); }

 private:
  // The next row of the sheet: record `recno`'s cells, one a column.
  Status Write(FieldCell* cells, uint32_t recno);
  Status Failed(int error);
  void Close();

  const DbfTable& table_;
  ReplaceFile file_;
  std::vector<int> fields_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* date_ = nullptr;
  uint32_t row_ = 0;
  std::vector<FieldCell> cells_;  // the current record's, for Row
  std::unique_ptr<CellBlocks> blocks_;
};

}  // namespace varno

#endif  // VARNO_EXPORT_XLSX_WRITER_H_
