#ifndef VARNO_EXPORT_DBF_WRITER_H_
#define VARNO_EXPORT_DBF_WRITER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/cells.h"
#include "export/replace_file.h"
#include "export/row_writer.h"
#include "runtime/base/unique_fd.h"

namespace varno {

class CodePage;
class DbfCursor;
class DbfTable;

// A new dBASE III table at `path` with the chosen fields under their names, in the
// table's code page: the language-driver byte that names it (the table's own when it
// does), and a .cpg file beside the new table when no driver byte does (UTF-8, a code
// page from a setting). C, N, F, D and L fields keep their type, width, decimals and
// stored bytes; memo fields keep their text, in a new .DBT memo file beside the table
// (same name, extension .dbt, in the case of the table's own); fields of other dialects
// become what their values are (numbers N, text C, of their display width). Records
// marked deleted keep their mark. Every file is written under a temporary name and put
// in place by Finish, the table last. Without memo fields, each block's records are made
// on the thread that scans it (TextBlocks).
class DbfExportWriter : public RowWriter {
 public:
  DbfExportWriter(const DbfCursor& at, std::string path);
  ~DbfExportWriter() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override;
  void Abandon() override;
  RowsSink* ByRecord() override { return blocks_.get(); }

 private:
  enum class Kind : uint8_t { kBytes, kMemo, kBinaryMemo, kNumber, kText };
  struct Column {
    int field;
    Kind kind;
    int width;
    int decimals;
  };

  class Records;
  using MemoOut = std::function<Status(const Column& c, std::string& record)>;

  // The header and field descriptors, for `count` records, in header_.
  void Header(uint32_t count);
  Status Write(UniqueFd& fd, std::string& buffer, const ReplaceFile& file);
  // Record `r` as the new table holds it, appended to `out`; its memos through `memo`.
  Status Record(const ScanRecord& r, std::string& out, FieldCell& cell,
                const MemoOut* memo) const;
  Status Memo(const Column& c, std::string& record);
  Status FromValue(const Column& c, const ScanRecord& r, std::string& out,
                   FieldCell& cell) const;
  // Counts `n` more records, failing past the most a table counts.
  Status Count(size_t n);
  Status Failed(const ReplaceFile& file) const;

  const DbfTable& table_;
  const DbfCursor& at_;  // stands on the row being written
  const CodePage& codepage_;
  ReplaceFile dbf_, dbt_, cpg_;
  UniqueFd dbf_fd_, dbt_fd_;
  std::vector<Column> columns_;
  std::string header_, rows_, memos_, record_, encoded_;
  uint8_t driver_ = 0;
  bool memo_ = false;
  size_t record_length_ = 0;  // of the new table's records
  uint32_t count_ = 0;
  uint32_t next_block_ = 1;
  FieldCell cell_;
  std::unique_ptr<TextBlocks> blocks_;
};

}  // namespace varno

#endif  // VARNO_EXPORT_DBF_WRITER_H_
