#include "query/value_counts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <set>

#include "export/value_tally.h"
#include "query/letter_fold.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan_engine.h"
#include "runtime/xbase/workareas.h"

namespace varno {

// How a value's key is read back.
enum class ValueCounts::Kind : uint8_t {
  kText,      // a character field's bytes in the table's code page
  kDigits,    // a numeric field's bytes
  kDate,      // a date field's YYYYMMDD
  kLogical,   // "T", "F" or " "
  kOther,     // another dialect's field, read through the table from the first record
  kComputed,  // an expression's value: a type letter, then the value's bytes
};

namespace {

bool AllPads(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Whether a numeric field's bytes are its number as the field writes it: blanks, a sign
// only before a number that is not 0, the integer digits without leading zeros, then
// `decimals` digits after the point; of at most 15 digits, that a double tells apart.
bool AsWritten(std::string_view k, int decimals) {
  size_t i = k.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  const bool negative = k[i] == '-';
  if (negative) ++i;
  const size_t whole = i;
  bool nonzero = false;
  auto digits = [&] {
    const size_t from = i;
    for (; i < k.size() && k[i] >= '0' && k[i] <= '9'; ++i) nonzero |= k[i] != '0';
    return i - from;
  };
  const size_t whole_digits = digits();
  if (whole_digits == 0 || (whole_digits > 1 && k[whole] == '0')) return false;
  size_t all = whole_digits;
  if (decimals > 0) {
    if (i == k.size() || k[i] != '.') return false;
    ++i;
    const size_t fraction = digits();
    if (fraction != static_cast<size_t>(decimals)) return false;
    all += fraction;
  }
  return i == k.size() && all <= 15 && !(negative && !nonzero);
}

// A logical field's byte as one of its three values.
std::string_view LogicalKey(uint8_t b) {
  if (DecodeLogical(b)) return "T";
  if (b == 'F' || b == 'f' || b == 'N' || b == 'n') return "F";
  return " ";
}

// A computed value as a key, in `out`.
void ComputedKey(const Value& v, std::string& out) {
  out.assign(1, static_cast<char>(v.type()));
  switch (v.type()) {
    case Type::kNumber: {
      const double n = v.number() == 0 ? 0 : v.number();  // -0 is 0
      out.append(reinterpret_cast<const char*>(&n), sizeof n);
      break;
    }
    case Type::kDate:
    case Type::kLogical: {
      const int32_t d = static_cast<int32_t>(v.number());
      out.append(reinterpret_cast<const char*>(&d), sizeof d);
      break;
    }
    default:
      if (v.is_text()) out += v.text();
  }
}

Value FromComputedKey(std::string_view key) {
  const Type type = static_cast<Type>(key[0]);
  key.remove_prefix(1);
  switch (type) {
    case Type::kNumber: {
      double n;
      std::memcpy(&n, key.data(), sizeof n);
      return Value::Number(n);
    }
    case Type::kDate:
    case Type::kLogical: {
      int32_t d;
      std::memcpy(&d, key.data(), sizeof d);
      return type == Type::kDate ? Value::Date(d) : Value::Logical(d != 0);
    }
    case Type::kChar:
    case Type::kMemo:
      return Value::Char(std::string(key));
    default:
      return Value();
  }
}

}  // namespace

// The values of one block of records, each once with its count and first record.
class ValueCounts::Part : public ScanSink::Part {
 public:
  Part(const KeyOf& key_of, const ValueTally& into, size_t key_size)
      : tally(into, key_size), key_of_(key_of) {}

  void Add(const ScanRecord& r) override {
    std::string_view key;
    if (!key_of_(r, key, buf_)) {
      given_up_ = true;
      return;
    }
    ++records;
    tally.Add(key, r.recno);
  }
  bool Done() const override { return given_up_; }
  bool given_up() const { return given_up_; }
  void Clear() {
    tally.Clear();
    records = 0;
    given_up_ = false;
  }

  ValueTally::Part tally;
  uint32_t records = 0;

 private:
  const KeyOf& key_of_;
  std::string buf_;
  bool given_up_ = false;
};

// Blocks are merged in record order, so the values collected, their first records and
// the limits come out as one pass over the records gives them.
class ValueCounts::Sink : public PooledSink {
 public:
  Sink(ValueCounts& counts, KeyOf key_of, size_t key_size)
      : counts_(counts), key_of_(std::move(key_of)), key_size_(key_size) {}

  bool Merge(ScanSink::Part& part) override {
    auto& p = static_cast<ValueCounts::Part&>(part);
    counts_.records_ += p.records;
    counts_.tally_->Merge(p.tally);
    return !p.given_up();
  }

 protected:
  std::unique_ptr<ScanSink::Part> MakePart() override {
    return std::make_unique<ValueCounts::Part>(key_of_, *counts_.tally_, key_size_);
  }
  void Clear(ScanSink::Part& part) override { static_cast<ValueCounts::Part&>(part).Clear(); }

 private:
  ValueCounts& counts_;
  const KeyOf key_of_;
  const size_t key_size_;
};

ValueCounts::ValueCounts(WorkArea& area, const Limits& limits)
    : area_(&area), limits_(limits), kind_(Kind::kComputed) {}
ValueCounts::ValueCounts(ValueCounts&&) noexcept = default;
ValueCounts& ValueCounts::operator=(ValueCounts&&) noexcept = default;
ValueCounts::~ValueCounts() = default;

Result<ValueCounts> ValueCounts::Scan(Core& rt, std::string_view left, const Limits& limits,
                                      const StopAsk& stop, CompiledExpr* within) {
  ValueScan scan(rt, left, limits, stop, within);
  if (std::optional<ScanTask> task = scan.task()) {
    RunScan(*task->area, task->cond, *task->sink, task->options);
  }
  return scan.End();
}

ValueScan::ValueScan(Core& rt, std::string_view left, const ValueCounts::Limits& limits,
                     const ValueCounts::StopAsk& stop, CompiledExpr* within)
    : stop_(stop) {
  WorkArea& area = rt.areas.current();
  if (!area.in_use()) {
    status_ = Status::Error("no table in use");
    return;
  }
  counts_.emplace(ValueCounts(area, limits));
  counts_->within_ = within;
  ValueCounts::Keys keys;
  const int field = area.table()->FindField(AllTrim(left));
  if (field >= 0 && area.table()->field(field).type != 'M') {
    keys = counts_->FieldKeys(field);
  } else {
    auto compiled = rt.expr.Compile(left);
    if (!compiled.ok()) {
      status_ = compiled.status();
      return;
    }
    left_ = std::move(*compiled);
    trust_.emplace(*left_);
    keys = counts_->ComputedKeys(*left_);
  }
  counts_->tally_ = std::make_unique<ValueTally>(limits, keys.key_size);
  sink_ = std::make_unique<ValueCounts::Sink>(*counts_, std::move(keys.key_of), keys.key_size);
  options_.serial = keys.serial;
  options_.skip_deleted = area.hides_deleted();
  // The stop is asked at the end of each block (of about a mebibyte of records).
  options_.stop = [this](uint32_t last) {
    if (!stop_ || !stop_(last)) return false;
    counts_->stopped_at_ = last;
    return true;
  };
}

ValueScan::~ValueScan() = default;

std::optional<ScanTask> ValueScan::task() {
  if (!status_.ok()) return std::nullopt;
  ScanTask task;
  task.area = counts_->area_;
  task.cond = counts_->within_;
  task.sink = sink_.get();
  task.options = options_;
  return task;
}

Result<ValueCounts> ValueScan::End() {
  if (!status_.ok()) return status_;
  trust_.reset();
  counts_->uncollected_ = counts_->tally_->uncollected();
  counts_->Finish();
  return std::move(*counts_);
}

ValueCounts::Keys ValueCounts::FieldKeys(int field) {
  const DbfTable& table = *area_->table();
  const FieldDesc& f = table.field(field);
  field_ = field;
  switch (f.stored) {
    case 'C':
      kind_ = f.text ? Kind::kText : Kind::kOther;
      break;
    case 'N':
    case 'F':
      kind_ = Kind::kDigits;
      break;
    case 'D':
      kind_ = Kind::kDate;
      break;
    case 'L':
      kind_ = Kind::kLogical;
      break;
    default:
      kind_ = Kind::kOther;
  }
  const size_t offset = f.offset;
  if (f.null_bit >= 0 || f.length_bit >= 0) {
    // Read through the table, as queries read it: NULL is the blank value of its type,
    // and a V field's bytes beyond its length are not part of it.
    kind_ = Kind::kOther;
    return {[&table, field](const ScanRecord& r, std::string_view& key, std::string& bytes) {
              ComputedKey(table.FieldValueOf(field, r.bytes), bytes);
              // Text compares without its trailing blanks (TRIM(X)=="A" holds for "A  ").
              if (bytes[0] == static_cast<char>(Type::kChar)) {
                bytes.erase(std::max<size_t>(1, bytes.find_last_not_of(' ') + 1));
              }
              key = bytes;
              return true;
            },
            0, false};
  }
  keys_are_bytes_ = true;
  if (kind_ == Kind::kLogical) {
    key_size_ = 1;
    return {[offset](const ScanRecord& r, std::string_view& key, std::string&) {
              key = LogicalKey(r.bytes[offset]);
              return true;
            },
            1, false};
  }
  const size_t size = static_cast<size_t>(f.size);
  key_size_ = size;
  return {[offset, size](const ScanRecord& r, std::string_view& key, std::string&) {
            key = std::string_view(reinterpret_cast<const char*>(r.bytes) + offset, size);
            return true;
          },
          size, false};
}

void ValueCounts::Finish() {
  if (!keys_are_bytes_) return;
  if (kind_ == Kind::kLogical || kind_ == Kind::kDigits || kind_ == Kind::kDate) {
    MergeCompared(key_size_);
  }
}

// A field's bytes as queries compare them: a number's value (a blank is 0, -0 is 0), a
// date's day (a blank or unreadable date is the empty date), a logical true or false.
std::string ValueCounts::ComparedKey(std::string_view key) {
  switch (kind_) {
    case Kind::kDigits: {
      const double n = FieldValueOfKey(key).number();
      const double zeroed = n == 0 ? 0 : n;
      return std::string(reinterpret_cast<const char*>(&zeroed), sizeof zeroed);
    }
    case Kind::kDate: {
      const int32_t d = FieldValueOfKey(key).date();
      return std::string(reinterpret_cast<const char*>(&d), sizeof d);
    }
    case Kind::kLogical:
      return FieldValueOfKey(key).logical() ? "T" : "F";
    default:
      return std::string(key);
  }
}

// The field's bytes read through the table, as every reader of the field reads them, in
// a record of blanks.
Value ValueCounts::FieldValueOfKey(std::string_view key) {
  const DbfTable& table = *area_->table();
  record_.resize(table.record_length(), ' ');
  std::copy(key.begin(), key.end(),
            record_.begin() + static_cast<std::ptrdiff_t>(table.field(field_).offset));
  return table.FieldValueOf(field_, record_.data());
}

// Values whose bytes differ but which every query compares as one become one value, so
// that the term built for a value counts what was counted for it: a blank number with 0,
// an unset logical with false. It keeps the place and first record of the first of them
// met, and the bytes of the first that is not blank: a value the records hold, blank only
// when all of them are.
void ValueCounts::MergeCompared(size_t key_size) {
  // Numbers as the field writes them are one a value: only the others, and those that
  // write the same numbers, are compared.
  std::set<std::string, std::less<>> twins;
  const int decimals = kind_ == Kind::kDigits ? area_->table()->field(field_).decimals : 0;
  if (kind_ == Kind::kDigits) {
    char buf[64];
    for (size_t i = 0; i < size(); ++i) {
      const std::string_view key = Key(i);
      if (AsWritten(key, decimals)) continue;
      const double n = FieldValueOfKey(key).number();
      std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(key.size()), decimals,
                    n == 0 ? 0 : n);
      twins.insert(buf);
    }
    if (twins.empty()) return;
  }
  // Each compared key once, counting the position of its merged value.
  TallyTable at(0, 0);
  std::vector<Entry> merged;
  std::vector<uint32_t> bytes_of;  // the value whose bytes each merged one keeps
  for (size_t i = 0; i < size(); ++i) {
    if (kind_ == Kind::kDigits && AsWritten(Key(i), decimals) && twins.count(Key(i)) == 0) {
      merged.push_back(entry(i));
      bytes_of.push_back(static_cast<uint32_t>(i));
      continue;
    }
    const std::string compared = ComparedKey(Key(i));
    const uint64_t hash = TallyHash(compared);
    TallyTable::Slot& slot = at.Find(compared, hash);
    if (slot.at == 0) {
      at.Insert(compared, hash, &slot, static_cast<uint32_t>(merged.size()));
      merged.push_back(entry(i));
      bytes_of.push_back(static_cast<uint32_t>(i));
      continue;
    }
    const uint32_t m = slot.count;
    merged[m].count += entry(i).count;
    if (AllPads(Key(bytes_of[m])) && !AllPads(Key(i))) bytes_of[m] = static_cast<uint32_t>(i);
  }
  if (merged.size() == size()) return;
  auto tally = std::make_unique<ValueTally>(limits_, key_size);
  for (size_t i = 0; i < merged.size(); ++i) {
    tally->Add(Key(bytes_of[i]), merged[i].count, merged[i].first);
  }
  tally_ = std::move(tally);
}

// The expression is evaluated with the work area on each record, on the calling thread.
ValueCounts::Keys ValueCounts::ComputedKeys(CompiledExpr& left) {
  kind_ = Kind::kComputed;
  return {[&left](const ScanRecord&, std::string_view& key, std::string& bytes) {
            const Value v = left.Eval();
            if (left.given_up()) return false;
            ComputedKey(v, bytes);
            key = bytes;
            return true;
          },
          0, true};
}

std::string_view ValueCounts::Key(size_t i) const { return tally_->key(i); }

bool ValueCounts::blank(size_t i) const {
  const std::string_view key = Key(i);
  // Binary numbers of other dialects hold NULs for 0.
  if (kind_ == Kind::kOther && keys_are_bytes_) {
    return area_->table()->field(field_).type == 'C' && AllPads(key);
  }
  if (kind_ != Kind::kComputed && kind_ != Kind::kOther) return AllPads(key);
  const Type type = static_cast<Type>(key[0]);
  return type == Type::kUndefined ||
         ((type == Type::kChar || type == Type::kMemo) && AllPads(key.substr(1)));
}

Value ValueCounts::ValueOf(size_t i) {
  const std::string_view key = Key(i);
  switch (kind_) {
    case Kind::kText:
    case Kind::kDigits:
    case Kind::kDate:
    case Kind::kLogical:
      return FieldValueOfKey(key);
    case Kind::kOther:
      area_->Goto(entry(i).first);
      return area_->cursor()->FieldValue(field_);
    case Kind::kComputed:
      return FromComputedKey(key);
  }
  return Value();
}

std::vector<uint32_t> ValueCounts::ByCount() const { return tally_->ByCount(); }

std::vector<uint32_t> ValueCounts::ByValue() {
  // Blanks, then numbers (dates and logicals by their number), then text; the numbers
  // and the texts are kept only for the values that have them.
  const size_t n = size();
  std::vector<uint8_t> rank(n);
  std::vector<double> numbers;
  std::string texts;
  texts.reserve(tally_->key_bytes());
  std::vector<uint32_t> text_at(1, 0);
  text_at.reserve(n + 1);
  // Texts order by their letters with accents and case folded away first, so that an
  // accented letter sorts beside its base letter in every code page; then as they stand.
  std::string folded;
  std::vector<uint32_t> folded_at(1, 0);
  for (size_t i = 0; i < n; ++i) {
    const Value v = ValueOf(i);
    rank[i] = blank(i) ? 0 : v.is_text() ? 2 : 1;
    if (rank[i] == 2) {
      texts += v.text();
      folded += Utf8Upper(FoldDiacriticsUtf8(v.text()));
    }
    text_at.push_back(static_cast<uint32_t>(texts.size()));
    folded_at.push_back(static_cast<uint32_t>(folded.size()));
    if (rank[i] != 1) continue;
    if (numbers.empty()) numbers.resize(n);
    numbers[i] = v.number();
  }
  auto text = [&](uint32_t i) {
    return std::string_view(texts).substr(text_at[i], text_at[i + 1] - text_at[i]);
  };
  auto folded_text = [&](uint32_t i) {
    return std::string_view(folded).substr(folded_at[i], folded_at[i + 1] - folded_at[i]);
  };
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (rank[a] != rank[b]) return rank[a] < rank[b];
    if (rank[a] == 1 && numbers[a] != numbers[b]) return numbers[a] < numbers[b];
    if (rank[a] == 2) {
      int c = CompareUtf8(folded_text(a), folded_text(b));
      if (c == 0) c = CompareUtf8(text(a), text(b));
      if (c != 0) return c < 0;
    }
    return a < b;
  });
  return order;
}

}  // namespace varno
