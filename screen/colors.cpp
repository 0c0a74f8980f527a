#include "screen/colors.h"

#include <string>
#include <vector>

#include "runtime/ui/runtime.h"
#include "runtime/xbase/mem_file.h"
#include "screen/video.h"

namespace varno {

namespace {

constexpr int kPopupTypeahead = 100;
constexpr const char* kColorFile = "COLORS.MEM";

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

bool HasType(Runtime& rt, std::string_view name, Type type) {
  return rt.vars.Get(name).type() == type;
}

// Reads the look from the colour file: only the eight variables, each checked, so that a
// file cannot give the library a value it would draw wrong. C_XPLODE keeps what it had
// when the file does not hold it, so boxes are then drawn at once. False when the file
// cannot be read at all.
bool ReadColorFile(Runtime& rt) {
  std::vector<std::string> only(kLookVariables.begin(), kLookVariables.end());
  if (!RestoreFrom(rt, kColorFile, only).ok()) return false;
  const char* settings[][2] = {{"C_NORMCOL", kColorLook.normcol},
                               {"C_NORMMENU", kColorLook.normmenu},
                               {"C_POPCOL", kColorLook.popcol},
                               {"C_POPMENU", kColorLook.popmenu}};
  for (const auto& [name, fallback] : settings) {
    if (!HasType(rt, name, Type::kChar)) rt.vars.Set(name, Value::Char(fallback));
  }
  // A frame needs its eight sides and corners.
  Value frame = rt.vars.Get("C_FRAME");
  if (frame.type() != Type::kChar || frame.text().size() < 8) {
    rt.vars.Set("C_FRAME", Value::Char(std::string(kDefaultFrame)));
  }
  if (!HasType(rt, "C_SHADATT", Type::kNumber)) rt.vars.Set("C_SHADATT", Value::Number(7));
  Value pos = rt.vars.Get("C_SHADPOS");
  double p = pos.is_number() ? pos.number() : -1;
  if (p != 0 && p != 1 && p != 3 && p != 7 && p != 9) {
    rt.vars.Set("C_SHADPOS", Value::Number(1));
  }
  return true;
}

}  // namespace

Value INITCOL(Runtime& rt, Args) {
  for (std::string_view name : kLookVariables) rt.vars.DeclarePublic(name);
  bool color = rt.screen.IsColor();
  // The colour file is read at every call, so a change to it shows at the next box; a
  // monochrome display never reads it.
  if (!(color && rt.files.Exists(kColorFile) && ReadColorFile(rt))) {
    Assign(rt, color ? kColorLook : kMonoLook);
  }
  return Value::Logical(true);
}

Value INITPAL(Runtime& rt, Args) {
  if (rt.vars.Get("C_NORMCOL").is_undefined()) INITCOL(rt, {});
  rt.keys.SetTypeahead(kPopupTypeahead);
  return Value::Logical(true);
}

}  // namespace varno
