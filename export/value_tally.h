#ifndef VARNO_EXPORT_VALUE_TALLY_H_
#define VARNO_EXPORT_VALUE_TALLY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varno {

// The distinct values of one field over the records given to it, keyed on the value as
// stored (the field's bytes, a memo's text), with how many records hold each and the
// first of them. Memory is bounded as F5's list is: past `max_values` values or
// `max_key_bytes` of their keys no further value is collected, while the records of
// values already collected are still counted; the count of distinct values is then a
// lower bound.
class ValueTally {
 public:
  struct Entry {
    uint32_t count;
    uint32_t first;  // the record number
  };

  explicit ValueTally(size_t max_values = 1'000'000, size_t max_key_bytes = size_t{32} << 20)
      : max_values_(max_values), max_key_bytes_(max_key_bytes) {}

  // Counts `key` for record `recno`; whether it is a value met for the first time.
  bool Add(std::string_view key, uint32_t recno);

  size_t size() const { return entries_.size(); }
  const Entry& entry(size_t i) const { return entries_[i]; }
  std::string_view key(size_t i) const { return keys_[i]; }
  // Records whose value came after the limits were reached.
  uint32_t uncollected() const { return uncollected_; }
  bool complete() const { return uncollected_ == 0; }
  // Positions of the values, most frequent first (the first met first among equals).
  std::vector<uint32_t> ByCount() const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  };

  size_t max_values_;
  size_t max_key_bytes_;
  size_t key_bytes_ = 0;
  std::unordered_map<std::string, uint32_t, Hash, Equal> index_;
  std::vector<std::string_view> keys_;  // into index_'s keys, which never move
  std::vector<Entry> entries_;
  uint32_t uncollected_ = 0;
};

class DbfCursor;

// The key a field's value is tallied under in `at`'s current record: its bytes as stored;
// for a logical, "T", "F" or "?", as the value reads.
std::string_view TallyKey(const DbfCursor& at, int field);

}  // namespace varno

#endif  // VARNO_EXPORT_VALUE_TALLY_H_
