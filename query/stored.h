#ifndef VARNO_QUERY_STORED_H_
#define VARNO_QUERY_STORED_H_

namespace varno {

class Runtime;

// The stored-query table QUERIES.DBF of the current directory: menu choices 5 (Save),
// 6 (Restore) and 7 (Edit). They run inside QUERY and use its private variables.

void SaveChoice(Runtime& rt);
void RestoreChoice(Runtime& rt);
void EditChoice(Runtime& rt);

}  // namespace varno

#endif  // VARNO_QUERY_STORED_H_
