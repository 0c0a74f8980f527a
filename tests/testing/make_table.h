#ifndef VARNO_TESTS_TESTING_MAKE_TABLE_H_
#define VARNO_TESTS_TESTING_MAKE_TABLE_H_

#include <set>
#include <string>
#include <vector>

#include "runtime/base/value.h"
#include "runtime/dbf/dbf_table.h"

namespace varno::testing {

// Writes a table at `path` with these fields and one record a row (values in field order;
// an undefined value leaves the field blank); records whose numbers are in `deleted` carry
// the deletion flag. Fails the test on any error.
void MakeTable(const std::string& path, const std::vector<FieldSpec>& fields,
               const std::vector<std::vector<Value>>& rows, const std::set<uint32_t>& deleted = {});

// Writes the index `index` of the table `table` on the key expression `key` (INDEX ON in
// a runtime of its own). Fails the test on any error.
void MakeIndex(const std::string& table, const std::string& key, const std::string& index);

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_MAKE_TABLE_H_
