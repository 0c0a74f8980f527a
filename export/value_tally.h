#ifndef VARNO_EXPORT_VALUE_TALLY_H_
#define VARNO_EXPORT_VALUE_TALLY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varno {

// How much a tally of distinct values collects at most: values, and the bytes of their
// keys (F5's list, --values, the summary's distinct counts).
struct ValueLimits {
  size_t max_values = 1'000'000;
  size_t max_key_bytes = size_t{32} << 20;
};

// A hash of a key, for TallyTable.
uint64_t TallyHash(std::string_view key);

// Keys met, one after another in one block of bytes (each `key_size` long, or of any
// length for 0), and an open-addressing hash table over them that also counts their
// records (or any other figure), so that a key already met costs a look at one slot and
// one key. The table is at most three quarters full.
class TallyTable {
 public:
  // A key's place: its position + 1 (0 when free), the upper half of its hash, a figure.
  struct Slot {
    uint32_t at;
    uint32_t tag;
    uint32_t count;
  };

  // Room for `reserve` bytes of keys is asked for at once: only the pages written to are
  // taken, and the keys are never copied to a larger block.
  TallyTable(size_t key_size, size_t reserve);

  // The slot of `key`, or the free slot where it would go.
  Slot& Find(std::string_view key, uint64_t hash);
  // Adds `key` as the next position, counted `count` times, in `slot` as Find gave it.
  void Insert(std::string_view key, uint64_t hash, Slot* slot, uint32_t count);
  // Empty again, keeping its room.
  void Clear();
  // Lets the hash table go; the keys stay.
  void DropSlots() { slots_ = {}; }

  std::string_view Key(size_t i) const {
    if (key_size_ != 0) return std::string_view(keys_).substr(i * key_size_, key_size_);
    return std::string_view(keys_).substr(key_at_[i], key_at_[i + 1] - key_at_[i]);
  }
  size_t size() const { return key_size_ != 0 ? keys_.size() / key_size_ : key_at_.size() - 1; }
  size_t key_bytes() const { return keys_.size(); }

 private:
  static constexpr size_t kFirstSlots = 1024;
  void Grow();

  size_t key_size_;
  std::vector<Slot> slots_;
  std::string keys_;
  std::vector<uint32_t> key_at_;  // of keys of any length: where each starts, and the end
};

// The distinct values of one field over the records given to it, keyed on the value as
// stored (the field's bytes, a memo's text), with how many records hold each and the
// first of them. The records come a block at a time: each block's values are tallied in
// a Part (on whichever thread scans the block) and the parts merged in record order, so
// the values collected, their first records and the limits come out as one pass over the
// records gives them, whatever the blocks. Memory is bounded as F5's list is: past the
// limits no further value is collected, while the records of values already collected
// are still counted; the count of distinct values is then a lower bound. A part holds
// at most its block's values.
//
// A part looks each value it meets up among those collected so far (the scan's threads
// read them while the calling thread adds to them), so that merging it costs an addition
// for each value already collected: only the values new to the tally are hashed again.
class ValueTally {
  class Index;

 public:
  struct Entry {
    uint32_t count;
    uint32_t first;  // the record number
  };

  // The values of one block: each key once in the order met, its count and first record.
  class Part {
   public:
    explicit Part(const ValueTally& into, size_t key_size = 0);
    void Add(std::string_view key, uint32_t recno);
    void Clear();

   private:
    friend class ValueTally;
    // Counts `key`, once the tally is full, by its position in it or as left out.
    void AddCollected(std::string_view key, uint64_t hash);

    const Index& index_;
    // The keys met, each with its count, first record, position in the tally (kNone
    // when not collected yet, kOver when it never will be) and hash.
    TallyTable table_;
    std::vector<uint32_t> counts_;
    std::vector<uint32_t> firsts_;
    std::vector<uint32_t> collected_;
    std::vector<uint64_t> hashes_;
    // Once the tally is full: the positions met and their counts, and the records of
    // values left out.
    TallyTable ids_;
    std::vector<uint32_t> id_at_;
    std::vector<uint32_t> id_counts_;
    uint32_t over_ = 0;
  };

  // Keys of `key_size` bytes, or of any length for 0.
  explicit ValueTally(const ValueLimits& limits = {}, size_t key_size = 0);
  ~ValueTally();
  ValueTally(ValueTally&&) noexcept;
  ValueTally& operator=(ValueTally&&) noexcept;

  // Counts the part's values after those merged so far; on the calling thread, while
  // other parts may be filled on other threads.
  void Merge(Part& part);
  // Counts `count` records of `key` after those merged so far, the first of them `first`.
  void Add(std::string_view key, uint32_t count, uint32_t first);

  size_t size() const { return entries_.size(); }
  const Entry& entry(size_t i) const { return entries_[i]; }
  std::string_view key(size_t i) const;
  size_t key_bytes() const;
  // Records whose value came after the limits were reached.
  uint32_t uncollected() const { return uncollected_; }
  bool complete() const { return uncollected_ == 0; }
  // Positions of the values, most frequent first (the first met first among equals).
  std::vector<uint32_t> ByCount() const;

 private:
  void Add(std::string_view key, uint64_t hash, uint32_t count, uint32_t first);

  static constexpr uint32_t kNone = UINT32_MAX;      // not collected yet
  static constexpr uint32_t kOver = UINT32_MAX - 1;  // never collected: the limits are reached

  ValueLimits limits_;
  std::unique_ptr<Index> index_;
  std::vector<Entry> entries_;
  uint32_t uncollected_ = 0;
};

class DbfTable;

// The key a field's value that is not blank is tallied under in `record`: its bytes as
// stored; for a logical, "T" or "F" as the table reads it.
std::string_view TallyKey(const DbfTable& table, int field, const uint8_t* record);

}  // namespace varno

#endif  // VARNO_EXPORT_VALUE_TALLY_H_
