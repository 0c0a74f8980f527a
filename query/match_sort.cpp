#include "query/match_sort.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <numeric>
#include <string_view>

#include "query/letter_fold.h"
#include "query/match_scan.h"
#include "runtime/base/cp437.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/scan_engine.h"
#include "runtime/xbase/workareas.h"

namespace varno {

namespace {

// Every key but a blank one starts with this byte, so that blanks sort first.
constexpr char kValued = 1;
// A long gathering asks whether to stop once this many records have gone by.
constexpr uint32_t kAskEvery = 1024;

// A character's place in the runtime's order, ASC() of it, in bytes that keep that order
// and never hold 0, which ends the folded part of a text's key: one byte below 0x80,
// else three starting at 0x80 or above.
void AppendRank(std::string& out, char32_t c) {
  const long rank = Asc(c);
  if (rank < 0x7F) {
    out += static_cast<char>(rank + 1);
    return;
  }
  out += static_cast<char>(0x80 + (rank >> 16));
  out += static_cast<char>((rank >> 8) & 0xFF);
  out += static_cast<char>(rank & 0xFF);
}

void AppendRanks(std::string& out, std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  for (size_t i = 0; i < text.size();) AppendRank(out, NextChar(text, i));
}

// A double's bits turned so that unsigned order is numeric order.
void AppendNumber(std::string& out, double d) {
  if (d == 0) d = 0;  // -0 with 0
  uint64_t bits = std::bit_cast<uint64_t>(d);
  bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

// Text orders by its letters with accents and case folded away first, so that an accented
// letter sorts beside its base letter, then as it stands.
void AppendText(std::string& out, std::string_view text) {
  if (IsAscii(text)) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    for (char c : text) out += static_cast<char>(UpperAscii(c) + 1);
    out += '\0';
    for (char c : text) out += static_cast<char>(c + 1);
    return;
  }
  AppendRanks(out, Utf8Upper(FoldDiacriticsUtf8(text)));
  out += '\0';
  AppendRanks(out, text);
}

bool AllPads(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// The distinct keys, each kept once, with an id by the order first met.
class KeySet {
 public:
  uint32_t Intern(std::string_view key) {
    if ((ends_.size() + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
      if (slots_[s] == 0) {
        bytes_ += key;
        ends_.push_back(bytes_.size());
        slots_[s] = static_cast<uint32_t>(ends_.size());
        return slots_[s] - 1;
      }
      if (Key(slots_[s] - 1) == key) return slots_[s] - 1;
    }
  }
  size_t size() const { return ends_.size(); }
  void Clear() {
    bytes_.clear();
    ends_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }
  std::string_view Key(uint32_t id) const {
    const size_t begin = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(bytes_).substr(begin, ends_[id] - begin);
  }

 private:
  static size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }
  void Grow() {
    slots_.assign(std::max<size_t>(slots_.size() * 2, 1024), 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t id = 0; id < ends_.size(); ++id) {
      size_t s = Hash(Key(id)) & mask;
      while (slots_[s] != 0) s = (s + 1) & mask;
      slots_[s] = id + 1;
    }
  }

  std::string bytes_;
  std::vector<size_t> ends_;     // where each key ends in bytes_
  std::vector<uint32_t> slots_;  // id + 1, 0 for a free slot
};

}  // namespace

void AppendOrderKey(const Value& v, bool blank, std::string& out) {
  if (blank || v.is_undefined()) return;
  out += kValued;
  switch (v.type()) {
    case Type::kChar:
    case Type::kMemo:
      AppendText(out, v.text());
      return;
    case Type::kLogical:
      out += v.logical() ? 'T' : 'F';
      return;
    default:
      AppendNumber(out, v.number());
  }
}

namespace {

// The matches' record numbers and the ids of their keys, a run of them a block, the runs
// in record order; and the distinct keys.
struct Run {
  std::vector<uint32_t> records, ids;
};
struct Gathered {
  std::vector<Run> runs;
  KeySet keys;
};

// Keys of a field read from a record's bytes, on any thread: text decoded from the
// table's code page, numbers and dates as the table reads them.
class KeyMaker {
 public:
  KeyMaker(const DbfTable& table, int field) : cp_(table.codepage()), f_(table.field(field)) {}
  // Whether the field's keys can be made from its bytes alone.
  bool works() const {
    return (f_.type == 'C' && f_.stored == 'C') || (f_.type == 'N' && (f_.stored == 'N' || f_.stored == 'F')) ||
           (f_.type == 'D' && f_.stored == 'D') || (f_.type == 'L' && f_.stored == 'L');
  }
  std::string_view Bytes(const uint8_t* record) const {
    return std::string_view(reinterpret_cast<const char*>(record + f_.offset),
                            static_cast<size_t>(f_.size));
  }
  void Make(const uint8_t* record, std::string& text, std::string& out) const {
    const uint8_t* p = record + f_.offset;
    const std::string_view bytes = Bytes(record);
    if (f_.type == 'L') {
      if (!bytes.empty() && std::string_view("TtYyFfNn").find(bytes[0]) != std::string_view::npos) {
        AppendOrderKey(Value::Logical(std::string_view("TtYy").find(bytes[0]) != std::string_view::npos), false, out);
      }
      return;
    }
    if (AllPads(bytes)) return;
    out += kValued;
    if (f_.type == 'C') {
      text.clear();
      cp_.DecodeField(bytes, static_cast<size_t>(f_.width), text);
      AppendText(out, text);
    } else {
      AppendNumber(out, f_.type == 'D' ? DecodeDate(p, bytes.size()) : DecodeNumeric(p, bytes.size()));
    }
  }

 private:
  const CodePage& cp_;
  const FieldDesc& f_;
};

// Each block's matches with keys of their own, their distinct keys interned where the
// block is scanned; merged in record order into one set of keys.
class KeySink : public PooledSink {
 public:
  KeySink(const KeyMaker& make, Gathered& out) : make_(make), out_(out) {}

  bool Merge(Part& part) override {
    auto& p = static_cast<KeyPart&>(part);
    global_.resize(p.keys.size());
    for (uint32_t id = 0; id < global_.size(); ++id) global_[id] = out_.keys.Intern(p.keys.Key(id));
    for (uint32_t& id : p.run.ids) id = global_[id];
    out_.runs.push_back(std::move(p.run));
    return true;
  }

 protected:
  std::unique_ptr<Part> MakePart() override { return std::make_unique<KeyPart>(make_); }
  void Clear(Part& part) override {
    auto& p = static_cast<KeyPart&>(part);
    p.run.records.clear();
    p.run.ids.clear();
    p.keys.Clear();
    p.bytes.Clear();
    p.key_of.clear();
  }

 private:
  // A key is made once for each distinct field's bytes of the block.
  struct KeyPart : Part {
    explicit KeyPart(const KeyMaker& m) : make(m) {}
    void Add(const ScanRecord& r) override {
      const uint32_t raw = bytes.Intern(make.Bytes(r.bytes));
      if (raw == key_of.size()) {
        key.clear();
        make.Make(r.bytes, text, key);
        key_of.push_back(keys.Intern(key));
      }
      run.records.push_back(r.recno);
      run.ids.push_back(key_of[raw]);
    }
    const KeyMaker& make;
    Run run;
    KeySet keys;
    KeySet bytes;                  // the field's bytes met
    std::vector<uint32_t> key_of;  // the key id of each
    std::string text, key;
  };

  const KeyMaker& make_;
  Gathered& out_;
  std::vector<uint32_t> global_;
};

// The gathering one record at a time, for fields whose values only the table reads.
bool GatherSerially(WorkArea& area, CompiledExpr& query, int field,
                    const std::function<bool()>& stop, Gathered& got) {
  MatchScan scan(area, query);
  if (stop) scan.set_stop(stop, kAskEvery);
  Run& run = got.runs.emplace_back();
  std::string key;
  for (uint32_t r = scan.Next(0); r != 0; r = scan.Next(r)) {
    const DbfCursor& at = *area.cursor();
    const FieldDesc& f = at.table().field(field);
    key.clear();
    const std::string_view bytes = at.FieldBytes(field);
    const bool blank =
        f.type == 'L' ? bytes.empty() || std::string_view("TtYyFfNn").find(bytes[0]) ==
                                              std::string_view::npos
                      : f.type != 'M' && AllPads(bytes);
    const Value v = blank ? Value() : at.FieldValue(field);
    AppendOrderKey(v, blank || (f.type == 'M' && v.text().empty()), key);
    run.records.push_back(r);
    run.ids.push_back(got.keys.Intern(key));
  }
  return !scan.stopped() && !scan.given_up();
}

bool Gather(WorkArea& area, CompiledExpr& query, int field, const std::function<bool()>& stop,
            Gathered& got) {
  const KeyMaker make(*area.table(), field);
  if (!make.works() || area.index_order() != 0) return GatherSerially(area, query, field, stop, got);
  CompiledExpr::Scan trust(query);
  KeySink sink(make, got);
  ScanOptions o;
  o.skip_deleted = area.hides_deleted();
  uint32_t asked_at = 0;
  if (stop) {
    o.stop = [&](uint32_t last) {
      if (last - asked_at < kAskEvery) return false;
      asked_at = last;
      return stop();
    };
  }
  const ScanEnd end = Scanner().Run(area, &query, sink, o);
  return end.why == ScanEnd::Why::kDone;
}

}  // namespace

std::optional<std::vector<uint32_t>> SortMatches(WorkArea& area, CompiledExpr& query, int field,
                                                 bool descending,
                                                 const std::function<bool()>& stop) {
  Gathered got;
  if (!Gather(area, query, field, stop, got)) return std::nullopt;
  const KeySet& keys = got.keys;
  // The rank of each distinct key, then the matches placed by rank, in record order
  // within one.
  std::vector<uint32_t> by_key(keys.size());
  std::iota(by_key.begin(), by_key.end(), 0);
  std::sort(by_key.begin(), by_key.end(),
            [&](uint32_t a, uint32_t b) { return keys.Key(a) < keys.Key(b); });
  std::vector<uint32_t> rank_of(keys.size());
  for (size_t rank = 0; rank < by_key.size(); ++rank) {
    rank_of[by_key[rank]] = static_cast<uint32_t>(descending ? by_key.size() - 1 - rank : rank);
  }
  std::vector<uint32_t> first(keys.size() + 1, 0);
  for (const Run& run : got.runs) {
    for (uint32_t id : run.ids) ++first[rank_of[id] + 1];
  }
  std::partial_sum(first.begin(), first.end(), first.begin());
  std::vector<uint32_t> sorted(first.back());
  for (const Run& run : got.runs) {
    for (size_t i = 0; i < run.records.size(); ++i) sorted[first[rank_of[run.ids[i]]]++] = run.records[i];
  }
  return sorted;
}

}  // namespace varno
