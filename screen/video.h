#ifndef VARNO_SCREEN_VIDEO_H_
#define VARNO_SCREEN_VIDEO_H_

#include <string_view>

namespace varno {

class Runtime;

// The direct-video primitives: they write the cells of the screen buffer themselves,
// without the runtime's output services, move no cursor and change no colour setting.
// Numeric arguments are taken as 16-bit integers, and attributes above 255 are written
// as their low 8 bits. The drawing functions return the current video mode (3 on a
// colour display, 7 on a monochrome one), asked for at every call.

// The default frame string: single lines and a blank fill.
inline constexpr std::string_view kDefaultFrame = "┌─┐│┘─└│ ";

// Attribute of the standard and of the enhanced pair of the colour setting in force.
int STANDARD(Runtime& rt);
int ENHANCED(Runtime& rt);

// Sets the attribute of every cell of the rectangle (nothing when top > bottom or left >
// right as unsigned numbers); with `fill`, also its character to fill's first (0 when
// `fill` is empty).
int ATT(Runtime& rt, int top, int left, int bottom, int right, int attr);
int ATT(Runtime& rt, int top, int left, int bottom, int right, int attr, std::string_view fill);

// Writes `text` into consecutive cells from (row, col) in `attr`: linear in the buffer, so
// a text passing column 79 goes on at column 0 of the next row; cut at the buffer's end.
int PRNT(Runtime& rt, int row, int col, std::string_view text, int attr);

// A framed box filled with the ninth frame character (character 0 without one), every
// cell in `attr`, and its shadow: shadow position 1, 3, 7 or 9 (as on a numeric keypad)
// recolours a strip below or above and one beside the box in `shadow_attr` (7 when
// negative), keeping the characters. An empty frame is kDefaultFrame.
int BXX(Runtime& rt, int top, int left, int bottom, int right, int attr, int shadow_pos,
        int shadow_attr, std::string_view frame);

// BXX on the corners cut to the screen, growing from the centre to its full size and then
// receiving its frame; a larger `speed` pauses longer after each growth step. With an
// eight-character frame the inside keeps its characters and is only recoloured.
int XBXX(Runtime& rt, int top, int left, int bottom, int right, int attr, int shadow_pos,
         int shadow_attr, std::string_view frame, int speed);

// Writes a screen image of exactly the rectangle back, closing in from the top and bottom
// rows and from the side columns, pausing longer for a larger `speed`.
void IMBOX(Runtime& rt, int top, int left, int bottom, int right, std::string_view image,
           int speed);

}  // namespace varno

#endif  // VARNO_SCREEN_VIDEO_H_
