#include "query/codepage_choice.h"

#include <algorithm>
#include <vector>

#include "runtime/base/codepage.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/messages.h"
#include "screen/panel.h"

namespace varno {

namespace {

// The pick list's box, right of the viewer's values.
constexpr int kTop = 3, kLeft = 56, kBottom = 21, kRight = 72;

// The .cpg beside the table, asked about: true when the user says to write it.
bool KeepAsked(Runtime& rt, const DbfTable& table) {
  const Value yes = MESSYN(
      rt, Vals("Keep " + table.codepage().name() + " for this table (write its .cpg file)?"));
  return yes.type() == Type::kLogical && yes.logical();
}

}  // namespace

std::string CodePageNote(const DbfTable& table) {
  std::string note = table.codepage().name() + ", " + CodePageSourceText(table.codepage_source());
  if (!table.text_looks_like().empty()) note += "; looks like " + table.text_looks_like();
  return note;
}

bool ChooseCodePage(Runtime& rt) {
  DbfTable* table = rt.areas.current().table();
  if (table == nullptr) return false;
  const std::vector<const CodePage*> pages = CodePage::Pickable();
  Array names;
  for (const CodePage* cp : pages) names.push_back(Value::Char(cp->name()));
  int pos = 0;
  {
    // Drawn at once, as the other lists this program adds are.
    const Value color = rt.vars.Get("C_POPMENU");
    Panel box(rt, color.is_text() ? color.text() : rt.screen.color());
    box.Box(kTop, kLeft, kBottom, kRight);
    rt.screen.Say(kTop, kLeft + 2, "[Code page]");
    pos = rt.forms.AChoice(kTop + 1, kLeft + 1, kBottom - 1, kRight - 1, names);
  }
  if (pos < 1 || pages[static_cast<size_t>(pos - 1)] == &table->codepage()) return false;
  table->ChooseCodePage(*pages[static_cast<size_t>(pos - 1)]);
  if (KeepAsked(rt, *table)) {
    const Status written = table->WriteCpg();
    if (!written.ok()) MSG(rt, Vals("The .cpg file was not written: " + written.message()));
  }
  return true;
}

}  // namespace varno
