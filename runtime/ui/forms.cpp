#include "runtime/ui/forms.h"

#include <optional>
#include <utility>

#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/achoice.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/runtime.h"

namespace varno {

namespace {

bool Editable(const Value& v) {
  switch (v.type()) {
    case Type::kChar:
    case Type::kMemo:
    case Type::kNumber:
    case Type::kDate:
    case Type::kLogical:
      return true;
    default:
      return false;
  }
}

// Where a GET's value lives: a memory variable, or a field of a work area.
class Target {
 public:
  // "name" is a field of the current work area, else a memory variable; "M->name" is a
  // memory variable and "alias->name" a field of that table. Nothing when there is no
  // such thing holding a value a GET can edit.
  static std::optional<Target> Find(Runtime& rt, const std::string& name) {
    std::string_view field = name;
    WorkArea* area = &rt.areas.current();
    if (size_t arrow = name.find("->"); arrow != std::string::npos) {
      std::string alias = Memvars::Normalize(std::string_view(name).substr(0, arrow));
      field = std::string_view(name).substr(arrow + 2);
      bool memvar = alias.empty() || alias == "M" || alias == "MEMVAR";
      area = memvar ? nullptr : rt.areas.Find(alias);
      if (!memvar && area == nullptr) return std::nullopt;
    }
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (area != nullptr && area->table() != nullptr) {
      int i = area->table()->FindField(field);
      if (i >= 0) return Target(rt, area->number(), i);
      if (name.find("->") != std::string::npos) return std::nullopt;
    }
    const Value* v = rt.vars.Find(name);
    if (v == nullptr || !Editable(*v)) return std::nullopt;
    return Target(rt, Memvars::Normalize(name));
  }

  Value Load() const {
    if (field_ < 0) return rt_->vars.Get(name_);
    WorkArea* a = rt_->areas.At(area_);
    return a && a->cursor() ? a->cursor()->FieldValue(field_) : Value();
  }

  void Store(const Value& v) const {
    if (field_ < 0) {
      rt_->vars.Set(name_, v);
    } else if (WorkArea* a = rt_->areas.At(area_)) {
      a->Replace(field_, v);
    }
  }

 private:
  Target(Runtime& rt, std::string name) : rt_(&rt), name_(std::move(name)) {}
  Target(Runtime& rt, int area, int field) : rt_(&rt), area_(area), field_(field) {}

  Runtime* rt_;
  std::string name_;
  int area_ = 0;
  int field_ = -1;
};

// INTENSITY OFF shows every GET in the standard colour.
uint8_t EditingAttr(Runtime& rt) {
  return rt.set.Get(SetFlag::kIntensity) ? rt.screen.EnhancedAttr() : rt.screen.StandardAttr();
}
uint8_t IdleAttr(Runtime& rt) {
  return rt.set.Get(SetFlag::kIntensity) ? rt.screen.UnselectedAttr() : rt.screen.StandardAttr();
}

// A field's window, cut to its width in columns so that wide characters never pass it.
void ShowField(Runtime& rt, int row, int col, const FieldEditor& ed, uint8_t attr) {
  rt.screen.SayAttr(row, col, FitColumns(ed.visible(), static_cast<size_t>(ed.display_width())),
                    attr);
}

// A status text on the top row while SET SCOREBOARD is on; what lay under it comes back
// when it goes.
class StatusText {
 public:
  StatusText(Runtime& rt, int col, std::string text) : rt_(rt), col_(col), text_(std::move(text)) {}
  ~StatusText() { Hide(); }
  StatusText(const StatusText&) = delete;
  StatusText& operator=(const StatusText&) = delete;

  void Show() {
    if (shown_ || !rt_.set.Get(SetFlag::kScoreboard)) return;
    const int last = col_ + static_cast<int>(text_.size()) - 1;
    under_ = rt_.screen.SaveScreen(0, col_, 0, last);
    rt_.screen.SayAttr(0, col_, text_, rt_.screen.StandardAttr());
    shown_ = true;
  }
  void Hide() {
    if (!shown_) return;
    rt_.screen.RestScreen(0, col_, 0, col_ + static_cast<int>(text_.size()) - 1, under_);
    shown_ = false;
  }

 private:
  Runtime& rt_;
  int col_;
  std::string text_;
  std::string under_;
  bool shown_ = false;
};

// Finds the GET's variable, asking the error handler while there is none; nothing when
// the handler gives up.
std::optional<Target> Resolve(Runtime& rt, const std::string& name) {
  for (;;) {
    if (std::optional<Target> t = Target::Find(rt, name)) return t;
    RuntimeError e{
        ErrorClass::kUndef, "undefined identifier", "_1", {Value::Char(Memvars::Normalize(name))}};
    if (!rt.errors.Raise(e)) return std::nullopt;
  }
}

// One READ over a list of GETs.
class ReadSession {
 public:
  ReadSession(Runtime& rt, std::vector<Forms::Get> gets) : rt_(rt), gets_(std::move(gets)) {}

  void Run() {
    size_t i = 0;
    bool backwards = false;
    while (i < gets_.size()) {
      std::optional<Target> t = Resolve(rt_, gets_[i].var);
      if (!t) {  // skip the field the way the user was going
        if (backwards && i > 0) {
          --i;
        } else {
          backwards = false;
          ++i;
        }
        continue;
      }
      const Exit exit = Edit(gets_[i], *t, i == 0);
      switch (exit) {
        case Exit::kNext:
        case Exit::kFilled:
          backwards = false;
          ++i;
          break;
        case Exit::kPrev:
          backwards = true;
          --i;
          break;
        case Exit::kEnd:
          return;
      }
      ended_full_ = exit == Exit::kFilled;
    }
    // Typing filled the last field: the keys already waiting were typed beyond its end,
    // and must not reach whatever reads keys next (a menu would act on them).
    if (ended_full_) rt_.keys.Clear();
  }

 private:
  enum class Exit {
    kNext,
    kFilled,  // to the next field, because typing passed the end of this one
    kPrev,
    kEnd,
  };

  bool century() const { return rt_.set.Get(SetFlag::kCentury); }
  // The current table's code page, whose letters a picture's ! upper-cases.
  const CodePage* letters() const {
    const DbfTable* t = rt_.areas.current().table();
    return t != nullptr ? &t->codepage() : nullptr;
  }

  void Show(const Forms::Get& g, const FieldEditor& ed) {
    ShowField(rt_, g.row, g.col, ed, EditingAttr(rt_));
    rt_.screen.SetPos(g.row, g.col + ed.visible_cursor());
  }

  void ShowIdle(const Forms::Get& g, const Value& v) {
    FieldEditor shown(v, g.picture, century(), rt_.set.epoch, letters());
    ShowField(rt_, g.row, g.col, shown, IdleAttr(rt_));
  }

  bool Valid(const std::string& text) {
    ErrorProtocol::Context in_valid(rt_, "VALID");
    Value v = rt_.expr.Evaluate(text);
    return v.type() == Type::kLogical && v.logical();
  }

  Exit Edit(const Forms::Get& g, const Target& target, bool first) {
    const Value original = target.Load();
    FieldEditor ed(original, g.picture, century(), rt_.set.epoch, letters());
    bool stored = false;
    for (;;) {
      Show(g, ed);
      const int key = rt_.keys.Inkey(true);
      if (rt_.keys.RunKeyProc(key, g.var)) continue;
      bad_date_.Hide();
      if (refused_ && g.refusal) g.refusal(std::nullopt);
      refused_ = false;
      if (key == kEsc && rt_.set.Get(SetFlag::kEscape)) {
        if (stored) target.Store(original);
        ShowIdle(g, original);
        return Exit::kEnd;
      }
      std::optional<Exit> want = Apply(key, ed, first);
      if (want && Leave(g, target, ed, stored)) return *want;
    }
  }

  // Acts on a key; gives where the user wants to go when the key leaves the field.
  std::optional<Exit> Apply(int key, FieldEditor& ed, bool first) {
    switch (key) {
      case kEnter:
      case kDown:
      case kTab:
        return Exit::kNext;
      case kUp:
      case kShiftTab:
        if (first) return std::nullopt;
        return Exit::kPrev;
      case kPgUp:
      case kPgDn:
      case kCtrlEnd:
        return Exit::kEnd;
      case kIns:
        insert_ = !insert_;
        if (insert_) {
          ins_.Show();
        } else {
          ins_.Hide();
        }
        return std::nullopt;
      default: {
        const bool past_end = ed.Key(key, insert_) == FieldEditor::Outcome::kFilled;
        if (past_end && !rt_.set.Get(SetFlag::kConfirm)) return Exit::kFilled;
        return std::nullopt;
      }
    }
  }

  // Stores the field's value and asks its VALID text; false when the field must stay.
  bool Leave(const Forms::Get& g, const Target& target, const FieldEditor& ed, bool& stored) {
    std::optional<Value> v = ed.value();
    if (!v) {  // an impossible date stays to be mended
      bad_date_.Show();
      if (g.refusal) g.refusal(ed.buffer());
      refused_ = true;
      return false;
    }
    if (ed.changed()) {
      target.Store(*v);
      stored = true;
    }
    if (!g.valid.empty() && !Valid(g.valid)) return false;
    ShowIdle(g, target.Load());
    return true;
  }

  Runtime& rt_;
  std::vector<Forms::Get> gets_;
  bool insert_ = false;
  bool ended_full_ = false;  // the last field left was left by filling it
  bool refused_ = false;     // the field's refusal is being said
  StatusText ins_{rt_, 60, "Ins"};
  StatusText bad_date_{rt_, 66, "Invalid date"};
};

}  // namespace

void Forms::AddGet(int row, int col, std::string var, std::string picture, std::string valid) {
  std::optional<Target> t = Resolve(rt_, var);
  if (!t) return;
  FieldEditor shown(t->Load(), picture, rt_.set.Get(SetFlag::kCentury));
  if (rt_.set.Get(SetFlag::kDelimiters)) {
    // The field moves one column right, between two colons.
    rt_.screen.Say(row, col, ":");
    rt_.screen.Say(row, col + 1 + shown.display_width(), ":");
    ++col;
  }
  ShowField(rt_, row, col, shown, IdleAttr(rt_));
  gets_.push_back({row, col, std::move(var), std::move(picture), std::move(valid), {}});
}

void Forms::SetRefusal(Refusal refusal) {
  if (!gets_.empty()) gets_.back().refusal = std::move(refusal);
}

void Forms::Read() {
  // The READ takes the list, so a READ inside a SET KEY procedure starts with its own.
  ReadSession session(rt_, std::exchange(gets_, {}));
  session.Run();
}

void Forms::Prompt(int row, int col, std::string text) {
  menu_.Add(rt_, row, col, std::move(text));
}

int Forms::MenuTo(int start) { return menu_.Run(rt_, start); }

int Forms::AChoice(int top, int left, int bottom, int right, const Array& items,
                   const Value& selectable, std::string_view user_function, int item, int row) {
  return varno::AChoice(rt_, top, left, bottom, right, items, selectable, user_function, item, row);
}

}  // namespace varno
