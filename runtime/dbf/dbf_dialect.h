#ifndef VARNO_RUNTIME_DBF_DBF_DIALECT_H_
#define VARNO_RUNTIME_DBF_DBF_DIALECT_H_

#include <cstdint>
#include <span>

#include "runtime/dbf/dbt.h"

// What the version byte of a DBF header says about the table: which program family
// wrote it, how its memo file is laid out, which field types it holds and whether this
// runtime writes it.
namespace varno::dbf {

struct Dialect {
  uint8_t version;
  const char* name;
  Dbt::Kind memo;
  // The type letters of its fields. A table with a field of another type is only read.
  const char* field_types;
  // Its field descriptors carry flags (byte 18: system column, binary data).
  bool field_flags;
  // Its tables are written; tables of the other dialects are only read.
  bool writable;
};

// The dialect whose tables have `version`; nullptr for a byte no known dialect uses.
const Dialect* FindDialect(uint8_t version);

// Every known dialect, one for each version byte.
std::span<const Dialect> Dialects();

}  // namespace varno::dbf

#endif  // VARNO_RUNTIME_DBF_DBF_DIALECT_H_
