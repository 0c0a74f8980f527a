#ifndef VARNO_EXPORT_BYTE_WORDS_H_
#define VARNO_EXPORT_BYTE_WORDS_H_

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

}  // namespace varno::bytes

#endif  // VARNO_EXPORT_BYTE_WORDS_H_
