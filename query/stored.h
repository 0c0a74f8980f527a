#ifndef VARNO_QUERY_STORED_H_
#define VARNO_QUERY_STORED_H_

#include <cstddef>
#include <string_view>

namespace varno {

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

}  // namespace varno

#endif  // VARNO_QUERY_STORED_H_
