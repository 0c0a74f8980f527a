#include "runtime/xbase/expr_fields.h"

#include <filesystem>
#include <optional>

#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/workareas.h"

namespace varno::expr {

namespace {

class Field : public Node {
 public:
  Field(const WorkArea& area, int index)
      : area_(area.number()), alias_(area.alias()), name_(area.table()->field(index).name) {
    Bind(area.table(), index);
  }

  Datum Eval(EvalCtx& c) override {
    for (;;) {
      const DbfTable* t = Table(c);
      if (t == nullptr) continue;
      const uint8_t* record = Record(c, *t);
      const uint8_t* p = record + offset_;
      switch (direct_) {
        case 'C': {
          std::string_view bytes(reinterpret_cast<const char*>(p), size_);
          // ASCII reads the same in every code page.
          if (!copy_ && IsAscii(bytes)) return Datum::Text(bytes);
          std::string& buf = c.frame.scratch(slot).buf;
          buf.clear();
          t->codepage().DecodeField(bytes, static_cast<size_t>(width_), buf);
          return Datum::Text(buf);
        }
        case 'N': {
          Datum d = Datum::Number(DecodeNumeric(p, size_), decimals_, width_);
          d.digits = {reinterpret_cast<const char*>(p), size_};
          if (copy_) d.digits = c.frame.scratch(slot).buf.assign(d.digits);
          return d;
        }
        case 'D':
          return Datum::Date(DecodeDate(p, size_));
        case 'L':
          return Datum::Logical(DecodeLogical(p[0]));
        default: {
          // A memo the record points at in a memo file that is missing is no empty text.
          if (!c.probe && !t->missing_memo().empty() && t->HasMemoOf(index_, record)) {
            Fail(c, RuntimeError{ErrorClass::kExpr,
                                 "memo file missing: " + std::filesystem::path(t->missing_memo()).filename().string(),
                                 name_,
                                 {}});
            continue;
          }
          Scratch& s = c.frame.scratch(slot);
          // The cursor's own read shows a REPLACE's new memo text to the check it runs.
          const bool frame = c.frame.record.table == t;
          return FromValue(frame ? t->FieldValueOf(index_, record)
                                 : area_ptr_->cursor()->FieldValue(index_),
                           s.buf, s.held);
        }
      }
    }
  }
  bool Test(EvalCtx& c) override {
    if (direct_ == 'L') {
      if (const DbfTable* t = Table(c)) return DecodeLogical(Record(c, *t)[offset_]);
    }
    return Node::Test(c);
  }
  void Dump(std::string& out) const override { out += alias_ + "->" + name_; }
  Type static_type() const override { return type_; }
  void set_copy() { copy_ = true; }
  // Whether the binding holds now (bound again when needed), raising nothing.
  bool Check(Core& rt) {
    if (area_ptr_ == nullptr) area_ptr_ = rt.areas.At(area_);
    const DbfTable* t = area_ptr_ ? area_ptr_->table() : nullptr;
    if (t == nullptr) return false;
    if (t == bound_ && Same(*t)) return true;
    int index = t->FindField(name_);
    if (index < 0) return false;
    Bind(t, index);
    return true;
  }
  void set_trusted(bool on) { trusted_ = on; }
  bool trusted() const { return trusted_; }

  char direct() const { return direct_; }
  int decimals() const { return decimals_; }
  const CodePage& codepage() const { return bound_->codepage(); }
  bool Names(const Field& f) const { return f.area_ == area_ && f.name_ == name_; }

  // The field's bytes in the current record while the binding holds as it was, raising
  // nothing.
  std::optional<InPlace> Read(EvalCtx& c) {
    const DbfTable* t = trusted_ ? bound_ : Unchanged(c);
    if (t == nullptr) return std::nullopt;
    return InPlace{
        std::string_view(reinterpret_cast<const char*>(Record(c, *t) + offset_), size_),
        &t->codepage()};
  }

 private:
  void Bind(const DbfTable* t, int index) {
    const FieldDesc& f = t->field(index);
    bound_ = t;
    index_ = index;
    offset_ = f.offset;
    size_ = static_cast<size_t>(f.size > 0 ? f.size : f.width);
    width_ = f.width;
    decimals_ = f.decimals;
    type_ = static_cast<Type>(f.type);
    bool plain = (f.stored == 0 || f.stored == f.type) && static_cast<int>(size_) == f.width &&
                 (f.type != 'C' || f.text) && f.null_bit < 0 && !f.unknown;
    direct_ = plain && std::string_view("CNDL").find(f.type) != std::string_view::npos ? f.type : 0;
  }

  // The bytes of the record the field reads now, `t` being the area's table as Table(c)
  // found it: the frame's, when it stands on a record of that table, else the area's
  // current record.
  const uint8_t* Record(const EvalCtx& c, const DbfTable& t) const {
    return c.frame.record.table == &t ? c.frame.record.bytes : area_ptr_->cursor()->record();
  }

  // A table opened where the bound one was freed may sit at the same address: the field
  // is still the bound one only when it has the same name, place and type.
  bool Same(const DbfTable& t) const {
    if (index_ >= t.field_count()) return false;
    const FieldDesc& f = t.field(index_);
    if (f.offset != offset_ || static_cast<Type>(f.type) != type_ || f.width != width_ ||
        f.name.size() != name_.size()) {
      return false;
    }
    // A loop: names are a few characters, too short to be worth a call of memcmp.
    for (size_t i = 0; i < name_.size(); ++i) {
      if (f.name[i] != name_[i]) return false;
    }
    return true;
  }

  // The area's table, bound again by name when it changed; nullptr (after raising) when
  // there is none or it lacks the field, to be tried again.
  const DbfTable* Table(EvalCtx& c) { return trusted_ ? bound_ : CheckedTable(c); }

  const DbfTable* Unchanged(EvalCtx& c) {
    if (area_ptr_ == nullptr) area_ptr_ = c.rt.areas.At(area_);
    const DbfTable* t = area_ptr_ ? area_ptr_->table() : nullptr;
    return t != nullptr && t == bound_ && Same(*t) ? t : nullptr;
  }

  [[gnu::noinline]] const DbfTable* CheckedTable(EvalCtx& c) {
    if (area_ptr_ == nullptr) area_ptr_ = c.rt.areas.At(area_);
    const DbfTable* t = area_ptr_ ? area_ptr_->table() : nullptr;
    if (t == bound_ && Same(*t)) return t;
    if (t == nullptr) {
      Fail(c, RuntimeError{ErrorClass::kDb, "database required", "", {}});
      return nullptr;
    }
    int index = t->FindField(name_);
    if (index < 0) {
      Fail(c, RuntimeError{ErrorClass::kUndef, "undefined identifier", "_1", {Value::Char(name_)}});
      return nullptr;
    }
    Bind(t, index);
    return t;
  }

  int area_;
  WorkArea* area_ptr_ = nullptr;  // the runtime's area `area_`, found on first use
  std::string alias_, name_;
  const DbfTable* bound_ = nullptr;
  int index_ = 0;
  size_t offset_ = 0, size_ = 0;
  int width_ = 0, decimals_ = 0;
  Type type_ = Type::kUndefined;
  char direct_ = 0;  // the type read straight from the bytes, 0 to go through FieldValue
  bool copy_ = false;
  bool trusted_ = false;  // a scan has checked the binding
};

}  // namespace

char InPlaceType(const Node& n) {
  auto* f = dynamic_cast<const Field*>(&n);
  return f ? f->direct() : 0;
}

const CodePage& BoundCodePage(const Node& n) { return static_cast<const Field&>(n).codepage(); }

int BoundDecimals(const Node& n) { return static_cast<const Field&>(n).decimals(); }

bool SameField(const Node& a, const Node& b) {
  auto* x = dynamic_cast<const Field*>(&a);
  auto* y = dynamic_cast<const Field*>(&b);
  return x && y && x->Names(*y);
}

std::optional<InPlace> ReadInPlace(EvalCtx& c, Node& n, char type) {
  auto& f = static_cast<Field&>(n);
  if (f.direct() != type) return std::nullopt;
  return f.Read(c);
}

std::optional<Place> LocateInPlace(EvalCtx& c, const RecordRun& run, uint32_t first, Node& n,
                                   char type) {
  const uint8_t* record = run.at(first);
  c.frame.record = {run.table, record, run.first + first};
  const std::optional<InPlace> f = ReadInPlace(c, n, type);
  if (!f) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(f->bytes.data());
  if (p < record || p + f->bytes.size() > record + run.length) return std::nullopt;
  return Place{static_cast<size_t>(p - record), f->bytes.size(), f->cp};
}

std::vector<Node*> TrustFields(Core& rt, Node& root) {
  std::vector<Node*> trusted;
  Walk(root, [&](Node& n) {
    auto* f = dynamic_cast<Field*>(&n);
    // A field a scan around this one trusts already stays that scan's to untrust.
    if (f != nullptr && !f->trusted() && f->Check(rt)) {
      f->set_trusted(true);
      trusted.push_back(f);
    }
  });
  return trusted;
}

void UntrustFields(const std::vector<Node*>& fields) {
  for (Node* n : fields) static_cast<Field*>(n)->set_trusted(false);
}

NodePtr MakeField(const WorkArea& area, int index) { return std::make_unique<Field>(area, index); }

void CopyFieldText(Node& root) {
  Walk(root, [](Node& n) {
    if (auto* f = dynamic_cast<Field*>(&n)) f->set_copy();
  });
}

}  // namespace varno::expr
