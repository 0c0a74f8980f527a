#ifndef VARNO_RUNTIME_DBF_DBF_FORMAT_H_
#define VARNO_RUNTIME_DBF_DBF_FORMAT_H_

#include <cstddef>
#include <cstdint>

// The byte layout of DBF tables and their memo files.
//
// A table is a header, then the records, then an end-of-file marker:
//   header      32 bytes: version, date of last update (YY MM DD, YY = year - 1900),
//               record count (u32), header length (u16), record length (u16), reserved
//   descriptors 32 bytes per field: name (11 bytes, NUL padded), type letter,
//               4 reserved bytes, width, decimals, 14 reserved bytes
//   terminator  0x0D (some writers use 0x0A)
//   records     record length bytes each: deletion flag (' ' or '*'), then the fields
//   end marker  0x1A
// All integers are little-endian. Memo fields hold, in ten ASCII digits, the number of a
// 512-byte block of the .DBT file where the text starts; the text ends with 0x1A 0x1A.
namespace varno::dbf {

constexpr size_t kHeaderSize = 32;
constexpr size_t kFieldDescSize = 32;
constexpr size_t kFieldNameSize = 11;

// Offsets within the header.
constexpr size_t kVersionOffset = 0;
constexpr size_t kDateOffset = 1;
constexpr size_t kCountOffset = 4;
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;
constexpr size_t kLanguageDriverOffset = 29;  // the code page of the character data

// Offsets within a field descriptor.
constexpr size_t kTypeOffset = 11;
constexpr size_t kWidthOffset = 16;
constexpr size_t kDecimalsOffset = 17;

constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kHeaderEndAlt = 0x0A;
constexpr uint8_t kEndMarker = 0x1A;
constexpr uint8_t kActive = ' ';
constexpr uint8_t kDeleted = '*';

// Version bytes this runtime writes: a plain table and one with memo fields.
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0x83;

// Limits of the format and of what CREATE accepts.
constexpr size_t kMaxRecordLength = 65535;
constexpr size_t kMaxHeaderLength = 65535;
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumericWidth = 19;
constexpr int kMaxNameLength = 10;
constexpr int kDateWidth = 8;
constexpr int kLogicalWidth = 1;
constexpr int kMemoWidth = 10;

// Memo files.
constexpr size_t kMemoBlockSize = 512;
constexpr uint8_t kMemoEnd = 0x1A;

inline uint16_t DecodeFixed16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t DecodeFixed32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t DecodeFixed64(const uint8_t* p) {
  return DecodeFixed32(p) | static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32;
}

// Big-endian, as the headers of .FPT memo files are written.
inline uint32_t DecodeBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace varno::dbf

#endif  // VARNO_RUNTIME_DBF_DBF_FORMAT_H_
