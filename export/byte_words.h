#ifndef VARNO_EXPORT_BYTE_WORDS_H_
#define VARNO_EXPORT_BYTE_WORDS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varno::bytes {

// Tests of eight bytes at once, for the writers' scans of text.

inline uint64_t Word(const void* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr uint64_t kOnes = ~uint64_t{0} / 255;
constexpr uint64_t kHighs = kOnes * 0x80;

// Whether a byte of `w` is below n (n at most 128), or equal to c.
constexpr uint64_t HasLess(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighs; }
constexpr uint64_t HasByte(uint64_t w, uint8_t c) { return HasLess(w ^ (kOnes * c), 1); }

// The bytes of `w` that are not blanks or NULs: the high bit of each such byte.
constexpr uint64_t Filled(uint64_t w) {
  constexpr uint64_t kLows = kOnes * 0x7F;
  const uint64_t x = w & ~(kOnes * 0x20);  // a blank becomes NUL
  return (((x & kLows) + kLows) | x) & kHighs;
}

// The count of padding bytes after the last filled byte of a word whose `filled` is not 0.
inline int PadsAfter(uint64_t filled) {
  if constexpr (std::endian::native == std::endian::little) return std::countl_zero(filled) / 8;
  return std::countr_zero(filled) / 8;
}

// The length of p[0, n) without its trailing blanks and NULs, eight bytes at a time.
inline size_t TrimmedLength(const uint8_t* p, size_t n) {
  for (; n >= 8; n -= 8) {
    if (uint64_t filled = Filled(Word(p + n - 8))) return n - static_cast<size_t>(PadsAfter(filled));
  }
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  return n;
}

}  // namespace varno::bytes

#endif  // VARNO_EXPORT_BYTE_WORDS_H_
