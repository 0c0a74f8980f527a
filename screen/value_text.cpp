#include <algorithm>
#include <string>
#include <string_view>

#include "runtime/base/date.h"
#include "runtime/base/number_text.h"
#include "runtime/base/picture.h"
#include "runtime/base/text.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/popups.h"

namespace varno {

namespace {

// The widest window "@KS" gives a text field.
constexpr size_t kMaxWindow = 78;

// Nines in the shape of a number's text: one per character before the point, the point,
// one per character after it.
std::string NinesLike(std::string_view number_text) {
  std::string pic(number_text.size(), '9');
  if (size_t dot = number_text.find('.'); dot != std::string_view::npos) pic[dot] = '.';
  return pic;
}

// STR() with the number's own width and decimals.
std::string StrOf(const Value& v) {
  return Str(v, v.width() > 0 ? v.width() : FitWidth(v.number(), v.decimals()), v.decimals());
}

}  // namespace

Value VAR2CHAR(Runtime& rt, Args args) {
  const std::string name = TextArg(args, 0);
  // A NULL field of the table shows as nothing, and one of a type its dialect does not
  // define (which expressions refuse) as its bytes in hexadecimal.
  if (const DbfCursor* at = rt.areas.current().cursor()) {
    const int i = at->table().FindField(AllTrim(name));
    if (i >= 0 && at->IsNull(i)) return Value::Char("");
    if (i >= 0 && at->table().field(i).unknown) return at->FieldValue(i);
  }
  const std::string type = rt.expr.TypeOf(name);
  // Only names of these types are looked at: anything else, and a memo, shows as "".
  if (type != "C" && type != "D" && type != "N" && type != "L") return Value::Char("");
  const bool century = rt.set.Get(SetFlag::kCentury);
  const Value v = rt.expr.Evaluate(name);
  switch (v.type()) {
    case Type::kDate:
      return Value::Char(DateToText(v.date(), century));
    case Type::kNumber:
      // A field's value shows the digits stored in the file.
      if (!v.digits().empty()) return Value::Char(v.digits());
      return Value::Char(Transform(v, NinesLike(AllTrim(StrOf(v))), century));
    case Type::kLogical:
      return Value::Char(v.logical() ? ".T." : ".F.");
    default:
      return Value::Char(v.is_text() ? v.text() : "");
  }
}

Value ED_G_PIC(Runtime& rt, Args args) {
  const std::string name = TextArg(args, 0);
  const std::string type = rt.expr.TypeOf(name);
  if (type == "C") {
    const size_t len = rt.expr.Evaluate(name).text().size();
    return Value::Char("@KS" + std::to_string(std::min(len, kMaxWindow)));
  }
  if (type == "N") return Value::Char(NinesLike(StrOf(rt.expr.Evaluate(name))));
  return Value::Char("");
}

}  // namespace varno
