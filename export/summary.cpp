#include "export/summary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "runtime/base/codepage.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

namespace {

std::string Shortest(double n) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

// The text of a value as the exports write it.
std::string TextOf(const FieldCell& c) {
  switch (c.kind) {
    case FieldCell::Kind::kLogical:
      return c.logical ? "true" : "false";
    default:
      return c.text;
  }
}


// A number met, kept by a block for the least and greatest value.
struct Candidate {
  uint32_t recno = 0;
  double number = 0;
  std::optional<Decimal> exact;
  std::string text;
};

// The least and greatest value after one more number, `first` when it is the first:
// compared exactly while every value is exact (the first met kept among equals), then
// as doubles (the last met taken among equals).
void Extremes(FieldSummary& s, bool first, const Candidate& c) {
  if (first || c.number < s.low) s.low = c.number;
  if (first || c.number > s.high) s.high = c.number;
  if (first) {
    s.exact_min = s.exact_max = c.exact;
    s.min = s.max = c.text;
    return;
  }
  if (c.exact && s.exact_min && s.exact_max) {
    if (Compare(*c.exact, *s.exact_min) < 0) s.exact_min = c.exact, s.min = c.text;
    if (Compare(*c.exact, *s.exact_max) > 0) s.exact_max = c.exact, s.max = c.text;
    return;
  }
  s.exact_min.reset();
  s.exact_max.reset();
  if (c.number <= s.low) s.min = c.text;
  if (c.number >= s.high) s.max = c.text;
}

// `sum` + `d`, exactly; nothing when either is not exact or the sum would overflow.
std::optional<Decimal> Plus(const std::optional<Decimal>& sum, std::optional<Decimal> d) {
  if (!sum || !d) return std::nullopt;
  const int scale = std::max(d->scale, sum->scale);
  Decimal total = *sum;
  if (!total.Rescale(scale) || !d->Rescale(scale)) return std::nullopt;
  total.mantissa += d->mantissa;
  return total;
}

// The numbers of one block, as far as the least and greatest value of all the blocks
// depend on them: the block's first number; the first least and greatest (exactly) of
// the numbers before the first that is not exact (the turn), and the turn; the last
// least and greatest (as doubles) from the turn on, and of the whole block. Replayed in
// record order after the blocks before, these few give what all of the block's numbers
// give (see Extremes): the ones left out could only be overtaken.
struct NumberPart {
  std::optional<Candidate> first, prefix_min, prefix_max, turn, suffix_min, suffix_max,
      all_min, all_max;
  std::optional<Decimal> exact_sum = Decimal{};
  DoubleSum sum;

  void Add(uint32_t recno, const FieldCell& c) {
    Candidate n{recno, c.number, Decimal::Parse(c.text), c.text};
    sum.Add(n.number);
    exact_sum = Plus(exact_sum, n.exact);
    if (!first) first = n;
    if (!turn && n.exact) {
      if (!prefix_min || Compare(*n.exact, *prefix_min->exact) < 0) prefix_min = n;
      if (!prefix_max || Compare(*n.exact, *prefix_max->exact) > 0) prefix_max = n;
    }
    if (!turn && !n.exact) turn = n;
    if (turn) Last(suffix_min, suffix_max, n);
    Last(all_min, all_max, n);
  }
  // The last least and greatest of the numbers that are not NaN.
  static void Last(std::optional<Candidate>& min, std::optional<Candidate>& max,
                   const Candidate& n) {
    if (n.number != n.number) return;
    if (!min || n.number <= min->number) min = n;
    if (!max || n.number >= max->number) max = n;
  }
  // Onto `s`, which has `before` numbers from the blocks before.
  void MergeInto(FieldSummary& s, uint32_t before) const {
    std::array<const Candidate*, 8> met;
    size_t n = 0;
    for (const auto* c : {&first, &prefix_min, &prefix_max, &turn, &suffix_min, &suffix_max,
                          &all_min, &all_max}) {
      if (*c) met[n++] = &**c;
    }
    // In record order, each record once.
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = i; j > 0 && met[j - 1]->recno > met[j]->recno; --j) std::swap(met[j - 1], met[j]);
    }
    for (size_t i = 0; i < n; ++i) {
      if (i == 0 || met[i]->recno != met[i - 1]->recno) Extremes(s, before++ == 0, *met[i]);
    }
    s.sum.Add(sum);
    s.exact_sum = Plus(s.exact_sum, exact_sum);
  }
};

// One field's figures over one block.
struct FieldPart {
  FieldPart(const ValueTally& into, size_t key_size) : tally(into, key_size) {}
  void Clear() {
    non_blank = blank = trues = falses = 0;
    number = NumberPart();
    tally.Clear();
  }

  uint32_t non_blank = 0, blank = 0;
  NumberPart number;
  int32_t earliest = 0, latest = 0;
  uint32_t trues = 0, falses = 0;
  size_t shortest = 0, longest = 0;
  ValueTally::Part tally;
};

// The bytes of the keys a field's values are tallied under; 0 for any length.
size_t KeySize(const FieldDesc& f) {
  if (f.type == 'M') return 0;
  return f.stored == 'L' ? 1 : static_cast<size_t>(f.size);
}

}  // namespace

// Doubles summed as Shewchuk's partials: each Add keeps the sum exact in a few doubles
// of increasing magnitude that do not overlap.
void DoubleSum::Add(double x) {
  if (!std::isfinite(x)) {
    special_ += x;
    has_special_ = true;
    return;
  }
  size_t i = 0;
  for (double y : partials_) {
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    const double lo = y - (hi - x);
    if (lo != 0) partials_[i++] = lo;
    x = hi;
  }
  partials_.resize(i);
  if (!std::isfinite(x)) {  // the sum overflowed
    special_ += x;
    has_special_ = true;
    partials_.clear();
    return;
  }
  partials_.push_back(x);
}

void DoubleSum::Add(const DoubleSum& other) {
  for (double p : other.partials_) Add(p);
  if (other.has_special_) {
    special_ += other.special_;
    has_special_ = true;
  }
}

double DoubleSum::value() const {
  if (has_special_) return special_;
  size_t n = partials_.size();
  if (n == 0) return 0;
  double hi = partials_[--n], lo = 0;
  while (n > 0) {
    const double x = hi, y = partials_[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0) break;
  }
  // Half-way between two doubles: the rest below decides which way to round.
  if (n > 0 && ((lo < 0 && partials_[n - 1] < 0) || (lo > 0 && partials_[n - 1] > 0))) {
    const double y = lo * 2, x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

std::string FieldSummary::SumText() const {
  if (non_blank == 0) return "";
  return exact_sum ? exact_sum->Text() : Shortest(sum.value());
}

std::string FieldSummary::MeanText() const {
  if (non_blank == 0) return "";
  if (!exact_sum) return Shortest(sum.value() / non_blank);
  return exact_sum->Divided(non_blank, exact_sum->scale + 2).Text();
}

// The figures of one block of matches, a FieldPart a field.
class MatchSummary::Part : public ScanSink::Part {
 public:
  Part(const DbfTable& table, const std::vector<FieldSummary>& fields) : table_(table) {
    for (const FieldSummary& s : fields) {
      fields_.push_back({s.field, s.type});
      parts_.emplace_back(s.tally, KeySize(table.field(s.field)));
    }
  }

  void Add(const ScanRecord& r) override {
    ++records_;
    for (size_t i = 0; i < fields_.size(); ++i) Add(fields_[i], parts_[i], r);
  }

  void Clear() {
    records_ = 0;
    for (FieldPart& p : parts_) p.Clear();
  }

 private:
  friend class MatchSummary;
  struct Field {
    int field;
    char type;
  };

  void Add(const Field& f, FieldPart& p, const ScanRecord& r) {
    ReadCell(table_, f.field, r.bytes, cell_);
    const FieldCell& c = cell_;
    if (c.kind == FieldCell::Kind::kNull || (c.kind == FieldCell::Kind::kText && c.text.empty())) {
      ++p.blank;
      return;
    }
    const bool first = p.non_blank++ == 0;
    switch (c.kind) {
      case FieldCell::Kind::kNumber:
        p.number.Add(r.recno, c);
        break;
      case FieldCell::Kind::kDate:
        if (first || c.date < p.earliest) p.earliest = c.date;
        if (first || c.date > p.latest) p.latest = c.date;
        break;
      case FieldCell::Kind::kLogical:
        ++(c.logical ? p.trues : p.falses);
        break;
      default: {
        const size_t length = CharCount(c.text);
        if (first || length < p.shortest) p.shortest = length;
        if (first || length > p.longest) p.longest = length;
        break;
      }
    }
    p.tally.Add(f.type == 'M' ? std::string_view(c.text) : TallyKey(table_, f.field, r.bytes),
                r.recno);
  }

  const DbfTable& table_;
  std::vector<Field> fields_;
  std::vector<FieldPart> parts_;
  uint32_t records_ = 0;
  FieldCell cell_;
};

constexpr uint32_t kBlockRecords = 4096;

class MatchSummary::Blocks : public RowsSink {
 public:
  explicit Blocks(MatchSummary& summary) : summary_(summary) {}
  // A part keeps each distinct value of its block, of every field: smaller blocks keep
  // the parts in flight (a few a thread) small.
  uint32_t block_records() const override { return kBlockRecords; }
  bool Merge(ScanSink::Part& part) override {
    summary_.Merge(static_cast<MatchSummary::Part&>(part));
    return true;
  }

 protected:
  std::unique_ptr<ScanSink::Part> MakePart() override {
    return std::make_unique<MatchSummary::Part>(summary_.table_, summary_.fields_);
  }
  void Clear(ScanSink::Part& part) override { static_cast<MatchSummary::Part&>(part).Clear(); }

 private:
  MatchSummary& summary_;
};

MatchSummary::MatchSummary(const DbfCursor& at, const ValueLimits& limits)
    : table_(at.table()), at_(at), limits_(limits) {}
MatchSummary::~MatchSummary() = default;

Status MatchSummary::Begin(const std::vector<int>& fields) {
  for (int f : fields) {
    FieldSummary s(limits_, KeySize(table_.field(f)));
    s.field = f;
    s.type = table_.field(f).type;
    fields_.push_back(std::move(s));
  }
  blocks_ = std::make_unique<Blocks>(*this);
  return Status();
}

RowsSink* MatchSummary::ByRecord() { return blocks_.get(); }

Status MatchSummary::Row() {
  Part part(table_, fields_);
  part.Add({at_.recno(), at_.record()});
  Merge(part);
  return Status();
}

void MatchSummary::Merge(Part& part) {
  records_ += part.records_;
  for (size_t i = 0; i < fields_.size(); ++i) {
    FieldSummary& s = fields_[i];
    FieldPart& p = part.parts_[i];
    s.blank += p.blank;
    if (p.non_blank == 0) continue;
    const bool first = s.non_blank == 0;
    p.number.MergeInto(s, s.non_blank);
    s.non_blank += p.non_blank;
    if (first || p.earliest < s.earliest) s.earliest = p.earliest;
    if (first || p.latest > s.latest) s.latest = p.latest;
    s.trues += p.trues;
    s.falses += p.falses;
    if (first || p.shortest < s.shortest) s.shortest = p.shortest;
    if (first || p.longest > s.longest) s.longest = p.longest;
    s.tally.Merge(p.tally);
  }
}

std::string MostFrequent(const DbfTable& table, int field, uint32_t recno) {
  DbfCursor at(table);
  at.Goto(recno);
  FieldCell c;
  ReadCell(at, field, c);
  return TextOf(c);
}

std::string CsvField(std::string_view text, bool alone) {
  if (text.empty()) return alone ? "\"\"" : "";
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void WriteSummaryCsv(DbfTable& table, const MatchSummary& summary, std::ostream& out,
                     const std::string& label, bool header) {
  if (header && !label.empty()) out << "table,";
  if (header)
    out << "field,type,non_blank,blank,min,max,sum,mean,earliest,latest,true,false,unset,"
           "shortest,longest,distinct,most_frequent,most_frequent_count\r\n";
  for (const FieldSummary& s : summary.fields()) {
    std::string line = label.empty() ? "" : CsvField(label) + ",";
    line += CsvField(table.codepage().Decode(table.field(s.field).stored_name));
    line += ',';
    line += s.type;
    line += ',' + std::to_string(s.non_blank) + ',' + std::to_string(s.blank) + ',';
    if (s.type == 'N') {
      line += CsvField(s.min) + ',' + CsvField(s.max) + ',' + s.SumText() + ',' + s.MeanText();
    } else {
      line += ",,,";
    }
    line += ',';
    if (s.type == 'D' && s.non_blank > 0)
      line += IsoDate(s.earliest) + ',' + IsoDate(s.latest);
    else
      line += ',';
    line += ',';
    if (s.type == 'L') {
      line +=
          std::to_string(s.trues) + ',' + std::to_string(s.falses) + ',' + std::to_string(s.blank);
    } else {
      line += ",,";
    }
    line += ',';
    if ((s.type == 'C' || s.type == 'M') && s.non_blank > 0) {
      line += std::to_string(s.shortest) + ',' + std::to_string(s.longest);
    } else {
      line += ',';
    }
    line += ',';
    line += (s.tally.complete() ? "" : ">=") + std::to_string(s.tally.size());
    std::vector<uint32_t> order = s.tally.ByCount();
    if (order.empty()) {
      line += ",,";
    } else {
      line += ',' + CsvField(MostFrequent(table, s.field, s.tally.entry(order[0]).first)) + ',' +
              std::to_string(s.tally.entry(order[0]).count);
    }
    out << line << "\r\n";
  }
}

}  // namespace varno
