#include "export/value_tally.h"

#include <algorithm>
#include <array>
#include <atomic>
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

void TallyTable::Clear() {
  if (size() != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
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

// The keys collected, and a hash table over them that the scan's threads read while the
// calling thread adds to it. The keys are written once into room taken at the start (only
// the pages written to are used), so they never move; a key's slot is published after its
// bytes, and a thread that finds the slot reads them whole. A grown table is published
// anew, the smaller ones kept for threads still reading them, which may then miss the
// newest keys: the merge finds those.
class ValueTally::Index {
 public:
  Index(const ValueLimits& limits, size_t key_size)
      : key_size_(key_size),
        max_values_(limits.max_values),
        room_(key_size != 0 ? std::min(limits.max_key_bytes, limits.max_values * key_size)
                            : limits.max_key_bytes),
        keys_(std::make_unique_for_overwrite<char[]>(room_)) {
    if (key_size == 0) {
      key_at_ = std::make_unique_for_overwrite<uint32_t[]>(limits.max_values + 1);
      key_at_[0] = 0;
    }
    tables_.push_back(std::make_unique<Slots>(kFirstSlots));
    current_.store(tables_.back().get(), std::memory_order_release);
  }

  // From any thread: the position of `key`, kNone when it is not (yet) collected.
  uint32_t Find(std::string_view key, uint64_t hash) const {
    const Slots& t = *current_.load(std::memory_order_acquire);
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = static_cast<size_t>(hash) & t.mask;; i = (i + 1) & t.mask) {
      const uint32_t at = t.slots[i].at.load(std::memory_order_acquire);
      if (at == 0) return kNone;
      if (t.slots[i].tag.load(std::memory_order_relaxed) != tag) continue;
      const std::string_view k = Key(at - 1);
      if (k.size() == key.size() && SameBytes(k.data(), key.data(), k.size())) return at - 1;
    }
  }
  // On the calling thread: readies the slot where Find(key, hash) starts.
  void Prefetch(uint64_t hash) const {
    const Slots& t = *current_.load(std::memory_order_relaxed);
    __builtin_prefetch(&t.slots[static_cast<size_t>(hash) & t.mask]);
  }
  // Whether no further key can be collected; once it is, Find misses no key.
  bool full() const { return full_.load(std::memory_order_acquire); }
  // Whether `key` can be collected, within the limits.
  bool Fits(std::string_view key) const {
    return size_ < max_values_ && bytes_ + key.size() <= room_;
  }
  // On the calling thread: adds `key`, which Find does not know and which Fits.
  void Insert(std::string_view key, uint64_t hash) {
    std::copy(key.begin(), key.end(), keys_.get() + bytes_);
    bytes_ += key.size();
    if (key_size_ == 0) key_at_[size_ + 1] = static_cast<uint32_t>(bytes_);
    ++size_;
    hashes_.push_back(hash);
    Slots* t = current_.load(std::memory_order_relaxed);
    if (size_ * 4 > (t->mask + 1) * 3) t = Grow();
    Place(*t, hash, static_cast<uint32_t>(size_));
    if (size_ >= max_values_ || (key_size_ != 0 && bytes_ + key_size_ > room_)) {
      full_.store(true, std::memory_order_release);
    }
  }

  std::string_view Key(size_t i) const {
    if (key_size_ != 0) return {keys_.get() + i * key_size_, key_size_};
    return {keys_.get() + key_at_[i], key_at_[i + 1] - key_at_[i]};
  }
  size_t bytes() const { return bytes_; }

 private:
  static constexpr size_t kFirstSlots = 1024;
  static constexpr size_t kLine = 64;
  struct Slot {
    std::atomic<uint32_t> at{0};  // the key's position + 1; 0 when free
    std::atomic<uint32_t> tag{0};
  };
  struct alignas(kLine) Slots {
    explicit Slots(size_t n) : mask(n - 1), slots(std::make_unique<Slot[]>(n)) {}
    size_t mask;
    std::unique_ptr<Slot[]> slots;
  };

  static void Place(Slots& t, uint64_t hash, uint32_t at) {
    size_t i = static_cast<size_t>(hash) & t.mask;
    while (t.slots[i].at.load(std::memory_order_relaxed) != 0) i = (i + 1) & t.mask;
    t.slots[i].tag.store(static_cast<uint32_t>(hash >> 32), std::memory_order_relaxed);
    t.slots[i].at.store(at, std::memory_order_release);
  }
  Slots* Grow() {
    auto t = std::make_unique<Slots>((tables_.back()->mask + 1) * 2);
    for (size_t i = 0; i + 1 < size_; ++i) Place(*t, hashes_[i], static_cast<uint32_t>(i + 1));
    tables_.push_back(std::move(t));
    current_.store(tables_.back().get(), std::memory_order_release);
    return tables_.back().get();
  }

  // What the scan's threads read for every key (written once, or at a growth) lies on
  // cache lines of its own, apart from what the calling thread writes at each insert:
  // sharing a line would have every insert take it back from the threads reading it.
  alignas(kLine) const size_t key_size_;
  const size_t max_values_;
  const size_t room_;
  std::unique_ptr<char[]> keys_;
  std::unique_ptr<uint32_t[]> key_at_;  // of keys of any length: where each starts, and ends
  std::atomic<Slots*> current_{nullptr};
  std::atomic<bool> full_{false};
  // The calling thread's alone.
  alignas(kLine) size_t size_ = 0;
  size_t bytes_ = 0;
  std::vector<uint64_t> hashes_;  // of each key, for growing
  std::vector<std::unique_ptr<Slots>> tables_;
};

ValueTally::Part::Part(const ValueTally& into, size_t key_size)
    : index_(*into.index_), table_(key_size, 0), ids_(sizeof(uint32_t), 0) {}

void ValueTally::Part::Add(std::string_view key, uint32_t recno) {
  const uint64_t hash = TallyHash(key);
  // Once the limits are reached no value is new to the tally: each is counted by its
  // position in it, or as one left out, and none is kept.
  if (index_.full()) return AddCollected(key, hash);
  TallyTable::Slot& slot = table_.Find(key, hash);
  if (slot.at != 0) {
    ++counts_[slot.at - 1];
    return;
  }
  table_.Insert(key, hash, &slot, 1);
  counts_.push_back(1);
  firsts_.push_back(recno);
  hashes_.push_back(hash);
  // Full before the look: the look misses no key, so a key it misses is never collected.
  const bool full = index_.full();
  const uint32_t at = index_.Find(key, hash);
  collected_.push_back(at == kNone && full ? kOver : at);
}

void ValueTally::Part::AddCollected(std::string_view key, uint64_t hash) {
  const uint32_t at = index_.Find(key, hash);
  if (at == kNone) {
    ++over_;
    return;
  }
  char bytes[sizeof at];
  std::memcpy(bytes, &at, sizeof at);
  const std::string_view id(bytes, sizeof bytes);
  const uint64_t id_hash = TallyHash(id);
  TallyTable::Slot& slot = ids_.Find(id, id_hash);
  if (slot.at != 0) {
    ++id_counts_[slot.at - 1];
    return;
  }
  ids_.Insert(id, id_hash, &slot, 1);
  id_at_.push_back(at);
  id_counts_.push_back(1);
}

void ValueTally::Part::Clear() {
  table_.Clear();
  counts_.clear();
  firsts_.clear();
  hashes_.clear();
  collected_.clear();
  ids_.Clear();
  id_at_.clear();
  id_counts_.clear();
  over_ = 0;
}

ValueTally::ValueTally(const ValueLimits& limits, size_t key_size)
    : index_(std::make_unique<Index>(limits, key_size)) {}
ValueTally::~ValueTally() = default;
ValueTally::ValueTally(ValueTally&&) noexcept = default;
ValueTally& ValueTally::operator=(ValueTally&&) noexcept = default;

std::string_view ValueTally::key(size_t i) const { return index_->Key(i); }
size_t ValueTally::key_bytes() const { return index_->bytes(); }

void ValueTally::Merge(Part& part) {
  // The entries are met in no order: each is asked for a few steps ahead.
  constexpr size_t kAhead = 8;
  const size_t n = part.firsts_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const uint32_t ahead = part.collected_[i + kAhead];
      if (ahead < kOver) __builtin_prefetch(&entries_[ahead], 1);
      if (ahead == kNone) index_->Prefetch(part.hashes_[i + kAhead]);
    }
    const uint32_t at = part.collected_[i];
    if (at == kOver) {
      uncollected_ += part.counts_[i];
    } else if (at != kNone) {
      entries_[at].count += part.counts_[i];
    } else {
      Add(part.table_.Key(i), part.hashes_[i], part.counts_[i], part.firsts_[i]);
    }
  }
  const size_t ids = part.id_at_.size();
  for (size_t i = 0; i < ids; ++i) {
    if (i + kAhead < ids) __builtin_prefetch(&entries_[part.id_at_[i + kAhead]], 1);
    entries_[part.id_at_[i]].count += part.id_counts_[i];
  }
  uncollected_ += part.over_;
}

void ValueTally::Add(std::string_view key, uint32_t count, uint32_t first) {
  Add(key, TallyHash(key), count, first);
}

void ValueTally::Add(std::string_view key, uint64_t hash, uint32_t count, uint32_t first) {
  if (const uint32_t at = index_->Find(key, hash); at != kNone) {
    entries_[at].count += count;
    return;
  }
  // A value's fate is settled where it is first met: the limits only ever tighten.
  if (!index_->Fits(key)) {
    uncollected_ += count;
    return;
  }
  index_->Insert(key, hash);
  entries_.push_back({count, first});
}

// A radix sort a byte of the count at a time, the lowest first: each pass keeps the order
// of equal bytes, so equal counts stay in the order met. Bytes that every count shares
// are skipped, and no pass looks an entry up out of order, as a comparison sort would.
std::vector<uint32_t> ValueTally::ByCount() const {
  const size_t n = entries_.size();
  std::vector<uint32_t> order(n), other(n);
  std::iota(order.begin(), order.end(), 0);
  for (int shift = 0; shift < 32; shift += 8) {
    // The byte of the count's complement, so that the largest counts come first.
    auto byte = [&](uint32_t i) { return (~entries_[i].count >> shift) & 0xFF; };
    std::array<size_t, 257> at{};
    for (size_t i = 0; i < n; ++i) ++at[byte(static_cast<uint32_t>(i)) + 1];
    if (std::find(at.begin() + 1, at.end(), n) != at.end()) continue;
    std::partial_sum(at.begin(), at.end(), at.begin());
    for (const uint32_t i : order) other[at[byte(i)]++] = i;
    order.swap(other);
  }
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
