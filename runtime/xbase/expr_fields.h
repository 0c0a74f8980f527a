#ifndef VARNO_RUNTIME_XBASE_EXPR_FIELDS_H_
#define VARNO_RUNTIME_XBASE_EXPR_FIELDS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/xbase/expr_node.h"
#include "runtime/xbase/expr_ops.h"

namespace varno {
class CodePage;
class DbfTable;
class WorkArea;
}  // namespace varno

namespace varno::expr {

// Field `index` of the table open in `area`, read from the current record's bytes on each
// evaluation. When the area later holds another table, the field is looked up there by
// name; with no table the read raises DB_ERROR "database required".
NodePtr MakeField(const WorkArea& area, int index);

// A field's bytes in the current record, and their code page.
struct InPlace {
  std::string_view bytes;
  const CodePage* cp;
};
// The type field node `n` reads straight from the record's bytes ('C' 'N' 'D' 'L'); 0 for
// any other node, and for fields read another way.
char InPlaceType(const Node& n);
// The code page of the table that field node `n` is bound to.
const CodePage& BoundCodePage(const Node& n);
// The decimals of the numeric field that field node `n` is bound to.
int BoundDecimals(const Node& n);
// Whether field nodes `a` and `b` name the same field of the same work area.
bool SameField(const Node& a, const Node& b);
// The bytes of field node `n` in the current record, while it is bound as it was and reads
// `type` straight from them; nothing otherwise, with nothing raised (the general nodes then
// read the field, binding it again or raising).
std::optional<InPlace> ReadInPlace(EvalCtx& c, Node& n, char type);
// Where field node `n` lies in each record of `run`, and its code page.
struct Place {
  size_t offset, size;
  const CodePage* cp;
};
// The place of `n` in the records of `run` (the frame left on record `first` of it),
// when it reads them in place as `type`: the binding holds and the field is of the run's
// table, which holds for every record of the run alike. Nothing otherwise.
std::optional<Place> LocateInPlace(EvalCtx& c, const RecordRun& run, uint32_t first, Node& n,
                                   char type);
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
