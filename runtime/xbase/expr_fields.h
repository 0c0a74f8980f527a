#ifndef VARNO_RUNTIME_XBASE_EXPR_FIELDS_H_
#define VARNO_RUNTIME_XBASE_EXPR_FIELDS_H_

#include <string>
#include <vector>

#include "runtime/xbase/expr_node.h"
#include "runtime/xbase/expr_ops.h"

namespace varno {
class DbfTable;
class WorkArea;
}  // namespace varno

namespace varno::expr {

// Field `index` of the table open in `area`, read from the current record's bytes on each
// evaluation. When the area later holds another table, the field is looked up there by
// name; with no table the read raises DB_ERROR "database required".
NodePtr MakeField(const WorkArea& area, int index);
// `field op "constant"` for a character field read straight from the record, compared in
// place; nullptr (the operands untouched) for any other comparison.
NodePtr MakeFieldCompare(BinOp op, NodePtr& left, NodePtr& right);
// Makes the field nodes under `root` copy their text instead of lending the record's
// bytes, for expressions whose user functions may move the record pointer mid-way.
void CopyFieldText(Node& root);
// For a scan: the field nodes under `root` that are bound to their area's current table
// (bound again by name where the table changed) stop checking that binding on each read
// until UntrustFields. Returns them.
std::vector<Node*> TrustFields(Core& rt, Node& root);
void UntrustFields(const std::vector<Node*>& fields);

}  // namespace varno::expr

#endif  // VARNO_RUNTIME_XBASE_EXPR_FIELDS_H_
