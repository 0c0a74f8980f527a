#ifndef VARNO_RUNTIME_EXPR_FIELDS_H_
#define VARNO_RUNTIME_EXPR_FIELDS_H_

#include <string>

#include "runtime/expr_node.h"

namespace varno {
class DbfTable;
class WorkArea;
}  // namespace varno

namespace varno::expr {

// Field `index` of the table open in `area`, read from the current record's bytes on each
// evaluation. When the area later holds another table, the field is looked up there by
// name; with no table the read raises DB_ERROR "database required".
NodePtr MakeField(const WorkArea& area, int index);
// Makes the field nodes under `root` copy their text instead of lending the record's
// bytes, for expressions whose user functions may move the record pointer mid-way.
void CopyFieldText(Node& root);

}  // namespace varno::expr

#endif  // VARNO_RUNTIME_EXPR_FIELDS_H_
