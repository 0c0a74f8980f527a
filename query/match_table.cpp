#include "query/match_table.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "query/cell_text.h"
#include "query/field_list.h"
#include "query/match_scan.h"
#include "runtime/base/number_text.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/popups.h"

namespace varno {

namespace {

// The box fills the screen between the first and the last row; a header row, then a
// row a match.
constexpr int kBoxTop = 1, kBoxLeft = 0, kBoxBottom = 23, kBoxRight = 79;
constexpr int kHeaderRow = kBoxTop + 1;
constexpr int kFirstRow = kBoxTop + 2;
constexpr int kRows = kBoxBottom - kFirstRow;
constexpr int kInsideCol = kBoxLeft + 1;
constexpr int kInsideWidth = kBoxRight - kBoxLeft - 1;
// The record number's column is as wide as the table's last record number needs, and at
// least as wide as STR(RECNO()).
constexpr int kMinRecnoWidth = 7;
// How often the scan to the last match looks for Esc, in records.
constexpr uint32_t kStopCheckEvery = 1024;
constexpr int kTitleCol = kBoxLeft + 2;
constexpr int kNoticeCol = 60;
constexpr std::string_view kSeparator = "│";
constexpr std::string_view kDeletedMark = "*";
constexpr std::string_view kMemoText = "(memo)";
constexpr std::string_view kSearching = "[ Searching... ]";
constexpr std::string_view kStopped = "[ Search stopped ]";
constexpr std::string_view kKeyLine =
    "[ \x18\x19 PgUp PgDn Home End  matches   \x1B\x1A  fields   Enter  record   Esc  close ]";

struct Column {
  std::string name;
  std::string title;
  bool memo = false;
  bool number = false;
  int width = 0;
};

class MatchTable {
 public:
  MatchTable(Runtime& rt, CompiledExpr& query)
      : rt_(rt),
        area_(rt.areas.current()),
        scan_(area_, query),
        recno_width_(RecnoWidth(area_.lastrec())) {}

  uint32_t Run() {
    const uint32_t start = area_.recno();
    columns_ = Columns();
    const Value box =
        MAKEBOX(rt_, Vals(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, rt_.vars.Get("C_POPCOL")));
    rt_.screen.Say(kBoxBottom, kTitleCol, kKeyLine);
    border_ = rt_.screen.SaveScreen(kBoxTop, kTitleCol, kBoxTop, kBoxRight - 1);
    rows_.reserve(kRows);
    Searching();
    first_n_ = scan_.CountBefore(start) + 1;
    rows_.push_back(start);
    Fill();
    uint32_t chosen = 0;
    while (Step(chosen)) {
    }
    UNBOX(rt_, Vals(box));
    area_.Goto(chosen != 0 ? chosen : start);
    return chosen;
  }

 private:
  // Draws, takes one key and acts on it; false when the table is to close.
  bool Step(uint32_t& chosen) {
    Draw();
    const int key = rt_.keys.Inkey(true);
    if (key == Keyboard::kHelpKey) rt_.keys.RunKeyProc(key);
    noticed_ = stopped_ = false;
    switch (key) {
      case kEsc:
      case 'Q':
      case 'q':
        return false;
      case kEnter:
        chosen = rows_[static_cast<size_t>(cursor_)];
        return false;
      case kDown:
        Down();
        return true;
      case kUp:
        Up();
        return true;
      case kPgDn:
        for (int i = 0; i < kRows && Down(); ++i) {
        }
        return true;
      case kPgUp:
        for (int i = 0; i < kRows && Up(); ++i) {
        }
        return true;
      case kHome:
        Home();
        return true;
      case kEnd:
        End();
        return true;
      case kRight:
        if (last_col_ + 1 < static_cast<int>(columns_.size())) ++first_col_;
        return true;
      case kLeft:
        if (first_col_ > 0) --first_col_;
        return true;
      default:
        return true;
    }
  }

  // The columns of the fields, each as wide as its title and its values on this record
  // and the field's width, at most MaxWidth().
  std::vector<Column> Columns() {
    const FieldList fields = FieldList::Of(rt_);
    const DbfTable* table = area_.table();
    std::vector<Column> cols;
    for (int k = 1; k <= fields.count; ++k) {
      Column c;
      c.name = fields.Name(k);
      c.title = fields.Desc(k);
      const int i = table ? table->FindField(AllTrim(c.name)) : -1;
      c.memo = rt_.expr.TypeOf(c.name) == "M";
      c.number = i >= 0 && table->field(i).type == 'N';
      int width = static_cast<int>(std::max(TextColumns(c.title), TextColumns(Text(c))));
      if (i >= 0 && !c.memo) width = std::max(width, table->field(i).width);
      c.width = std::clamp(width, 1, MaxWidth());
      cols.push_back(std::move(c));
    }
    return cols;
  }

  static int RecnoWidth(uint32_t last) {
    return std::max(kMinRecnoWidth, static_cast<int>(std::to_string(last).size()));
  }
  // The record number and the deleted mark.
  int RecordCols() const { return recno_width_ + 1; }
  // A column is at most as wide as the screen leaves beside the record number.
  int MaxWidth() const { return kInsideWidth - RecordCols() - 1; }

  // The viewer's text of the field's value; numbers lose their blanks to be right-aligned.
  std::string Text(const Column& c) {
    if (c.memo) return std::string(kMemoText);
    const std::string text = VAR2CHAR(rt_, Vals(c.name)).text();
    return c.number ? AllTrim(text) : text;
  }

  // Fills the page with the matches after its last row.
  void Fill() {
    while (static_cast<int>(rows_.size()) < kRows) {
      const uint32_t next = Find(true, rows_.back());
      if (next == 0) {
        if (ScannedToTheEnd()) total_ = first_n_ + static_cast<uint32_t>(rows_.size()) - 1;
        return;
      }
      rows_.push_back(next);
    }
  }

  // The highlight one match down, the page moving on at its foot; false at the last match.
  bool Down() {
    if (cursor_ + 1 < static_cast<int>(rows_.size())) {
      ++cursor_;
      return true;
    }
    if (total_ != 0 && first_n_ + static_cast<uint32_t>(cursor_) == total_) return false;
    const uint32_t next = Find(true, rows_.back());
    if (next == 0) {
      if (ScannedToTheEnd()) total_ = first_n_ + static_cast<uint32_t>(cursor_);
      return false;
    }
    if (static_cast<int>(rows_.size()) == kRows) {
      rows_.erase(rows_.begin());
      ++first_n_;
    }
    rows_.push_back(next);
    cursor_ = static_cast<int>(rows_.size()) - 1;
    return true;
  }

  // The highlight one match up, found by record number at the top of the page.
  bool Up() {
    if (cursor_ > 0) {
      --cursor_;
      return true;
    }
    if (first_n_ == 1) return false;
    const uint32_t previous = Find(false, rows_.front());
    if (previous == 0) return false;
    if (static_cast<int>(rows_.size()) == kRows) rows_.pop_back();
    rows_.insert(rows_.begin(), previous);
    --first_n_;
    return true;
  }

  // Down to the last match, unless Esc stops the scan: the page then shows the last
  // matches found. Other keys typed meanwhile are dropped, as during a count.
  void End() {
    scan_.set_stop([this] { return rt_.keys.Inkey(false) == kEsc; }, kStopCheckEvery);
    while (Down()) {
    }
    stopped_ = scan_.stopped();
    scan_.set_stop({}, kStopCheckEvery);
  }

  // Whether the scan that found nothing more went to the last record.
  bool ScannedToTheEnd() const { return !scan_.given_up() && !scan_.stopped(); }

  void Home() {
    if (first_n_ == 1) {
      cursor_ = 0;
      return;
    }
    const uint32_t first = Find(true, 0);
    if (first == 0) return;
    rows_.assign(1, first);
    first_n_ = 1;
    cursor_ = 0;
    Fill();
  }

  // The next match after, or the previous before, record `from`, under the blinking
  // notice (shown once a key).
  uint32_t Find(bool forward, uint32_t from) {
    Searching();
    return forward ? scan_.Next(from) : scan_.Previous(from);
  }

  void Searching() {
    if (noticed_) return;
    noticed_ = true;
    const std::string color = rt_.screen.color();
    rt_.screen.SetColor("*" + color);
    rt_.screen.Say(kBoxTop, kNoticeCol, kSearching);
    rt_.screen.SetColor(color);
    rt_.backend->Present(rt_.screen.buffer, true);
  }

  void Draw() {
    Screen& s = rt_.screen;
    s.RestScreen(kBoxTop, kTitleCol, kBoxTop, kBoxRight - 1, border_);
    s.Scroll(kBoxTop + 1, kBoxLeft + 1, kBoxBottom - 1, kBoxRight - 1, 0);
    LayOut();
    s.Say(kBoxTop, kTitleCol, Title());
    if (stopped_) s.Say(kBoxTop, kNoticeCol, kStopped);
    s.Say(kHeaderRow, kInsideCol, Header());
    for (size_t i = 0; i < rows_.size(); ++i) {
      area_.Goto(rows_[i]);
      const uint8_t attr = static_cast<int>(i) == cursor_ ? s.EnhancedAttr() : s.StandardAttr();
      s.SayAttr(kFirstRow + static_cast<int>(i), kInsideCol, Row(), attr);
    }
  }

  // The last column that fits beside the first one shown.
  void LayOut() {
    int used = RecordCols();
    last_col_ = first_col_ - 1;
    for (size_t k = static_cast<size_t>(first_col_); k < columns_.size(); ++k) {
      if (used + 1 + columns_[k].width > kInsideWidth) break;
      used += 1 + columns_[k].width;
      last_col_ = static_cast<int>(k);
    }
  }

  std::string Title() const {
    std::string t = "[ Matches: match " + std::to_string(first_n_ + cursor_);
    if (total_ != 0) t += " of " + std::to_string(total_);
    if (!columns_.empty()) {
      t += "   fields " + std::to_string(first_col_ + 1) + "-" + std::to_string(last_col_ + 1) +
           " of " + std::to_string(columns_.size());
    }
    return t + " ]";
  }

  std::string Header() const {
    std::string line = FitCell("Record", recno_width_, true) + " ";
    for (int k = first_col_; k <= last_col_; ++k) {
      const Column& c = columns_[static_cast<size_t>(k)];
      line += kSeparator;
      line += FitCell(c.title, c.width, false);
    }
    return line;
  }

  // The current record's line, as wide as the inside of the box.
  std::string Row() {
    std::string line = Str(area_.recno(), recno_width_);
    line += area_.deleted() ? kDeletedMark : " ";
    int used = RecordCols();
    for (int k = first_col_; k <= last_col_; ++k) {
      const Column& c = columns_[static_cast<size_t>(k)];
      line += kSeparator;
      line += FitCell(Text(c), c.width, c.number);
      used += 1 + c.width;
    }
    return line + std::string(static_cast<size_t>(kInsideWidth - used), ' ');
  }

  Runtime& rt_;
  WorkArea& area_;
  MatchScan scan_;
  const int recno_width_;
  std::vector<Column> columns_;
  std::vector<uint32_t> rows_;  // the record numbers of the page's matches
  uint32_t first_n_ = 1;        // the match number of the page's first row
  uint32_t total_ = 0;          // the number of matches, 0 until a scan reached the end
  int cursor_ = 0;              // the highlighted row
  int first_col_ = 0, last_col_ = -1;
  bool noticed_ = false;
  bool stopped_ = false;  // Esc stopped the scan to the last match
  std::string border_;    // the top border under the title
};

}  // namespace

uint32_t ShowMatchTable(Runtime& rt, CompiledExpr& query) {
  Runtime::Proc proc(rt, "QVIEW_T");
  return MatchTable(rt, query).Run();
}

}  // namespace varno
