// Pop-up boxes in a real terminal, for the end-to-end tests: over a patterned screen, o
// opens the next of three overlapping boxes with shadows (growing from the centre), c
// closes the last one opened, q quits.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/terminal/terminal_backend.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/colors.h"

namespace varno {
namespace {

struct BoxSpec {
  int t, l, b, r;
  const char* color;
  int shadow;
};
constexpr BoxSpec kBoxes[] = {
    {3, 5, 15, 50, "N/BG", 1},
    {6, 20, 18, 70, "W+/R", 3},
    {1, 40, 10, 75, "GR+/B", 9},
};

void DrawBackground(Runtime& rt) {
  rt.screen.SetColor("W/B");
  rt.screen.Clear();
  rt.screen.Say(0, 0, "boxes demo: o opens, c closes, q quits");
  for (int row = 1; row < ScreenBuffer::kRows; ++row) {
    std::string line;
    while (line.size() < ScreenBuffer::kCols) line += "row " + std::to_string(row) + " .:\xB1 ";
    rt.screen.SayAttr(row, 0, line.substr(0, ScreenBuffer::kCols),
                      static_cast<uint8_t>(0x10 + row % 8 + (row % 3 == 0 ? 0x40 : 0)));
  }
}

int Run(Runtime& rt) {
  INITCOL(rt, {});
  rt.screen.SetCursor(false);
  DrawBackground(rt);
  std::vector<std::string> open;
  for (;;) {
    int k = rt.keys.Inkey(true);
    if (k == 'q') return 0;
    if (k == 'o' && open.size() < std::size(kBoxes)) {
      const BoxSpec& b = kBoxes[open.size()];
      open.push_back(MAKEBOX(rt, Vals(b.t, b.l, b.b, b.r, b.color, b.shadow)).text());
      rt.screen.Say(b.t + 1, b.l + 2, "Box " + std::to_string(open.size()));
    } else if (k == 'c' && !open.empty()) {
      UNBOX(rt, Vals(open.back()));
      open.pop_back();
    }
  }
}

}  // namespace
}  // namespace varno

int main() {
  auto backend = varno::TerminalBackend::Open();
  if (!backend.ok()) {
    std::fprintf(stderr, "varno_boxes_demo: %s\n", backend.status().message().c_str());
    return 1;
  }
  varno::Runtime rt(std::move(*backend));
  return varno::Run(rt);
}
