#include "screen/messages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/number_text.h"
#include "runtime/base/utf8.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/colors.h"

namespace varno {

namespace {

constexpr size_t kMaxMsgLines = 9;
// The longest MSG line and MESSYN question whose box still fits between columns 0 and 79.
constexpr size_t kMaxMsgLine = 76;
constexpr size_t kMaxQuestion = 75;
constexpr int kLastCol = ScreenBuffer::kCols - 1;

constexpr std::array<std::string_view, 4> kPlsCorners = {"PLS_TOP", "PLS_LEFT", "PLS_BOT",
                                                         "PLS_RIGHT"};

// Hides the cursor while a pop-up is up; switches it on again only if it was on.
class HiddenCursor {
 public:
  explicit HiddenCursor(Runtime& rt) : rt_(rt), was_on_(rt.set.Get(SetFlag::kCursor)) {
    rt_.screen.SetCursor(false);
  }
  ~HiddenCursor() {
    if (was_on_) rt_.screen.SetCursor(true);
  }
  HiddenCursor(const HiddenCursor&) = delete;
  HiddenCursor& operator=(const HiddenCursor&) = delete;

 private:
  Runtime& rt_;
  bool was_on_;
};

// A line to show: character values as they are, others in their display form.
std::string LineText(const Value& v) { return v.is_text() ? v.text() : DisplayText(v); }

// INT() of a screen position worked out with fractions: the fraction is dropped.
int Int(double v) { return static_cast<int>(std::clamp(std::trunc(v), -1000.0, 1000.0)); }

int Len(const std::string& s) { return static_cast<int>(TextColumns(s)); }

std::string TextVar(Runtime& rt, std::string_view name) {
  Value v = rt.vars.Get(name);
  return v.is_text() ? v.text() : std::string();
}

// Takes down the open please-wait box, if any.
void CloseWaitBox(Runtime& rt) {
  Value handle = rt.vars.Get("PL_WAIT");
  if (!handle.is_text()) return;
  UNBOX(rt, Vals(handle));
  rt.vars.Release("PL_WAIT");
}

}  // namespace

Value MSG(Runtime& rt, Args args) {
  Runtime::Proc proc(rt, "MSG");
  INITPAL(rt, {});
  HiddenCursor cursor(rt);

  std::vector<std::string> lines;
  for (size_t i = 0; i < std::min(args.size(), kMaxMsgLines); ++i) {
    lines.emplace_back(CutColumns(LineText(args[i]), kMaxMsgLine));
  }
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, TextColumns(line));
  int lenmess = std::max(static_cast<int>(longest) + 1, 16);
  int top = 8;
  int bottom = static_cast<int>(lines.size()) + 10;
  int left = Int((79 - lenmess) / 2.0 - 1);
  int rite = left + lenmess + 2;

  Value mess = MAKEBOX(rt, Vals(top, left, bottom, rite, rt.vars.Get("C_POPCOL")));
  for (size_t k = 1; k <= lines.size(); ++k) {
    rt.screen.Say(8 + static_cast<int>(k), left + 2, lines[k - 1]);
  }
  rt.screen.Say(bottom - 1, left + 2, "Press a key...");
  rt.keys.Inkey(true);
  UNBOX(rt, Vals(mess));
  return Value::Char("");
}

Value MESSYN(Runtime& rt, Args args) {
  Runtime::Proc proc(rt, "MESSYN");
  INITPAL(rt, {});
  if (args.empty()) return Value::Char("");
  HiddenCursor cursor(rt);

  const std::string msg(CutColumns(LineText(args[0]), kMaxQuestion));
  std::string prompt1 = "YES", prompt2 = "NO";
  int boxtop = 12;
  int boxleft = std::max(0, Int(35 - Len(msg) / 2.0));
  auto take_prompts = [&](size_t i) {
    prompt1 = LineText(Arg(args, i));
    prompt2 = LineText(Arg(args, i + 1));
  };
  auto take_position = [&](size_t i) {
    boxtop = Int(NumArg(args, i));
    boxleft = Int(NumArg(args, i + 1));
  };
  if (args.size() >= 3) {
    if (args[1].type() == Type::kChar) {
      take_prompts(1);
      if (args.size() == 5) take_position(3);
    } else {
      take_position(1);
      if (args.size() == 5) take_prompts(3);
    }
  }

  int prompt_len = 2 + Len(prompt1) + 2 + Len(prompt2) + 2;
  int msg_length = 2 + Len(msg) + 2;
  int box_length = std::max(prompt_len, msg_length);
  int boxbot = boxtop + 3;
  int boxright = boxleft + box_length;
  int column1 = boxleft + Int((box_length - (prompt_len - 4)) / 2.0);
  int column2 = column1 + Len(prompt1) + 2;

  std::string oldcolor = rt.screen.SetColor(TextVar(rt, "C_POPMENU"));
  Value mssg = MAKEBOX(rt, Vals(boxtop, boxleft, boxbot, boxright));
  rt.screen.Say(boxtop + 1, boxleft + 1, msg);
  rt.forms.Prompt(boxtop + 2, column1, prompt1);
  rt.forms.Prompt(boxtop + 2, column2, prompt2);
  int choice = rt.forms.MenuTo(1);
  UNBOX(rt, Vals(mssg));
  rt.screen.SetColor(oldcolor);
  return Value::Logical(choice == 1);
}

Value PLSWAIT(Runtime& rt, Args args) {
  Runtime::Proc proc(rt, "PLSWAIT");
  for (std::string_view name : kPlsCorners) rt.vars.DeclarePublic(name);
  INITPAL(rt, {});
  const Value& box_on = Arg(args, 0);
  if (box_on.type() != Type::kLogical || !box_on.logical()) {
    CloseWaitBox(rt);
    for (std::string_view name : kPlsCorners) rt.vars.Release(name);
    return Value::Char("");
  }
  // Only one box at a time: a second one replaces the first, so its screen is not lost.
  CloseWaitBox(rt);

  std::array<int, 4> corner = {10, 20, 12, 60};
  if (args.size() == 6) {
    for (size_t i = 0; i < 4; ++i) corner[i] = Int(NumArg(args, 2 + i));
  }
  for (size_t i = 0; i < 4; ++i) rt.vars.Set(kPlsCorners[i], Value::Number(corner[i]));
  std::string text = args.size() == 1 ? "Please wait..." : LineText(args[1]);

  std::string pre_please = rt.screen.color();
  rt.vars.DeclarePublic("PL_WAIT");
  rt.vars.Set("PL_WAIT", MAKEBOX(rt, Vals(corner[0], corner[1], corner[2], corner[3],
                                          rt.vars.Get("C_POPCOL"))));
  // The text stays inside the box, which is cut at the screen's edge, so that closing
  // the box takes all of it away.
  int room = std::min(corner[3], kLastCol) - (corner[1] + 1);
  text = std::string(CutColumns(text, static_cast<size_t>(std::max(room, 0))));
  rt.screen.Say(corner[0] + 1, corner[1] + 1, text);
  rt.screen.SetColor(pre_please);
  return Value::Char("");
}

}  // namespace varno
