/*
 * Collects the field names, descriptions and count from three memory variables.
 */
#include "query/field_list.h"

#include <algorithm>

#include "runtime/ui/runtime.h"

namespace varno {

FieldList FieldList::Of(Runtime& rt) {
  FieldList f;
  Value names = rt.vars.Get("FIELDS");
  Value descs = rt.vars.Get("FIELD_DESC");
  if (names.array()) f.names = names.array();
  if (descs.array()) f.descs = descs.array();
  const int declared = static_cast<int>(rt.vars.Get("FLD_COUNT").number());
  // FLD_COUNT 12 over 10 names gives 10; a negative count or no array gives 0.
  f.count = std::clamp(declared, 0, f.names ? static_cast<int>(f.names->size()) : 0);
  return f;
}

}  // namespace varno
