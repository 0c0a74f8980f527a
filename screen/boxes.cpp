#include "screen/boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/utf8.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/colors.h"
#include "screen/video.h"

namespace varno {

namespace {

constexpr int kLastRow = ScreenBuffer::kRows - 1;
constexpr int kLastCol = ScreenBuffer::kCols - 1;
constexpr int kExplodeSpeed = 50;
constexpr int kImplodeSpeed = 20;

struct Rect {
  int t, l, b, r;
};

// A screen position from a numeric argument, kept in a range where it cannot overflow.
int Coord(double v) { return static_cast<int>(std::clamp(std::trunc(v), -1000.0, 1000.0)); }

// The box cut at the screen's edge; a bottom above the top or a right left of the left
// reaches to the screen's edge, as the growing box does.
Rect OnScreen(Rect box) {
  box.t = std::clamp(box.t, 0, kLastRow);
  box.l = std::clamp(box.l, 0, kLastCol);
  box.b = std::clamp(box.b, 0, kLastRow);
  box.r = std::clamp(box.r, 0, kLastCol);
  if (box.b < box.t) box.b = kLastRow;
  if (box.r < box.l) box.r = kLastCol;
  return box;
}

// The box and the row and column its shadow falls on, cut to the screen.
Rect SavedRect(const Rect& box, int shadow) {
  Rect s = box;
  if (shadow == 1 || shadow == 3) s.b = std::min(kLastRow, box.b + 1);
  if (shadow == 7 || shadow == 9) s.t = std::max(0, box.t - 1);
  if (shadow == 1 || shadow == 7) s.l = std::max(0, box.l - 1);
  if (shadow == 3 || shadow == 9) s.r = std::min(kLastCol, box.r + 1);
  return s;
}

bool ValidShadow(int pos) { return pos == 0 || pos == 1 || pos == 3 || pos == 7 || pos == 9; }

std::string TwoDigits(int n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// The number written as two digits at `pos` of `text`; nothing when they are no digits.
std::optional<int> ReadTwoDigits(std::string_view text, size_t pos) {
  if (pos + 2 > text.size()) return std::nullopt;
  char hi = text[pos], lo = text[pos + 1];
  if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return std::nullopt;
  return (hi - '0') * 10 + (lo - '0');
}

double NumVar(Runtime& rt, std::string_view name, double fallback) {
  Value v = rt.vars.Get(name);
  return v.is_number() ? v.number() : fallback;
}

}  // namespace

Value MAKEBOX(Runtime& rt, Args args) {
  INITCOL(rt, {});
  int shadow = Coord(args.size() == 6 ? NumArg(args, 5) : NumVar(rt, "C_SHADPOS", 0));
  if (!ValidShadow(shadow)) shadow = 0;
  Rect box = OnScreen({Coord(NumArg(args, 0)), Coord(NumArg(args, 1)), Coord(NumArg(args, 2)),
                       Coord(NumArg(args, 3))});
  Rect saved = SavedRect(box, shadow);

  std::string rest = TwoDigits(saved.t) + TwoDigits(saved.l) + TwoDigits(saved.b) +
                     TwoDigits(saved.r) + rt.screen.SaveScreen(saved.t, saved.l, saved.b, saved.r);
  std::string box_color = args.size() < 5 ? rt.screen.color() : TextArg(args, 4);
  std::string handle = PadChars(rt.screen.SetColor(box_color), kHandleColorLen) + rest;

  Value frame = rt.vars.Get("C_FRAME");
  std::string frame_text = frame.is_text() ? frame.text() : std::string();
  int shadow_attr = Coord(NumVar(rt, "C_SHADATT", 7));
  Value xplode = rt.vars.Get("C_XPLODE");
  if (xplode.type() == Type::kLogical && xplode.logical()) {
    XBXX(rt, box.t, box.l, box.b, box.r, STANDARD(rt), shadow, shadow_attr, frame_text,
         kExplodeSpeed);
  } else {
    BXX(rt, box.t, box.l, box.b, box.r, STANDARD(rt), shadow, shadow_attr, frame_text);
  }
  return Value::Char(std::move(handle));
}

Value UNBOX(Runtime& rt, Args args) {
  INITCOL(rt, {});
  const std::string box = TextArg(args, 0);
  if (args.size() == 5) {
    IMBOX(rt, Coord(NumArg(args, 1)), Coord(NumArg(args, 2)), Coord(NumArg(args, 3)),
          Coord(NumArg(args, 4)), box, kImplodeSpeed);
    return Value::Char("");
  }
  if (args.size() == 2) {
    IMBOX(rt, 0, 0, kLastRow, kLastCol, box, kImplodeSpeed);
    return Value::Char("");
  }
  std::string color = box.substr(0, std::min(box.size(), kHandleColorLen));
  color.erase(color.find_last_not_of(' ') + 1);
  std::optional<int> t = ReadTwoDigits(box, kHandleColorLen);
  std::optional<int> l = ReadTwoDigits(box, kHandleColorLen + 2);
  std::optional<int> b = ReadTwoDigits(box, kHandleColorLen + 4);
  std::optional<int> r = ReadTwoDigits(box, kHandleColorLen + 6);
  // A text that is no handle restores no screen.
  if (t && l && b && r) {
    IMBOX(rt, *t, *l, *b, *r, std::string_view(box).substr(kHandleHeaderLen), kImplodeSpeed);
  }
  rt.screen.SetColor(color);
  return Value::Char("");
}

Value ADDSPACE(Runtime&, Args args) {
  double n = std::clamp(std::trunc(NumArg(args, 1)), 0.0, 65535.0);
  return Value::Char(PadChars(TextArg(args, 0), static_cast<size_t>(n)));
}

}  // namespace varno
