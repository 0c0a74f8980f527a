#ifndef VARNO_RUNTIME_DBF_NDX_H_
#define VARNO_RUNTIME_DBF_NDX_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/base/unique_fd.h"

namespace varno {

// A dBASE III index file (.NDX): a B-tree of 512-byte blocks holding (key, record number)
// entries in key order, equal keys in record order. Block 0 is the header (root block,
// block count, key length and type, key expression); every other block is a node: a
// count, then entries of (child block, record number, key). A leaf's entries have no
// child; an interior node's entries bound their child's keys from above, and one more
// entry after them points to the child of the keys beyond. Character keys are the key's
// bytes, numeric and date keys an 8-byte double (dates as their day number).
//
// The index is read block by block through a small cache, never loaded whole. Damage
// found on the way (a block past the end, a count that does not fit, a cycle) makes the
// operation fail and sets corrupt().
class NdxIndex {
  // Only Open makes an index; the constructor is public for std::make_unique alone.
  struct Token {
    explicit Token() = default;
  };

 public:
  enum class KeyType { kChar, kNumeric };
  struct Entry {
    std::string key;
    uint32_t recno;
  };

  static constexpr size_t kBlockSize = 512;
  static constexpr size_t kMaxKeyLength = 100;

  // Opens the index at `path` (for writing when `writable` and the file allows it).
  static Result<std::unique_ptr<NdxIndex>> Open(const std::string& path, bool writable);
  // Writes a new index file holding `entries`, which must be sorted by key, then record
  // number; replaces any file.
  static Status Write(const std::string& path, std::string_view expression, KeyType type,
                      size_t key_length, const std::vector<Entry>& entries);
  // Key bytes of a number or day number in a numeric index, and the number they hold.
  static std::string NumericKey(double v);
  static double NumericKeyValue(std::string_view key);

  explicit NdxIndex(Token) {}
  ~NdxIndex();
  NdxIndex(const NdxIndex&) = delete;
  NdxIndex& operator=(const NdxIndex&) = delete;

  const std::string& expression() const { return expression_; }
  KeyType key_type() const { return type_; }
  size_t key_length() const { return key_length_; }
  bool corrupt() const { return corrupt_; }

  // The cursor. Each move returns whether it stands on an entry; past either end it
  // stands on none.
  bool First();
  bool Last();
  bool Next();
  bool Prev();
  // The first entry whose key is not below `key`, comparing character keys on the first
  // `key.size()` bytes only (so "ED" finds "EDNA").
  bool Seek(std::string_view key);
  // The entry (key, recno) itself.
  bool Find(std::string_view key, uint32_t recno);
  bool positioned() const { return !path_.empty() && leaf_index_ok(); }
  uint32_t recno() const;
  std::string_view key() const;

  // Keeps the index in step with its table. Both leave the cursor on no entry.
  Status Insert(std::string_view key, uint32_t recno);
  Status Remove(std::string_view key, uint32_t recno);

 private:
  struct Node;
  struct Step {
    std::shared_ptr<const Node> node;
    int index;
  };
  enum class Descent { kKey, kEntry };

  std::shared_ptr<const Node> Read(uint32_t block);
  Status WriteNode(const Node& node);
  Status WriteHeader();
  bool Fail();
  bool DescendEdge(uint32_t block, bool leftmost);
  bool SettleForward();
  bool SettleBackward();
  bool DescendTo(std::string_view key, uint32_t recno, Descent how);
  int Compare(std::string_view a, std::string_view b) const;
  int ComparePrefix(std::string_view entry_key, std::string_view key) const;
  bool leaf_index_ok() const;

  UniqueFd fd_;
  bool writable_ = false;
  std::string expression_;
  KeyType type_ = KeyType::kChar;
  size_t key_length_ = 0;
  size_t entry_size_ = 0;
  int fit_ = 0;  // entries a block holds
  uint32_t root_ = 0;
  uint32_t blocks_ = 0;  // blocks in use, the header included
  bool corrupt_ = false;
  std::vector<Step> path_;  // root to leaf; empty when on no entry
  std::unordered_map<uint32_t, std::shared_ptr<const Node>> cache_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_DBF_NDX_H_
