#ifndef VARNO_QUERY_BUILDER_VARS_H_
#define VARNO_QUERY_BUILDER_VARS_H_

#include <string>
#include <string_view>

#include "runtime/base/value.h"

namespace varno {

class Runtime;

// Reading and writing QUERY's working variables from its procedures.

// The variable's text; "" when it is not character.
std::string TextVar(Runtime& rt, std::string_view name);
void SetTextVar(Runtime& rt, std::string_view name, std::string text);
// Element k (from 1) of the array variable; undefined when there is no such element.
Value Element(Runtime& rt, std::string_view name, int k);

}  // namespace varno

#endif  // VARNO_QUERY_BUILDER_VARS_H_
