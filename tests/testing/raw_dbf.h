#ifndef VARNO_TESTS_TESTING_RAW_DBF_H_
#define VARNO_TESTS_TESTING_RAW_DBF_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varno::testing {

// The bytes of a table of any dialect, built by hand, for tests of what other programs
// write and of damaged files.
struct RawDbf {
  struct Field {
    std::string name;
    char type;
    int width;
    int decimals = 0;
    uint8_t flags = 0;  // descriptor byte 18 (Visual FoxPro field flags)
  };
  uint8_t version = 0x03;
  uint8_t driver = 0;  // language-driver byte (offset 29)
  std::vector<Field> fields;
  std::vector<std::string> records;  // each with its deletion flag
  size_t backlink = 0;               // bytes after the terminator (263 in Visual FoxPro)
  bool level7 = false;               // 68-byte header, 48-byte descriptors
  std::array<uint8_t, 3> updated = {124, 3, 9};  // last update: year - 1900, month, day
  // For damaged files: the header's record count and record length (-1: the true ones),
  // the byte ending the descriptors, and whether the end-of-file marker follows.
  int count = -1;
  int record_length = -1;
  uint8_t terminator = 0x0D;
  bool end_marker = true;

  std::string Bytes() const;
};

// A memo file holding `texts`, and the block number of each.
struct RawMemo {
  std::string bytes;
  std::vector<uint32_t> blocks;
};
// dBASE III .DBT: 512-byte blocks, texts ended by 0x1A 0x1A.
RawMemo Dbase3Memo(const std::vector<std::string>& texts);
// dBASE IV .DBT: blocks of `block_size` starting FF FF 08 00 and a length.
RawMemo Dbase4Memo(const std::vector<std::string>& texts, uint16_t block_size = 512);
// FoxPro .FPT: a 512-byte header, blocks of `block_size` starting with the big-endian
// type and length of the text.
RawMemo FoxMemo(const std::vector<std::string>& texts, uint16_t block_size = 64);

// A Visual FoxPro table of three records: a varchar KMMC (TEST and ABÉ hold their length
// in the last byte), a number AMT (NULL in record 3) and a date ADDED (NULL in record 2)
// by _NullFlags, a datetime SEEN (2024-03-05 13:35:39.120, blank in record 2) and a
// double RATE (0.5).
RawDbf FoxNullTable();

// A memo field's stored block number: ten digits, or four binary bytes.
std::string MemoRef(uint32_t block, int width = 10);
// One entry of a memory-variable file (.MEM): the 32-byte descriptor of a variable
// `name` of `type` (C N D L), then its `data`.
std::string MemEntry(const std::string& name, char type, int length, int decimals,
                     const std::string& data);

// `s` filling a field `width` wide as the table stores it: numbers to the right, text to
// the left, padded with blanks.
std::string Pad(const std::string& s, size_t width);
std::string Left(const std::string& s, size_t width);

// Little-endian bytes of an integer of `n` bytes.
std::string Le(uint64_t v, int n);

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_RAW_DBF_H_
