#include "screen/colors.h"

#include <string>

#include "runtime/runtime.h"
#include "screen/video.h"

namespace varno {

namespace {

constexpr int kPopupTypeahead = 100;

// One display's values of the eight variables, in the order of kLookVariables.
struct Look {
  const char* normcol;
  const char* normmenu;
  const char* popcol;
  const char* popmenu;
  double shadatt;
  double shadpos;
};

constexpr Look kColorLook = {
    "W/B,GR+/R,,,W/N", "W/B,N/R,,,W/N", "N/BG,N/W,,,BG+/N", "N/BG,W+/N,,,BG+/N", 7, 1};
constexpr Look kMonoLook = {"w/n,n/w,,,+w/n", "w/n,n/w,,,n/w", "n/w,+w/n,,,w/n", "n/w,w/n", 0, 1};

void Assign(Runtime& rt, const Look& look) {
  rt.vars.Set("C_NORMCOL", Value::Char(look.normcol));
  rt.vars.Set("C_NORMMENU", Value::Char(look.normmenu));
  rt.vars.Set("C_POPCOL", Value::Char(look.popcol));
  rt.vars.Set("C_POPMENU", Value::Char(look.popmenu));
  rt.vars.Set("C_FRAME", Value::Char(std::string(kDefaultFrame)));
  rt.vars.Set("C_SHADATT", Value::Number(look.shadatt));
  rt.vars.Set("C_SHADPOS", Value::Number(look.shadpos));
  rt.vars.Set("C_XPLODE", Value::Logical(true));
}

}  // namespace

Value INITCOL(Runtime& rt, Args) {
  for (std::string_view name : kLookVariables) rt.vars.DeclarePublic(name);
  Assign(rt, rt.screen.IsColor() ? kColorLook : kMonoLook);
  return Value::Logical(true);
}

Value INITPAL(Runtime& rt, Args) {
  if (rt.vars.Get("C_NORMCOL").is_undefined()) INITCOL(rt, {});
  rt.keys.SetTypeahead(kPopupTypeahead);
  return Value::Logical(true);
}

}  // namespace varno
