#include "query/stored.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "query/builder_vars.h"
#include "query/query.h"
#include "runtime/base/codepage.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/display/key_codes.h"
#include "runtime/dbf/table_check.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/scan.h"
#include "screen/boxes.h"
#include "screen/messages.h"
#include "screen/popups.h"
#include "tables/blddbf.h"

namespace varno {

namespace {

constexpr std::string_view kFile = "queries.dbf";
constexpr std::string_view kStructure = "DBF,C,12:DES,C,30:FQUERY,C,220";
constexpr size_t kDescLen = 30;
constexpr size_t kQueryLen = 220;
// A stored query belongs to the current table when its table name, trimmed and
// upper-cased, is the alias exactly; the names are qualified so that the text reads the
// same whichever work area is current.
constexpr std::string_view kBelongs = "UPPER(ALLTRIM(QUERIES->DBF))==TRIM(M->DBF_ALIAS)";
constexpr std::string_view kNotThisTable = "That query doesn't seem to match this database";

// The fields Save writes, in order: name, type and width.
constexpr struct {
  std::string_view name;
  char type;
  int width;
} kFields[] = {{"DBF", 'C', 12}, {"DES", 'C', 30}, {"FQUERY", 'C', 220}};
constexpr std::string_view kLocked = "QUERIES.DBF is locked by another program";
constexpr std::string_view kNotStored = "QUERIES.DBF is not a table of stored queries";
constexpr std::string_view kFieldsAre = "(its fields must be DBF C 12, DES C 30 and FQUERY C 220)";
constexpr std::string_view kReadOnly = "QUERIES.DBF is read-only";
constexpr std::string_view kNotSaved = "The query was not saved";
constexpr std::string_view kTryLater = "Try again when it is free";
constexpr std::string_view kNothingRestored = "No query was restored";

bool HasTheFieldsSaveWrites(const DbfTable& t) {
  if (t.field_count() != static_cast<int>(std::size(kFields))) return false;
  for (int i = 0; i < t.field_count(); ++i) {
    const FieldDesc& f = t.field(i);
    const auto& want = kFields[i];
    if (ToUpper(f.name) != want.name || f.stored != want.type || f.size != want.width) return false;
  }
  return true;
}

// A restored or edited text is taken when the runtime can give it a type over the user's
// table: only "U" (an unknown name) and "UE" (no valid expression) refuse it.
bool FitsTable(Runtime& rt, std::string_view text) {
  const std::string type = rt.expr.TypeOf(text);
  return type != "U" && type != "UE";
}

// Why QUERIES.DBF cannot be used.
enum class Unusable {
  kNo,         // it can
  kSaid,       // the error handlers said why
  kLocked,     // by another program
  kNotStored,  // of another structure than Save writes
  kReadOnly,   // and it was to be written
  kDamaged,    // its header counts records it lacks, and it was to be written
  kNotATable,  // a file that is no table, or a link to nothing (NoTableReason says which)
};

// The target of the entry of the current folder named QUERIES.DBF in any case when it is
// a symbolic link to nothing.
std::optional<std::string> DanglingLink() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) {
    if (ToUpper(e.path().filename().string()) != ToUpper(kFile)) continue;
    if (e.is_symlink(ec) && !fs::exists(e.path(), ec)) return fs::read_symlink(e.path(), ec).string();
  }
  return std::nullopt;
}

// Why the QUERIES.DBF of the current folder, when something has that name, cannot be
// opened as a table at all: a link to nothing, or a file that is no table. Nothing when
// there is none, when it is a table, or when it could not be read (the open says why).
std::optional<std::string> NoTableReason(Core& rt) {
  if (std::optional<std::string> target = DanglingLink()) {
    return "QUERIES.DBF is a link to " + *target + ", which does not exist";
  }
  const std::optional<std::string> path = rt.files.Resolve(kFile);
  if (!path) return std::nullopt;
  const std::optional<std::string> why = NotATableReason(*path);
  if (!why) return std::nullopt;
  return "QUERIES.DBF is not a table (" + *why + ")";
}

// QUERIES.DBF in the lowest free work area while it lives; closing it, on every way out,
// selects the user's table again.
class StoredQueries {
 public:
  StoredQueries(Core& rt, int user_area) : rt_(rt), user_area_(user_area) {
    rt_.areas.Select(0);
    area_ = rt_.areas.current_number();
  }
  ~StoredQueries() { Close(); }
  StoredQueries(const StoredQueries&) = delete;
  StoredQueries& operator=(const StoredQueries&) = delete;

  // USE QUERIES in this area, `for_writing` or only to be read.
  Unusable Open(bool for_writing) {
    if (std::optional<std::string> why = NoTableReason(rt_)) {
      why_ = *why;
      return Unusable::kNotATable;
    }
    if (!rt_.areas.Use("QUERIES")) return rt_.files.neterr() ? Unusable::kLocked : Unusable::kSaid;
    const DbfTable& t = *area().table();
    if (!HasTheFieldsSaveWrites(t)) return Unusable::kNotStored;
    if (for_writing && !t.writable()) {
      return t.read_only_reason() == DbfTable::kOvercounted ? Unusable::kDamaged
                                                            : Unusable::kReadOnly;
    }
    return Unusable::kNo;
  }
  // What stands at QUERIES.DBF, after Open gave kNotATable.
  const std::string& why() const { return why_; }
  WorkArea& area() { return *rt_.areas.At(area_); }
  Value Field(std::string_view name) {
    DbfTable* t = area().table();
    const int i = t ? t->FindField(name) : -1;
    return i < 0 ? Value::Char("") : area().cursor()->FieldValue(i);
  }
  void Close() {
    if (closed_) return;
    closed_ = true;
    rt_.areas.Select(area_);
    rt_.areas.Close();
    rt_.areas.Select(user_area_);
  }

 private:
  Core& rt_;
  int user_area_;
  int area_ = 0;
  bool closed_ = false;
  std::string why_;
};

// The work area of QUERY's user table.
int OldArea(Runtime& rt) { return static_cast<int>(rt.vars.Get("OLDAREA").number()); }

// Opens `table` for a choice of QUERY; false, after a message saying why when the error
// handlers did not, when it cannot be used.
bool OpenOrSay(Runtime& rt, StoredQueries& table, bool for_writing) {
  switch (table.Open(for_writing)) {
    case Unusable::kNo:
      return true;
    case Unusable::kSaid:
      break;
    case Unusable::kLocked:
      MSG(rt, Vals(kLocked, for_writing ? kNotSaved : kTryLater));
      break;
    case Unusable::kNotStored:
      MSG(rt, Vals(kNotStored, kFieldsAre));
      break;
    case Unusable::kReadOnly:
      MSG(rt, Vals(kReadOnly, kNotSaved));
      break;
    case Unusable::kDamaged:
      MSG(rt, Vals("QUERIES.DBF is damaged: " + std::string(DbfTable::kOvercounted), kNotSaved));
      break;
    case Unusable::kNotATable:
      MSG(rt, Vals(table.why(), for_writing ? kNotSaved : kNothingRestored));
      break;
  }
  return false;
}

// Makes `text` the query when it fits the user's table; else tells so with `refusal`.
template <typename... Lines>
void TakeQuery(Runtime& rt, const std::string& text, Lines... refusal) {
  if (FitsTable(rt, text)) {
    rt.vars.Set("QUERY_EXP", Value::Char(AllTrim(text)));
  } else {
    MSG(rt, Vals(refusal...));
  }
}

// The stored queries' texts, beside their descriptions, for the preview while picking.
constexpr std::string_view kStoredTexts = "STOR_QRY";
constexpr std::string_view kPreview = "Q_RST_SHOW";

// Q_RST_SHOW(n): the query box shows the text of the n-th stored query offered.
Value Q_RST_SHOW(Runtime& rt, Args args) {
  const Value texts = rt.vars.Get(kStoredTexts);
  const double n = args.empty() ? 0 : args[0].number();
  if (!texts.array() || n < 1 || n > static_cast<double>(texts.array()->size())) return Value::Char("");
  rt.screen.Say(18, 2, "[Stored query:]");
  return Q_SAY_CON(rt, Vals((*texts.array())[static_cast<size_t>(n) - 1]));
}

// Fills STOR_DESC, STOR_NBR and STOR_QRY (QUERY's, made anew) from the search that found the first
// stored query of this table; returns how many there are.
int CollectMatches(Runtime& rt, StoredQueries& table) {
  WorkArea& area = table.area();
  const size_t size = area.lastrec();
  Value descs = Value::NewArray(size);
  Value numbers = Value::NewArray(size);
  Value queries = Value::NewArray(size);
  rt.vars.DeclarePrivate("STOR_DESC");
  rt.vars.DeclarePrivate("STOR_NBR");
  rt.vars.DeclarePrivate(kStoredTexts);
  rt.vars.Set("STOR_DESC", descs);
  rt.vars.Set("STOR_NBR", numbers);
  rt.vars.Set(kStoredTexts, queries);
  size_t n = 0;
  rt.vars.Set("KOUNTER", Value::Number(1));
  while (area.found && n < size) {
    (*descs.array())[n] = table.Field("DES");
    (*numbers.array())[n] = Value::Number(area.recno(), 7);
    (*queries.array())[n] = Value::Char(AllTrim(table.Field("FQUERY").text()));
    ++n;
    Continue(rt);
    rt.vars.Set("KOUNTER", Value::Number(static_cast<double>(n + 1)));
  }
  return static_cast<int>(n);
}

// Whether QUERIES.DBF, in code page `cp`, can take `texts` whole (and, `is_query`, the
// query within FQUERY, which is never cut); else says why and that nothing was saved.
bool Storable(Runtime& rt, const CodePage& cp, std::initializer_list<std::string_view> texts,
              bool is_query) {
  for (std::string_view text : texts) {
    std::string bytes;
    char32_t bad = 0;
    if (!cp.Encode(text, bytes, &bad)) {
      MSG(rt, Vals("QUERIES.DBF: " + CannotHold(bad, cp), kNotSaved));
      return false;
    }
    if (is_query && bytes.size() > kQueryLen) {
      MSG(rt, Vals("The query takes " + std::to_string(bytes.size()) +
                       " bytes in QUERIES.DBF, more than its " + std::to_string(kQueryLen),
                   kNotSaved));
      return false;
    }
  }
  return true;
}

// The longest start of `text` that takes at most `limit` bytes in `cp` (and that `cp` can
// hold), so that a description is never cut within DES or through a character.
std::string FittingStart(const CodePage& cp, std::string_view text, size_t limit) {
  std::string bytes;
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    NextChar(text, i);
    bytes.clear();
    if (!cp.Encode(text.substr(0, i), bytes) || bytes.size() > limit) break;
    end = i;
  }
  return std::string(text.substr(0, end));
}

// Asks for the description of a query to save into QUERY_DESC; "" when none was given.
// One that DES cannot hold whole in QUERIES.DBF's code page is said, and asked again
// with what fits, so that what is stored is what the user saw.
std::string AskDescription(Runtime& rt, const CodePage& cp) {
  std::string shown;
  for (;;) {
    shown.resize(kDescLen, ' ');
    rt.vars.Set("QUERY_DESC", Value::Char(shown));
    ONE_READ(rt, Vals("Enter a description for this query    ", "query_desc", "@!"));
    if (rt.keys.last_key() == kEsc) return "";
    std::string desc = TextVar(rt, "QUERY_DESC");
    desc.erase(desc.find_last_not_of(' ') + 1);
    std::string bytes;
    if (!cp.Encode(desc, bytes) || bytes.size() <= kDescLen) return TextVar(rt, "QUERY_DESC");
    shown = FittingStart(cp, desc, kDescLen);
    MSG(rt, Vals("The description takes " + std::to_string(bytes.size()) +
                     " bytes in QUERIES.DBF (" + (cp.is_utf8() ? std::string("UTF-8") : cp.name()) +
                     "), more than its " + std::to_string(kDescLen),
                 "It holds the first " + std::to_string(CharCount(shown)) +
                     " characters: Enter saves them, or mend them"));
  }
}

// The code page a new QUERIES.DBF is written in, which the .cpg file made beside it names
// (its driver byte stays 0): UTF-8, or the one VARNO_CODEPAGE names, in which every
// table, this one too, is read and written while it is set.
const CodePage& NewCodePage() {
  Result<const CodePage*> setting = SettingCodePage();
  return setting.ok() && *setting != nullptr ? **setting : CodePage::Utf8();
}

// The code page of QUERIES.DBF: that of the one there, else a new one's. The code pages
// outlive the tables that use them.
const CodePage& StoredCodePage(Runtime& rt) {
  if (const std::optional<std::string> path = rt.files.Resolve(kFile)) {
    auto existing = DbfTable::Open(*path, DbfTable::Mode::kReadOnly);
    if (existing.ok()) return (*existing)->codepage();
  }
  return NewCodePage();
}

}  // namespace

size_t StoredQueryBytes(Runtime& rt, std::string_view text) {
  std::string bytes;
  return StoredCodePage(rt).Encode(text, bytes) ? bytes.size() : text.size();
}

Result<std::string> FindStoredQuery(Core& rt, std::string_view description) {
  const int user_area = rt.areas.current_number();
  const std::string alias = rt.areas.Alias(user_area);
  if (!rt.files.Exists(kFile)) return Status::Error("no QUERIES.DBF in the current directory");
  // The search reads the alias where Restore has it.
  Memvars::Frame scope(rt.vars);
  rt.vars.DeclarePrivate("DBF_ALIAS");
  rt.vars.Set("DBF_ALIAS", Value::Char(alias));
  StoredQueries table(rt, user_area);
  switch (table.Open(false)) {
    case Unusable::kNo:
      break;
    case Unusable::kLocked:
      return Status::Error(std::string(kLocked));
    case Unusable::kNotStored:
      return Status::Error(std::string(kNotStored) + " " + std::string(kFieldsAre));
    case Unusable::kNotATable:
      return Status::Error(table.why());
    case Unusable::kSaid:
    case Unusable::kReadOnly:
    case Unusable::kDamaged:
      return Status::Error("cannot open QUERIES.DBF: " + rt.areas.last_open_error());
  }
  const std::string wanted = AllTrim(description);
  // Save stores the description in upper case, so the text as the user typed it there
  // finds it too.
  const std::string saved = Utf8Upper(wanted);
  std::optional<Value> newest;
  for (Locate(rt, kBelongs); table.area().found; Continue(rt)) {
    const std::string des = AllTrim(table.Field("DES").text());
    if (des == wanted || des == saved) newest = table.Field("FQUERY");
  }
  if (!newest) return Status::Error("no stored query \"" + wanted + "\" for table " + alias);
  return AllTrim(newest->text());
}

void SaveChoice(Runtime& rt) {
  const std::string query = TextVar(rt, "QUERY_EXP");
  StoredQueries table(rt, OldArea(rt));
  // Something named QUERIES.DBF that is no table is said as such; nothing is made beside it.
  if (std::optional<std::string> why = NoTableReason(rt)) {
    MSG(rt, Vals(*why, kNotSaved));
    return;
  }
  if (!rt.files.Exists(kFile)) {
    // Nothing is made for a query that the new table could not hold either.
    const CodePage& fresh = NewCodePage();
    if (!Storable(rt, fresh, {query}, true)) return;
    const Value made =
        BLDDBF(rt, Vals(kFile, kStructure, fresh.is_utf8() ? std::string("UTF-8") : fresh.name()));
    // Another program may have made it a moment before, which serves as well.
    const bool there = (made.type() == Type::kLogical && made.logical()) || rt.files.Exists(kFile);
    if (!there) {
      const int err = rt.files.last_errno();
      MSG(rt, Vals(err != 0 ? "QUERIES.DBF could not be made: " + std::string(std::strerror(err))
                            : std::string("QUERIES.DBF could not be made"),
                   kNotSaved));
      return;
    }
  }
  if (!OpenOrSay(rt, table, true)) return;
  const CodePage& cp = table.area().table()->codepage();
  if (!Storable(rt, cp, {query}, true)) return;
  const std::string desc = AskDescription(rt, cp);
  if (AllTrim(desc).empty()) return;
  WorkArea& area = table.area();
  const std::string alias = rt.areas.Alias(OldArea(rt));
  if (!Storable(rt, cp, {alias, desc}, false)) return;
  // The fields in kFields' order, in one write: a Save stopped at any moment leaves no
  // blank or half-filled record for Restore to list.
  area.Append(Vals(alias, desc, query));
}

void RestoreChoice(Runtime& rt) {
  if (std::optional<std::string> why = NoTableReason(rt)) {
    MSG(rt, Vals(*why, kNothingRestored));
    return;
  }
  if (!rt.files.Exists(kFile)) {
    MSG(rt, Vals("No saved queries found - (file QUERIES.DBF)"));
    return;
  }
  StoredQueries table(rt, OldArea(rt));
  if (!OpenOrSay(rt, table, false)) return;
  Locate(rt, kBelongs);
  if (!table.area().found) {
    MSG(rt, Vals("No stored queries match this database"));
    return;
  }
  if (CollectMatches(rt, table) == 0) return;
  // While the user picks, the query box shows the highlighted query; then it is put back.
  rt.procs.Add(kPreview, OnScreen(Q_RST_SHOW));
  const std::string panel = rt.screen.SaveScreen(18, 1, 23, 78);
  const int pick = static_cast<int>(
      MCHOICE(rt, Vals("stor_desc", 7, 20, 17, 70, "[Select Query]", false, kPreview)).number());
  rt.screen.RestScreen(18, 1, 23, 78, panel);
  rt.vars.Set("PICK_QUERY", Value::Number(pick));
  if (pick <= 0) return;
  const Value number = (*rt.vars.Get("STOR_NBR").array())[static_cast<size_t>(pick - 1)];
  rt.vars.Set("KOUNTER", number);
  table.area().Goto(static_cast<uint32_t>(number.number()));
  rt.vars.Set("QUERY_DESC", table.Field("FQUERY"));
  table.Close();
  TakeQuery(rt, TextVar(rt, "QUERY_DESC"), kNotThisTable);
}

// Why an edited text that FitsTable refuses is refused, as batch mode says it: the
// compiler's reason and position (counted from the entry's first column; the blanks that
// pad the entry are not part of the text), or the name nothing answers to.
std::string WhyRefused(Runtime& rt, std::string_view text) {
  auto compiled = rt.expr.Compile(text.substr(0, text.find_last_not_of(' ') + 1));
  if (!compiled.ok()) return compiled.status().message();
  if (std::optional<std::string> unknown = (*compiled)->UnknownName()) return *unknown;
  return "it names something that is neither a field nor a variable";
}

void EditChoice(Runtime& rt) {
  const Value box = MAKEBOX(rt, Vals(13, 1, 16, 78, rt.vars.Get("C_POPCOL")));
  rt.screen.Say(13, 2, "[Edit Query]");
  std::string text = TextVar(rt, "QUERY_EXP");
  if (text.size() < kQueryLen) text.resize(kQueryLen, ' ');
  rt.vars.Set("QUERY_DESC", Value::Char(text));
  // A refused text comes back to be mended, until it is taken or not saved.
  for (;;) {
    rt.screen.Say(15, 2, "Query:");
    rt.forms.AddGet(15, 9, "QUERY_DESC", "@S65");
    rt.screen.SetCursor(true);
    rt.forms.Read();
    rt.screen.SetCursor(false);
    const Value save = MESSYN(rt, Vals("Save ?"));
    if (save.type() != Type::kLogical || !save.logical()) break;
    const std::string edited = TextVar(rt, "QUERY_DESC");
    if (FitsTable(rt, edited)) {
      rt.vars.Set("QUERY_EXP", Value::Char(AllTrim(edited)));
      break;
    }
    MSG(rt, Vals(kNotThisTable, "Or an invalid expression has been used", WhyRefused(rt, edited)));
  }
  UNBOX(rt, Vals(box));
  rt.vars.Set("QUERY_DESC", Value::Char(""));
}

}  // namespace varno
