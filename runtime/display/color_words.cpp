/*
 * Turns the text of a colour setting into pairs of bit words, and those words into attribute
 * numbers or back into text. Install splits the text at commas and merges each position into the
 * pair already held, so its result depends on earlier calls. No held word is ever 0, as 0 stands
 * for an empty side; Text can therefore write a form that Install reads back to the same setting.
 */
#include "runtime/display/color_words.h"

#include <cctype>

namespace varno {

namespace {

constexpr ColorWord kModifiers = kColorBright | kColorBlink;

ColorWord LetterBit(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'B':
      return kColorBlue;
    case 'G':
      return kColorGreen;
    case 'R':
      return kColorRed;
    case '+':
      return kColorBright;
    case '*':
      return kColorBlink;
    case 'U':
      return kColorUnderline;
    case 'N':
      return kColorBlack;
    case 'W':
      return kColorWhite;
    case 'I':
      return kColorInverse;
    case 'X':
      return kColorBlank;
    default:
      return 0;
  }
}

// The bits written in `text`; 0 when it holds no colour letter (the side is left empty).
ColorWord ParseWord(std::string_view text) {
  ColorWord w = 0;
  for (char c : text) w |= LetterBit(c);
  return w;
}

// An empty side parses to 0 and leaves the held word. The + and * come off the background before
// that test, so "/+" brightens the held foreground and keeps the held background.
void InstallPair(std::string_view text, ColorPair& pair) {
  size_t slash = text.find('/');
  ColorWord fore = ParseWord(text.substr(0, slash));
  ColorWord back = slash == std::string_view::npos ? 0 : ParseWord(text.substr(slash + 1));
  ColorWord moved = back & kModifiers;
  back &= ~kModifiers;
  if (fore != 0) pair.fore = fore;
  // Added only after the foreground is replaced, or a new foreground would wipe them: "N/W+" ends
  // as N+ on W.
  pair.fore |= moved;
  if (back != 0) pair.back = back;
}

// Only these exact words are mapped; with one more bit the raw word is used, so W* gives 128 + 16
// = 144.
int ForeValue(ColorWord w) {
  switch (w) {
    case kColorBlack:
      return 0;
    case kColorBlack | kColorBright:
      return 8;
    case kColorWhite:
      return 7;
    case kColorWhite | kColorBright:
      return 15;
    default:
      return w;
  }
}

// Has no bright cases, as InstallPair never leaves a + in a background.
int BackValue(ColorWord w) {
  switch (w) {
    case kColorBlack:
      return 0;
    case kColorWhite:
      return 7;
    default:
      return w;
  }
}

}  // namespace

int PairAttribute(const ColorPair& pair) {
  return BackValue(pair.back) * 16 + ForeValue(pair.fore);
}

uint8_t TextAttribute(const ColorPair& pair) {
  const ColorPair steady{static_cast<ColorWord>(pair.fore & ~kColorBlink), pair.back};
  const int blink = (pair.fore & kColorBlink) != 0 ? 0x80 : 0;
  return static_cast<uint8_t>(PairAttribute(steady) | blink);
}

std::string FormatColorWord(ColorWord w) {
  static constexpr const char* kRgb[8] = {"", "B", "G", "BG", "R", "RB", "GR", "BGR"};
  std::string s;
  if (w & kColorBlack) s += 'N';
  // Blue, green and red are the low three bits, so they index the table directly: G 2 + R 4 = 6 is
  // "GR".
  s += kRgb[w & 7];
  if (w & kColorWhite) s += 'W';
  if (w & kColorUnderline) s += 'U';
  if (w & kColorInverse) s += 'I';
  if (w & kColorBlank) s += 'X';
  if (w & kColorBright) s += '+';
  if (w & kColorBlink) s += '*';
  return s;
}

ColorSetting::ColorSetting() {
  pairs_[static_cast<int>(ColorSlot::kEnhanced)] = {kColorBlack, kColorWhite};
  pairs_[static_cast<int>(ColorSlot::kBorder)] = {kColorBlack, kColorBlack};
  pairs_[static_cast<int>(ColorSlot::kBackground)] = {kColorBlack, kColorBlack};
  pairs_[static_cast<int>(ColorSlot::kUnselected)] = {kColorBlack, kColorWhite};
}

void ColorSetting::Install(std::string_view text) {
  for (int i = 0; i < kPairs && !text.empty(); ++i) {
    size_t comma = text.find(',');
    InstallPair(text.substr(0, comma), pairs_[i]);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

std::string ColorSetting::Text() const {
  std::string s;
  for (int i = 0; i < kPairs; ++i) {
    if (i > 0) s += ',';
    s += FormatColorWord(pairs_[i].fore);
    s += '/';
    s += FormatColorWord(pairs_[i].back);
  }
  return s;
}

}  // namespace varno
