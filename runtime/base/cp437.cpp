/*
 * Translates between code page 437 bytes and Unicode through one 256-entry glyph table, indexed by
 * byte, and a sorted inverse built from it at compile time and searched by character. The text
 * conversions pass each byte or decoded character through these two lookups, and Asc and Chr lay a
 * numeric code space over them. Both tables are constant, so no call depends on an earlier one.
 */
#include "runtime/base/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace varno {

namespace {

// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00: the control range as the PC shows it
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20: ASCII
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80: accented letters and currency
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shading and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

using Pair = std::pair<char32_t, uint8_t>;

constexpr std::array<Pair, 3> kLookAlikes = {{{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}}};

// Glyph -> byte, sorted by glyph. The glyphs of 0x01-0x1F and 0x7F are taken as well as
// the control characters themselves; 0x00's blank is left to 0x20.
constexpr auto kByGlyph = [] {
  // The size must equal the number of entries stored below, 255 + 33 + 3 = 291. A slot left over
  // would stay {0, 0}, and one too few would write past the end, which a constant expression does
  // not allow.
  std::array<Pair, 255 + 33 + kLookAlikes.size()> a{};
  size_t n = 0;
  for (int b = 1; b < 256; ++b) a[n++] = {kGlyphs[b], static_cast<uint8_t>(b)};
  for (int b = 0; b < 32; ++b) a[n++] = {static_cast<char32_t>(b), static_cast<uint8_t>(b)};
  a[n++] = {0x7F, 0x7F};
  for (const Pair& p : kLookAlikes) a[n++] = p;
  // UnicodeToCp437 does a binary search, so the order matters; look-alikes may therefore be listed
  // in any order.
  std::sort(a.begin(), a.end());
  return a;
}();

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could begin only overlong forms of ASCII; from 0xF5
  // on, the sequence would lie past U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kGlyphs[byte]; }

std::optional<uint8_t> UnicodeToCp437(char32_t c) {
  // Byte 0 makes this the smallest pair for `c`, so the search stops at the first entry for that
  // character, or at the next greater one when there is none.
  auto it = std::lower_bound(kByGlyph.begin(), kByGlyph.end(), Pair{c, 0});
  if (it == kByGlyph.end() || it->first != c) return std::nullopt;
  return it->second;
}

std::optional<uint8_t> Cp437Code(char32_t c) {
  // The search would give the same byte for these; this only spares it.
  if (c < 0x80) return static_cast<uint8_t>(c);
  return UnicodeToCp437(c);
}

long Asc(char32_t c) {
  if (c < 0x80) return static_cast<long>(c);
  std::optional<uint8_t> b = UnicodeToCp437(c);
  // The glyphs of the control bytes are characters of their own.
  if (b && *b >= 0x80) return *b;
  // The smiley U+263A has byte 1, which is below 0x80, so its code is 0x10000 + 0x263A = 0x1263A
  // and does not clash with control character 1.
  return kAscBeyond + static_cast<long>(c);
}

std::optional<char32_t> Chr(long n) {
  if (n >= 0 && n < 0x80) return static_cast<char32_t>(n);
  if (n >= 0x80 && n < 0x100) return Cp437ToUnicode(static_cast<uint8_t>(n));
  if (n < kAscBeyond || n > kAscBeyond + 0x10FFFF) return std::nullopt;
  // Surrogates are not characters, so their codes give nothing, like those past U+10FFFF.
  if (n >= kAscBeyond + 0xD800 && n < kAscBeyond + 0xE000) return std::nullopt;
  return static_cast<char32_t>(n - kAscBeyond);
}

std::string Cp437Text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    // Control bytes stay as they are here, so 0x0A remains a line end; Cp437ToUtf8 would turn it
    // into the glyph U+25D9.
    if (static_cast<uint8_t>(b) < 0x80) {
      out += b;
    } else {
      AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(b)));
    }
  }
  return out;
}

int EncodeUtf8(char32_t c, char* out) {
  auto byte = [](char32_t v) { return static_cast<char>(v); };
  if (c < 0x80) {
    out[0] = byte(c);
    return 1;
  }
  if (c < 0x800) {
    // The lead byte carries the length mark and the top bits, and each following byte six more
    // bits: U+20AC becomes E2 82 AC.
    out[0] = byte(0xC0 | (c >> 6));
    out[1] = byte(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = byte(0xE0 | (c >> 12));
    out[1] = byte(0x80 | ((c >> 6) & 0x3F));
    out[2] = byte(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (c >> 18));
  out[1] = byte(0x80 | ((c >> 12) & 0x3F));
  out[2] = byte(0x80 | ((c >> 6) & 0x3F));
  out[3] = byte(0x80 | (c & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
  char b[4];
  out.append(b, EncodeUtf8(c, b));
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(b)));
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    int len = SequenceLength(lead);
    if (len == 0 || i + len > utf8.size()) {
      // Only one byte is skipped, so a good character right after a broken sequence is kept: in E2
      // 94 'z' both stray bytes are dropped and the z survives.
      ++i;
      continue;
    }
    // The mask strips the length mark from the lead byte. For E2 95 94 it leaves 2, and the loop
    // then makes 0x95 and 0x2554, the corner stored as 0xC9.
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<uint8_t>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      c = c << 6 | (b & 0x3F);
    }
    // The least code point that needs each length, indexed by `len`. E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < kLeast[len]) {
      ++i;
      continue;
    }
    i += len;
    if (auto b = UnicodeToCp437(c)) out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace varno
