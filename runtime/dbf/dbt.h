#ifndef VARNO_RUNTIME_DBF_DBT_H_
#define VARNO_RUNTIME_DBF_DBT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/status.h"
#include "runtime/base/unique_fd.h"

namespace varno {

// The memo file of a table. dBASE III memo files (.DBT) are read and written; the memo
// files of dBASE IV (.DBT with block headers) and FoxPro (.FPT) are read.
class Dbt {
  // Only Open makes a memo file; the constructor is public for std::make_unique alone.
  struct Token {
    explicit Token() = default;
  };

 public:
  enum class Kind { kDbase3, kDbase4, kFox };

  // Opens the memo file at `path`; nullptr when it cannot be opened (its memos then read
  // as ""). Only a dBASE III memo file is opened for writing, and only when `writable`.
  static std::unique_ptr<Dbt> Open(const std::string& path, Kind kind, bool writable);
  Dbt(Token, UniqueFd fd, Kind kind, bool writable)
      : fd_(std::move(fd)), kind_(kind), writable_(writable) {}
  // Writes an empty dBASE III memo file (its header block), replacing any file.
  static Status Create(const std::string& path);

  // The memo text starting at `block`: "" for block 0, a block past the end of the file
  // or one that does not hold a memo. Texts longer than `limit` (at most kMaxMemo, or
  // kWhole) are cut there; kWhole reads the text whole, as far as the file goes.
  std::string Read(uint32_t block, size_t limit = kMaxMemo) const;
  // Stores `text` in new blocks at the end of the file, under the file's lock, and
  // returns the number of the first block.
  Result<uint32_t> Append(std::string_view text);

  bool writable() const { return writable_; }
  int last_errno() const { return errno_; }
  // The size of the file's blocks: 512 for dBASE III, as the header says for the others.
  size_t block_size() const { return block_size_; }

  static constexpr size_t kMaxMemo = 1 << 20;
  static constexpr size_t kWhole = SIZE_MAX;

  // The block number a memo field of `size` bytes holds: ten ASCII digits, or a 4-byte
  // integer in Visual FoxPro; 0 (no memo) when the digits are not a number.
  static uint32_t BlockOf(const uint8_t* field, int size);

 private:
  std::string ReadUntilEnd(uint64_t offset, size_t limit) const;
  std::string ReadCounted(uint64_t offset, uint64_t length, size_t limit) const;

  UniqueFd fd_;
  Kind kind_;
  bool writable_;
  size_t block_size_ = 512;
  int errno_ = 0;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DBF_DBT_H_
