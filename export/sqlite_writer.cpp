/*
 * Writes exported rows into a new SQLite database built under a temporary path. Begin creates the
 * file, the table and two prepared inserts, one for a single row and one for a full batch. Row
 * reads the cursor's cells into the next slot of a shared buffer and binds them to the batch
 * insert, which runs when the last slot fills. Finish writes the leftover slots singly, commits,
 * closes the database and only then puts the file in place; Abandon closes and discards it.
 */
#include "export/sqlite_writer.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdint>

#include "runtime/base/codepage.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

namespace {

const char* SqlType(ColumnType t) {
  switch (t) {
    case ColumnType::kInteger:
    case ColumnType::kLogical:
      return "INTEGER";
    case ColumnType::kReal:
      return "REAL";
    default:
      return "TEXT";
  }
}

// The table's file name without its folder and extension.
std::string TableName(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  // A dot in first place is no extension: ".dbf" stays whole, while "a.b.dbf" becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// Table and column names cannot be bound as parameters, so they are quoted into the SQL text.
std::string QuotedIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

SqliteWriter::SqliteWriter(const DbfCursor& at, std::string path)
    : table_(at.table()), at_(at), file_(std::move(path)) {}

SqliteWriter::~SqliteWriter() { Close(); }

// Statements go first because sqlite3_close refuses while one is left. The nulls make a second
// call harmless, as when the destructor follows Abandon.
void SqliteWriter::Close() {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  sqlite3_finalize(many_);
  many_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
}

// Takes the reason from the open connection, so it must be called before db_ is closed.
Status SqliteWriter::Failed(const std::string& what) {
  std::string message = "cannot " + what + " " + file_.target() + ": " +
                        (db_ ? sqlite3_errmsg(db_) : "out of memory");
  return Status::Error(message);
}

Status SqliteWriter::Exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Failed("write");
  }
  return Status();
}

Status SqliteWriter::Begin(const std::vector<int>& fields) {
  fields_ = fields;
  if (Status s = file_.Create(); !s.ok()) return s;
  // Without SQLITE_OPEN_CREATE the file must already exist, hence Create first. A failed open can
  // still leave a handle, which Failed reads and Close releases.
  if (sqlite3_open_v2(file_.temp_path().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return Failed("create");
  }
  // The file is private until it is renamed: no journal to keep it whole on a crash.
  if (Status s = Exec("PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                      "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-16384; BEGIN");
      !s.ok()) {
    return s;
  }
  // Both texts stay open until the fields are added: one whole-number field ID of table t gives
  // CREATE TABLE "t" ("ID" INTEGER and INSERT INTO "t" VALUES (?.
  std::string create = "CREATE TABLE " + QuotedIdentifier(TableName(table_.path())) + " (";
  std::string insert = "INSERT INTO " + QuotedIdentifier(TableName(table_.path())) + " VALUES (";
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldDesc& f = table_.field(fields_[i]);
    types_.push_back(TypeOf(f));
    if (i > 0) {
      create += ", ";
      insert += ", ";
    }
    create += QuotedIdentifier(table_.codepage().Decode(f.stored_name)) + " " + SqlType(types_[i]);
    insert += "?";
  }
  if (Status s = Exec(create + ")"); !s.ok()) return s;
  // One row, and as many rows at once as a statement may bind.
  std::string row = insert.substr(insert.find("VALUES ") + 7) + ")";
  std::string rows = insert + ")";
  for (size_t i = 1; i < kRowsAtOnce; ++i) rows += ", " + row;
  // Preparing looks the table up, so it must follow CREATE TABLE.
  if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, rows.c_str(), -1, &many_, nullptr) != SQLITE_OK) {
    return Failed("write");
  }
  // Sized once: the bound text points into these cells, so they must not move while rows are
  // pending.
  cells_.resize(kRowsAtOnce * fields_.size());
  return Status();
}

Status SqliteWriter::Bind(sqlite3_stmt* stmt, int first, size_t row) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldCell& cell = cells_[row * fields_.size() + i];
    int column = first + static_cast<int>(i);
    int rc = SQLITE_OK;
    switch (cell.kind) {
      case FieldCell::Kind::kNull:
        // Must be bound explicitly, since a reset statement keeps its earlier bindings.
        rc = sqlite3_bind_null(stmt, column);
        break;
      case FieldCell::Kind::kText:
      case FieldCell::Kind::kDate:
        rc = sqlite3_bind_text(stmt, column, cell.text.data(), static_cast<int>(cell.text.size()),
                               SQLITE_STATIC);
        break;
      case FieldCell::Kind::kNumber: {
        int64_t whole = 0;
        const char* end = cell.text.data() + cell.text.size();
        auto [at, ec] = std::from_chars(cell.text.data(), end, whole);
        // The whole text must parse: "12" goes in as an integer, while "12.5" stops at the point
        // and a value beyond 64 bits fails, so both go in as doubles.
        if (types_[i] == ColumnType::kInteger && ec == std::errc() && at == end) {
          rc = sqlite3_bind_int64(stmt, column, whole);
        } else {
          rc = sqlite3_bind_double(stmt, column, cell.number);
        }
        break;
      }
      case FieldCell::Kind::kLogical:
        rc = sqlite3_bind_int(stmt, column, cell.logical ? 1 : 0);
        break;
    }
    if (rc != SQLITE_OK) return Failed("write");
  }
  return Status();
}

Status SqliteWriter::Step(sqlite3_stmt* stmt) {
  if (sqlite3_step(stmt) != SQLITE_DONE) return Failed("write");
  // A statement that has run takes new bindings only after a reset.
  sqlite3_reset(stmt);
  return Status();
}

Status SqliteWriter::Row() {
  for (size_t i = 0; i < fields_.size(); ++i) {
    ReadCell(at_, fields_[i], cells_[pending_ * fields_.size() + i]);
  }
  // Parameters count from 1: with three fields, pending row 2 uses cells 6 to 8 and parameters 7
  // to 9.
  if (Status s = Bind(many_, static_cast<int>(pending_ * fields_.size()) + 1, pending_); !s.ok()) {
    return s;
  }
  if (++pending_ < kRowsAtOnce) return Status();
  pending_ = 0;
  return Step(many_);
}

Status SqliteWriter::Finish() {
  // The rows short of a whole statement go one by one.
  for (size_t row = 0; row < pending_; ++row) {
    if (Status s = Bind(insert_, 1, row); !s.ok()) return s;
    if (Status s = Step(insert_); !s.ok()) return s;
  }
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  sqlite3_finalize(many_);
  many_ = nullptr;
  if (Status s = Exec("COMMIT"); !s.ok()) return s;
  if (sqlite3_close(db_) != SQLITE_OK) return Failed("write");
  // Cleared only after a successful close, so that on failure the message can be read and Close
  // can try again.
  db_ = nullptr;
  return file_.Commit();
}

void SqliteWriter::Abandon() {
  Close();
  file_.Discard();
}

}  // namespace varno
