#ifndef VARNO_QUERY_FIELD_LIST_H_
#define VARNO_QUERY_FIELD_LIST_H_

#include <string>

#include "runtime/base/value.h"

namespace varno {

class Runtime;

// The fields the record viewer and its table of matches show: FIELD_DESC[k] and
// FIELDS[k] for k from 1.
struct FieldList {
  ArrayRef names;
  ArrayRef descs;
  int count = 0;

  static FieldList Of(Runtime& rt);
  std::string Name(int k) const { return Text(names, k); }
  std::string Desc(int k) const { return Text(descs, k); }

 private:
  static std::string Text(const ArrayRef& a, int k) {
    if (!a || k < 1 || k > static_cast<int>(a->size())) return "";
    const Value& v = (*a)[static_cast<size_t>(k - 1)];
    return v.is_text() ? v.text() : "";
  }
};

}  // namespace varno

#endif  // VARNO_QUERY_FIELD_LIST_H_
