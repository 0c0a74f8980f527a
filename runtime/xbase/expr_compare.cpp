#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "runtime/base/codepage.h"
#include "runtime/base/date.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr_fields.h"
#include "runtime/xbase/expr_functions.h"
#include "runtime/xbase/expr_names.h"
#include "runtime/xbase/expr_ops.h"
#include "runtime/xbase/expr_refine.h"

namespace varno::expr {

namespace {

// Field texts up to this many bytes are upper-cased on the stack.
constexpr size_t kUpperBuffer = 256;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return prefix.size() <= text.size() &&
         std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsEquality(BinOp op) { return op == BinOp::kEq || op == BinOp::kEqEq || op == BinOp::kNe; }

bool IsBound(BinOp op) {
  return op == BinOp::kLt || op == BinOp::kLe || op == BinOp::kGt || op == BinOp::kGe;
}

// Whether constant node `n` still has the value it had when compiled.
class Fresh {
 public:
  explicit Fresh(const Node& n) : node_(n), may_go_stale_(MayGoStale(n)) {}
  bool operator()(const EvalCtx& c) const { return !may_go_stale_ || node_.Constant(c) != nullptr; }
  bool always() const { return !may_go_stale_; }

 private:
  const Node& node_;
  bool may_go_stale_;
};

// A condition decided in place when it can be, by the general node it stands for when not.
class InPlaceNode : public Node {
 public:
  explicit InPlaceNode(NodePtr general) : general_(std::move(general)) {}
  Datum Eval(EvalCtx& c) override { return Datum::Logical(Test(c)); }
  void Dump(std::string& out) const override { general_->Dump(out); }
  void ForEachChild(const std::function<void(Node&)>& f) override { f(*general_); }
  Type static_type() const override { return Type::kLogical; }

 protected:
  bool General(EvalCtx& c) { return general_->Test(c); }

  // Keeps the records for which `decide` (of the field's bytes at `at`) gives true; a
  // record it gives nothing for is tested whole.
  template <class Decide>
  size_t Keep(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n, const Place& at,
              Decide decide) {
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = sel[k];
      const std::string_view bytes(reinterpret_cast<const char*>(run.at(i) + at.offset), at.size);
      std::optional<bool> v = decide(bytes);
      if (!v) [[unlikely]] {
        c.frame.record = {run.table, run.at(i), run.first + i};
        v = Test(c);
      }
      // Without a branch: whether a record is kept is as good as random.
      sel[kept] = i;
      kept += *v;
    }
    return kept;
  }

  NodePtr general_;
};

// A constant text and its bytes in the code page of the field it is compared with, as the
// field's table had it when compiling. `by_bytes` when comparing those bytes with the
// field's bytes means comparing the texts: the text holds only characters that the code
// page has and that read back as themselves, and no U+FFFD (which malformed bytes read as).
struct Encoded {
  Encoded(const std::string& text, const CodePage& page) : text(text), cp(&page) {
    ascii = IsAscii(text);
    by_bytes = cp->Encode(text, bytes) && cp->Decode(bytes) == text &&
               text.find("\xEF\xBF\xBD") == std::string::npos;
    if (bytes.size() <= sizeof word) {
      std::memcpy(&word, bytes.data(), bytes.size());
      mask = bytes.size() == sizeof word ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes.size())) - 1;
    }
  }
  // Whether `field` begins with the bytes.
  bool Begins(std::string_view field) const {
    if (mask != 0 && field.size() >= sizeof word) {
      // One load of the field's first eight bytes, its bytes past the text's masked off.
      uint64_t w;
      std::memcpy(&w, field.data(), sizeof w);
      return (w & mask) == word;
    }
    return StartsWith(field, bytes);
  }
  std::string text;
  const CodePage* cp;
  std::string bytes;
  bool ascii = false;
  bool by_bytes = false;
  // A text of at most eight bytes: they as a word, and the mask of their place in one.
  uint64_t word = 0, mask = 0;
};

// `field op "text"` on a character field. Equality compares the field's bytes with the
// text's in the field's code page; any comparison of a field whose bytes are all ASCII
// compares them with the text as they stand, since they are its text then.
class TextCompare : public InPlaceNode {
 public:
  TextCompare(NodePtr general, BinOp op, Node& field, const Node& constant, const std::string& text)
      : InPlaceNode(std::move(general)),
        op_(op),
        field_(field),
        constant_(constant),
        text_(text, BoundCodePage(field)) {}

  bool Test(EvalCtx& c) override {
    std::optional<InPlace> f = ReadInPlace(c, field_, 'C');
    if (!f || !constant_(c)) return General(c);
    if (std::optional<bool> v = Decide(*f, c.rt.set.Get(SetFlag::kExact))) return *v;
    return General(c);
  }

  size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) override {
    const std::optional<Place> at =
        n > 0 ? LocateInPlace(c, run, sel[0], field_, 'C') : std::nullopt;
    if (!at || !constant_(c)) return Node::Select(c, run, sel, n);
    const bool exact = c.rt.set.Get(SetFlag::kExact);
    if (op_ == BinOp::kEq && !exact && at->cp == text_.cp && text_.by_bytes &&
        text_.bytes.size() <= at->size) {
      // The common case: the field begins with the text's bytes.
      return Keep(c, run, sel, n, *at,
                  [&](std::string_view b) -> std::optional<bool> { return text_.Begins(b); });
    }
    return Keep(c, run, sel, n, *at,
                [&](std::string_view b) { return Decide(InPlace{b, at->cp}, exact); });
  }

  std::optional<EqualityTerm> Term() {
    if (op_ != BinOp::kEq || !text_.by_bytes || !constant_.always()) {
      return std::nullopt;
    }
    return EqualityTerm{&field_, text_.cp, text_.bytes};
  }

 private:
  // The comparison from the field's bytes, when they tell.
  std::optional<bool> Decide(const InPlace& f, bool exact) const {
    if (std::optional<bool> eq = Equal(f, exact)) return (op_ == BinOp::kNe) != *eq;
    if (text_.ascii && IsAscii(f.bytes)) return TextHolds(op_, f.bytes, text_.text, exact);
    return std::nullopt;
  }

  // Whether the texts are equal as `op_` compares them, when the bytes tell.
  std::optional<bool> Equal(const InPlace& f, bool exact) const {
    if (!IsEquality(op_) || f.cp != text_.cp || !text_.by_bytes) return std::nullopt;
    // A text longer than the bytes may still match where a field is padded to its width in
    // characters (UTF-8 and other code pages of several bytes a character).
    if (text_.bytes.size() > f.bytes.size()) return std::nullopt;
    if (op_ == BinOp::kEqEq) {
      if (!f.cp->single_byte()) return std::nullopt;
      return f.bytes == text_.bytes;
    }
    if (exact) return TrimEnd(f.bytes) == TrimEnd(text_.bytes);
    return text_.Begins(f.bytes);
  }

  BinOp op_;
  Node& field_;
  Fresh constant_;
  Encoded text_;
};

// A numeric field's bytes against a constant, compared as whole numbers of the field's
// decimals where that gives what comparing their values as doubles gives: the bytes are
// right-aligned as numbers are stored (blanks, a minus, up to eight digits, the point and
// the decimals), both numbers have at most 15 digits, so that distinct numbers stay
// distinct and in order as doubles, and the constant is the double nearest its decimals.
class DigitCompare {
 public:
  DigitCompare(double k, int decimals) {
    if (decimals < 0 || decimals > kMaxDecimals) return;
    const double scaled = std::round(k * kPow10[decimals]);
    if (!(std::fabs(scaled) < 1e15) || scaled / kPow10[decimals] != k) return;
    decimals_ = decimals;
    whole_ = static_cast<int64_t>(scaled);
    scale_ = Pow10(decimals);
  }

  // Negative, zero or positive as the bytes' number is below, at or above the constant;
  // nothing where it cannot tell.
  std::optional<int> Compare(const uint8_t* p, size_t n) const {
    const std::optional<int64_t> value = Decode(p, n);
    if (!value) return std::nullopt;
    return (*value > whole_) - (*value < whole_);  // no branch: the outcome is as good as random
  }

  // Whether the constant is a whole number at the field's decimals (Decode reads bytes).
  bool exact() const { return decimals_ >= 0; }
  int decimals() const { return decimals_; }
  // The constant times 10 to the decimals.
  int64_t whole() const { return whole_; }

  // The bytes' number times 10 to the decimals; nothing where that is not exact. Inlined
  // into the loops over a run's records, which otherwise make a call per record.
  [[gnu::always_inline]] std::optional<int64_t> Decode(const uint8_t* p, size_t n) const {
    if (decimals_ < 0) return std::nullopt;
    const size_t point = decimals_ > 0 ? n - static_cast<size_t>(decimals_) - 1 : n;
    if (n <= static_cast<size_t>(decimals_) || point > 8) return std::nullopt;
    int64_t fraction = 0;
    if (decimals_ > 0) {
      if (p[point] != '.') return std::nullopt;
      for (size_t i = point + 1; i < n; ++i) {
        const unsigned d = p[i] - '0';
        if (d > 9) return std::nullopt;
        fraction = fraction * 10 + d;
      }
    }
    // The whole part, right-aligned in a word of blanks: from one load of eight bytes where
    // the field has them.
    uint64_t w = 0x2020202020202020;
    if (n >= 8 && point > 0) {
      std::memcpy(&w, p, sizeof w);
      const unsigned shift = 8 * (8 - static_cast<unsigned>(point));
      if (shift > 0) w = (w << shift) | (0x2020202020202020 >> (64 - shift));
    } else {
      std::memcpy(reinterpret_cast<char*>(&w) + (8 - point), p, point);
    }
    if (w & 0x8080808080808080) return std::nullopt;
    const uint64_t blanks = Bytes(w ^ 0x2020202020202020);
    // The first byte that is not a blank may be a minus.
    const int first =
        blanks == 0x8080808080808080 ? 8 : __builtin_ctzll(~blanks & 0x8080808080808080) / 8;
    bool negative = false;
    if (first < 8 && static_cast<uint8_t>(w >> (8 * first)) == '-') {
      negative = true;
      w = (w & ~(uint64_t{0xFF} << (8 * first))) | (uint64_t{0x20} << (8 * first));
    }
    const uint64_t z = w ^ 0x3030303030303030;
    const uint64_t digits = ~((z + 0x7676767676767676) | z) & 0x8080808080808080;
    // Blanks up to the digits, digits to the point.
    const uint64_t lead =
        first + negative >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * (first + negative))) - 1;
    if ((digits | (lead & 0x8080808080808080)) != 0x8080808080808080) return std::nullopt;
    if ((Bytes(w ^ 0x2020202020202020) & ~lead) != 0) return std::nullopt;
    // Eight digits at once, the blanks as zeros.
    uint64_t v = (w | 0x1010101010101010) & 0x0F0F0F0F0F0F0F0F;
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    v = ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
    const int64_t m = static_cast<int64_t>(v) * scale_ + fraction;
    return negative ? -m : m;
  }

 private:
  static constexpr int kMaxDecimals = 7;
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

  // The high bit of each zero byte of `x` (whose bytes are all under 0x80).
  static uint64_t Bytes(uint64_t x) {
    return ~(((x & 0x7F7F7F7F7F7F7F7F) + 0x7F7F7F7F7F7F7F7F) | x) & 0x8080808080808080;
  }
  static int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
  }

  int decimals_ = -1;  // the field's, -1 when the constant has no whole number at them
  int64_t whole_ = 0;  // the constant times 10 to the decimals
  int64_t scale_ = 1;  // 10 to the decimals
};

// A date's eight digits as a number that orders as the dates do (the first digit the most
// significant byte); 0 for bytes that are not eight digits.
uint64_t DigitKey(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0, kThrees = 0x3030303030303030;
  if ((w & kHigh) != kThrees || ((w + 0x0606060606060606) & kHigh) != kThrees) return 0;
  return __builtin_bswap64(w);
}

// The date field's eight digits against a date's, compared as bytes where they are a
// valid date; 0 when they are not one (the empty date), nothing when they are no digits.
std::optional<int> CompareDateDigits(const uint8_t* p, uint64_t key) {
  const uint64_t k = DigitKey(p);
  if (k == 0) return std::nullopt;
  auto two = [&](int i) { return (p[i] - '0') * 10 + (p[i + 1] - '0'); };
  const int year = two(0) * 100 + two(2), month = two(4), day = two(6);
  if (!(day >= 1 && day <= 28 && month >= 1 && month <= 12 && year >= 1) &&
      !IsValidYmd(year, month, day)) {
    return std::nullopt;
  }
  return (k > key) - (k < key);  // no branch, as in DigitCompare
}

// `field op constant` on a numeric, date or logical field: the value read from the bytes
// (numbers from their digits, blanks as 0; dates from their eight digits, the empty date
// for any other bytes), compared as the general node compares.
class ScalarCompare : public InPlaceNode {
 public:
  ScalarCompare(NodePtr general, BinOp op, Node& field, char type, const Node& constant,
                double value)
      : InPlaceNode(std::move(general)),
        op_(op),
        type_(type),
        field_(field),
        constant_(constant),
        value_(value),
        digits_(value, type == 'N' ? BoundDecimals(field) : -1) {
    if (type == 'D' && value != kEmptyDate) {
      const std::string digits = DateToStored(static_cast<int32_t>(value));
      if (digits.size() == 8) date_key_ = DigitKey(reinterpret_cast<const uint8_t*>(digits.data()));
    }
  }

  bool Test(EvalCtx& c) override {
    std::optional<InPlace> f = ReadInPlace(c, field_, type_);
    if (!f || !constant_(c)) return General(c);
    return Decide(f->bytes);
  }

  size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) override {
    const std::optional<Place> at =
        n > 0 ? LocateInPlace(c, run, sel[0], field_, type_) : std::nullopt;
    if (!at || !constant_(c)) return Node::Select(c, run, sel, n);
    return Keep(c, run, sel, n, *at, [this](std::string_view b) -> std::optional<bool> {
      return Decide(b);
    });
  }

  // A bound (<, <=, >, >=) on a numeric field, which NumericRange may pair.
  bool numeric_bound() const { return type_ == 'N' && IsBound(op_); }
  Node& field() const { return field_; }

 private:
  friend class NumericRange;

  bool Decide(std::string_view bytes) const {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    double v = 0;
    switch (type_) {
      case 'N':
        if (std::optional<int> cmp = digits_.Compare(p, bytes.size())) return Holds(op_, *cmp);
        v = DecodeNumeric(p, bytes.size());
        break;
      case 'D':
        if (date_key_ != 0 && bytes.size() == 8) {
          if (std::optional<int> cmp = CompareDateDigits(p, date_key_)) return Holds(op_, *cmp);
        }
        v = DecodeDate(p, bytes.size());
        break;
      default:
        v = DecodeLogical(p[0]) ? 1 : 0;
        break;
    }
    return Holds(op_, v < value_ ? -1 : (v > value_ ? 1 : 0));
  }

  BinOp op_;
  char type_;
  Node& field_;
  Fresh constant_;
  double value_;           // the constant's
  uint64_t date_key_ = 0;  // a date constant's DigitKey, 0 for the empty date
  DigitCompare digits_;
};

// `field op1 a .AND. field op2 b` on one numeric field, as two ScalarCompares of it give:
// the field's number read once and tested against both bounds. Where both constants are
// whole numbers at the field's decimals the bounds become one closed range of those whole
// numbers [lo_, lo_ + span_], tested with one compare; else the number is decoded as a
// double and compared with each constant as ScalarCompare compares it.
class NumericRange : public TermPair {
 public:
  NumericRange(const ScalarCompare& a, const ScalarCompare& b) : a_(a), b_(b) {
    whole_ = a.digits_.exact() && b.digits_.exact() &&
             a.digits_.decimals() == b.digits_.decimals();
    if (!whole_) return;
    int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    for (const ScalarCompare* t : {&a, &b}) {
      const int64_t k = t->digits_.whole();  // under 10^15, so k + 1 and k - 1 are exact
      switch (t->op_) {
        case BinOp::kGe:
          lo = std::max(lo, k);
          break;
        case BinOp::kGt:
          lo = std::max(lo, k + 1);
          break;
        case BinOp::kLe:
          hi = std::min(hi, k);
          break;
        default:
          hi = std::min(hi, k - 1);
          break;
      }
    }
    if (lo > hi) {
      // No number is in the range: one that no field's digits reach, of width one.
      lo = std::numeric_limits<int64_t>::max() / 2;
      hi = lo;
    }
    lo_ = lo;
    span_ = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  }

  std::optional<bool> Test(EvalCtx& c) const override {
    std::optional<InPlace> f = ReadInPlace(c, a_.field_, 'N');
    if (!f || !a_.constant_(c) || !b_.constant_(c)) return std::nullopt;
    return Decide(reinterpret_cast<const uint8_t*>(f->bytes.data()), f->bytes.size());
  }

  std::optional<size_t> Select(EvalCtx& c, const RecordRun& run, uint32_t* sel,
                               size_t n) const override {
    const std::optional<Place> at =
        n > 0 ? LocateInPlace(c, run, sel[0], a_.field_, 'N') : std::nullopt;
    if (!at || !a_.constant_(c) || !b_.constant_(c)) return std::nullopt;
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = sel[k];
      sel[kept] = i;
      kept += Decide(run.at(i) + at->offset, at->size);  // no branch, as in Keep
    }
    return kept;
  }

 private:
  [[gnu::always_inline]] bool Decide(const uint8_t* p, size_t n) const {
    if (whole_) {
      if (const std::optional<int64_t> v = a_.digits_.Decode(p, n)) {
        return static_cast<uint64_t>(*v) - static_cast<uint64_t>(lo_) <= span_;
      }
    }
    const double v = DecodeNumeric(p, n);
    return Holds(a_.op_, Order(v, a_.value_)) && Holds(b_.op_, Order(v, b_.value_));
  }
  static int Order(double v, double k) { return v < k ? -1 : (v > k ? 1 : 0); }

  const ScalarCompare& a_;
  const ScalarCompare& b_;
  bool whole_ = false;  // both constants are whole numbers at the field's decimals
  int64_t lo_ = 0;
  uint64_t span_ = 0;
};

// The high bit of each zero byte of `x`, and of no other.
uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Whether `needle` (not empty) occurs in `hay`: the places where its first two bytes stand
// are found eight at a time, and only there is the rest compared.
bool Find(std::string_view hay, std::string_view needle) {
  if (needle.size() < 2 || hay.size() < needle.size()) {
    return hay.find(needle) != std::string_view::npos;
  }
  const auto at = [&](size_t i) {
    return std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0;
  };
  const size_t last = hay.size() - needle.size();
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t first = kOnes * static_cast<uint8_t>(needle[0]);
  const uint64_t second = kOnes * static_cast<uint8_t>(needle[1]);
  size_t i = 0;
  for (; i + 9 <= hay.size() && i <= last; i += 8) {
    uint64_t w, next;
    std::memcpy(&w, hay.data() + i, sizeof w);
    std::memcpy(&next, hay.data() + i + 1, sizeof next);
    // Byte k of the mask: hay[i + k] and hay[i + k + 1] are the needle's first two.
    for (uint64_t m = ZeroBytes(w ^ first) & ZeroBytes(next ^ second); m != 0; m &= m - 1) {
      const size_t k = i + static_cast<size_t>(__builtin_ctzll(m)) / 8;
      if (k <= last && at(k)) return true;
    }
  }
  for (; i <= last; ++i) {
    if (hay[i] == needle[0] && at(i)) return true;
  }
  return false;
}

// "text" $ field: a search of the text's bytes in the field's, in a code page where a
// character's bytes never show inside another's (one byte a character, or UTF-8).
class Contains : public InPlaceNode {
 public:
  Contains(NodePtr general, const Node& constant, const std::string& text, Node& field)
      : InPlaceNode(std::move(general)),
        field_(field),
        constant_(constant),
        text_(text, BoundCodePage(field)) {
    // A field padded to its width in characters may hold more blanks than its bytes.
    searchable_ = text_.by_bytes &&
                  (text_.cp->single_byte() || (text_.cp->is_utf8() && !text.ends_with(' ')));
  }

  bool Test(EvalCtx& c) override {
    std::optional<InPlace> f = ReadInPlace(c, field_, 'C');
    if (!f || !constant_(c)) return General(c);
    if (std::optional<bool> v = Decide(f->bytes, f->cp)) return *v;
    return General(c);
  }

  size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) override {
    const std::optional<Place> at =
        n > 0 ? LocateInPlace(c, run, sel[0], field_, 'C') : std::nullopt;
    if (!at || !constant_(c)) return Node::Select(c, run, sel, n);
    return Keep(c, run, sel, n, *at, [&](std::string_view b) { return Decide(b, at->cp); });
  }

 private:
  std::optional<bool> Decide(std::string_view bytes, const CodePage* cp) const {
    if (text_.text.empty()) return false;
    if (searchable_ && cp == text_.cp) return Find(bytes, text_.bytes);
    if (text_.ascii && IsAscii(bytes)) return bytes.find(text_.text) != std::string_view::npos;
    return std::nullopt;
  }

  Node& field_;
  Fresh constant_;
  Encoded text_;
  bool searchable_ = false;
};

// UPPER(field) op "text", or "text" $ UPPER(field) when `op` is $: a field whose bytes are
// all ASCII is upper-cased on the stack, as UPPER() would, and compared there.
class UpperCompare : public InPlaceNode {
 public:
  UpperCompare(NodePtr general, BinOp op, Node& field, const Node& constant, std::string text)
      : InPlaceNode(std::move(general)),
        op_(op),
        field_(field),
        constant_(constant),
        text_(std::move(text)),
        prefix_(IsEquality(op) && op != BinOp::kEqEq && IsAscii(text_)) {}

  bool Test(EvalCtx& c) override {
    std::optional<InPlace> f = ReadInPlace(c, field_, 'C');
    if (!f || !constant_(c)) return General(c);
    if (std::optional<bool> v = Decide(f->bytes, c.rt.set.Get(SetFlag::kExact))) return *v;
    return General(c);
  }

  size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) override {
    const std::optional<Place> at =
        n > 0 ? LocateInPlace(c, run, sel[0], field_, 'C') : std::nullopt;
    if (!at || !constant_(c)) return Node::Select(c, run, sel, n);
    const bool exact = c.rt.set.Get(SetFlag::kExact);
    return Keep(c, run, sel, n, *at, [&](std::string_view b) { return Decide(b, exact); });
  }

 private:
  // The comparison on the field's bytes upper-cased, when they are all ASCII.
  std::optional<bool> Decide(std::string_view bytes, bool exact) const {
    if (prefix_ && !exact && text_.size() <= bytes.size()) return BeginsUpper(bytes);
    if (bytes.size() > kUpperBuffer || !IsAscii(bytes)) return std::nullopt;
    std::array<char, kUpperBuffer> buf;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char b = bytes[i];
      buf[i] = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : b;
    }
    const std::string_view upper(buf.data(), bytes.size());
    if (op_ == BinOp::kContains) {
      return !text_.empty() && upper.find(text_) != std::string_view::npos;
    }
    return TextHolds(op_, upper, text_, exact);
  }

  // = or <> with SET EXACT off of an ASCII text compares only as many bytes as the text
  // has: when the field's first ones are ASCII they are its first characters, and
  // upper-cased those of UPPER(field).
  std::optional<bool> BeginsUpper(std::string_view bytes) const {
    for (size_t i = 0; i < text_.size(); ++i) {
      const char b = bytes[i];
      if (b & 0x80) return std::nullopt;
      if ((b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : b) != text_[i]) {
        return op_ == BinOp::kNe;
      }
    }
    return op_ == BinOp::kEq;
  }

  BinOp op_;
  Node& field_;
  Fresh constant_;
  std::string text_;
  bool prefix_;  // BeginsUpper decides when SET EXACT is off
};

// EMPTY(field) on the field's bytes.
class Empty : public InPlaceNode {
 public:
  Empty(NodePtr general, Node& field, char type)
      : InPlaceNode(std::move(general)), field_(field), type_(type) {}

  bool Test(EvalCtx& c) override {
    std::optional<InPlace> f = ReadInPlace(c, field_, type_);
    if (!f) return General(c);
    const auto* p = reinterpret_cast<const uint8_t*>(f->bytes.data());
    const size_t n = f->bytes.size();
    switch (type_) {
      case 'N':
        return DecodeNumeric(p, n) == 0;
      case 'D':
        return DecodeDate(p, n) == kEmptyDate;
      case 'L':
        return !DecodeLogical(p[0]);
      default:
        break;
    }
    // Text is empty when blank; a tab or line break counts as blank too, and bytes outside
    // ASCII are left to the general node, which reads them as characters.
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == ' ') continue;
      if (p[i] >= 0x80 || p[i] == '\t' || p[i] == '\r' || p[i] == '\n') return General(c);
      return false;
    }
    return true;
  }

 private:
  Node& field_;
  char type_;
};

// DELETED(): the flag byte of the record the current work area stands on.
class Deleted : public InPlaceNode {
 public:
  using InPlaceNode::InPlaceNode;
  bool Test(EvalCtx& c) override {
    const WorkArea& area = c.rt.areas.current();
    if (const RecordAt* r = FrameRecord(c, area.table())) return r->bytes[0] == dbf::kDeleted;
    return area.deleted();
  }
  size_t Select(EvalCtx& c, const RecordRun& run, uint32_t* sel, size_t n) override {
    if (c.rt.areas.current().table() != run.table) return Node::Select(c, run, sel, n);
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
      if (run.at(sel[k])[0] == dbf::kDeleted) sel[kept++] = sel[k];
    }
    return kept;
  }
};

// A call of a registered function of a text and a constant text through the function's
// prepared form (QLIKE(NAME, "SMITH") with the constant's sound code worked out once).
// Another first argument than a text, or a constant gone stale, goes the general way.
class PreparedCall : public Node {
 public:
  PreparedCall(NodePtr general, Node& text, const Node& constant, ProcRegistry::TextTest test)
      : general_(std::move(general)), text_(text), constant_(constant), test_(std::move(test)) {}

  Datum Eval(EvalCtx& c) override {
    if (std::optional<bool> v = Prepared(c)) return Datum::Logical(*v);
    return General(c).Eval(c);
  }
  bool Test(EvalCtx& c) override {
    if (std::optional<bool> v = Prepared(c)) return *v;
    return General(c).Test(c);
  }
  void Dump(std::string& out) const override { general_->Dump(out); }
  void ForEachChild(const std::function<void(Node&)>& f) override { f(*general_); }

 private:
  std::optional<bool> Prepared(EvalCtx& c) {
    const Datum d = text_.Eval(c);
    if (!d.is_text() || !constant_(c)) return std::nullopt;
    return test_(d.str);
  }
  // The call itself may raise through the runtime's handlers, which only the runtime's
  // own thread may run: a scan's other threads leave the record to it.
  Node& General(EvalCtx& c) {
    if (c.frame.deferred) throw Deferred{};
    return *general_;
  }

  NodePtr general_;
  Node& text_;
  Fresh constant_;
  ProcRegistry::TextTest test_;
};

bool CallsUser(Node& n) {
  bool calls = false;
  Walk(n, [&](Node& m) { calls = calls || IsUserCall(m); });
  return calls;
}

NodePtr Prepare(Core& rt, NodePtr& n) {
  std::span<const NodePtr> args;
  const std::string* name = UserCallName(*n, &args);
  if (name == nullptr || args.size() != 2 || CallsUser(*args[0])) return nullptr;
  const ProcRegistry::Prepared* prepared = rt.procs.FindPrepared(*name);
  Frame frame;
  EvalCtx probe{rt, frame, true};
  const Datum* k = args[1]->Constant(probe);
  if (prepared == nullptr || k == nullptr || k->type != Type::kChar) return nullptr;
  ProcRegistry::TextTest test = (*prepared)(k->str);
  Node& text = *args[0];
  const Node& constant = *args[1];
  SetPure(*n);
  return std::make_unique<PreparedCall>(std::move(n), text, constant, std::move(test));
}

Type TypeOfField(char direct) {
  switch (direct) {
    case 'N':
      return Type::kNumber;
    case 'D':
      return Type::kDate;
    case 'L':
      return Type::kLogical;
    default:
      return Type::kChar;
  }
}

// The argument of UPPER(field) on a character field read in place, else nullptr.
Node* UpperField(Node& n) {
  std::span<const NodePtr> args;
  const char* name = BuiltinName(n, &args);
  if (name == nullptr || std::strcmp(name, "UPPER") != 0 || args.size() != 1) return nullptr;
  return InPlaceType(*args[0]) == 'C' ? args[0].get() : nullptr;
}

NodePtr Calls(NodePtr& n) {
  std::span<const NodePtr> args;
  const char* name = BuiltinName(*n, &args);
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "DELETED") == 0 && args.empty()) {
    return std::make_unique<Deleted>(std::move(n));
  }
  if (std::strcmp(name, "EMPTY") == 0 && args.size() == 1) {
    Node& field = *args[0];
    if (char type = InPlaceType(field)) return std::make_unique<Empty>(std::move(n), field, type);
  }
  return nullptr;
}

NodePtr Comparison(Core& rt, NodePtr& n) {
  BinOp op;
  Node *l, *r;
  if (!BinaryParts(*n, &op, &l, &r)) return nullptr;
  Frame frame;
  EvalCtx probe{rt, frame, true};
  if (op == BinOp::kContains) {
    const Datum* k = l->Constant(probe);
    if (k == nullptr || k->type != Type::kChar) return nullptr;
    const std::string text(k->str);
    if (InPlaceType(*r) == 'C') return std::make_unique<Contains>(std::move(n), *l, text, *r);
    if (Node* field = UpperField(*r)) {
      return std::make_unique<UpperCompare>(std::move(n), op, *field, *l, text);
    }
    return nullptr;
  }
  if (!IsComparison(op)) return nullptr;
  const Datum* k = r->Constant(probe);
  if (k == nullptr) return nullptr;
  if (Node* field = UpperField(*l); field && k->type == Type::kChar) {
    return std::make_unique<UpperCompare>(std::move(n), op, *field, *r, std::string(k->str));
  }
  const char type = InPlaceType(*l);
  if (type == 0 || TypeOfField(type) != k->type) return nullptr;
  if (type == 'C')
    return std::make_unique<TextCompare>(std::move(n), op, *l, *r, std::string(k->str));
  return std::make_unique<ScalarCompare>(std::move(n), op, *l, type, *r, k->num);
}

}  // namespace

NodePtr RefineInPlace(Core& rt, NodePtr& n) {
  if (NodePtr fast = Comparison(rt, n)) return fast;
  if (NodePtr fast = Prepare(rt, n)) return fast;
  return Calls(n);
}

std::unique_ptr<TermPair> AsNumericRange(Node& first, Node& second) {
  auto* a = dynamic_cast<ScalarCompare*>(&first);
  auto* b = dynamic_cast<ScalarCompare*>(&second);
  if (a == nullptr || b == nullptr || !a->numeric_bound() || !b->numeric_bound()) return nullptr;
  if (!SameField(a->field(), b->field())) return nullptr;
  return std::make_unique<NumericRange>(*a, *b);
}

std::optional<EqualityTerm> AsEqualityTerm(Node& n) {
  auto* t = dynamic_cast<TextCompare*>(&n);
  return t ? t->Term() : std::nullopt;
}

}  // namespace varno::expr
