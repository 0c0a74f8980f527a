#ifndef VARNO_EXPORT_JSONL_WRITER_H_
#define VARNO_EXPORT_JSONL_WRITER_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/cells.h"
#include "export/row_writer.h"

namespace varno {

class DbfCursor;
class DbfTable;

// JSON Lines: one object a record, its keys the field names as the file spells them, in
// the order of the columns, each line ended by LF. Values keep their types (see FieldCell):
// text as strings, numbers as numbers with their stored digits, dates as "YYYY-MM-DD",
// logicals true or false, and a field without a value null. Text is UTF-8; a byte that is
// not (in a binary memo) reads as U+FFFD. Rows gather in a buffer written out in large
// pieces; rows already written out when the export is abandoned stay. Without memo
// fields, each block's lines are made on the thread that scans it (TextBlocks).
class JsonlWriter : public RowWriter {
 public:
  JsonlWriter(const DbfCursor& at, std::ostream& out);
  ~JsonlWriter() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override;
  void Abandon() override {}
  RowsSink* ByRecord() override { return blocks_.get(); }

 private:
  class Lines;
  Status Write(std::string_view lines);

  const DbfTable& table_;
  const DbfCursor& at_;  // stands on the row being written
  std::ostream& out_;
  std::vector<std::string> keys_;  // `,"NAME":` for each column (`{"NAME":` for the first)
  std::unique_ptr<Lines> lines_;   // the lines made on this thread
  std::unique_ptr<TextBlocks> blocks_;
};

// `text` as the body of a JSON string (without its quotes), appended to `out`.
void AppendJsonString(std::string_view text, std::string& out);

}  // namespace varno

#endif  // VARNO_EXPORT_JSONL_WRITER_H_
