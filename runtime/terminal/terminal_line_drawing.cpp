#include "runtime/terminal/terminal_line_drawing.h"

#include <cstdint>

namespace varno {

namespace {

// The arms of a box-drawing character, by the directions its lines leave the cell.
enum Arm : uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

struct ArmRange {
  char32_t first, last;
  uint8_t arms;
};

// The box-drawing block (U+2500-U+257F), light, heavy, double and dashed lines alike, by
// the shape they draw. The diagonals (U+2571-U+2573) have no shape here.
constexpr ArmRange kBoxArms[] = {
    {0x2500, 0x2501, kLeft | kRight},
    {0x2502, 0x2503, kUp | kDown},
    {0x2504, 0x2505, kLeft | kRight},
    {0x2506, 0x2507, kUp | kDown},
    {0x2508, 0x2509, kLeft | kRight},
    {0x250A, 0x250B, kUp | kDown},
    {0x250C, 0x250F, kDown | kRight},
    {0x2510, 0x2513, kDown | kLeft},
    {0x2514, 0x2517, kUp | kRight},
    {0x2518, 0x251B, kUp | kLeft},
    {0x251C, 0x2523, kUp | kDown | kRight},
    {0x2524, 0x252B, kUp | kDown | kLeft},
    {0x252C, 0x2533, kDown | kLeft | kRight},
    {0x2534, 0x253B, kUp | kLeft | kRight},
    {0x253C, 0x254B, kUp | kDown | kLeft | kRight},
    {0x254C, 0x254D, kLeft | kRight},
    {0x254E, 0x254F, kUp | kDown},
    {0x2550, 0x2550, kLeft | kRight},
    {0x2551, 0x2551, kUp | kDown},
    {0x2552, 0x2554, kDown | kRight},
    {0x2555, 0x2557, kDown | kLeft},
    {0x2558, 0x255A, kUp | kRight},
    {0x255B, 0x255D, kUp | kLeft},
    {0x255E, 0x2560, kUp | kDown | kRight},
    {0x2561, 0x2563, kUp | kDown | kLeft},
    {0x2564, 0x2566, kDown | kLeft | kRight},
    {0x2567, 0x2569, kUp | kLeft | kRight},
    {0x256A, 0x256C, kUp | kDown | kLeft | kRight},
    {0x256D, 0x256D, kDown | kRight},
    {0x256E, 0x256E, kDown | kLeft},
    {0x256F, 0x256F, kUp | kLeft},
    {0x2570, 0x2570, kUp | kRight},
    {0x2574, 0x2574, kLeft},
    {0x2575, 0x2575, kUp},
    {0x2576, 0x2576, kRight},
    {0x2577, 0x2577, kDown},
    {0x2578, 0x2578, kLeft},
    {0x2579, 0x2579, kUp},
    {0x257A, 0x257A, kRight},
    {0x257B, 0x257B, kDown},
    {0x257C, 0x257C, kLeft | kRight},
    {0x257D, 0x257D, kUp | kDown},
    {0x257E, 0x257E, kLeft | kRight},
    {0x257F, 0x257F, kUp | kDown},
};

uint8_t BoxArms(char32_t c) {
  for (const ArmRange& r : kBoxArms) {
    if (c >= r.first && c <= r.last) return r.arms;
  }
  return 0;
}

// The VT100 character of each shape; a line of one arm is drawn as the whole line.
char ShapeChar(uint8_t arms) {
  switch (arms) {
    case kUp | kDown | kLeft | kRight:
      return 'n';
    case kDown | kRight:
      return 'l';
    case kDown | kLeft:
      return 'k';
    case kUp | kRight:
      return 'm';
    case kUp | kLeft:
      return 'j';
    case kUp | kDown | kRight:
      return 't';
    case kUp | kDown | kLeft:
      return 'u';
    case kDown | kLeft | kRight:
      return 'w';
    case kUp | kLeft | kRight:
      return 'v';
    default:
      return arms & (kUp | kDown) ? 'x' : 'q';
  }
}

struct Other {
  char32_t c;
  LineGlyph glyph;
};

// Shading, arrows, and the signs the set has beside its lines.
constexpr Other kOthers[] = {
    {0x2591, {'a', ':', true}},   // ░
    {0x2592, {'a', '#', true}},   // ▒
    {0x2593, {'a', '#', true}},   // ▓
    {0x2588, {'0', '#', true}},   // █
    {0x2580, {'0', '#', true}},   // ▀
    {0x2584, {'0', '#', true}},   // ▄
    {0x258C, {'0', '#', true}},   // ▌
    {0x2590, {'0', '#', true}},   // ▐
    {0x2589, {'0', '#', true}},   // ▉ the eighths that end a bar (F5's list)
    {0x258A, {'0', '#', true}},   // ▊ round to a whole block
    {0x258B, {'0', '#', true}},   // ▋
    {0x258D, {' ', ' ', true}},   // ▍ or to none
    {0x258E, {' ', ' ', true}},   // ▎
    {0x258F, {' ', ' ', true}},   // ▏
    {0x2191, {'-', '^', true}},   // ↑
    {0x2193, {'.', 'v', true}},   // ↓
    {0x2190, {',', '<', true}},   // ←
    {0x2192, {'+', '>', true}},   // →
    {0x25B2, {'-', '^', true}},   // ▲
    {0x25BC, {'.', 'v', true}},   // ▼
    {0x25C4, {',', '<', true}},   // ◄
    {0x25BA, {'+', '>', true}},   // ►
    {0x25C6, {'`', '?', false}},  // ◆
    {0x2666, {'`', '?', false}},  // ♦
    {0x00B0, {'f', '?', false}},  // °
    {0x00B1, {'g', '?', false}},  // ±
    {0x00B7, {'~', '?', false}},  // ·
    {0x2219, {'~', '?', false}},  // ∙
    {0x2022, {'~', '?', false}},  // •
    {0x2264, {'y', '?', false}},  // ≤
    {0x2265, {'z', '?', false}},  // ≥
    {0x03C0, {'{', '?', false}},  // π
    {0x2260, {'|', '?', false}},  // ≠
    {0x00A3, {'}', '?', false}},  // £
};

}  // namespace

std::optional<LineGlyph> LineDrawingGlyph(char32_t c) {
  if (uint8_t arms = BoxArms(c)) {
    const char shape = ShapeChar(arms);
    return LineGlyph{shape, shape == 'q' ? '-' : shape == 'x' ? '|' : '+', true};
  }
  for (const Other& o : kOthers) {
    if (o.c == c) return o.glyph;
  }
  return std::nullopt;
}

}  // namespace varno
