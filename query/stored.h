#ifndef VARNO_QUERY_STORED_H_
#define VARNO_QUERY_STORED_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/base/status.h"

namespace varno {

class Core;
class Runtime;

// The stored-query table QUERIES.DBF of the current directory: menu choices 5 (Save),
// 6 (Restore) and 7 (Edit). They run inside QUERY and use its private variables.

void SaveChoice(Runtime& rt);
void RestoreChoice(Runtime& rt);
void EditChoice(Runtime& rt);

// The bytes that `text` takes as a stored query: in the code page of the QUERIES.DBF that
// is there, in UTF-8 (a new one's) when there is none. A character that code page cannot
// hold counts its UTF-8 bytes; Save refuses it.
size_t StoredQueryBytes(Runtime& rt, std::string_view text);

// The text of the stored query that Restore offers for the table of the current work
// area under `description`: of the queries in QUERIES.DBF stored for the table's alias,
// the newest whose description is `description`, blanks around either aside. Else why
// not, in a line for the user: no QUERIES.DBF, one that cannot be used, or no such query.
// QUERIES.DBF is closed again and the table's work area selected.
Result<std::string> FindStoredQuery(Core& rt, std::string_view description);

}  // namespace varno

#endif  // VARNO_QUERY_STORED_H_
