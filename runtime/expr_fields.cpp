#include "runtime/expr_fields.h"

#include "runtime/dbf_table.h"
#include "runtime/runtime.h"
#include "runtime/workareas.h"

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
      const uint8_t* p = t->record() + offset_;
      switch (direct_) {
        case 'C':
          if (!copy_) return Datum::Text({reinterpret_cast<const char*>(p), size_});
          buf_.assign(reinterpret_cast<const char*>(p), size_);
          return Datum::Text(buf_);
        case 'N':
          return Datum::Number(DecodeNumeric(p, size_), decimals_, width_);
        case 'D':
          return Datum::Date(DecodeDate(p, size_));
        case 'L':
          return Datum::Logical(DecodeLogical(p[0]));
        default:
          return FromValue(t->FieldValue(index_), buf_, held_);
      }
    }
  }
  bool Test(EvalCtx& c) override {
    if (direct_ == 'L') {
      if (const DbfTable* t = Table(c)) return DecodeLogical(t->record()[offset_]);
    }
    return Node::Test(c);
  }
  void Dump(std::string& out) const override { out += alias_ + "->" + name_; }
  Type static_type() const override { return type_; }
  void set_copy() { copy_ = true; }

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
    bool plain = (f.stored == 0 || f.stored == f.type) && static_cast<int>(size_) == f.width;
    direct_ = plain && std::string_view("CNDL").find(f.type) != std::string_view::npos ? f.type : 0;
  }

  // A table opened where the bound one was freed may sit at the same address: the field
  // is still the bound one only when it has the same name, place and type.
  bool Same(const DbfTable& t) const {
    if (index_ >= t.field_count()) return false;
    const FieldDesc& f = t.field(index_);
    return f.offset == offset_ && static_cast<Type>(f.type) == type_ && f.name == name_ &&
           static_cast<size_t>(f.size > 0 ? f.size : f.width) == size_ && f.width == width_;
  }

  // The area's table, bound again by name when it changed; nullptr (after raising) when
  // there is none or it lacks the field, to be tried again.
  const DbfTable* Table(EvalCtx& c) {
    WorkArea* area = c.rt.areas.At(area_);
    const DbfTable* t = area ? area->table() : nullptr;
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
  std::string alias_, name_;
  const DbfTable* bound_ = nullptr;
  int index_ = 0;
  size_t offset_ = 0, size_ = 0;
  int width_ = 0, decimals_ = 0;
  Type type_ = Type::kUndefined;
  char direct_ = 0;  // the type read straight from the bytes, 0 to go through FieldValue
  bool copy_ = false;
  std::string buf_;
  ArrayRef held_;
};

}  // namespace

NodePtr MakeField(const WorkArea& area, int index) { return std::make_unique<Field>(area, index); }

void CopyFieldText(Node& root) {
  Walk(root, [](Node& n) {
    if (auto* f = dynamic_cast<Field*>(&n)) f->set_copy();
  });
}

}  // namespace varno::expr
