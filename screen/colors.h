#ifndef VARNO_SCREEN_COLORS_H_
#define VARNO_SCREEN_COLORS_H_

#include <array>
#include <string_view>

#include "runtime/base/value.h"
#include "runtime/xbase/procs.h"

namespace varno {

class Runtime;

// The screen library's look lives in eight PUBLIC variables: the colour settings of the
// normal screen, its menu, the pop-up boxes and the pop-up menus, the frame characters of
// the boxes, the shadow's attribute and position, and whether boxes grow from the centre.
inline constexpr std::array<std::string_view, 8> kLookVariables = {
    "C_NORMCOL", "C_NORMMENU", "C_POPCOL",  "C_POPMENU",
    "C_FRAME",   "C_SHADATT",  "C_SHADPOS", "C_XPLODE"};

// INITCOL(): declares the eight variables PUBLIC and gives them the values of the display:
// fixed ones on a monochrome display; on a colour display those of COLORS.MEM when the
// file exists (read afresh at every call, and only these eight variables taken from it),
// else fixed ones. Returns .T.
Value INITCOL(Runtime& rt, Args args);

// INITPAL(): INITCOL when C_NORMCOL does not exist yet; then SET TYPEAHEAD TO 100, which
// drops every key typed ahead. Returns .T.
Value INITPAL(Runtime& rt, Args args);

}  // namespace varno

#endif  // VARNO_SCREEN_COLORS_H_
