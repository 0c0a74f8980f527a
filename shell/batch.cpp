#include "shell/batch.h"

#include <sys/stat.h>

#include <iostream>
#include <optional>

#include "query/qlike.h"
#include "runtime/base/codepage.h"
#include "runtime/base/cp437.h"
#include "runtime/base/date.h"
#include "runtime/base/number_text.h"
#include "runtime/base/utf8.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan.h"

namespace varno {

namespace {

constexpr const char* kVersion = "varno 0.1.0";
// A short form of the manual page, varno(1).
constexpr const char* kUsage =
    "usage: varno [TABLE]                     query TABLE (a DBF file) on the full screen\n"
    "       varno --count [--raw] EXPR TABLE  print how many records of TABLE satisfy EXPR\n"
    "       varno --csv [--raw] EXPR TABLE    write the records of TABLE that satisfy EXPR\n"
    "                                         as CSV\n"
    "       varno --help | --version\n"
    "\n"
    "EXPR is an xBase logical expression, read in UTF-8; the CSV is written in UTF-8.\n"
    "--raw compares and writes the table's text as the bytes stored in the file.\n"
    "On the full screen, F1 lists the keys that work where it is pressed.\n"
    "\n"
    "VARNO_CODEPAGE  code page of the tables (437, cp850, cp1252, utf-8, ...); else a\n"
    "                .cpg file beside the table, its language-driver byte, or 437\n"
    "NO_COLOR        a monochrome display\n"
    "COLORS.MEM      colours and box style, read on a colour display\n"
    "QUERIES.DBF     the stored queries, in the current directory\n"
    "\n"
    "Exit status: 0 done; 1 no terminal, an unknown VARNO_CODEPAGE, or Quit after a\n"
    "run-time error; 2 batch mode failed (bad arguments, expression or table).\n"
    "See varno(1).\n";
constexpr int kFailed = 2;
constexpr size_t kFlushBytes = 64 * 1024;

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

// Every failure ends batch mode with one line on standard error.
void RegisterHandlers(Core& rt, std::ostream& err, const std::string& table, bool raw) {
  for (ErrorClass c : {ErrorClass::kExpr, ErrorClass::kUndef, ErrorClass::kDb, ErrorClass::kMisc,
                       ErrorClass::kPrint}) {
    rt.procs.Add(HandlerName(c), [&err, raw](Core&, Args args) -> Value {
      err << "varno: " << Outward(ErrorLine(args), raw) << "\n";
      throw ProgramExit{kFailed};
    });
  }
  rt.procs.Add(HandlerName(ErrorClass::kOpen), [&err, table](Core& rt, Args) -> Value {
    err << "varno: cannot open " << table << ": " << rt.areas.last_open_error() << "\n";
    throw ProgramExit{kFailed};
  });
}

// The text form of a field's value: text as it is, numbers as STR without blanks, dates
// as DTOC, logicals .T./.F., memos "".
std::string FieldText(const Value& v) {
  std::string s;
  switch (v.type()) {
    case Type::kChar:
      s = v.text();
      break;
    case Type::kNumber:
      s = DisplayText(v);
      s.erase(0, s.find_first_not_of(' '));
      break;
    case Type::kDate:
    case Type::kLogical:
      s = DisplayText(v);
      break;
    default:
      break;
  }
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void AppendCsv(std::string& line, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void WriteCsv(Core& rt, CompiledExpr& cond, bool raw, std::ostream& out) {
  WorkArea& area = rt.areas.current();
  const DbfTable& table = *area.table();
  std::string chunk;
  for (int i = 0; i < table.field_count(); ++i) {
    if (i) chunk += ',';
    AppendCsv(chunk, table.field(i).name);
  }
  chunk += "\r\n";
  CompiledExpr::Scan scan(cond);
  for (area.GoTop(); !area.eof(); area.Skip(1)) {
    if (!cond.EvalCondition()) continue;
    for (int i = 0; i < table.field_count(); ++i) {
      if (i) chunk += ',';
      AppendCsv(chunk, FieldText(table.FieldValue(i)));
    }
    chunk += "\r\n";
    if (chunk.size() >= kFlushBytes) {
      out << Outward(chunk, raw);
      chunk.clear();
    }
  }
  out << Outward(chunk, raw);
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

int Query(Core& rt, const std::string& mode, bool raw, const std::string& expr,
          const std::string& table, std::ostream& out, std::ostream& err) {
  RegisterQlike(rt);
  RegisterHandlers(rt, err, table, raw);
  if (std::optional<std::string> problem = NotAFile(rt, table)) {
    err << "varno: cannot open " << table << ": " << *problem << "\n";
    return kFailed;
  }
  rt.areas.Use(table);
  if (raw) rt.areas.current().table()->SetCodePage(CodePage::Cp437());
  if (!raw && !IsValidUtf8(expr)) {
    err << "varno: bad expression: not valid UTF-8 text\n";
    return kFailed;
  }
  std::string text = raw ? Cp437Text(expr) : expr;
  auto cond = rt.expr.Compile(text);
  if (!cond.ok()) {
    err << "varno: bad expression: " << Outward(cond.status().message(), raw) << "\n";
    return kFailed;
  }
  Type type = (*cond)->static_type();
  if (type == Type::kUndefined && !rt.areas.current().eof()) type = (*cond)->Eval().type();
  if (type != Type::kLogical && type != Type::kUndefined) {
    err << "varno: not a logical expression: " << expr << "\n";
    return kFailed;
  }
  if (mode == "--count") {
    char line[32];
    std::snprintf(line, sizeof line, "%.0f\n", CountFor(rt, **cond));
    out << line;
  } else {
    WriteCsv(rt, **cond, raw, out);
  }
  out.flush();
  return 0;
}

}  // namespace

int RunBatch(Core& rt, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << kVersion << "\n";
    return 0;
  }
  // --raw may stand before or after the mode.
  std::vector<std::string> rest = args;
  bool raw = rest.size() == 4 && (rest[0] == "--raw" || rest[1] == "--raw");
  if (raw) rest.erase(rest.begin() + (rest[0] == "--raw" ? 0 : 1));
  if (rest.size() != 3 || (rest[0] != "--count" && rest[0] != "--csv")) {
    err << "varno: bad arguments; try varno --help\n";
    return kFailed;
  }
  try {
    return Query(rt, rest[0], raw, rest[1], rest[2], out, err);
  } catch (const ProgramExit& e) {
    return e.status;
  } catch (const BreakSignal&) {
    return kFailed;
  }
}

int RunBatchMain(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Core rt;
  return RunBatch(rt, std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

}  // namespace varno
