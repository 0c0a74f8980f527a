#include "query/value_list.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/bins.h"
#include "query/builder_vars.h"
#include "query/cell_text.h"
#include "query/letter_fold.h"
#include "query/query_text.h"
#include "query/value_entry.h"
#include "runtime/base/cp437.h"
#include "runtime/base/date.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/panel.h"
#include "screen/popups.h"

namespace varno {

namespace {

// The list's first row, as F3's browser has it; it goes down to 9 rows above the screen's
// bottom (row 16 of 25) and is as wide as the screen allows.
constexpr int kTop = 7;
constexpr int kBelowBottom = 8;
constexpr int kWheelRows = 3;
// A line: the value, the count, the share in per cent and the bar, apart by a gap.
constexpr std::string_view kGap = "  ";
constexpr int kGaps = 3 * static_cast<int>(kGap.size());
constexpr int kPercentWidth = 6;  // "100.0%"
constexpr int kMinBar = 10, kMaxBar = 20;
constexpr int kMinValue = 5;  // "False"
constexpr int kDateWidth = 10;
// The bar in eighths of a column: full blocks, then the block of the eighths left over.
constexpr std::string_view kFullBlock = "█";
constexpr std::array<std::string_view, 8> kPartBlocks = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};

// The box over the value box while the values are counted.
constexpr int kScanTop = 6, kScanLeft = 20, kScanBottom = 9, kScanRight = 59;
constexpr int kScanCol = 22;

// Record order while the values are counted; the order, and the record (the one chosen,
// or the one before), back afterwards, or on the way out when an error abandons F5.
class KeptPlace {
 public:
  explicit KeptPlace(WorkArea& area)
      : area_(area), order_(area.index_order()), recno_(area.recno()) {
    area_.SetOrder(0);
  }
  // The record to end on; 0 for the one current before.
  void PutBack(uint32_t recno) {
    put_back_ = true;
    area_.SetOrder(order_);
    area_.Goto(recno != 0 ? recno : recno_);
  }
  ~KeptPlace() {
    if (put_back_) return;
    try {
      area_.SetOrder(order_);
      area_.Goto(recno_);
    } catch (...) {
    }
  }
  KeptPlace(const KeptPlace&) = delete;
  KeptPlace& operator=(const KeptPlace&) = delete;

 private:
  WorkArea& area_;
  int order_;
  uint32_t recno_;
  bool put_back_ = false;
};

// The scan under a box saying how far it got; Esc stops it. Nothing when the left side
// does not compile. The box opens and closes at once, as the list after it does: the
// growing and closing of MAKEBOX's boxes would only delay the list.
std::optional<ValueCounts> CountValues(Runtime& rt, const std::string& left,
                                       const ValueCounts::Limits& limits, CompiledExpr* within) {
  Panel box(rt);
  box.Box(kScanTop, kScanLeft, kScanBottom, kScanRight);
  rt.screen.Say(kScanTop, kScanCol, "[Counting values]");
  rt.screen.Say(kScanTop + 2, kScanCol, "Esc stops the count");
  const std::string of = " of " + std::to_string(rt.areas.current().lastrec());
  auto stop = [&](uint32_t recno) {
    rt.screen.Say(kScanTop + 1, kScanCol, "Record " + std::to_string(recno) + of);
    return rt.keys.Inkey(false) == kEsc;
  };
  Result<ValueCounts> counts = ValueCounts::Scan(rt, left, limits, stop, within);
  if (!counts.ok()) return std::nullopt;
  return std::move(*counts);
}

// "1 record", "2 records".
std::string Counted(uint32_t n, std::string_view what, std::string_view plural = "s") {
  return std::to_string(n) + " " + std::string(what) + std::string(n == 1 ? "" : plural);
}

int Digits(uint32_t n) { return static_cast<int>(std::to_string(n).size()); }

std::string Percent(uint32_t count, uint32_t records) {
  char text[16];
  std::snprintf(text, sizeof text, "%5.1f%%", records == 0 ? 0.0 : 100.0 * count / records);
  return text;
}

// `count` of `largest` as a bar of `width` columns at the most, at least an eighth long
// unless the count is 0.
std::string Bar(uint32_t count, uint32_t largest, int width) {
  const uint64_t eighths =
      count == 0
          ? 0
          : std::max<uint64_t>(
                1, (uint64_t{count} * static_cast<uint64_t>(width) * 8 + largest / 2) / largest);
  std::string bar = Repeat(kFullBlock, eighths / 8) + std::string(kPartBlocks[eighths % 8]);
  return bar + std::string(static_cast<size_t>(width) - TextColumns(bar), ' ');
}

// What the list counts over and shows: the whole table or the query's matches, the
// values or (a numeric or date field's) ranges; and which of these the keys may switch.
struct ListView {
  bool within = false;
  bool ranges = false;
  bool can_within = false;  // there is a query
  bool can_range = false;   // a numeric or date field
};

// How the list was left: a value or range chosen (its position), nothing, or for the
// other scope (F6) or the other of values and ranges (F7).
struct ListEnd {
  enum class Why { kChosen, kNone, kScope, kRanges } why = Why::kNone;
  uint32_t chosen = 0;
};

// A range of a field's values: its bounds as shown, its count and its term.
struct RangeRow {
  std::string text;
  uint32_t count;
  std::string term;
};

// The value a field's value i counts as in ranges, as the query compares it: a number
// (blank is 0) or a date's day number (blank is the empty date).
double RangeValue(ValueCounts& counts, size_t i, const DbfCursor& at, int field) {
  const FieldDesc& f = at.table().field(field);
  if (std::optional<std::string_view> bytes = counts.stored(i)) {
    if (f.type == 'D') return StoredToDate(*bytes);
    return std::strtod(std::string(*bytes).c_str(), nullptr);
  }
  const Value v = at.FieldValue(field);
  return f.type == 'D' ? static_cast<double>(v.date()) : v.number();
}

// The ranges with round bounds over the values counted, in order, then blank dates.
std::vector<RangeRow> Ranges(ValueCounts& counts, WorkArea& area, int field) {
  const DbfTable& table = *area.table();
  const FieldDesc& f = table.field(field);
  std::vector<double> values(counts.size());
  double low = 0, high = 0;
  bool any = false;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (!counts.stored(i)) area.Goto(counts.entry(i).first);
    values[i] = RangeValue(counts, i, *area.cursor(), field);
    if (f.type == 'D' && values[i] == kEmptyDate) continue;
    low = any ? std::min(low, values[i]) : values[i];
    high = any ? std::max(high, values[i]) : values[i];
    any = true;
  }
  Bins bins = f.type == 'D'
                  ? Bins::ForDates(f.name, static_cast<int32_t>(low), static_cast<int32_t>(high))
                  : Bins::ForNumbers(f.name, low, high, f.decimals);
  for (size_t i = 0; i < counts.size(); ++i) {
    for (uint32_t n = counts.entry(i).count; n > 0; --n) bins.Add(values[i]);
  }
  std::vector<RangeRow> rows;
  if (any) {
    for (const Bins::Bin& b : bins.bins()) rows.push_back({b.from + " – " + b.to, b.count, b.term});
  }
  if (bins.blank() > 0) rows.push_back({"", bins.blank(), "(" + bins.blank_term() + ")"});
  return rows;
}

class ValueList {
 public:
  ValueList(Runtime& rt, ValueCounts& counts, std::string left, std::string type,
            const ListView& view)
      : rt_(rt),
        area_(rt.areas.current()),
        counts_(counts),
        left_(std::move(left)),
        type_(std::move(type)),
        view_(view) {
    if (view_.ranges) {
      ranges_ = Ranges(counts, area_, area_.table()->FindField(AllTrim(left_)));
      for (uint32_t i = 0; i < ranges_.size(); ++i) {
        by_count_.push_back(i);
        largest_ = std::max(largest_, ranges_[i].count);
      }
    } else {
      by_count_ = counts.ByCount();
      if (!by_count_.empty()) largest_ = counts.entry(by_count_[0]).count;
    }
  }

  const RangeRow& range(uint32_t i) const { return ranges_[i]; }

  // How the list was left.
  ListEnd Run() {
    Panel panel(rt_);
    panel_ = &panel;
    LayOut();
    ListEnd end;
    for (;;) {
      Draw();
      int key = rt_.keys.ReadEvent(true);
      if (key == kResizeEvent) {
        LayOut();
        continue;
      }
      if (std::optional<MouseEvent> m = AsMouse(key)) key = Mouse(*m);
      if (key == Keyboard::kHelpKey) rt_.keys.RunKeyProc(key);
      if (key == kEsc) break;
      if (key == kEnter) {
        if (!order().empty()) end = {ListEnd::Why::kChosen, order()[static_cast<size_t>(pos_)]};
        break;
      }
      if (key == kF6 && view_.can_within) return {ListEnd::Why::kScope};
      if (key == kF7 && view_.can_range) return {ListEnd::Why::kRanges};
      Act(key);
    }
    return end;
  }

 private:
  const std::vector<uint32_t>& order() const { return by_value_shown_ ? by_value_ : by_count_; }
  int size() const { return static_cast<int>(by_count_.size()); }
  int bottom() const { return panel_->rows() - 1 - kBelowBottom; }
  int lines() const { return bottom() - kTop + 1; }

  // The wheel moves the highlight; a click on a row takes its value, one outside the box
  // closes the list as Esc does. Gives the key the event stands for, 0 for none.
  int Mouse(const MouseEvent& m) {
    if (m.action == MouseAction::kWheelUp || m.action == MouseAction::kWheelDown) {
      MoveTo(pos_ + (m.action == MouseAction::kWheelDown ? kWheelRows : -kWheelRows));
      return 0;
    }
    if (!IsClick(m)) return 0;
    if (!panel_->Holds(m.row, m.col)) return kEsc;
    const int pos = top_ + m.row - kTop;
    if (m.row < kTop || m.row > bottom() || pos >= size()) return 0;
    MoveTo(pos);
    return kEnter;
  }

  void Act(int key) {
    switch (key) {
      case kUp:
        MoveTo(pos_ - 1);
        break;
      case kDown:
        MoveTo(pos_ + 1);
        break;
      case kPgUp:
        MoveTo(pos_ - lines());
        break;
      case kPgDn:
        MoveTo(pos_ + lines());
        break;
      case kHome:
        MoveTo(0);
        break;
      case kEnd:
        MoveTo(size() - 1);
        break;
      case kF5:
        if (!view_.ranges) Toggle();
        break;
      default:
        Search(key);
        return;
    }
    typed_.clear();
  }

  // Typing goes to the first value, in the order shown, that begins with the text typed
  // so far, case and accents aside; a text that no value begins with is dropped.
  void Search(int key) {
    const std::optional<char32_t> c = key >= ' ' ? Chr(key) : std::nullopt;
    if (!c || *c < ' ' || view_.ranges) {
      typed_.clear();
      return;
    }
    AppendUtf8(typed_, *c);
    const std::string want = SearchKey(typed_);
    for (int pos = 0; pos < size(); ++pos) {
      if (SearchKeyOf(order()[static_cast<size_t>(pos)]).starts_with(want)) {
        top_ = std::min(pos, std::max(size() - lines(), 0));
        MoveTo(pos);
        return;
      }
    }
    typed_.clear();
  }

  // Value v's text as the search compares it, made when first asked for: a search stops
  // at the first value that fits, so a long list is not read whole for one key.
  const std::string& SearchKeyOf(uint32_t v) {
    if (search_keys_.empty()) search_keys_.resize(static_cast<size_t>(size()));
    std::optional<std::string>& key = search_keys_[v];
    if (!key) key = SearchKey(Shown(v));
    return *key;
  }

  static std::string SearchKey(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return Utf8Upper(FoldDiacriticsUtf8(first == std::string_view::npos ? "" : text.substr(first)));
  }

  // The highlight on position `pos` of the order, the list scrolled as little as shows it.
  void MoveTo(int pos) {
    pos_ = std::clamp(pos, 0, std::max(size() - 1, 0));
    top_ = std::clamp(top_, pos_ - lines() + 1, pos_);
  }

  // The other order, the highlight staying on its value and its row where it can.
  void Toggle() {
    typed_.clear();
    if (size() == 0) return;
    const uint32_t value = order()[static_cast<size_t>(pos_)];
    if (!by_value_shown_ && by_value_.empty()) by_value_ = counts_.ByValue();
    by_value_shown_ = !by_value_shown_;
    const auto at = std::find(order().begin(), order().end(), value);
    const int row = pos_ - top_;
    pos_ = static_cast<int>(at - order().begin());
    top_ = std::clamp(pos_ - row, 0, std::max(size() - lines(), 0));
    MoveTo(pos_);
  }

  // The columns of a line and the box around them, centred as F3's is, on the screen's
  // present size; the highlight stays in view.
  void LayOut() {
    const int max_inside = panel_->cols() - 2;
    count_width_ = Digits(largest_);
    const int fixed = kGaps + count_width_ + kPercentWidth;
    const int room = max_inside - 2 - fixed;
    value_width_ = std::clamp(ValueWidth(), kMinValue, room - kMinBar);
    bar_width_ = std::clamp(room - value_width_, kMinBar, kMaxBar);
    const int line = value_width_ + fixed + bar_width_;
    title_ = Title();
    const int text = static_cast<int>(std::max(TextColumns(title_), TextColumns(Mark())));
    inside_ = std::min(std::max(line, text) + 2, max_inside);
    left_col_ = (panel_->cols() - inside_ - 2) / 2;
    title_ = std::string(CutColumns(title_, static_cast<size_t>(inside_ - 1)));
    panel_->Box(kTop - 1, left_col_, bottom() + 1, left_col_ + inside_ + 1);
    MoveTo(pos_);
  }

  // As wide as the field shows, or the value box's entry for a computed left side.
  int ValueWidth() const {
    if (view_.ranges) {
      size_t widest = 0;
      for (const RangeRow& r : ranges_) widest = std::max(widest, TextColumns(r.text));
      return static_cast<int>(widest);
    }
    if (type_ == "D") return kDateWidth;
    if (type_ == "L") return kMinValue;
    const DbfTable* table = area_.table();
    const int field = table ? table->FindField(AllTrim(left_)) : -1;
    if (field >= 0) return table->field(field).width;
    return EntryWidth(rt_);
  }

  std::string Title() const {
    const bool all = counts_.uncollected() == 0;
    const std::string what = view_.ranges ? Counted(static_cast<uint32_t>(size()), "range")
                                          : Counted(static_cast<uint32_t>(size()), "distinct value");
    return "[ " + left_ + ": " + (all ? "" : "first ") + what + " in " +
           (view_.within ? Counted(counts_.records(), "match", "es")
                          : Counted(counts_.records(), "record")) + " ]";
  }

  // The keys that switch what the list shows.
  std::string Keys() const {
    std::string keys = view_.ranges ? "" : by_value_shown_ ? "F5 by count" : "F5 by value";
    auto add = [&](std::string_view k) { keys += (keys.empty() ? "" : " · ") + std::string(k); };
    if (view_.can_within) add(view_.within ? "F6 whole table" : "F6 in matches");
    if (view_.can_range) add(view_.ranges ? "F7 values" : "F7 ranges");
    return "[ " + keys + " ]";
  }

  // Where the scan stopped, or that values were left out; else the key of the other order.
  std::string Mark() const {
    if (counts_.stopped_at() != 0) {
      return "[ stopped at record " + std::to_string(counts_.stopped_at()) + " of " +
             std::to_string(area_.lastrec()) + " ]";
    }
    if (counts_.uncollected() != 0) {
      return "[ list incomplete: " + Counted(counts_.uncollected(), "record") +
             (counts_.uncollected() == 1 ? " holds a value" : " hold values") + " not listed ]";
    }
    return Keys();
  }

  void Draw() {
    Screen& s = rt_.screen;
    const uint8_t standard = s.StandardAttr();
    const uint8_t enhanced = s.EnhancedAttr();
    panel_->Text(kTop - 1, left_col_ + 2, title_, standard);
    panel_->Text(bottom() + 1, left_col_ + 2,
                 std::string(CutColumns(Mark(), static_cast<size_t>(inside_ - 1))), standard);
    for (int row = 0; row < lines(); ++row) {
      const int pos = top_ + row;
      std::string line = pos < size() ? Line(order()[static_cast<size_t>(pos)]) : "";
      line = " " + FitCell(line, inside_ - 2, false) + " ";
      panel_->Text(kTop + row, left_col_ + 1, line,
                   pos == pos_ && size() > 0 ? enhanced : standard);
    }
  }

  std::string Line(uint32_t value) {
    const uint32_t n = view_.ranges ? ranges_[value].count : counts_.entry(value).count;
    std::string count = std::to_string(n);
    count.insert(0, static_cast<size_t>(count_width_) - count.size(), ' ');
    const std::string shown = view_.ranges ? ranges_[value].text : Shown(value);
    return FitCell(shown, value_width_, type_ == "N" && !view_.ranges) + std::string(kGap) +
           count + std::string(kGap) + Percent(n, counts_.records()) + std::string(kGap) +
           Bar(n, largest_, bar_width_);
  }

  // The value as the viewer shows it, read on the first record holding it: logicals as
  // F3's True and False, a number or logical as nothing only when all its records are
  // blank (a blank counts as 0 or False, with any 0 or False).
  std::string Shown(uint32_t value) {
    if (counts_.blank(value) && (type_ == "N" || type_ == "L")) return "";
    area_.Goto(counts_.entry(value).first);
    if (type_ == "L") return rt_.expr.Evaluate(left_).logical() ? "True" : "False";
    std::string text = VAR2CHAR(rt_, Vals(left_)).text();
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  Runtime& rt_;
  Panel* panel_ = nullptr;  // while Run lasts
  WorkArea& area_;
  ValueCounts& counts_;
  std::string left_;
  std::string type_;
  ListView view_;
  std::vector<RangeRow> ranges_;  // in ranges: the rows, in order
  uint32_t largest_ = 0;          // the largest count of a line
  std::vector<uint32_t> by_count_;
  std::vector<uint32_t> by_value_;  // made when first asked for
  bool by_value_shown_ = false;
  std::string typed_;                     // the search typed so far
  std::vector<std::optional<std::string>> search_keys_;  // by value, once made
  int pos_ = 0;  // the highlighted position of the order
  int top_ = 0;  // the position on the first row
  int count_width_ = 0, value_width_ = 0, bar_width_ = 0;
  int inside_ = 0, left_col_ = 0;
  std::string title_;
};

// The query built so far, compiled; nothing when there is none (or it does not compile).
std::unique_ptr<CompiledExpr> CurrentQuery(Runtime& rt) {
  const std::string text = TextVar(rt, "QUERY_EXP");
  if (IsBlankQuery(text)) return nullptr;
  auto compiled = rt.expr.Compile(text);
  if (!compiled.ok() || (*compiled)->static_type() != Type::kLogical) return nullptr;
  return std::move(*compiled);
}

}  // namespace

Value ShowValueCounts(Runtime& rt, const ValueCounts::Limits& limits) {
  const std::string type = TextVar(rt, "FIELDTYPE");
  if (type != "C" && type != "N" && type != "D" && type != "L") return Value::Char("");
  const std::string left = TextVar(rt, "FIELDNAME");
  Runtime::Proc proc(rt, "Q_CURR_CNT");
  const size_t width = static_cast<size_t>(EntryWidth(rt));
  const bool cursor = rt.set.Get(SetFlag::kCursor);
  rt.screen.SetCursor(false);
  KeptPlace place(rt.areas.current());
  const std::unique_ptr<CompiledExpr> query = CurrentQuery(rt);
  const DbfTable* table = rt.areas.current().table();
  ListView view;
  view.can_within = query != nullptr;
  view.can_range = (type == "N" || type == "D") && table && table->FindField(AllTrim(left)) >= 0;
  ListEnd end;
  std::optional<ValueCounts> counts;
  do {
    counts = CountValues(rt, left, limits, view.within ? query.get() : nullptr);
    // Keys pressed while counting were not meant for a list not yet shown.
    rt.keys.Clear();
    if (!counts) break;
    for (;;) {
      ValueList list(rt, *counts, left, type, view);
      end = list.Run();
      if (end.why == ListEnd::Why::kRanges) {
        view.ranges = !view.ranges;
        continue;
      }
      if (end.why == ListEnd::Why::kScope) view.within = !view.within;
      if (end.why == ListEnd::Why::kChosen && view.ranges) {
        QueueRangeTerm(rt, list.range(end.chosen).term);
        end.why = ListEnd::Why::kNone;
      }
      break;
    }
  } while (end.why == ListEnd::Why::kScope);
  const bool chosen = counts && end.why == ListEnd::Why::kChosen;
  place.PutBack(chosen ? counts->entry(end.chosen).first : 0);
  if (chosen) QueueWholeValue(rt, width);
  if (cursor) rt.screen.SetCursor(true);
  return Value::Char("");
}

Value Q_CURR_CNT(Runtime& rt, Args) { return ShowValueCounts(rt, {}); }

}  // namespace varno
