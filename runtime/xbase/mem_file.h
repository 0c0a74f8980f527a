#ifndef VARNO_RUNTIME_XBASE_MEM_FILE_H_
#define VARNO_RUNTIME_XBASE_MEM_FILE_H_

#include <string>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/base/value.h"

namespace varno {

class Core;

// One variable of a memory-variable file.
struct MemEntry {
  std::string name;  // upper-cased
  Value value;
};

// Reads a dBASE III memory-variable (.MEM) file: 32-byte entries (name, type C N D L with
// the high bit set, length, decimals), each followed by its data, up to the 0x1A marker.
// A file that is cut short or holds garbage fails as a whole.
Result<std::vector<MemEntry>> ReadMemFile(const std::string& path);

// RESTORE FROM path: assigns each variable of the file by name (to the visible variable
// of that name, or a new private one). With `only` non-empty, the variables whose names
// are not in it are ignored. A file that cannot be read assigns nothing.
Status RestoreFrom(Core& rt, const std::string& path, const std::vector<std::string>& only = {});

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_MEM_FILE_H_
