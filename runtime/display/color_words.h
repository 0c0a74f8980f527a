#ifndef VARNO_RUNTIME_DISPLAY_COLOR_WORDS_H_
#define VARNO_RUNTIME_DISPLAY_COLOR_WORDS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

// A colour word: one bit for each letter of a colour written in a setting.
using ColorWord = uint16_t;
inline constexpr ColorWord kColorBlue = 1;        // B
inline constexpr ColorWord kColorGreen = 2;       // G
inline constexpr ColorWord kColorRed = 4;         // R
inline constexpr ColorWord kColorBright = 8;      // +
inline constexpr ColorWord kColorBlink = 16;      // *
inline constexpr ColorWord kColorUnderline = 32;  // U
inline constexpr ColorWord kColorBlack = 64;      // N
inline constexpr ColorWord kColorWhite = 128;     // W
inline constexpr ColorWord kColorInverse = 256;   // I
inline constexpr ColorWord kColorBlank = 512;     // X

struct ColorPair {
  ColorWord fore = kColorWhite;
  ColorWord back = kColorBlack;
  bool operator==(const ColorPair&) const = default;
};

// The positions of a colour setting, in the order they are written.
enum class ColorSlot : int {
  kStandard = 0,
  kEnhanced = 1,
  kBorder = 2,
  kBackground = 3,
  kUnselected = 4,
};

// The attribute byte of a pair, as the screen library computes it: N is 0, N+ 8, W 7,
// W+ 15, any other word its raw value, background times 16 plus foreground. Not cut to
// 8 bits: a blinking foreground (W* = 144) overflows into what only the writer cuts.
int PairAttribute(const ColorPair& pair);

// The attribute byte the runtime's output services (SAY, ?, GET, menus) write: as
// PairAttribute, except that a blinking foreground sets the blink bit (128) instead of
// adding its letter bit, so "*N/BG" writes black on cyan, blinking.
uint8_t TextAttribute(const ColorPair& pair);

// The text of one colour word ("GR+", "N", "W*"), letters in a fixed order.
std::string FormatColorWord(ColorWord w);

// A colour setting: five pairs (standard, enhanced, border, background, unselected).
class ColorSetting {
 public:
  static constexpr int kPairs = 5;

  // White on black, enhanced and unselected black on white.
  ColorSetting();

  // Installs a setting text over the held one: comma-separated "fore/back" positions,
  // letters N B G R W U I X in either case, + and * before or after. A position, or one
  // side of it, left empty keeps what was held; a + or * written on a background goes to
  // the foreground word of its pair. Characters that are no colour letter are ignored.
  void Install(std::string_view text);

  // The setting as text, built from the held words: "W/N,N/W,N/N,N/N,N/W".
  std::string Text() const;

  const ColorPair& pair(ColorSlot slot) const { return pairs_[static_cast<int>(slot)]; }
  int Attribute(ColorSlot slot) const { return PairAttribute(pair(slot)); }

  bool operator==(const ColorSetting&) const = default;

 private:
  std::array<ColorPair, kPairs> pairs_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DISPLAY_COLOR_WORDS_H_
