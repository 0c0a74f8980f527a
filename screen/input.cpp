#include <algorithm>
#include <string>

#include "runtime/base/utf8.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/colors.h"
#include "screen/popups.h"

namespace varno {

namespace {

constexpr int kMaxFields = 4;
constexpr int kMinInnerWidth = 4;
constexpr int kMaxInnerWidth = 75;

// `picture` with the scroll function S<window> added, unless it has one already, so that
// a field wider than the box is edited in a window of the box's width.
std::string WithWindow(const std::string& picture, int window) {
  const std::string s = "S" + std::to_string(window);
  if (picture.empty()) return "@" + s;
  if (picture[0] != '@') return "@" + s + " " + picture;
  const size_t end = std::min(picture.find(' '), picture.size());
  const std::string functions = picture.substr(0, end);
  if (functions.find_first_of("Ss") != std::string::npos) return picture;
  return functions + s + picture.substr(end);
}

}  // namespace

Value ONE_READ(Runtime& rt, Args args) {
  Runtime::Proc proc(rt, "ONE_READ");
  INITPAL(rt, {});
  const int fields = std::min(static_cast<int>(args.size() / 3), kMaxFields);
  if (fields < 1) return Value::Char("");
  auto label = [&](int k) { return TextArg(args, 3 * k); };
  auto var = [&](int k) { return TextArg(args, 3 * k + 1); };
  auto picture = [&](int k) { return TextArg(args, 3 * k + 2); };
  auto shown_len = [&](int k) {
    return static_cast<int>(VAR2CHAR(rt, Vals(var(k))).text().size());
  };

  const int deep = std::min(2 * fields + 2, 20);
  int width = kMinInnerWidth;
  for (int k = 0; k < fields; ++k) {
    width = std::max({width, static_cast<int>(label(k).size()) + 2, shown_len(k) + 2});
  }
  width = std::min(width, kMaxInnerWidth);
  const int top = (24 - deep) / 2 + 1;
  const int bottom = top + deep;
  const int left = (79 - width) / 2 + 1;
  const int right = left + width + 1;

  const Value box = MAKEBOX(rt, Vals(top, left, bottom, right, rt.vars.Get("C_POPCOL")));
  const bool cursor_was_on = rt.set.Get(SetFlag::kCursor);
  rt.screen.SetCursor(true);
  rt.screen.Say(top, left, "");
  // Labels and fields wider than the box would run over its frame: labels are cut, and
  // such a field scrolls in a window as wide as the box's inside.
  const int room = width - 2;
  for (int k = 0; k < fields; ++k) {
    rt.screen.Say(top + 2 * k + 1, left + 2, CutColumns(label(k), static_cast<size_t>(room)));
    std::string pic = picture(k);
    if (shown_len(k) > room) pic = WithWindow(pic, room);
    rt.forms.AddGet(top + 2 * k + 2, left + 2, var(k), pic);
  }
  rt.forms.Read();
  rt.forms.ClearGets();
  if (!cursor_was_on) rt.screen.SetCursor(false);
  UNBOX(rt, Vals(box));
  return Value::Char("");
}

}  // namespace varno
