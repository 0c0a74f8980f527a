#ifndef VARNO_RUNTIME_XBASE_CREATE_H_
#define VARNO_RUNTIME_XBASE_CREATE_H_

#include <string>

namespace varno {

class Core;

// CREATE name: writes an empty structure-extended table (FIELD_NAME C 10, FIELD_TYPE C 1,
// FIELD_LEN N 3, FIELD_DEC N 3), replacing any file of that name, and opens it in the
// current work area. ".DBF" is added to a name without an extension. A file that cannot
// be written raises OPEN_ERROR (MODEL "CREATE"). Returns whether the table is open.
bool CreateStructure(Core& rt, const std::string& name);

// CREATE name FROM structure: reads the structure table (in a scratch work area) and
// writes a table with one field per record, in record order (deleted records left out),
// then opens it in the current work area. An unusable structure raises DB_ERROR
// "invalid structure" with the reason. Returns whether the new table is open.
bool CreateFrom(Core& rt, const std::string& name, const std::string& structure);

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_CREATE_H_
