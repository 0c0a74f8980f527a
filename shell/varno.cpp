#include "shell/varno.h"

#include <algorithm>
#include <string>
#include <vector>

#include "errors/handlers.h"
#include "query/query.h"
#include "runtime/base/text.h"
#include "runtime/ui/achoice.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/colors.h"
#include "screen/popups.h"

namespace varno {

namespace {

// Tables of the current directory that the picker never offers.
constexpr const char* kHiddenTables[] = {"QUERIES.DBF", "TARNE.DBF", "VELD.DBF", "MURO.DBF"};

// The closing notice: twelve lines at rows 4, 5, 8, 9, 11, 13, 14, 15, 16, 18, 21 and 22,
// written with line output after a clear, so blank lines stand between them.
constexpr struct {
  int row;
  const char* text;
} kNotice[] = {
    {4, "  VARNO - query by example for dBASE III PLUS tables"},
    {5, "  ===================================================="},
    {8, "  VARNO finds records in a DBF table without writing code: pick a field,"},
    {9, "  an operator and a value from pop-up lists, then count or view the matches."},
    {11, "  Queries can be saved beside the data, in QUERIES.DBF, and restored later."},
    {13, "  To start it again:"},
    {14, "     varno              pick one of the tables of the current directory"},
    {15, "     varno customer     open CUSTOMER.DBF (the extension may be left out)"},
    {16, "     varno --help       the keys, and batch mode for scripts"},
    {18, "  In the query screen, type a choice's first letter or use the arrows."},
    {21, "  Thank you for using VARNO."},
    {22, "  Saved queries are offered again when you open the same table."},
};

void StartupSettings(Runtime& rt) {
  rt.set.Set(SetFlag::kConfirm, false);
  rt.set.Set(SetFlag::kBell, false);
  rt.set.Set(SetFlag::kScoreboard, false);
  rt.keys.SetTypeahead(50);
  rt.screen.SetColor(rt.vars.Get("C_NORMCOL").text());
  rt.screen.Clear();
  rt.forms.ClearGets();
}

// The framed pick list of the directory's tables; "" after Esc or when there is none.
std::string PickTable(Runtime& rt) {
  rt.screen.ClearRect(4, 22, 20, 42);
  rt.screen.Frame(4, 22, 20, 42, true);
  rt.screen.Say(4, 24, "\xB9 Select DBF \xCC");
  std::vector<std::string> names = rt.files.Adir("*.DBF");
  if (names.empty()) return "";
  // Each hidden name takes out its first occurrence; the freed elements at the end stay
  // without a value, which ends the list.
  Array dbfs(names.size());
  for (size_t i = 0; i < names.size(); ++i) dbfs[i] = Value::Char(names[i]);
  for (const char* hidden : kHiddenTables) {
    auto it = std::find_if(dbfs.begin(), dbfs.end(),
                           [&](const Value& v) { return v.is_text() && v.text() == hidden; });
    if (it == dbfs.end()) continue;
    std::move(it + 1, dbfs.end(), it);
    dbfs.back() = Value();
  }
  int chosen = AChoice(rt, 6, 24, 19, 40, dbfs);
  return chosen > 0 ? dbfs[static_cast<size_t>(chosen - 1)].text() : "";
}

// The name with ".DBF" added unless it already holds that extension, in any case.
std::string WithExtension(const std::string& name) {
  if (ToUpper(name).find(".DBF") != std::string::npos) return name;
  return AllTrim(name) + ".DBF";
}

bool OpenTable(Runtime& rt, const std::string& dbase) {
  if (dbase.empty()) return false;
  std::string name = WithExtension(dbase);
  if (rt.files.Exists(name)) rt.areas.Use(name);
  return !rt.areas.current().alias().empty();
}

void ClosingNotice(Runtime& rt) {
  rt.screen.Clear();
  int row = 0;
  for (const auto& line : kNotice) {
    for (; row < line.row - 1; ++row) rt.screen.LineOut("");
    rt.screen.LineOut(line.text);
    row = line.row;
  }
  rt.screen.LineOut("");
}

void UsageScreen(Runtime& rt) {
  rt.screen.Clear();
  rt.screen.Say(3, 0, "  USAGE:   VARNO  [dbfname]");
  rt.screen.Say(5, 0, "           VARNO requires a DBF type database file ( XXXXXXXX.DBF) ");
  rt.screen.Say(24, 0, "");
}

}  // namespace

Value VARNO(Runtime& rt, Args args) {
  Runtime::Proc proc(rt, "VARNO");
  INITCOL(rt, {});
  StartupSettings(rt);
  rt.keys.SetKey(Keyboard::kHelpKey, "Q_HELP");
  std::string dbase = args.empty() ? PickTable(rt) : TextArg(args, 0);
  if (OpenTable(rt, dbase)) {
    QUERY(rt, {});
    ClosingNotice(rt);
  } else {
    UsageScreen(rt);
  }
  return Value::Char("");
}

void RegisterProgram(Runtime& rt) {
  RegisterErrorHandlers(rt);
  RegisterPopups(rt);
  RegisterQueryProcedures(rt);
}

}  // namespace varno
