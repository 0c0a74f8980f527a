/*
 * Reads and writes numbers one byte at a time with shifts, so the result depends neither on the
 * host's byte order nor on the pointer's alignment. The 64-bit forms are two 32-bit halves, low
 * half first, and a double travels as its 64-bit pattern. No length is checked: the caller must
 * supply as many bytes as the width needs.
 */
#ifndef VARNO_RUNTIME_BASE_CODING_H_
#define VARNO_RUNTIME_BASE_CODING_H_

#include <cstdint>
#include <cstring>

// Fixed-width integers and doubles in the byte order of the file formats: little-endian,
// except the big-endian headers of .FPT memo files.
namespace varno {

inline uint16_t DecodeFixed16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t DecodeFixed32(const uint8_t* p) {
  // The top byte is widened before its shift: as a promoted int, 0x80 or more shifted by 24 would
  // reach the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t DecodeFixed64(const uint8_t* p) {
  return DecodeFixed32(p) | static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32;
}

// An IEEE 754 double stored little-endian.
inline double DecodeDouble(const uint8_t* p) {
  uint64_t bits = DecodeFixed64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void EncodeFixed64(uint8_t* p, uint64_t v) {
  EncodeFixed32(p, static_cast<uint32_t>(v));
  EncodeFixed32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void EncodeDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  EncodeFixed64(p, bits);
}

inline uint16_t DecodeBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t DecodeBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_CODING_H_
