#include "query/match_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/cell_text.h"
#include "query/codepage_choice.h"
#include "query/export_dialog.h"
#include "query/cell_view.h"
#include "query/field_list.h"
#include "query/match_scan.h"
#include "query/match_sort.h"
#include "query/full_view.h"
#include "query/summary_view.h"
#include "runtime/base/cp437.h"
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

// The box fills the screen: the title in its top border, a header row, a row a match,
// and the keys in its bottom border. Everything is placed from the screen's size here.
struct Layout {
  explicit Layout(const FullView& v) : rows(v.rows()), cols(v.cols()) {}
  static constexpr int kTop = 0, kHeaderRow = 1, kFirstRow = 2, kInsideCol = 1, kTitleCol = 2;
  int rows, cols;
  int bottom() const { return rows - 1; }
  int right() const { return cols - 1; }
  int page() const { return bottom() - kFirstRow; }
  int inside() const { return cols - 2; }
};

// The record number's column is as wide as the table's last record number needs, and at
// least as wide as STR(RECNO()).
constexpr int kMinRecnoWidth = 7;
// A column is as wide as its title and the widest value it has shown, up to this; longer
// values end in the cut mark.
constexpr int kMaxWidth = 40;
// A column that does not fit whole is shown cut at the right edge when this much room is
// left for it.
constexpr int kMinCutWidth = 4;
// A memo's text shown in a cell is its first this many bytes.
constexpr size_t kMemoCellBytes = 400;
// The matches a turn of the mouse wheel moves.
constexpr int kWheelStep = 3;
// How often a long scan looks for Esc, in records.
constexpr uint32_t kStopCheckEvery = 1024;
constexpr std::string_view kSeparator = "│";
constexpr std::string_view kDeletedMark = "*";

struct Key {
  std::string_view key;
  std::string_view what;
};
// The key line, as much of it as fits.
constexpr Key kKeys[] = {
    {"Enter", "open"}, {"V", "viewer"}, {"S", "sort"},  {"/", "find"},  {"N", "next"},
    {"G", "go to"},    {"H", "hide"},   {"A", "all"},   {"U", "summary"}, {"E", "export"},
    {"C R", "copy"},   {"F7", "code page"}, {"?", "help"}, {"Esc", "back"},
};

struct Column {
  std::string name;   // as FIELDS names it
  std::string title;  // its FIELD_DESC
  int field = -1;     // in the table; -1 when it is no field of it
  char type = 'C';
  int width = 1;
};

// A cell's attribute: the highlighted row's pair turned round and bright.
uint8_t CellAttr(uint8_t row) {
  return static_cast<uint8_t>((row & 0x80) | ((row & 0x07) << 4) | ((row >> 4) & 0x07) | 0x08);
}

// Text on one line: line ends and tabs as blanks.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The text typed into a prompt in the bottom border, or nothing for Esc.
std::optional<std::string> Prompt(Runtime& rt, FullView& view, std::string_view label) {
  std::u32string typed;
  for (;;) {
    const Layout l(view);
    const int col = Layout::kTitleCol + 2 + static_cast<int>(label.size());
    const std::string text = FromChars(typed);
    const std::string shown(CharRight(text, static_cast<size_t>(std::max(1, l.cols - col - 4))));
    // The bottom border anew up to its corner, the table above it as it stands.
    view.Put(l.bottom(), 0, "└" + Repeat("─", static_cast<size_t>(l.cols - 2)), view.standard());
    view.Put(l.bottom(), Layout::kTitleCol, "[ " + std::string(label) + shown + " ]",
             view.standard());
    rt.screen.buffer.cursor_row = l.bottom();
    rt.screen.buffer.cursor_col = col + static_cast<int>(TextColumns(shown));
    rt.screen.buffer.cursor_visible = true;
    const int key = rt.keys.Inkey(true);
    rt.screen.buffer.cursor_visible = false;
    if (key == kEsc) return std::nullopt;
    if (key == kEnter) return text;
    if (key == kBackspace) {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    if (key == kCtrlY) typed.clear();
    const std::optional<char32_t> c = key >= ' ' && key != 127 ? Chr(key) : std::nullopt;
    if (c) typed += *c;
  }
}

// Text the clipboard takes: no control characters but tab and line feed, or, for a cell
// of a row, none at all.
std::string ForClipboard(std::string_view text, bool in_row) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (!control || (!in_row && c == '\n')) {
      out += c;
    } else if (c == '\r' && !in_row) {
      out += '\n';
    } else {
      out += ' ';
    }
  }
  return out;
}

class MatchTable {
 public:
  MatchTable(Runtime& rt, CompiledExpr& query)
      : rt_(rt),
        area_(rt.areas.current()),
        query_(query),
        scan_(area_, query),
        recno_width_(RecnoWidth(area_.lastrec())) {}

  uint32_t Run() {
    const uint32_t start = area_.recno();
    FullView view(rt_);
    view_ = &view;
    columns_ = Columns();
    for (int k = 0; k < static_cast<int>(columns_.size()); ++k) shown_.push_back(k);
    rows_.reserve(static_cast<size_t>(layout().page()));
    view.Frame();
    Notice("[ Searching... ]");
    first_n_ = scan_.CountBefore(start) + 1;
    rows_.push_back(start);
    Fill();
    uint32_t chosen = 0;
    while (Step(chosen)) {
    }
    view_ = nullptr;
    area_.Goto(chosen != 0 ? chosen : start);
    return chosen;
  }

 private:
  // Draws, takes one key and acts on it; false when the table is to close.
  bool Step(uint32_t& chosen) {
    Draw();
    const int key = rt_.keys.ReadEvent(true);
    noticed_ = false;
    notice_.clear();
    if (columns_.empty() && key != kEsc && key != 'q' && key != 'Q' && key != 'v' && key != 'V') {
      return true;  // nothing to show but record numbers, nothing to act on
    }
    if (const std::optional<MouseEvent> mouse = AsMouse(key)) {
      Mouse(*mouse);
      return true;
    }
    switch (key) {
      case kResizeEvent:
        Resized();
        return true;
      case 'C':
      case 'c':
        CopyCell();
        return true;
      case 'R':
      case 'r':
        CopyRow();
        return true;
      case kEsc:
      case 'Q':
      case 'q':
        return false;
      case 'V':
      case 'v':
        chosen = rows_[static_cast<size_t>(cursor_)];
        return false;
      case kEnter:
        OpenCell();
        return true;
      case kF7:
        ChooseCodePage(rt_);
        return true;
      case Keyboard::kHelpKey:
      case '?':
        rt_.keys.RunKeyProc(Keyboard::kHelpKey);
        return true;
      case kDown:
        Down();
        return true;
      case kUp:
        Up();
        return true;
      case kPgDn:
        for (int i = 0; i < layout().page() && Down(); ++i) {
        }
        return true;
      case kPgUp:
        for (int i = 0; i < layout().page() && Up(); ++i) {
        }
        return true;
      case kHome:
        Home();
        return true;
      case kEnd:
        End();
        return true;
      case kRight:
        if (cur_ + 1 < static_cast<int>(shown_.size())) ++cur_;
        return true;
      case kLeft:
        if (cur_ > 0) --cur_;
        return true;
      case 'H':
      case 'h':
        Hide();
        return true;
      case 'A':
      case 'a':
        ShowAll();
        return true;
      case 'S':
      case 's':
        Sort();
        return true;
      case 'U':
      case 'u':
        Summary();
        return true;
      case 'E':
      case 'e':
        Export();
        return true;
      case '/':
        if (auto text = Prompt(rt_, *view_, "Find: "); text && !text->empty()) {
          find_ = *text;
          Find(true, true);
        }
        return true;
      case 'n':
        Find(true, false);
        return true;
      case 'N':
        Find(false, false);
        return true;
      case 'G':
      case 'g':
        if (auto text = Prompt(rt_, *view_, "Go to record: ")) GoToRecord(*text);
        return true;
      default:
        return true;
    }
  }

  // The columns of the fields, as wide as their titles to begin with.
  std::vector<Column> Columns() {
    const FieldList fields = FieldList::Of(rt_);
    const DbfTable* table = area_.table();
    std::vector<Column> cols;
    for (int k = 1; k <= fields.count; ++k) {
      Column c;
      c.name = fields.Name(k);
      c.title = fields.Desc(k);
      c.field = table ? table->FindField(AllTrim(c.name)) : -1;
      const std::string type = rt_.expr.TypeOf(c.name);
      c.type = type.size() == 1 ? type[0] : 'U';
      c.width = std::clamp(static_cast<int>(TextColumns(c.title)), 1, MaxWidth());
      cols.push_back(std::move(c));
    }
    return cols;
  }

  static int RecnoWidth(uint32_t last) {
    return std::max(kMinRecnoWidth, static_cast<int>(std::to_string(last).size()));
  }
  // The record number and the deleted mark.
  int RecordCols() const { return recno_width_ + 1; }
  // A column is at most the cap, and at most what the screen leaves beside the record
  // number.
  int MaxWidth() const { return std::min(kMaxWidth, layout().inside() - RecordCols() - 1); }

  // The cell of column `c` on the current record: text without its trailing blanks, a
  // number without blanks (it is right-aligned), a memo's text on one line.
  std::string Text(const Column& c) {
    if (c.type == 'M') {
      if (c.field < 0) return "";
      const std::string memo = area_.cursor()->FieldValue(c.field).text();
      return TrimRight(OneLine(std::string_view(memo).substr(0, kMemoCellBytes)));
    }
    const std::string text = VAR2CHAR(rt_, Vals(c.name)).text();
    return c.type == 'N' ? AllTrim(text) : TrimRight(text);
  }

  // The whole value of column `c` on the current record, line ends kept.
  std::string WholeText(const Column& c) {
    if (c.type == 'M') return c.field < 0 ? "" : area_.cursor()->FieldValue(c.field).text();
    return Text(c);
  }

  bool IsNumber(const Column& c) const { return c.type == 'N'; }
  Layout layout() const { return Layout(*view_); }
  uint32_t CurrentN() const { return first_n_ + static_cast<uint32_t>(cursor_); }
  uint32_t CurrentRecord() const { return rows_[static_cast<size_t>(cursor_)]; }
  bool sorted() const { return !order_.empty(); }

  // The match after match `n` (record `recno`), or before it; 0 when there is none. In
  // record order the scan finds it, under the notice.
  uint32_t After(uint32_t n, uint32_t recno) {
    if (sorted()) return n < order_.size() ? order_[n] : 0;
    Notice("[ Searching... ]");
    return scan_.Next(recno);
  }
  uint32_t Before(uint32_t n, uint32_t recno) {
    if (sorted()) return n >= 2 ? order_[n - 2] : 0;
    Notice("[ Searching... ]");
    return scan_.Previous(recno);
  }

  // Fills the page with the matches after its last row.
  void Fill() {
    while (static_cast<int>(rows_.size()) < layout().page()) {
      const uint32_t last_n = first_n_ + static_cast<uint32_t>(rows_.size()) - 1;
      const uint32_t next = After(last_n, rows_.back());
      if (next == 0) {
        if (ScannedToTheEnd()) total_ = last_n;
        return;
      }
      rows_.push_back(next);
    }
  }

  // Shows match `n` (record `recno`) highlighted, `above` matches above it when there are
  // as many, and the page full when the matches allow.
  void Place(uint32_t n, uint32_t recno, int above) {
    if (!rows_.empty() && n >= first_n_ && n < first_n_ + rows_.size() && rows_[n - first_n_] == recno) {
      cursor_ = static_cast<int>(n - first_n_);
      return;
    }
    rows_.assign(1, recno);
    first_n_ = n;
    cursor_ = 0;
    auto up = [&] {
      const uint32_t previous = first_n_ > 1 ? Before(first_n_, rows_.front()) : 0;
      if (previous == 0) return false;
      rows_.insert(rows_.begin(), previous);
      --first_n_;
      ++cursor_;
      return true;
    };
    while (cursor_ < above && up()) {
    }
    Fill();
    while (static_cast<int>(rows_.size()) < layout().page() && up()) {
    }
  }

  // The highlight one match down, the page moving on at its foot; false at the last match.
  bool Down() {
    if (cursor_ + 1 < static_cast<int>(rows_.size())) {
      ++cursor_;
      return true;
    }
    if (total_ != 0 && CurrentN() == total_) return false;
    const uint32_t next = After(CurrentN(), rows_.back());
    if (next == 0) {
      if (ScannedToTheEnd()) total_ = CurrentN();
      return false;
    }
    if (static_cast<int>(rows_.size()) == layout().page()) {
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
    const uint32_t previous = Before(first_n_, rows_.front());
    if (previous == 0) return false;
    if (static_cast<int>(rows_.size()) == layout().page()) rows_.pop_back();
    rows_.insert(rows_.begin(), previous);
    --first_n_;
    return true;
  }

  // Asks the scans for Esc while it lives; other keys typed meanwhile are dropped, as
  // during a count.
  class StopOnEsc {
   public:
    explicit StopOnEsc(MatchTable& t) : t_(t) {
      t.scan_.set_stop([&t] { return t.EscPressed(); }, kStopCheckEvery);
    }
    ~StopOnEsc() { t_.scan_.set_stop({}, kStopCheckEvery); }
    StopOnEsc(const StopOnEsc&) = delete;
    StopOnEsc& operator=(const StopOnEsc&) = delete;

   private:
    MatchTable& t_;
  };
  bool EscPressed() { return rt_.keys.Inkey(false) == kEsc; }

  // The last match, found back from the end of the table, and its number by a count of
  // the matches before it; the page ends with it.
  void End() {
    if (sorted()) {
      Place(total_, order_.back(), layout().page() - 1);
      return;
    }
    Notice("[ Searching... ]");
    const uint32_t last = scan_.Previous(area_.lastrec() + 1);
    if (last == 0) return;
    const uint32_t n = scan_.CountBefore(last) + 1;
    if (scan_.given_up()) return;
    total_ = n;
    Place(n, last, layout().page() - 1);
  }

  // Whether the scan that found nothing more went to the last record.
  bool ScannedToTheEnd() const { return sorted() || (!scan_.given_up() && !scan_.stopped()); }

  void Home() {
    if (first_n_ == 1) {
      cursor_ = 0;
      return;
    }
    const uint32_t first = After(0, 0);
    if (first != 0) Place(1, first, 0);
  }

  void Hide() {
    if (shown_.size() <= 1) {
      notice_ = "[ The last column stays ]";
      return;
    }
    shown_.erase(shown_.begin() + cur_);
    cur_ = std::min(cur_, static_cast<int>(shown_.size()) - 1);
    first_ = std::min(first_, cur_);
  }

  void ShowAll() {
    const int current = shown_[static_cast<size_t>(cur_)];
    shown_.clear();
    for (int k = 0; k < static_cast<int>(columns_.size()); ++k) shown_.push_back(k);
    cur_ = current;
    first_ = std::min(first_, cur_);
  }

  // S sorts by the current column, again the other way round, a third time back to record
  // order; the highlight stays on its record, at its row.
  void Sort() {
    const int col = shown_[static_cast<size_t>(cur_)];
    const Column& c = columns_[static_cast<size_t>(col)];
    const uint32_t recno = CurrentRecord();
    if (col == sort_col_ && sort_desc_) {
      order_.clear();
      rows_.clear();
      sort_col_ = -1;
      Notice("[ Searching... ]");
      Place(scan_.CountBefore(recno) + 1, recno, cursor_);
      return;
    }
    if (c.field < 0) {
      notice_ = "[ Not a field of the table ]";
      return;
    }
    const bool descending = col == sort_col_;
    std::optional<std::vector<uint32_t>> sorted;
    {
      Notice("[ Sorting... ]");
      sorted = SortMatches(area_, query_, c.field, descending, [this] { return EscPressed(); });
    }
    if (!sorted || sorted->empty()) {
      notice_ = "[ Sort stopped ]";
      return;
    }
    order_ = std::move(*sorted);
    rows_.clear();
    sort_col_ = col;
    sort_desc_ = descending;
    total_ = static_cast<uint32_t>(order_.size());
    const auto at = std::find(order_.begin(), order_.end(), recno);
    const uint32_t n = at == order_.end() ? 1 : static_cast<uint32_t>(at - order_.begin()) + 1;
    Place(n, order_[n - 1], cursor_);
  }

  // The fields of the table among the shown columns, in their order.
  std::vector<int> ShownFields() const {
    std::vector<int> fields;
    for (int k : shown_) {
      const int f = columns_[static_cast<size_t>(k)].field;
      if (f >= 0) fields.push_back(f);
    }
    return fields;
  }

  // U: the summary of the matches, a row for each shown column that is a field.
  void Summary() {
    const std::vector<int> fields = ShownFields();
    if (fields.empty()) {
      notice_ = "[ No field of the table shown ]";
      return;
    }
    ShowMatchSummary(rt_, query_, fields);
  }

  // E: the matches exported in the order shown, with the shown columns that are fields.
  void Export() {
    ExportRows rows;
    rows.fields = ShownFields();
    if (rows.fields.empty()) {
      notice_ = "[ No field of the table shown ]";
      return;
    }
    if (sorted()) rows.order = &order_;
    ExportMatchesDialog(rt_, query_, rows);
  }

  // The first column shown whose cell on the current record holds `lower` (in lower case),
  // as a position in shown_; -1 when none does.
  int HitColumn(const std::string& lower) {
    for (size_t k = 0; k < shown_.size(); ++k) {
      const std::string text = Text(columns_[static_cast<size_t>(shown_[k])]);
      if (Utf8Lower(text).find(lower) != std::string::npos) return static_cast<int>(k);
    }
    return -1;
  }

  // Looks for the text last asked for in the cells of the shown columns, match by match in
  // the order shown, from the highlighted match (`here`) or the one after or before it.
  // Esc stops a long search.
  void Find(bool forward, bool here) {
    if (find_.empty()) {
      notice_ = "[ / first: the text to find ]";
      return;
    }
    const std::string lower = Utf8Lower(find_);
    uint32_t n = CurrentN(), recno = CurrentRecord();
    if (here) {
      area_.Goto(recno);
      if (const int k = HitColumn(lower); k >= 0) {
        cur_ = k;
        return;
      }
    }
    Notice("[ Searching... ]");
    StopOnEsc stop(*this);
    for (uint32_t tried = 1;; ++tried) {
      const uint32_t found = forward ? After(n, recno) : Before(n, recno);
      if (found == 0) break;
      n = forward ? n + 1 : n - 1;
      recno = found;
      area_.Goto(recno);
      if (const int k = HitColumn(lower); k >= 0) {
        cur_ = k;
        Place(n, recno, layout().page() / 3);
        return;
      }
      if (tried % kStopCheckEvery == 0 && EscPressed()) {
        notice_ = "[ Search stopped ]";
        return;
      }
    }
    if (forward && !sorted() && ScannedToTheEnd()) total_ = n;
    notice_ = scan_.stopped() ? "[ Search stopped ]" : "[ Not found: " + find_ + " ]";
  }

  void GoToRecord(const std::string& typed) {
    const std::string digits = AllTrim(typed);
    if (digits.empty()) return;
    uint32_t target = 0;
    for (char d : digits) {
      if (d < '0' || d > '9' || target > area_.lastrec()) {
        notice_ = "[ No record " + digits + " ]";
        return;
      }
      target = target * 10 + static_cast<uint32_t>(d - '0');
    }
    if (target == 0 || target > area_.lastrec()) {
      notice_ = "[ No record " + digits + " ]";
      return;
    }
    if (sorted()) {
      const auto at = std::find(order_.begin(), order_.end(), target);
      if (at == order_.end()) {
        notice_ = "[ Record " + digits + " is not a match ]";
        return;
      }
      Place(static_cast<uint32_t>(at - order_.begin()) + 1, target, layout().page() / 3);
      return;
    }
    uint32_t found = 0;
    {
      Notice("[ Searching... ]");
      StopOnEsc stop(*this);
      found = scan_.Next(target - 1);
    }
    if (found == 0) {
      notice_ = scan_.stopped() ? "[ Search stopped ]" : "[ No match from record " + digits + " on ]";
      return;
    }
    if (found != target) notice_ = "[ Record " + digits + " is not a match: the next one ]";
    Place(scan_.CountBefore(found) + 1, found, layout().page() / 3);
  }

  // The page as the new size takes it, the highlight kept on its match.
  void Resized() {
    const size_t page = static_cast<size_t>(std::max(1, layout().page()));
    while (rows_.size() > page) {
      if (cursor_ > 0 && static_cast<size_t>(cursor_) >= page) {
        rows_.erase(rows_.begin());
        ++first_n_;
        --cursor_;
      } else {
        rows_.pop_back();
      }
    }
    Fill();
  }

  // The wheel moves the highlight by three matches; a click on a cell makes it the current
  // one (a click on the current cell opens it), on a title its column the current one.
  void Mouse(const MouseEvent& e) {
    if (e.action == MouseAction::kWheelDown || e.action == MouseAction::kWheelUp) {
      for (int i = 0; i < kWheelStep && (e.action == MouseAction::kWheelDown ? Down() : Up()); ++i) {
      }
      return;
    }
    if (!IsClick(e)) return;
    int k = last_;
    while (k >= first_ && x_[static_cast<size_t>(k - first_)] > e.col) --k;
    const int row = e.row - Layout::kFirstRow;
    if (e.row == Layout::kHeaderRow) {
      if (k >= first_) cur_ = k;
      return;
    }
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const bool again = row == cursor_ && k == cur_;
    cursor_ = row;
    if (k >= first_) cur_ = k;
    if (again && k >= first_) OpenCell();
  }

  void CopyCell() {
    const Column& c = columns_[static_cast<size_t>(shown_[static_cast<size_t>(cur_)])];
    area_.Goto(CurrentRecord());
    Copied(ForClipboard(WholeText(c), false), c.title);
  }

  // The shown cells of the highlighted row, tab-separated.
  void CopyRow() {
    area_.Goto(CurrentRecord());
    std::string row;
    for (size_t k = 0; k < shown_.size(); ++k) {
      if (k > 0) row += '\t';
      row += ForClipboard(WholeText(columns_[static_cast<size_t>(shown_[k])]), true);
    }
    Copied(row, "record " + std::to_string(CurrentRecord()));
  }

  void Copied(const std::string& text, const std::string& what) {
    notice_ = rt_.backend->CopyText(text) ? "[ Copied " + what + " ]"
                                          : "[ This terminal takes no copy ]";
  }

  void OpenCell() {
    const Column& c = columns_[static_cast<size_t>(shown_[static_cast<size_t>(cur_)])];
    area_.Goto(CurrentRecord());
    ShowCellWhole(rt_, c.title + "   RECORD " + std::to_string(CurrentRecord()), WholeText(c));
  }

  // A blinking notice at the right of the top border, shown at once (once a key).
  void Notice(std::string_view text) {
    if (noticed_) return;
    noticed_ = true;
    view_->Put(Layout::kTop, NoticeCol(text), text, view_->standard() | 0x80);
    rt_.backend->Present(rt_.screen.buffer, true);
  }
  int NoticeCol(std::string_view text) const {
    return std::max(Layout::kTitleCol, layout().right() - 1 - static_cast<int>(TextColumns(text)));
  }

  void Draw() {
    FullView& v = *view_;
    const Layout l = layout();
    std::vector<std::vector<std::string>> cells = Cells();
    LayOut();
    v.Frame();
    v.Put(0, Layout::kTitleCol, Title(), v.standard());
    if (!notice_.empty()) v.Put(0, NoticeCol(notice_), notice_, v.standard());
    v.Put(l.bottom(), Layout::kTitleCol, KeyLine(), v.standard());
    DrawHeader();
    for (size_t i = 0; i < rows_.size(); ++i) {
      const bool lit = static_cast<int>(i) == cursor_;
      const uint8_t attr = lit ? v.enhanced() : v.standard();
      const int row = Layout::kFirstRow + static_cast<int>(i);
      area_.Goto(rows_[i]);
      std::string line = Str(rows_[i], recno_width_);
      line += area_.deleted() ? kDeletedMark : " ";
      v.Blank(row, Layout::kInsideCol, attr);
      v.Put(row, Layout::kInsideCol, line, attr);
      for (int k = first_; k <= last_; ++k) {
        const Column& c = columns_[static_cast<size_t>(shown_[static_cast<size_t>(k)])];
        const std::string cell = FitCell(cells[i][static_cast<size_t>(k)], CellWidth(k), IsNumber(c));
        const int x = x_[static_cast<size_t>(k - first_)];
        v.Put(row, x - 1, kSeparator, attr);
        v.Put(row, x, cell, lit && k == cur_ ? CellAttr(attr) : attr);
      }
    }
  }

  // The texts of the shown columns on the page's rows; each column grows to the widest.
  std::vector<std::vector<std::string>> Cells() {
    if (sort_col_ >= 0) {
      // Room for the sort's mark after the title.
      Column& c = columns_[static_cast<size_t>(sort_col_)];
      c.width = std::max(c.width, std::min(static_cast<int>(TextColumns(c.title)) + 1, MaxWidth()));
    }
    std::vector<std::vector<std::string>> cells(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      area_.Goto(rows_[i]);
      for (int k : shown_) {
        Column& c = columns_[static_cast<size_t>(k)];
        cells[i].push_back(Text(c));
        const int w = static_cast<int>(TextColumns(cells[i].back()));
        c.width = std::max(c.width, std::min(w, MaxWidth()));
      }
    }
    return cells;
  }

  void DrawHeader() {
    FullView& v = *view_;
    v.Put(Layout::kHeaderRow, Layout::kInsideCol, FitCell("Record", recno_width_, true), v.standard());
    for (int k = first_; k <= last_; ++k) {
      const int col = shown_[static_cast<size_t>(k)];
      const Column& c = columns_[static_cast<size_t>(col)];
      std::string title = c.title;
      if (col == sort_col_) title += sort_desc_ ? "▼" : "▲";
      const int x = x_[static_cast<size_t>(k - first_)];
      v.Put(Layout::kHeaderRow, x - 1, kSeparator, v.standard());
      v.Put(Layout::kHeaderRow, x, FitCell(title, CellWidth(k), IsNumber(c)),
            k == cur_ ? v.enhanced() : v.standard());
    }
  }

  // The columns that fit from first_ on, the last one cut when it does not fit whole and
  // enough room is left; first_ moves so that the current column shows whole.
  void LayOut() {
    first_ = std::min(first_, cur_);
    for (;;) {
      Fit();
      if (cur_ < last_ || (cur_ == last_ && !last_cut_) || first_ == cur_) return;
      ++first_;
    }
  }
  void Fit() {
    int used = RecordCols();
    last_ = first_ - 1;
    last_cut_ = false;
    x_.clear();
    for (int k = first_; k < static_cast<int>(shown_.size()); ++k) {
      const int w = columns_[static_cast<size_t>(shown_[static_cast<size_t>(k)])].width;
      const int room = layout().inside() - used - 1;
      if (w > room && (room < 1 || (room < kMinCutWidth && k != first_))) break;
      x_.push_back(Layout::kInsideCol + used + 1);
      last_ = k;
      if (w > room) {
        last_cut_ = true;
        cut_width_ = room;
        break;
      }
      used += 1 + w;
    }
  }
  int CellWidth(int k) const {
    return k == last_ && last_cut_ ? cut_width_
                                   : columns_[static_cast<size_t>(shown_[static_cast<size_t>(k)])].width;
  }

  std::string Title() const {
    std::string t = "[ Matches: match " + std::to_string(CurrentN());
    if (total_ != 0) t += " of " + std::to_string(total_);
    if (!shown_.empty()) {
      t += "   fields " + std::to_string(first_ + 1) + "-" + std::to_string(last_ + 1) + " of " +
           std::to_string(shown_.size());
      if (shown_.size() < columns_.size()) {
        t += " (" + std::to_string(columns_.size() - shown_.size()) + " hidden)";
      }
    }
    if (sort_col_ >= 0) {
      t += "   by " + columns_[static_cast<size_t>(sort_col_)].title + (sort_desc_ ? " ▼" : " ▲");
    }
    if (const DbfTable* table = area_.table()) t += "   " + CodePageNote(*table);
    return t + " ]";
  }

  std::string KeyLine() const {
    const size_t room = static_cast<size_t>(layout().inside() - 4);
    std::string line = "[ \x18\x19\x1B\x1A move";
    for (const Key& k : kKeys) {
      std::string item = "  " + std::string(k.key) + " " + std::string(k.what);
      if (TextColumns(line) + TextColumns(item) + 2 > room) break;
      line += item;
    }
    return line + " ]";
  }

  Runtime& rt_;
  WorkArea& area_;
  CompiledExpr& query_;
  MatchScan scan_;
  FullView* view_ = nullptr;  // while Run runs
  const int recno_width_;
  std::vector<Column> columns_;
  std::vector<int> shown_;  // the columns not hidden, by their position in columns_
  int cur_ = 0;             // the current column, a position in shown_
  int first_ = 0, last_ = -1;  // the columns on screen, positions in shown_
  bool last_cut_ = false;      // the last of them is cut to cut_width_
  int cut_width_ = 0;
  std::vector<int> x_;  // the screen column of each column on screen
  std::vector<uint32_t> order_;  // every match in the sort's order; empty in record order
  int sort_col_ = -1;            // the column sorted by, -1 in record order
  bool sort_desc_ = false;
  std::vector<uint32_t> rows_;  // the record numbers of the page's matches
  uint32_t first_n_ = 1;        // the match number of the page's first row
  uint32_t total_ = 0;          // the number of matches, 0 until known
  int cursor_ = 0;              // the highlighted row
  std::string find_;            // the text / looks for, n and N again
  bool noticed_ = false;        // the notice of this key's work is up
  std::string notice_;          // what the last key's work ended with, till the next key
};

}  // namespace

uint32_t ShowMatchTable(Runtime& rt, CompiledExpr& query) {
  Runtime::Proc proc(rt, "QVIEW_T");
  return MatchTable(rt, query).Run();
}

}  // namespace varno
