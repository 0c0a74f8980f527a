#ifndef VARNO_EXPORT_SQLITE_WRITER_H_
#define VARNO_EXPORT_SQLITE_WRITER_H_

#include <memory>
#include <string>
#include <vector>

#include "export/cells.h"
#include "export/replace_file.h"
#include "export/row_writer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace varno {

class DbfCursor;
class DbfTable;

// A new SQLite database at `path` holding one table named after the DBF file (its name
// without the extension), a column a field under the field's name: INTEGER for numbers
// without decimals and for logicals (1 true, 0 false), REAL for other numbers, TEXT for
// text, memos and dates ("YYYY-MM-DD"); a field without a value is NULL. Every row goes
// in one transaction through one prepared statement with bound parameters; names are
// quoted as identifiers. The database is written under a temporary name and put in
// place by Finish, so an abandoned export leaves no file (or the old one as it was).
class SqliteWriter : public RowWriter {
 public:
  SqliteWriter(const DbfCursor& at, std::string path);
  ~SqliteWriter() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override;
  void Abandon() override;

 private:
  // Rows go in statements of this many, each binding its cells where they stand.
  static constexpr size_t kRowsAtOnce = 32;

  Status Exec(const std::string& sql);
  // Binds the cells of pending row `row` to the parameters of `stmt` from `first` on.
  Status Bind(sqlite3_stmt* stmt, int first, size_t row);
  Status Step(sqlite3_stmt* stmt);
  Status Failed(const std::string& what);
  void Close();

  const DbfTable& table_;
  const DbfCursor& at_;  // stands on the row being written
  ReplaceFile file_;
  std::vector<int> fields_;
  std::vector<ColumnType> types_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;  // one row
  sqlite3_stmt* many_ = nullptr;    // kRowsAtOnce rows
  size_t pending_ = 0;              // rows bound to many_ and not yet written
  // A cell a column of each pending row: text is bound where it stands until written.
  std::vector<FieldCell> cells_;
};

// `name` quoted as an SQL identifier: between double quotes, each of its own doubled.
std::string QuotedIdentifier(std::string_view name);

}  // namespace varno

#endif  // VARNO_EXPORT_SQLITE_WRITER_H_
