#include "export/value_tally.h"

#include <algorithm>
#include <numeric>

#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

bool ValueTally::Add(std::string_view key, uint32_t recno) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    ++entries_[it->second].count;
    return false;
  }
  if (entries_.size() >= max_values_ || key_bytes_ + key.size() > max_key_bytes_) {
    ++uncollected_;
    return false;
  }
  key_bytes_ += key.size();
  auto [at, inserted] = index_.emplace(std::string(key), static_cast<uint32_t>(entries_.size()));
  keys_.push_back(at->first);
  entries_.push_back({1, recno});
  return inserted;
}

std::vector<uint32_t> ValueTally::ByCount() const {
  std::vector<uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return entries_[a].count > entries_[b].count;
  });
  return order;
}

std::string_view TallyKey(const DbfCursor& at, int field) {
  std::string_view bytes = at.FieldBytes(field);
  if (at.table().field(field).stored != 'L') return bytes;
  if (std::string_view("TtYy").find(bytes[0]) != std::string_view::npos) return "T";
  if (std::string_view("FfNn").find(bytes[0]) != std::string_view::npos) return "F";
  return "?";
}

}  // namespace varno
