#include "shell/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <unordered_map>
#include <variant>

#include "export/bins.h"
#include "export/csv_writer.h"
#include "export/dbf_writer.h"
#include "export/held_output.h"
#include "export/jsonl_writer.h"
#include "export/row_writer.h"
#include "export/sqlite_writer.h"
#include "export/summary.h"
#include "export/value_tally.h"
#include "export/xlsx_writer.h"
#include "query/qlike.h"
#include "query/stored.h"
#include "query/value_counts.h"
#include "runtime/base/codepage.h"
#include "runtime/base/cp437.h"
#include "runtime/base/date.h"
#include "runtime/base/files.h"
#include "runtime/base/number_text.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan.h"
#include "runtime/xbase/scan_engine.h"

namespace varno {

namespace {

constexpr const char* kVersion = "varno 0.1.0";
// A short form of the manual page, varno(1).
constexpr const char* kUsage =
    "usage: varno [TABLE [INDEX...]]\n"
    "                               query TABLE (a DBF file) on the full screen;\n"
    "                               INDEX names its .NDX index files\n"
    "       varno --count [--raw] [--skip-deleted] EXPR TABLE...\n"
    "                               print how many records of TABLE satisfy EXPR (of\n"
    "                               several tables: a line each, then the total)\n"
    "       varno --csv [--raw] [--skip-deleted] [--fields A,B,C] EXPR TABLE\n"
    "                               write the records of TABLE that satisfy EXPR as CSV\n"
    "       varno --jsonl [--skip-deleted] [--fields A,B,C] EXPR TABLE\n"
    "                               the same as JSON Lines, a typed object a record\n"
    "       varno --sqlite|--xlsx|--dbf FILE [--skip-deleted] [--fields A,B,C] EXPR TABLE\n"
    "                               write them to FILE: an SQLite database, a\n"
    "                               spreadsheet or a new DBF table\n"
    "       varno --stats [--skip-deleted] [--fields A,B,C] EXPR TABLE...\n"
    "                               write a summary of each field over the records\n"
    "                               that satisfy EXPR as CSV\n"
    "       varno --values [--raw] [--skip-deleted] [--bins] FIELD [EXPR] TABLE...\n"
    "                               write the distinct values of FIELD with their\n"
    "                               counts as CSV, most frequent first (with EXPR,\n"
    "                               over its matches; --bins: in ranges)\n"
    "       varno MODE [OPTIONS] --query DESCRIPTION TABLE\n"
    "                               the same with the query stored for TABLE under\n"
    "                               DESCRIPTION in QUERIES.DBF in place of EXPR\n"
    "       varno --info TABLE      print the structure of TABLE\n"
    "       varno --help | --version\n"
    "\n"
    "  --raw            compare and write the table's text as the bytes stored in the file\n"
    "  --skip-deleted   leave out the records marked deleted (else counted and written)\n"
    "  --fields A,B,C   the columns (or the fields summed up), in this order (else\n"
    "                   every field)\n"
    "  --bins           numbers and dates in ranges with round bounds, each with its\n"
    "                   count and the query term that selects it\n"
    "  --query DESCRIPTION\n"
    "                   the newest stored query that Restore offers for TABLE under\n"
    "                   DESCRIPTION (exactly, or in upper case as Save stores it)\n"
    "  --               the end of the options: EXPR (or FIELD) and TABLE follow, even\n"
    "                   if they begin with -\n"
    "\n"
    "EXPR is an xBase logical expression, read in UTF-8; the CSV is written in UTF-8.\n"
    "On the full screen, F1 lists the keys that work where it is pressed.\n"
    "\n"
    "VARNO_CODEPAGE  code page of the tables (437, cp850, cp1252, utf-8, ...); else a\n"
    "                .cpg file beside the table, its language-driver byte, or 437\n"
    "VARNO_THREADS   threads a scan uses (else the processors it may run on)\n"
    "NO_COLOR        a monochrome display\n"
    "COLORS.MEM      colours and box style, read on a colour display\n"
    "QUERIES.DBF     the stored queries, in the current directory\n"
    "\n"
    "Exit status: 0 done; 1 no terminal, an unknown VARNO_CODEPAGE, or Quit after a\n"
    "run-time error; 2 batch mode failed (bad arguments, expression or table);\n"
    "3 --values listed only the first distinct values, there being too many.\n"
    "See varno(1).\n";
constexpr int kFailed = 2;
constexpr int kIncomplete = 3;

// Text of the runtime as it goes out: UTF-8, or in raw mode the bytes the table stores
// (raw mode reads every table as code page 437, which holds every character it read).
std::string Outward(std::string_view text, bool raw) {
  if (!raw) return std::string(text);
  std::string bytes;
  for (size_t i = 0; i < text.size();) {
    size_t from = i;
    NextChar(text, i);
    if (!CodePage::Cp437().Encode(text.substr(from, i - from), bytes)) bytes += '?';
  }
  return bytes;
}

// Error lines as they reach the terminal: text from a table or a query is shown as the
// screen shows it, so that none of it acts on the terminal. A control character (C0 and
// DEL) is its code page 437 glyph, a C1 control and a byte that is no UTF-8 U+FFFD; the
// line ends stay. A line goes out whole once it ends.
class ShownLines : public std::streambuf {
 public:
  explicit ShownLines(std::ostream& to) : to_(to) {}
  ~ShownLines() override { Emit(); }
  ShownLines(const ShownLines&) = delete;
  ShownLines& operator=(const ShownLines&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    line_ += static_cast<char>(c);
    if (c == '\n') Emit();
    return c;
  }
  int sync() override {
    Emit();
    return to_.flush() ? 0 : -1;
  }

 private:
  void Emit() {
    std::string shown;
    for (size_t i = 0; i < line_.size();) {
      size_t from = i;
      char32_t c = NextChar(line_, i);
      bool malformed = c == kReplacementChar && line_.compare(from, i - from, "\xEF\xBF\xBD") != 0;
      if (c == '\n') {
        shown += '\n';
      } else if (c < 0x20 || c == 0x7F) {
        AppendUtf8(shown, Cp437ToUnicode(static_cast<uint8_t>(c)));
      } else if (malformed || (c >= 0x80 && c < 0xA0)) {
        AppendUtf8(shown, kReplacementChar);
      } else {
        shown.append(line_, from, i - from);
      }
    }
    to_ << shown;
    line_.clear();
  }

  std::ostream& to_;
  std::string line_;
};

// " at record 4000" while a record of the table is current, else "".
std::string AtRecord(Core& rt) {
  const WorkArea& area = rt.areas.current();
  if (area.eof()) return "";
  return " at record " + std::to_string(area.recno());
}

// Every failure ends batch mode with one line on standard error.
void RegisterHandlers(Core& rt, std::ostream& err, const std::string& table, bool raw) {
  for (ErrorClass c : {ErrorClass::kExpr, ErrorClass::kUndef, ErrorClass::kDb, ErrorClass::kMisc,
                       ErrorClass::kPrint}) {
    rt.procs.Add(HandlerName(c), [&err, raw](Core& rt, Args args) -> Value {
      err << "varno: " << Outward(ErrorLine(args), raw) << AtRecord(rt) << "\n";
      throw ProgramExit{kFailed};
    });
  }
  rt.procs.Add(HandlerName(ErrorClass::kOpen), [&err, table](Core& rt, Args args) -> Value {
    // The user's table by the name given, another (QUERIES.DBF) by its file's.
    std::string name = Arg(args, 4).is_text() ? Arg(args, 4).text() : table;
    if (name == WithDefaultExtension(AllTrim(table), ".DBF")) name = table;
    err << "varno: cannot open " << name << ": " << rt.areas.last_open_error() << "\n";
    throw ProgramExit{kFailed};
  });
}

// The indexes of the fields `names` lists (comma-separated, case ignored), or of every
// field when there is no list; nothing for a name the table lacks, after one line on `err`.
std::optional<std::vector<int>> Columns(const DbfTable& table,
                                        const std::optional<std::string>& names,
                                        std::ostream& err) {
  std::vector<int> columns;
  if (!names) {
    for (int i = 0; i < table.field_count(); ++i) columns.push_back(i);
    return columns;
  }
  for (std::string_view rest = *names;;) {
    size_t comma = rest.find(',');
    std::string name = AllTrim(rest.substr(0, comma));
    int index = table.FindField(name);
    if (index < 0) {
      err << "varno: unknown field in --fields: " << name << "\n";
      return std::nullopt;
    }
    columns.push_back(index);
    if (comma == std::string_view::npos) return columns;
    rest.remove_prefix(comma + 1);
  }
}

// A table name that names something other than a file is refused before opening, so
// that a pipe or a device cannot make the open wait.
std::optional<std::string> NotAFile(Core& rt, const std::string& name) {
  for (const std::string& candidate : {name, name + ".DBF"}) {
    std::string path = rt.files.Resolve(candidate).value_or(candidate);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) return std::nullopt;
    return S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
  }
  return std::nullopt;
}

// The command line of batch mode: the mode and options, then EXPR or FIELD (unless --query
// names a stored query) and the tables.
struct Request {
  std::string mode;  // --count, --csv, --jsonl, --sqlite, --xlsx, --dbf, --values, --stats
  bool raw = false;
  bool skip_deleted = false;
  bool bins = false;                  // --bins, for --values
  std::optional<std::string> fields;  // --fields, for the exports and --stats
  std::optional<std::string> query;   // --query: the stored query's description
  std::string output;                 // the file of --sqlite, --xlsx and --dbf
  std::string field;                  // the field of --values
  std::optional<std::string> expr;    // EXPR; for --values only when given
  std::vector<std::string> tables;
  std::string table;  // the table at hand
  // With several tables: --stats writes a first column of `label` (the header line only
  // when `header`); --values gives each value's CSV text and count to `values`.
  std::string label;
  bool header = true;
  std::vector<std::pair<std::string, uint32_t>>* values = nullptr;
};

bool WritesFile(const std::string& mode) {
  return mode == "--sqlite" || mode == "--xlsx" || mode == "--dbf";
}
bool Exports(const std::string& mode) {
  return mode == "--csv" || mode == "--jsonl" || WritesFile(mode);
}

// Whether `name` is a table file, as opening it would find it (with .DBF added, case
// ignored as DOS does).
bool IsTableFile(const std::string& name) {
  for (const std::string& candidate : {name, name + ".DBF"}) {
    std::string path = ResolvePath(candidate).value_or(candidate);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

// The positional arguments of `r`'s mode; why they do not fit it, or "".
std::string TakePositional(Request& r, std::vector<std::string> positional) {
  bool many = r.mode == "--count" || r.mode == "--values" || r.mode == "--stats";
  const char* wanted = r.mode == "--values" ? "FIELD and TABLE"
                       : r.query            ? "TABLE"
                                            : "EXPR and TABLE";
  if (r.mode == "--values") {
    if (positional.size() < 2) return std::string(wanted) + " expected";
    r.field = positional.front();
    positional.erase(positional.begin());
    // FIELD EXPR TABLE...: an EXPR is what names no table file.
    if (!r.query && positional.size() >= 2 && !IsTableFile(positional.front())) {
      r.expr = positional.front();
      positional.erase(positional.begin());
    }
  } else if (!r.query) {
    if (positional.empty()) return std::string(wanted) + " expected";
    r.expr = positional.front();
    positional.erase(positional.begin());
  }
  if (positional.empty() || (!many && positional.size() > 1)) {
    return std::string(wanted) + " expected";
  }
  r.tables = std::move(positional);
  r.table = r.tables.front();
  return "";
}

// Options may stand anywhere before a "--", in any order, as scripts write them; after it
// every argument is EXPR (or FIELD) or TABLE. The request, or why the arguments make none.
std::variant<Request, std::string> ParseRequest(const std::vector<std::string>& args) {
  Request r;
  std::vector<std::string> positional;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options || !a.starts_with("--")) {
      positional.push_back(a);
      continue;
    }
    std::optional<std::string>* valued = a == "--fields"  ? &r.fields
                                         : a == "--query" ? &r.query
                                                          : nullptr;
    if (a == "--") {
      options = false;
    } else if (a == "--count" || a == "--csv" || a == "--jsonl" || a == "--values" ||
               a == "--stats" || WritesFile(a)) {
      if (!r.mode.empty())
        return r.mode == a ? a + " is given twice" : "only one of " + r.mode + " and " + a;
      r.mode = a;
      if (WritesFile(a)) {
        if (i + 1 == args.size()) return a + " needs a file";
        r.output = args[++i];
      }
    } else if (a == "--raw") {
      r.raw = true;
    } else if (a == "--skip-deleted") {
      r.skip_deleted = true;
    } else if (a == "--bins") {
      r.bins = true;
    } else if (valued == nullptr) {
      return "unknown option " + a;
    } else if (*valued) {
      return a + " is given twice";
    } else if (i + 1 == args.size()) {
      return a + " needs a value";
    } else {
      *valued = args[++i];
    }
  }
  if (r.mode.empty()) {
    return "--count, --csv, --jsonl, --sqlite, --xlsx, --dbf, --values or --stats is missing";
  }
  if (r.fields && !Exports(r.mode) && r.mode != "--stats") {
    return "--fields is for --csv, --jsonl, --sqlite, --xlsx, --dbf and --stats";
  }
  if (r.bins && r.mode != "--values") return "--bins is for --values";
  if (r.raw && r.mode != "--count" && r.mode != "--csv" && r.mode != "--values") {
    return "--raw is for --count, --csv and --values";
  }
  std::string why = TakePositional(r, std::move(positional));
  if (!why.empty()) return why;
  return r;
}

// `status`, or a failure when what was written cannot reach standard output.
int Delivered(std::ostream& out, std::ostream& err, int status) {
  if (status == kFailed || out.flush()) return status;
  err << "varno: cannot write to standard output\n";
  return kFailed;
}

// The field --values names; -1, after one line on `err`, when it names none that counts.
int ValuesField(const DbfTable& table, const Request& r, std::ostream& err) {
  const int field = table.FindField(AllTrim(r.field));
  if (field < 0) {
    err << "varno: unknown field: " << r.field << "\n";
    return -1;
  }
  char type = table.field(field).type;
  if (type == 'M') {
    err << "varno: a memo field has no values to count: " << table.field(field).name << "\n";
    return -1;
  }
  if (r.bins && type != 'N' && type != 'D') {
    err << "varno: --bins is for numeric and date fields: " << table.field(field).name << "\n";
    return -1;
  }
  return field;
}

// --values: the field's distinct values and their counts, most frequent first, each value
// written as --csv writes it, from the first record holding it, once `counts` are taken:
// over the whole table by the scan of F5, or over the matches of the condition.
int WriteValues(Core& rt, int field, const Request& r, Result<ValueCounts> counts,
                std::ostream& out, std::ostream& err) {
  WorkArea& area = rt.areas.current();
  DbfTable& table = *area.table();
  if (!counts.ok()) {
    err << "varno: " << counts.status().message() << "\n";
    return kFailed;
  }
  if (table.cut_short()) {
    err << "varno: " << CutShort(table).message() << "\n";
    return kFailed;
  }
  const std::vector<uint32_t> order = counts->ByCount();
  // For several tables each value's text is taken apart, for the lists to be merged.
  std::ostringstream one;
  CsvWriter csv(table, {field}, r.raw, r.values ? one : out);
  if (!r.values) csv.WriteHeader(",count");
  std::string count;
  // A value F5's scan kept is written from its bytes, in a record of blanks otherwise;
  // one the matches gave, from the first record holding it.
  std::vector<uint8_t> record(table.record_length(), ' ');
  const FieldDesc& f = table.field(field);
  for (uint32_t value : order) {
    const ValueCounts::Entry& e = counts->entry(value);
    const std::optional<std::string_view> stored = counts->stored(value);
    if (stored) {
      std::copy(stored->begin(), stored->end(),
                record.begin() + static_cast<std::ptrdiff_t>(f.offset));
    } else {
      area.Goto(e.first);
    }
    count = "," + std::to_string(e.count);
    csv.WriteRecord(stored ? record.data() : area.cursor()->record(), r.values ? "," : count);
    if (r.values) {
      csv.Flush();
      std::string value = one.str();
      value.resize(value.size() - 3);  // ",\r\n"
      r.values->emplace_back(std::move(value), e.count);
      one.str("");
    }
  }
  csv.Flush();
  if (counts->uncollected() == 0) return 0;
  err << "varno: only the first " << counts->size() << " distinct values are listed; "
      << counts->uncollected() << " records hold others\n";
  return kIncomplete;
}

// --values --bins: the matches' values of a numeric or date field in ranges with round
// bounds, as CSV: from, to, count and the query term of each range, in order.
int WriteBins(Core& rt, int field, CompiledExpr& cond, std::ostream& out, std::ostream& err) {
  DbfTable& table = *rt.areas.current().table();
  const FieldDesc& f = table.field(field);
  // As the query compares them: a blank number is 0, a blank date the empty date.
  auto value = [&] {
    Value v = rt.areas.current().cursor()->FieldValue(field);
    return f.type == 'D' ? static_cast<double>(v.date()) : v.number();
  };
  double low = 0, high = 0;
  bool any = false;
  RowCallback extent([&] {
    double v = value();
    if (f.type == 'D' && v == kEmptyDate) return Status();
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
    return Status();
  });
  if (Status s = ExportMatches(rt, cond, {field}, extent); !s.ok()) {
    err << "varno: " << s.message() << "\n";
    return kFailed;
  }
  Bins bins = f.type == 'D'
                  ? Bins::ForDates(f.name, static_cast<int32_t>(low), static_cast<int32_t>(high))
                  : Bins::ForNumbers(f.name, low, high, f.decimals);
  if (any || f.type == 'D') {
    RowCallback count([&] {
      bins.Add(value());
      return Status();
    });
    if (Status s = ExportMatches(rt, cond, {field}, count); !s.ok()) {
      err << "varno: " << s.message() << "\n";
      return kFailed;
    }
  }
  out << "from,to,count,term\r\n";
  if (any) {
    for (const Bins::Bin& b : bins.bins()) {
      out << b.from << ',' << b.to << ',' << b.count << ',' << b.term << "\r\n";
    }
  }
  if (bins.blank() > 0) out << ",," << bins.blank() << ',' << bins.blank_term() << "\r\n";
  return 0;
}

// How a failure of the condition begins: with the stored query's description, if it is one.
std::string Subject(const Request& r) {
  return r.query ? "stored query \"" + AllTrim(*r.query) + "\": " : "";
}

// The condition's text as it is compiled: EXPR, or the stored query --query names; in raw
// mode as the bytes of the table's code page `own` read as code page 437. Nothing, after
// one line on `err`, when there is none.
std::optional<std::string> ConditionText(Core& rt, const Request& r, const CodePage& own,
                                         std::ostream& err) {
  if (!r.query) {
    if (!r.expr) return ".T.";
    if (!r.raw && !IsValidUtf8(*r.expr)) {
      err << "varno: bad expression: not valid UTF-8 text\n";
      return std::nullopt;
    }
    return r.raw ? Cp437Text(*r.expr) : *r.expr;
  }
  Result<std::string> stored = FindStoredQuery(rt, *r.query);
  if (!stored.ok()) {
    err << "varno: " << stored.status().message() << "\n";
    return std::nullopt;
  }
  if (!r.raw) return *stored;
  std::string bytes;
  char32_t bad = 0;
  if (!own.Encode(*stored, bytes, &bad)) {
    err << "varno: " << Subject(r) << CannotHold(bad, own) << "\n";
    return std::nullopt;
  }
  return Cp437Text(bytes);
}

// Whether `output` is the table itself (or its memo file), which an export must not
// replace while reading it.
bool IsTable(const DbfTable& table, const std::string& output) {
  struct stat out_st, st;
  if (stat(output.c_str(), &out_st) != 0) return false;
  for (const std::string& path : {table.path(), table.memo_path()}) {
    if (!path.empty() && stat(path.c_str(), &st) == 0 && st.st_dev == out_st.st_dev &&
        st.st_ino == out_st.st_ino) {
      return true;
    }
  }
  return false;
}

// The writer of an export mode.
std::unique_ptr<RowWriter> WriterFor(const Request& r, const DbfCursor& at, std::ostream& out) {
  if (r.mode == "--csv") return std::make_unique<CsvRows>(at, r.raw, out);
  if (r.mode == "--jsonl") return std::make_unique<JsonlWriter>(at, out);
  if (r.mode == "--sqlite") return std::make_unique<SqliteWriter>(at, r.output);
  if (r.mode == "--xlsx") return std::make_unique<XlsxWriter>(at, r.output);
  return std::make_unique<DbfExportWriter>(at, r.output);
}

// A table's query made ready to scan.
struct Ready {
  std::unique_ptr<CompiledExpr> cond;  // none for --values over the whole table
  int field = 0;                       // of --values
  std::vector<int> columns;            // of --stats and the exports
};

// Opens the table of `r` in `rt` (which it makes batch mode's), and compiles and checks
// its condition; nothing, after one line on `err`, when any of it fails.
std::optional<Ready> Prepare(Core& rt, const Request& r, std::ostream& err) {
  RegisterQlike(rt);
  RegisterHandlers(rt, err, r.table, r.raw);
  if (std::optional<std::string> problem = NotAFile(rt, r.table)) {
    err << "varno: cannot open " << r.table << ": " << *problem << "\n";
    return std::nullopt;
  }
  // Batch mode only reads the table.
  rt.areas.Use(r.table, "", DbfTable::Mode::kReadOnly);
  DbfTable& table = *rt.areas.current().table();
  // Read before SET DELETED changes, so that the stored queries are those Restore offers.
  std::optional<std::string> text = ConditionText(rt, r, table.codepage(), err);
  if (!text) return std::nullopt;
  // Records marked deleted are left out the way SET DELETED ON leaves them out.
  rt.set.Set(SetFlag::kDeleted, r.skip_deleted);
  if (r.raw) table.SetCodePage(CodePage::Cp437());
  Ready ready;
  ready.field = r.mode == "--values" ? ValuesField(table, r, err) : 0;
  if (ready.field < 0) return std::nullopt;
  if (r.mode == "--values" && !r.expr && !r.query && !r.bins) return ready;
  std::optional<std::vector<int>> columns = Columns(table, r.fields, err);
  if (!columns) return std::nullopt;
  ready.columns = std::move(*columns);
  auto cond = rt.expr.Compile(*text);
  if (!cond.ok()) {
    err << "varno: " << Subject(r) << "bad expression: " << Outward(cond.status().message(), r.raw)
        << "\n";
    return std::nullopt;
  }
  if (std::optional<std::string> unknown = (*cond)->UnknownName()) {
    err << "varno: " << Subject(r) << Outward(*unknown, r.raw) << "\n";
    return std::nullopt;
  }
  Type type = (*cond)->static_type();
  if (type == Type::kUndefined && !rt.areas.current().eof()) type = (*cond)->Eval().type();
  if (type != Type::kLogical && type != Type::kUndefined) {
    err << "varno: " << Subject(r) << "not a logical expression: " << Outward(*text, r.raw) << "\n";
    return std::nullopt;
  }
  ready.cond = std::move(*cond);
  return ready;
}

// --count's line, "n\n", once the count of `table` is done.
int WriteCount(const DbfTable& table, uint64_t n, std::ostream& out, std::ostream& err) {
  if (table.cut_short()) {
    err << "varno: " << CutShort(table).message() << "\n";
    return kFailed;
  }
  out << n << "\n";
  return Delivered(out, err, 0);
}

// --stats's lines, once the summary of `table` is done with `status`.
int WriteStats(DbfTable& table, const MatchSummary& summary, const Status& status,
               const Request& r, std::ostream& out, std::ostream& err) {
  if (!status.ok()) {
    err << "varno: " << status.message() << "\n";
    return kFailed;
  }
  WriteSummaryCsv(table, summary, out, r.label, r.header);
  return Delivered(out, err, 0);
}

int Query(Core& rt, const Request& r, std::ostream& out, std::ostream& err) {
  std::optional<Ready> ready = Prepare(rt, r, err);
  if (!ready) return kFailed;
  DbfTable& table = *rt.areas.current().table();
  const int field = ready->field;
  if (r.mode == "--values" && !r.bins) {
    Result<ValueCounts> counts =
        ValueCounts::Scan(rt, table.field(field).name, {}, {}, ready->cond.get());
    return Delivered(out, err, WriteValues(rt, field, r, std::move(counts), out, err));
  }
  CompiledExpr& cond = *ready->cond;
  const std::vector<int>& columns = ready->columns;
  if (r.mode == "--values") return Delivered(out, err, WriteBins(rt, field, cond, out, err));
  if (r.mode == "--stats") {
    MatchSummary summary(*rt.areas.current().cursor());
    return WriteStats(table, summary, ExportMatches(rt, cond, columns, summary), r, out, err);
  }
  if (r.mode == "--count") {
    return WriteCount(table, static_cast<uint64_t>(CountFor(rt, cond)), out, err);
  }
  if (WritesFile(r.mode) && IsTable(table, r.output)) {
    err << "varno: " << r.output << " is the table being read\n";
    return kFailed;
  }
  std::unique_ptr<RowWriter> writer = WriterFor(r, *rt.areas.current().cursor(), out);
  Status written = ExportMatches(rt, cond, columns, *writer);
  if (!written.ok()) {
    err << "varno: " << written.message() << "\n";
    return kFailed;
  }
  return Delivered(out, err, 0);
}

// The tables' values merged, as CSV: a column of counts a table, then the total, most
// frequent in all first (the first met first among equals).
void WriteMergedValues(const Request& request,
                       const std::vector<std::vector<std::pair<std::string, uint32_t>>>& lists,
                       std::ostream& out) {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<uint64_t>> counts;
  for (size_t t = 0; t < lists.size(); ++t) {
    for (const auto& [value, n] : lists[t]) {
      auto [at, added] = counts.try_emplace(value, lists.size() + 1, 0);
      if (added) order.push_back(value);
      at->second[t] += n;
      at->second.back() += n;
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return counts[a].back() > counts[b].back();
  });
  out << CsvField(AllTrim(request.field));
  for (const std::string& table : request.tables) out << ',' << CsvField(table);
  out << ",count\r\n";
  for (const std::string& value : order) {
    out << value;
    for (uint64_t n : counts[value]) out << ',' << n;
    out << "\r\n";
  }
}

// Runs `body` for a status; a handler's exit gives its own.
template <typename Body>
int Guarded(Body body) {
  try {
    return body();
  } catch (const ProgramExit& e) {
    return e.status;
  } catch (const BreakSignal&) {
    return kFailed;
  }
}

// One of several tables: its request and runtime, what it wrote, and the scan that runs
// beside the others' (--count, --stats and --values without --bins).
struct Pending {
  Request r;
  std::ostringstream answer, why;
  Core rt;
  int done = 0;  // the status, once answered
  std::optional<Ready> ready;
  CountSink count;
  std::optional<MatchSummary> summary;
  std::optional<MatchExport> exported;
  std::optional<ValueScan> values;
  std::optional<ScanTask> task;
};

// Makes the scan of `p` ready; or answers it now, when it is of --values --bins (two
// passes over the matches), scanned on all threads before the next table.
void Start(Pending& p) {
  p.done = Guarded([&] {
    if (p.r.bins) return Query(p.rt, p.r, p.answer, p.why);
    p.ready = Prepare(p.rt, p.r, p.why);
    if (!p.ready) return kFailed;
    WorkArea& area = p.rt.areas.current();
    if (p.r.mode == "--values") {
      p.values.emplace(p.rt, area.table()->field(p.ready->field).name, ValueCounts::Limits{},
                       ValueCounts::StopAsk{}, p.ready->cond.get());
      p.task = p.values->task();
      return 0;
    }
    if (p.r.mode == "--stats") {
      p.summary.emplace(*area.cursor());
      p.exported.emplace(p.rt, *p.ready->cond, p.ready->columns, *p.summary);
      p.task = p.exported->task();
      return 0;
    }
    ScanTask& t = p.task.emplace();
    t.area = &area;
    t.cond = p.ready->cond.get();
    t.sink = &p.count;
    t.options.skip_deleted = p.rt.set.Get(SetFlag::kDeleted);
    return 0;
  });
}

// The status of `p` once its scan has run; `header`: whether --stats writes its header.
int Finish(Pending& p, bool header) {
  if (p.done != 0 || !p.ready) return p.done;
  return Guarded([&] {
    if (p.task && p.task->error) std::rethrow_exception(p.task->error);
    DbfTable& table = *p.rt.areas.current().table();
    if (p.r.mode == "--count") return WriteCount(table, p.count.count(), p.answer, p.why);
    if (p.r.mode == "--values") {
      return WriteValues(p.rt, p.ready->field, p.r, p.values->End(), p.answer, p.why);
    }
    p.r.header = header;
    const Status status = p.exported->End(p.task ? p.task->end : ScanEnd{});
    return WriteStats(table, *p.summary, status, p.r, p.answer, p.why);
  });
}

// --count, --stats or --values over several tables. --count: a line a table, its count
// and its name, then the total; --stats: the summaries with a first column naming the
// table; --values: the values of all of them with a count a table and the total. The
// scans run side by side (RunScans), but for --bins; the lines come in the order
// the tables were named. A table that fails is named with the reason on `err`, the others
// still go on, and the status is then 2.
int Many(const Request& request, std::ostream& out, std::ostream& err) {
  double total = 0;
  int status = 0;
  bool header = true;
  std::vector<std::vector<std::pair<std::string, uint32_t>>> lists(request.tables.size());
  // Each table is opened as the scans of those before it run, and closed once its lines
  // are written.
  std::vector<std::unique_ptr<Pending>> open(request.tables.size());
  auto start = [&](size_t t, ScanTask& task) {
    Pending& p = *(open[t] = std::make_unique<Pending>());
    p.r = request;
    p.r.tables = {request.tables[t]};
    p.r.table = request.tables[t];
    p.r.label = request.tables[t];
    p.r.values = &lists[t];
    Start(p);
    if (p.task) task = *p.task;
  };
  auto done = [&](size_t t, ScanTask& task) {
    std::unique_ptr<Pending> p = std::move(open[t]);
    if (p->task) p->task = task;
    const std::string& table = p->r.table;
    const int answered = Finish(*p, header);
    if (answered == kIncomplete) {
      err << "varno: " << table << ": " << p->why.str().substr(7);
      status = std::max(status, kIncomplete);
    } else if (answered != 0) {
      std::string line = p->why.str();
      if (line.starts_with("varno: ")) line.erase(0, 7);
      err << "varno: " << table << ": " << line;
      status = kFailed;
      return;
    }
    if (request.mode == "--count") {
      std::string n = p->answer.str();
      while (!n.empty() && n.back() == '\n') n.pop_back();
      total += std::strtod(n.c_str(), nullptr);
      out << n << ' ' << table << '\n';
    } else {
      out << p->answer.str();
      header = false;
    }
  };
  RunScans(request.tables.size(), start, done);
  if (request.mode == "--count") {
    char line[48];
    std::snprintf(line, sizeof line, "%.0f total\n", total);
    out << line;
  } else if (request.mode == "--values") {
    WriteMergedValues(request, lists, out);
  }
  return Delivered(out, err, status);
}

}  // namespace

namespace {

// RunBatch; `delivered` tells whether what went to `out` is the whole answer, to keep
// even when the status is a failure (the counts of the tables that could be read).
int Run(Core& rt, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool& delivered) {
  delivered = false;
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage;
    delivered = true;
    return Delivered(out, err, 0);
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << kVersion << "\n";
    delivered = true;
    return Delivered(out, err, 0);
  }
  std::variant<Request, std::string> request = ParseRequest(args);
  if (const std::string* why = std::get_if<std::string>(&request)) {
    err << "varno: bad arguments: " << *why << "; try varno --help\n";
    return kFailed;
  }
  const Request& r = std::get<Request>(request);
  if (r.tables.size() > 1) {
    delivered = true;
    return Many(r, out, err);
  }
  try {
    int status = Query(rt, r, out, err);
    // An incomplete list of values is still the list asked for.
    delivered = status == 0 || status == kIncomplete;
    return status;
  } catch (const ProgramExit& e) {
    return e.status;
  } catch (const BreakSignal&) {
    return kFailed;
  }
}

}  // namespace

int RunBatch(Core& rt, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool delivered = false;
  ShownLines lines(err);
  std::ostream shown(&lines);
  return Run(rt, args, out, shown, delivered);
}

int RunBatchMain(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Core rt;
  HeldOutput held(STDOUT_FILENO);
  std::ostream& out = held.stream() ? *held.stream() : std::cout;
  bool delivered = false;
  ShownLines lines(std::cerr);
  std::ostream err(&lines);
  int status = Run(rt, std::vector<std::string>(argv + 1, argv + argc), out, err, delivered);
  if (delivered && !held.Commit()) {
    err << "varno: cannot write to standard output: " << std::strerror(errno) << "\n";
    return kFailed;
  }
  return status;
}

}  // namespace varno
