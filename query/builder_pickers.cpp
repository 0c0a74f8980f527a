/*
 * Runs the pop-up pickers from which a query term is put together, and prepares the lists they
 * show. Each picker draws a box, lets the user choose, removes the box and turns the chosen
 * position into text; leaving without a choice gives an empty string. State passes between them
 * through named runtime variables: parallel arrays hold descriptions and values, so one position
 * serves both. Q_ALT_BLD has to fill the per-type arrays before Q_ALT_GET can offer a second
 * field, and FIELDTYPE must be set before the operator and value helpers run.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "query/builder.h"
#include "query/builder_vars.h"
#include "query/value_entry.h"
#include "runtime/base/text.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/helpers.h"
#include "screen/popups.h"
#include "screen/smalls.h"

namespace varno {

namespace {

// Must hold the longest list a type can get. Numbers take the six common operators plus three, so
// 9 of the 10 rows; characters take 8.
constexpr int kOperatorRows = 10;

struct OperatorRow {
  const char* desc;
  const char* code;
  const char* types;  // the field types offering it; nullptr for every type
};

constexpr std::array<OperatorRow, 11> kOperators = {{
    {" =   (EQUAL TO)", "=", nullptr},
    {" <>  (NOT EQUAL TO)", "<>", nullptr},
    {" <   (LESS THAN)", "<", nullptr},
    {" >   (GREATER THAN)", ">", nullptr},
    {" <=  (LESS THAN OR EQUAL TO)", "<=", nullptr},
    {" >=  (GREATER OR EQUAL TO)", ">=", nullptr},
    {" $   (CONTAINS)", "$", "C"},
    {" S   (IS SIMILIAR TO)", "QL", "C"},
    {" +  (Add)", "+", "N"},
    {" -  (Subtract)", "-", "N"},
    {" *  (Multiply)", "*", "N"},
}};

// The connector menu's prompts, and what each puts before the next term.
struct Connector {
  const char* prompt;
  const char* text;
};

// The menu position minus one indexes this table, so a prompt and its text move together. A
// trailing "!" negates the bracketed term that follows, as in .AND.!(QTY=3).
constexpr std::array<Connector, 5> kConnectors = {{
    {"DONE", ""},
    {"AND", ".AND."},
    {"OR ", ".OR."},
    {"AND NOT", ".AND.!"},
    {"OR NOT", ".OR.!"},
}};

// The name and description arrays of Q_ALT_GET's pick list for a type letter.
struct TypeArrays {
  char type;
  const char* names;
  const char* desc;
};

// Q_ALT_BLD indexes its own count and description lists with this table's positions, so the order
// C, N, D, L must match there.
constexpr std::array<TypeArrays, 4> kTypeArrays = {{
    {'C', "CHAR_FLDS", "char_desc"},
    {'N', "NUM_FLDS", "num_desc"},
    {'D', "DATE_FLDS", "date_desc"},
    {'L', "LOG_FLDS", "log_desc"},
}};

// The array variable `name` as a list of at least `n` elements, made anew when it is none.
Array& ArrayVar(Runtime& rt, std::string_view name, size_t n) {
  Value v = rt.vars.Get(name);
  // An array that is already large enough keeps its contents; a shorter one is replaced and its
  // elements are lost.
  if (v.type() != Type::kArray || v.array()->size() < n) {
    v = Value::NewArray(n);
    rt.vars.Set(name, v);
  }
  return *v.array();
}

struct Rect {
  int t, l, b, r;
};

// A pick list of the array variable `items` in the window `list`, inside a box of
// C_POPMENU with `title` on its top border; the position picked, 0 when none.
int PickList(Runtime& rt, Rect box, Rect list, std::string_view title, std::string_view items) {
  Value handle = MAKEBOX(rt, Vals(box.t, box.l, box.b, box.r, rt.vars.Get("C_POPMENU")));
  rt.screen.Say(box.t, box.l + 2, title);
  Value texts = rt.vars.Get(items);
  int pos = 0;
  if (texts.type() == Type::kArray) {
    pos = rt.forms.AChoice(list.t, list.l, list.b, list.r, *texts.array());
  }
  UNBOX(rt, Vals(handle));
  return pos;
}

}  // namespace

Value QU_ANDOR(Runtime& rt, Args) {
  Runtime::Proc proc(rt, "QU_ANDOR");
  Value box = MAKEBOX(rt, Vals(5, 20, 11, 30, rt.vars.Get("C_POPMENU")));
  int row = 6;
  for (const Connector& c : kConnectors) rt.forms.Prompt(row++, 22, c.prompt);
  const int choice = rt.forms.MenuTo(1);
  UNBOX(rt, Vals(box));
  // Leaving the menu without a choice gives the same empty text as DONE.
  if (choice < 1 || choice > static_cast<int>(kConnectors.size())) return Value::Char("");
  return Value::Char(kConnectors[choice - 1].text);
}

Value Q_FLD_GET(Runtime& rt, Args) {
  Runtime::Proc proc(rt, "Q_FLD_GET");
  const int count = static_cast<int>(rt.vars.Get("FLD_COUNT").number());
  // The list gets one row per field, up to 15: ten fields make h 11, a box on rows 5 to 16 and a
  // list on rows 6 to 15.
  const int h = std::min(16, count + 1);
  const int w =
      std::max(static_cast<int>(BIGELEM(rt, Vals(rt.vars.Get("FIELD_DESC"))).number()), 15);
  const int pos =
      PickList(rt, {5, 20, 5 + h, w + 22}, {6, 21, 4 + h, w + 20}, "[Pick Field]", "FIELD_DESC");
  Value name = Element(rt, "FIELDS", pos);
  return Value::Char(pos > 0 && name.is_text() ? name.text() : "");
}

Value Q_OP_D(Runtime& rt, Args) {
  Array& codes = ArrayVar(rt, "OPERATE", kOperatorRows);
  Array& descs = ArrayVar(rt, "OP_DESC", kOperatorRows);
  // Clearing first keeps a shorter list from ending in the previous type's rows, such as the three
  // arithmetic operators when a date follows a number.
  for (int i = 0; i < kOperatorRows; ++i) codes[i] = descs[i] = Value::Char("");
  const std::string type = TextVar(rt, "FIELDTYPE");
  size_t row = 0;
  for (const OperatorRow& op : kOperators) {
    // A type that is not exactly one letter gets just the operators common to every type.
    if (op.types &&
        (type.size() != 1 || std::string_view(op.types).find(type[0]) == std::string_view::npos)) {
      continue;
    }
    codes[row] = Value::Char(op.code);
    descs[row] = Value::Char(op.desc);
    ++row;
  }
  return Value::Char("");
}

Value Q_OPS_GET(Runtime& rt, Args) {
  Runtime::Proc proc(rt, "Q_OPS_GET");
  Q_OP_D(rt, {});
  const int pos = PickList(rt, {5, 20, 15, 50}, {6, 21, 14, 49}, "[Pick Operation]", "OP_DESC");
  Value code = Element(rt, "OPERATE", pos);
  return Value::Char(pos > 0 && code.is_text() ? AllTrim(code.text()) : "");
}

Value Q_ALT_BLD(Runtime& rt, Args) {
  const int count = static_cast<int>(rt.vars.Get("FLD_COUNT").number());
  const std::array<const char*, 4> kCounts = {"CHAR_KNT", "NUM_KNT", "DATE_KNT", "LOGIC_KNT"};
  const std::array<const char*, 4> kDescs = {"CHAR_DESC", "NUM_DESC", "DATE_DESC", "LOG_DESC"};
  // The counters must be zero beforehand, because each field adds to them. Arrays of FLD_COUNT
  // elements then suffice even if every field has the same type. A type outside the table, such as
  // a memo, is left out.
  for (int k = 1; k <= count; ++k) {
    Value name = Element(rt, "FIELDS", k);
    if (!name.is_text()) continue;
    const std::string type = rt.expr.TypeOf(name.text());
    for (size_t t = 0; t < kTypeArrays.size(); ++t) {
      if (type.size() != 1 || type[0] != kTypeArrays[t].type) continue;
      const int n = static_cast<int>(rt.vars.Get(kCounts[t]).number()) + 1;
      rt.vars.Set(kCounts[t], Value::Number(n));
      ArrayVar(rt, kTypeArrays[t].names, count)[n - 1] = name;
      ArrayVar(rt, kDescs[t], count)[n - 1] = Element(rt, "FIELD_DESC", k);
    }
  }
  return Value::Char("");
}

Value Q_ALT_GET(Runtime& rt, Args) {
  Runtime::Proc proc(rt, "Q_ALT_GET");
  rt.vars.DeclarePrivate("CURR_FIELD");
  const std::string type = TextVar(rt, "FIELDTYPE");
  const TypeArrays* arrays = nullptr;
  for (const TypeArrays& a : kTypeArrays) {
    if (type.size() == 1 && type[0] == a.type) arrays = &a;
  }
  int pos = 0;
  if (arrays) {
    pos = static_cast<int>(MCHOICE(rt, Vals(arrays->desc, 5, 30, 15, 60, "[Pick Field]")).number());
  }
  rt.vars.Set("CURR_FIELD", Value::Number(pos));
  Value picked = arrays && pos > 0 ? Element(rt, arrays->names, pos) : Value();
  // A cancelled list also sets TEMP_VAL, to empty, so no earlier pick remains in it.
  SetTextVar(rt, "TEMP_VAL", picked.is_text() ? picked.text() : "");
  // The Enter is queued even after a cancel, and ends the waiting value entry with whatever was
  // typed there.
  rt.keys.Stuff("\r");
  return Value::Char(TextVar(rt, "TEMP_VAL"));
}

Value Q_CURR_GET(Runtime& rt, Args) {
  const std::string type = TextVar(rt, "FIELDTYPE");
  const std::string x = TextVar(rt, "FIELDNAME");
  // Builds the expression the browser shows as text: a date field HIRED becomes dtoc(HIRED), and a
  // logical one shows True or False. Other types return before anything opens.
  std::string shown;
  if (type == "C") {
    shown = x;
  } else if (type == "D") {
    shown = "dtoc(" + x + ")";
  } else if (type == "N") {
    shown = "str(" + x + ")";
  } else if (type == "L") {
    shown = "iif(" + x + ",\"True\",\"False\")";
  } else {
    return Value::Char("");
  }
  const size_t width = static_cast<size_t>(EntryWidth(rt));
  SMALLS(rt, Vals(shown));
  // Only Enter queues a value; Esc leaves the entry as it was. The width limits what is typed: a
  // 45-character remark sends 40 characters to a 40-character entry, so the rest cannot act as
  // choices in the connector menu.
  if (rt.keys.last_key() == kEnter) QueueEntryValue(rt, width);
  return Value::Char("");
}

}  // namespace varno
