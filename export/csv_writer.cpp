#include "export/csv_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "export/byte_words.h"
#include "export/cells.h"
#include "runtime/base/codepage.h"
#include "runtime/base/date.h"
#include "runtime/base/value.h"
#include "runtime/dbf/dbf_fields.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

namespace {

constexpr size_t kFlushBytes = 256 * 1024;
// The most bytes one byte of text becomes: a character of a single-byte code page is at
// most 3 bytes of UTF-8, and so is the U+FFFD a malformed byte of UTF-8 reads as; a quote
// is doubled.
constexpr size_t kMostPerByte = 3;
// The longest shortest form of a double: "-1.2345678901234567e-308".
constexpr size_t kLongestNumber = 32;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The end of the well-formed number at the start of p[0, n): a sign, digits with at most
// one point (one digit at least) and an optional exponent; 0 when there is none.
size_t NumberEnd(const uint8_t* p, size_t n) {
  size_t i = 0;
  if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < n && IsDigit(p[i]); ++i) ++digits;
  if (i < n && p[i] == '.') {
    for (++i; i < n && IsDigit(p[i]); ++i) ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (p[i] == 'E' || p[i] == 'e')) {
    size_t mantissa = i++;
    if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    size_t exponent = 0;
    for (; i < n && IsDigit(p[i]); ++i) ++exponent;
    if (exponent == 0) return mantissa;
  }
  return i;
}

bool IsPad(uint8_t c) { return c == ' ' || c == 0; }

using bytes::HasByte;
using bytes::HasLess;
using bytes::kHighs;
using bytes::kOnes;
using bytes::Word;

using bytes::Filled;
using bytes::TrimmedLength;

// Counts of the padding bytes before the first filled byte of a word whose `filled` is
// not 0.
int PadsBefore(uint64_t filled) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(filled) / 8;
  return std::countl_zero(filled) / 8;
}

// The number of leading blanks and NULs.
size_t LeadingPads(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (uint64_t filled = Filled(Word(p + i))) return i + static_cast<size_t>(PadsBefore(filled));
  }
  while (i < n && IsPad(p[i])) ++i;
  return i;
}

// Copies n bytes: short texts are the rule, and a call of memcpy costs more than they do.
char* Copy(char* w, const uint8_t* p, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(w + i, p + i, 8);
    std::memcpy(w + n - 8, p + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(w, p, 4);
    std::memcpy(w + n - 4, p + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) w[i] = static_cast<char>(p[i]);
  }
  return w + n;
}

// Whether the text can be copied as it is: no byte that is quoted or written in other
// bytes, nor any byte that might be (controls, 0x7F and above), tested eight at a time.
bool Plain(const uint8_t* p, size_t n) {
  auto special = [](uint64_t w) {
    return (w & kHighs) | HasLess(w, 0x20) | HasByte(w, ',') | HasByte(w, '"') | HasByte(w, 0x7F);
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (special(Word(p + i))) return false;
  }
  if (i == n) return true;
  uint8_t tail[8];
  std::memset(tail, 'a', sizeof tail);
  std::memcpy(tail, p + i, n - i);
  return !special(Word(tail));
}

}  // namespace

CsvWriter::CsvWriter(const DbfTable& table, std::vector<int> fields, bool raw, std::ostream& out)
    : CsvWriter(table, std::move(fields), raw) {
  out_ = &out;
}

CsvWriter::CsvWriter(const DbfTable& table, std::vector<int> fields, bool raw)
    : table_(table), raw_(raw), out_(nullptr), buffer_(kFlushBytes + kFlushBytes / 4) {
  for (int i : fields) {
    const FieldDesc& f = table.field(i);
    Kind kind = Kind::kValue;
    switch (f.stored) {
      case 'C':
        kind = Kind::kText;
        break;
      case 'N':
      case 'F':
        kind = Kind::kDigits;
        break;
      case 'D':
        kind = Kind::kDate;
        break;
      case 'L':
        kind = Kind::kLogical;
        break;
      case 'T':
      case '@':
        kind = Kind::kStamp;
        break;
      default:
        break;
    }
    if (f.type == 'M') kind = Kind::kMemo;
    if (f.unknown) kind = Kind::kValue;
    columns_.push_back({kind, i, f.offset, static_cast<size_t>(f.size), f.null_bit >= 0});
    row_room_ += 1 + Room(columns_.back());
  }
  for (uint8_t c : {',', '"', '\r', '\n'}) quoted_[c] = true;
}

CsvWriter::~CsvWriter() = default;

bool CsvWriter::ByRecord() const {
  return std::none_of(columns_.begin(), columns_.end(), [](const Column& c) {
    return c.kind == Kind::kMemo || c.kind == Kind::kValue;
  });
}

size_t CsvWriter::Room(const Column& c) {
  constexpr size_t kDate = 10;
  constexpr size_t kFalse = 5;
  constexpr size_t kStamp = 23;
  switch (c.kind) {
    case Kind::kStamp:
      return kStamp;
    case Kind::kText:
      return kMostPerByte * c.size + 2;
    case Kind::kDigits:
      return std::max(c.size, kLongestNumber);
    case Kind::kDate:
      return kDate;
    case Kind::kLogical:
      return kFalse;
    default:
      return 0;
  }
}

char* CsvWriter::Room(size_t n) {
  if (buffer_.size() - used_ < n) {
    if (out_ == nullptr) {
      buffer_.resize(std::max(2 * buffer_.size(), used_ + n));
    } else {
      Flush();
      if (buffer_.size() < n) buffer_.resize(n);
    }
  }
  return buffer_.data() + used_;
}

bool CsvWriter::Flush() {
  if (out_ == nullptr) return true;
  out_->write(buffer_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
  return out_->good();
}

void CsvWriter::WriteHeader(std::string_view tail) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) Put(',');
    // The name is text already; in raw mode the file's bytes, which code page 437 read.
    const std::string& name = table_.field(columns_[i].field).stored_name;
    std::string bytes;
    if (raw_) CodePage::Cp437().Encode(name, bytes);
    Quoted(raw_ ? bytes : name);
  }
  if (!tail.empty()) Put(tail);
  Put("\r\n");
}

void CsvWriter::WriteRecord(const uint8_t* record, std::string_view tail) {
  char* w = Room(row_room_ + tail.size());
  bool empty = false;  // whether the last column's value was
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) *w++ = ',';
    const Column& c = columns_[i];
    const uint8_t* p = record + c.offset;
    const char* start = w;
    if (c.nullable && table_.IsNullOf(c.field, record)) {  // NULL is empty
      empty = true;
      continue;
    }
    switch (c.kind) {
      case Kind::kStamp:
        w = Stamp(w, c.field, record);
        break;
      case Kind::kText:
        w = Text(w, c, record);
        break;
      case Kind::kDigits:
        w = Digits(w, p, c.size);
        break;
      case Kind::kDate:
        w = Date(w, p, c.size);
        break;
      case Kind::kLogical:
        w = Logical(w, p[0]);
        break;
      case Kind::kMemo:
      case Kind::kValue:
        // Of any length: written on their own, then room is made for the rest again.
        used_ = static_cast<size_t>(w - buffer_.data());
        FromValue(c, record);
        w = Room(row_room_ + tail.size());
        start = empty_value_ ? w : nullptr;
        break;
    }
    empty = w == start;
  }
  // An empty value alone on its line is quoted, so that readers see a row, not a blank line.
  if (columns_.size() == 1 && tail.empty() && empty) {
    *w++ = '"';
    *w++ = '"';
  }
  w = std::copy(tail.begin(), tail.end(), w);
  *w++ = '\r';
  *w++ = '\n';
  used_ = static_cast<size_t>(w - buffer_.data());
  if (used_ >= kFlushBytes && out_ != nullptr) Flush();
}

void CsvWriter::Quoted(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  char* w = Quoted(Room(2 * s.size() + 2), p, s.size());
  used_ = static_cast<size_t>(w - buffer_.data());
}

char* CsvWriter::Quoted(char* w, const uint8_t* p, size_t n) const {
  if (Plain(p, n)) return Copy(w, p, n);
  bool quoted = std::any_of(p, p + n, [this](uint8_t b) { return quoted_[b]; });
  if (quoted) *w++ = '"';
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '"') *w++ = '"';
    *w++ = static_cast<char>(p[i]);
  }
  if (quoted) *w++ = '"';
  return w;
}

char* CsvWriter::Text(char* w, const Column& c, const uint8_t* record) {
  const uint8_t* p = record + c.offset;
  const size_t n = TrimmedLength(p, c.size);
  // ASCII with nothing to quote reads as itself in every code page.
  if (Plain(p, n)) return Copy(w, p, n);
  if (raw_) return Quoted(w, p, n);
  // A malformed sequence decodes to U+FFFD, at most three bytes for each byte.
  ReadCell(table_, c.field, record, cell_, false);
  return Quoted(w, reinterpret_cast<const uint8_t*>(cell_.text.data()), cell_.text.size());
}

char* CsvWriter::Digits(char* w, const uint8_t* p, size_t n) {
  size_t lead = LeadingPads(p, n);
  const uint8_t* number = p + lead;
  size_t rest = n - lead;
  size_t end = NumberEnd(number, rest);
  // Anything but padding after the number makes it malformed: written as it reads.
  if (end != 0 && TrimmedLength(number + end, rest - end) == 0) return Copy(w, number, end);
  if (std::none_of(number, number + rest, IsDigit)) return w;
  return std::to_chars(w, w + kLongestNumber, DecodeNumeric(p, n)).ptr;
}

char* CsvWriter::Date(char* w, const uint8_t* p, size_t n) {
  if (n != 8 || !std::all_of(p, p + 8, IsDigit)) return w;
  auto number = [p](int from, int digits) {
    int v = 0;
    for (int i = from; i < from + digits; ++i) v = v * 10 + (p[i] - '0');
    return v;
  };
  if (!IsValidYmd(number(0, 4), number(4, 2), number(6, 2))) return w;
  std::memcpy(w, p, 4);
  w[4] = '-';
  std::memcpy(w + 5, p + 4, 2);
  w[7] = '-';
  std::memcpy(w + 8, p + 6, 2);
  return w + 10;
}

char* CsvWriter::Stamp(char* w, int field, const uint8_t* record) const {
  dbf::Stamp stamp;
  if (!table_.FieldStampOf(field, record, &stamp)) return w;
  const std::string iso = dbf::StampIso(stamp);
  return std::copy(iso.begin(), iso.end(), w);
}

char* CsvWriter::Logical(char* w, uint8_t b) {
  std::string_view word = "";  // never null, as memcpy needs
  if (b == 'T' || b == 't' || b == 'Y' || b == 'y') word = "true";
  if (b == 'F' || b == 'f' || b == 'N' || b == 'n') word = "false";
  std::memcpy(w, word.data(), word.size());
  return w + word.size();
}

// A field of another dialect, as its value reads: numbers in their shortest form.
void CsvWriter::FromValue(const Column& c, const uint8_t* record) {
  Value v = c.kind == Kind::kMemo ? table_.WholeMemoOf(c.field, record)
                                  : table_.FieldValueOf(c.field, record);
  empty_value_ = !v.is_number() && (!v.is_text() || v.text().empty());
  if (!v.is_number()) {
    std::string_view text = v.is_text() ? std::string_view(v.text()) : std::string_view();
    // Memo text as it is; the text forms of other dialects' fields trimmed.
    if (c.kind == Kind::kValue) {
      while (!text.empty() && IsPad(static_cast<uint8_t>(text.back()))) text.remove_suffix(1);
    }
    empty_value_ = text.empty();
    if (!raw_) {
      Quoted(text);
      return;
    }
    // Read as code page 437, which holds every character it read: back to the bytes.
    decoded_.clear();
    CodePage::Cp437().Encode(text, decoded_);
    Quoted(decoded_);
    return;
  }
  char* w = Room(kLongestNumber);
  used_ += static_cast<size_t>(std::to_chars(w, w + kLongestNumber, v.number()).ptr - w);
}

namespace {

// The lines of one block, written on the thread that scans it.
class CsvLines : public TextBlocks::Format {
 public:
  CsvLines(const DbfTable& table, const std::vector<int>& fields, bool raw)
      : csv_(table, fields, raw) {}
  void Add(const ScanRecord& r) override { csv_.WriteRecord(r.bytes); }
  std::string_view text() const override { return csv_.held(); }

 private:
  void Clear() override { csv_.Clear(); }

  CsvWriter csv_;
};

}  // namespace

CsvRows::CsvRows(const DbfCursor& at, bool raw, std::ostream& out)
    : table_(at.table()), at_(at), raw_(raw), out_(out) {}
CsvRows::~CsvRows() = default;

Status CsvRows::Begin(const std::vector<int>& fields) {
  csv_.emplace(table_, fields, raw_, out_);
  csv_->WriteHeader();
  if (!csv_->ByRecord()) return Status();
  blocks_ = std::make_unique<TextBlocks>(
      table_, [this, fields] { return std::make_unique<CsvLines>(table_, fields, raw_); },
      [this](std::string_view lines) {
        out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        if (out_.good()) return Status();
        return Status::Error("cannot write to standard output");
      });
  return Status();
}

RowsSink* CsvRows::ByRecord() {
  if (blocks_ && !csv_->Flush()) return nullptr;  // the header first; Finish reports a failure
  return blocks_.get();
}

Status CsvRows::Row() {
  csv_->WriteRecord(at_.record());
  return Status();
}

Status CsvRows::Finish() {
  if (csv_->Flush()) return Status();
  return Status::Error("cannot write to standard output");
}

void CsvRows::Abandon() {}

}  // namespace varno
