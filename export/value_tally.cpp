#include "export/value_tally.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "runtime/dbf/dbf_table.h"

namespace varno {

namespace {

uint64_t Load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
uint64_t Load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The two halves of the product of a and b, folded into one.
uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

// Whether the n bytes at a and b are the same, a word at a time.
bool SameBytes(const char* a, const char* b, size_t n) {
  if (n < 8) return std::memcmp(a, b, n) == 0;
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (Load64(a + i) != Load64(b + i)) return false;
  }
  return Load64(a + n - 8) == Load64(b + n - 8);
}

}  // namespace

// 16 bytes a step; the last step's words may overlap the one before.
uint64_t TallyHash(std::string_view key) {
  constexpr uint64_t kSeed = 0x9E3779B97F4A7C15, kOther = 0xD6E8FEB86659FD93;
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = kSeed ^ n;
  for (; n > 16; p += 16, n -= 16) h = Fold(Load64(p) ^ kOther, Load64(p + 8) ^ h);
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = Load64(p);
    b = Load64(p + n - 8);
  } else if (n >= 4) {
    a = Load32(p);
    b = Load32(p + n - 4);
  } else if (n > 0) {
    a = uint64_t{static_cast<uint8_t>(p[0])} << 16 | uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 |
        static_cast<uint8_t>(p[n - 1]);
  }
  return Fold(a ^ kOther, b ^ h);
}

TallyTable::TallyTable(size_t key_size, size_t reserve)
    : key_size_(key_size), slots_(kFirstSlots), key_at_(1, 0) {
  keys_.reserve(reserve);
}

TallyTable::Slot& TallyTable::Find(std::string_view key, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(hash >> 32);
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.at == 0) return s;
    if (s.tag == tag) {
      const std::string_view k = Key(s.at - 1);
      if (k.size() == key.size() && SameBytes(k.data(), key.data(), k.size())) return s;
    }
  }
}

void TallyTable::Insert(std::string_view key, uint64_t hash, Slot* slot, uint32_t count) {
  if ((size() + 1) * 4 > slots_.size() * 3) {
    Grow();
    slot = &Find(key, hash);
  }
  keys_.append(key);
  if (key_size_ == 0) key_at_.push_back(static_cast<uint32_t>(keys_.size()));
  *slot = {static_cast<uint32_t>(size()), static_cast<uint32_t>(hash >> 32), count};
}

void TallyTable::Counts(std::vector<uint32_t>& counts) const {
  counts.assign(size(), 0);
  for (const Slot& s : slots_) {
    if (s.at != 0) counts[s.at - 1] = s.count;
  }
}

void TallyTable::Clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  keys_.clear();
  key_at_.assign(1, 0);
}

void TallyTable::Grow() {
  std::vector<Slot> old(std::max<size_t>(kFirstSlots, slots_.size() * 2));
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.at == 0) continue;
    size_t i = static_cast<size_t>(TallyHash(Key(s.at - 1))) & mask;
    while (slots_[i].at != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void ValueTally::Part::Add(std::string_view key, uint32_t recno) {
  const uint64_t hash = TallyHash(key);
  TallyTable::Slot& slot = table_.Find(key, hash);
  if (slot.at != 0) {
    ++slot.count;
    return;
  }
  table_.Insert(key, hash, &slot, 1);
  firsts_.push_back(recno);
}

void ValueTally::Part::Clear() {
  table_.Clear();
  firsts_.clear();
}

ValueTally::ValueTally(const ValueLimits& limits) : limits_(limits), table_(0, 0) {}

void ValueTally::Merge(Part& part) {
  part.table_.Counts(part.counts_);
  for (size_t i = 0; i < part.firsts_.size(); ++i) {
    Add(part.table_.Key(i), part.counts_[i], part.firsts_[i]);
  }
}

void ValueTally::Add(std::string_view key, uint32_t count, uint32_t first) {
  const uint64_t hash = TallyHash(key);
  TallyTable::Slot& slot = table_.Find(key, hash);
  if (slot.at != 0) {
    entries_[slot.at - 1].count += count;
    return;
  }
  // A value's fate is settled where it is first met: the limits only ever tighten.
  if (entries_.size() >= limits_.max_values ||
      table_.key_bytes() + key.size() > limits_.max_key_bytes) {
    uncollected_ += count;
    return;
  }
  table_.Insert(key, hash, &slot, 0);
  entries_.push_back({count, first});
}

std::vector<uint32_t> ValueTally::ByCount() const {
  std::vector<uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return entries_[a].count > entries_[b].count;
  });
  return order;
}

std::string_view TallyKey(const DbfTable& table, int field, const uint8_t* record) {
  const FieldDesc& f = table.field(field);
  std::string_view bytes(reinterpret_cast<const char*>(record + f.offset),
                         static_cast<size_t>(f.size));
  if (f.stored != 'L') return bytes;
  return table.FieldValueOf(field, record).logical() ? "T" : "F";
}

}  // namespace varno
