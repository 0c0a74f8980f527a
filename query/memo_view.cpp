/*
 * Shows the memo fields of the current record as wrapped text in a scrolling box until Esc, Enter,
 * F4 or a click outside closes it. Q_MEMOVIEW builds the lines once without a width limit, just to
 * learn whether there are any, then again for the box's width at the start and after each resize.
 * The fields come from the variables FIELDS, FIELD_DESC and FLD_COUNT, so without an array in
 * FIELDS it reports no memo fields. Tabs are expanded before wrapping, because a tab's width
 * depends on its column.
 */
#include "query/memo_view.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "runtime/base/number_text.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/messages.h"
#include "screen/panel.h"

namespace varno {

namespace {

// The box lies over the record viewer (rows 3 to 20, columns 10 to 70 of 25 x 80) and a
// little wider; a larger screen moves its bottom and right edges out with the viewer's.
constexpr int kBoxTop = 4, kBoxLeft = 6;
// Counted from the screen's last row and column: on 25 x 80 the bottom border is at row 21 and the
// right one at column 73.
constexpr int kBelowBox = 3, kBesideBox = 6;
constexpr int kTextCol = kBoxLeft + 2;
constexpr int kWheelRows = 3;
constexpr std::string_view kKeyLine = "[ \x18\x19 PgUp PgDn Home End  scroll    Esc  close ]";
constexpr int kTabStop = 4;

// One line of text with its tabs expanded.
std::string ExpandTabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // A tab gives at least one space, even when already on a stop: "ab" grows to 4 columns, "abcd"
    // to 8.
    do out += ' ';
    while (TextColumns(out) % kTabStop != 0);
  }
  return out;
}

// Breaks at the last space that fits and drops that space; a word wider than the line is cut.
void WrapLine(std::string line, size_t width, std::vector<std::string>& out) {
  // Width is measured in columns but cuts are made in bytes, and the two differ outside ASCII.
  while (TextColumns(line) > width) {
    // The bytes that fit, and at least one character.
    size_t fit = std::max(PrefixFitting(line, width), CharBytes(line, 0));
    // The search includes the byte just past the fitting text, so "hello world" at width 5 splits
    // into "hello" and "world". A space at position 0 doesn't count, as it would give an empty
    // line.
    size_t cut = line.rfind(' ', fit);
    if (cut == std::string::npos || cut == 0) {
      out.push_back(line.substr(0, fit));
      line.erase(0, fit);
    } else {
      out.push_back(line.substr(0, cut));
      line.erase(0, cut + 1);
    }
  }
  out.push_back(std::move(line));
}

// The lines shown: for each memo field its description, then its text or what stands for
// it, then a blank line.
std::vector<std::string> MemoLines(Runtime& rt, size_t width) {
  std::vector<std::string> lines;
  const DbfTable* table = rt.areas.current().table();
  Value names = rt.vars.Get("FIELDS");
  Value descs = rt.vars.Get("FIELD_DESC");
  if (table == nullptr || names.type() != Type::kArray) return lines;
  // The smaller of the two counts keeps k inside the array when FLD_COUNT exceeds it.
  const int count = std::min(static_cast<int>(rt.vars.Get("FLD_COUNT").number()),
                             static_cast<int>(names.array()->size()));
  for (int k = 0; k < count; ++k) {
    const Value& name = (*names.array())[static_cast<size_t>(k)];
    const int i = name.is_text() ? table->FindField(AllTrim(name.text())) : -1;
    if (i < 0 || table->field(i).type != 'M') continue;
    const Value* desc =
        descs.type() == Type::kArray && static_cast<size_t>(k) < descs.array()->size()
            ? &(*descs.array())[static_cast<size_t>(k)]
            : nullptr;
    if (!lines.empty()) lines.emplace_back();
    lines.push_back((desc && desc->is_text() ? desc->text() : name.text()) + ":");
    const std::string text = rt.areas.current().cursor()->FieldValue(i).text();
    const char stored = table->field(i).stored;
    // These fields also have type 'M'; only the stored letter tells them from text, so their size
    // is shown instead of their bytes.
    if (stored == 'G' || stored == 'P') {
      lines.push_back("  (" + std::string(stored == 'G' ? "object" : "picture") + ", " +
                      std::to_string(text.size()) + " bytes)");
    } else if (text.empty()) {
      lines.push_back("  (empty)");
    } else {
      for (std::string& l : WrapText(text, width)) lines.push_back(std::move(l));
    }
  }
  return lines;
}

}  // namespace

// CR, LF and CR LF each end a line. Empty text gives one empty line, while a break at the very end
// adds none: "a\n" gives just "a".
std::vector<std::string> WrapText(std::string_view text, size_t width) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\x8D') line.remove_suffix(1);
    WrapLine(ExpandTabs(line), width, out);
    if (end == text.size()) break;
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (at == text.size()) break;
  }
  return out;
}

Value Q_MEMOVIEW(Runtime& rt, Args) {
  Runtime::Proc proc(rt, "Q_MEMOVIEW");
  if (MemoLines(rt, std::numeric_limits<size_t>::max()).empty()) {
    MSG(rt, Vals("This table has no memo fields"));
    return Value::Char("");
  }
  // Comes after the field check, so a table without memo fields gets that message instead.
  if (const DbfTable* t = rt.areas.current().table(); t && !t->missing_memo().empty()) {
    MSG(rt, Vals("The memo file " + std::filesystem::path(t->missing_memo()).filename().string() + " is missing",
                 "so the memo text cannot be shown"));
    return Value::Char("");
  }
  const Value color = rt.vars.Get("C_POPCOL");
  Panel panel(rt, color.is_text() ? color.text() : rt.screen.color());
  const std::string title = "[ Memo text   RECORD " + Str(rt.areas.current().recno(), 7) + " ]";
  int top = 0;
  std::vector<std::string> lines;
  for (bool laid_out = false;;) {
    const int bottom = panel.rows() - 1 - kBelowBox;
    const int right = panel.cols() - 1 - kBesideBox;
    const int rows = bottom - kBoxTop - 1;
    const uint8_t attr = rt.screen.StandardAttr();
    if (!laid_out) {
      // On 80 columns this is 64: text in columns 8 to 71, with a blank column before the border
      // at 73.
      lines = MemoLines(rt, static_cast<size_t>(right - kBoxLeft - 3));
      panel.Box(kBoxTop, kBoxLeft, bottom, right);
      panel.Text(kBoxTop, kTextCol, title, attr);
      panel.Text(bottom, kTextCol, kKeyLine, attr);
      laid_out = true;
    }
    const int last_top = std::max(0, static_cast<int>(lines.size()) - rows);
    // After a resize there may be fewer lines or more rows, so the old position could lie past the
    // end.
    top = std::min(top, last_top);
    for (int r = 0; r < rows; ++r) {
      const int row = kBoxTop + 1 + r;
      // Blanks the row first, or the tail of a longer line would remain after scrolling.
      for (int col = kBoxLeft + 1; col < right; ++col) panel.Text(row, col, " ", attr);
      if (top + r < static_cast<int>(lines.size())) {
        panel.Text(row, kTextCol, lines[static_cast<size_t>(top + r)], attr, right);
      }
    }
    int key = rt.keys.ReadEvent(true);
    if (key == kResizeEvent) {
      laid_out = false;
      continue;
    }
    if (std::optional<MouseEvent> m = AsMouse(key)) {
      if (m->action == MouseAction::kWheelUp) top = std::max(top - kWheelRows, 0);
      if (m->action == MouseAction::kWheelDown) top = std::min(top + kWheelRows, last_top);
      if (IsClick(*m) && !panel.Holds(m->row, m->col)) break;
      continue;
    }
    if (key == kEsc || key == kEnter || key == kF4) break;
    // Help doesn't close the box; the loop then redraws the text.
    if (key == kF1 || key == '?') rt.keys.RunKeyProc(kF1);
    switch (key) {
      case kUp:
        top = std::max(top - 1, 0);
        break;
      case kDown:
        top = std::min(top + 1, last_top);
        break;
      case kPgUp:
        top = std::max(top - rows, 0);
        break;
      case kPgDn:
        top = std::min(top + rows, last_top);
        break;
      case kHome:
        top = 0;
        break;
      case kEnd:
        top = last_top;
        break;
      default:
        break;
    }
  }
  return Value::Char("");
}

}  // namespace varno
