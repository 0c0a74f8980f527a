#include "export/jsonl_writer.h"

#include <algorithm>

#include "export/byte_words.h"
#include "runtime/base/codepage.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/scan_engine.h"

namespace varno {

namespace {

constexpr size_t kFlushBytes = 256 * 1024;

// Whether the eight bytes at `p` stand in a JSON string as they are: ASCII from the
// blank on, no quote, backslash or DEL.
bool PlainWord(const char* p) {
  const uint64_t w = bytes::Word(p);
  return !((w & bytes::kHighs) | bytes::HasLess(w, 0x20) | bytes::HasByte(w, '"') |
           bytes::HasByte(w, '\\') | bytes::HasByte(w, 0x7F));
}

// Whether p[0, n) stands in a JSON string as it is (see PlainWord).
bool Plain(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (!PlainWord(reinterpret_cast<const char*>(p + i))) return false;
  }
  for (; i < n; ++i) {
    if (p[i] < 0x20 || p[i] >= 0x7F || p[i] == '"' || p[i] == '\\') return false;
  }
  return true;
}

}  // namespace

void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < text.size();) {
    // Runs of characters that stand as they are go in one piece.
    size_t run = i;
    while (run + 8 <= text.size() && PlainWord(text.data() + run)) run += 8;
    while (run < text.size()) {
      auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) break;
      if (c < 0x80) {
        ++run;
        continue;
      }
      size_t next = run;
      char32_t ch = NextChar(text, next);
      if (ch == kReplacementChar && text.compare(run, next - run, "\xEF\xBF\xBD") != 0) break;
      run = next;
    }
    out.append(text, i, run - i);
    if (run == text.size()) return;
    i = run;
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A byte that is no UTF-8 (in a binary memo).
      NextChar(text, i);
      out += "\xEF\xBF\xBD";
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// The lines of records, one at a time.
class JsonlWriter::Lines : public TextBlocks::Format {
 public:
  Lines(const DbfTable& table, const std::vector<int>& fields, const std::vector<std::string>& keys)
      : table_(table), fields_(fields), keys_(keys) {
    buffer_.reserve(kFlushBytes + kFlushBytes / 4);
    for (int f : fields) {
      const FieldDesc& d = table.field(f);
      text_.push_back(d.stored == 'C' && d.null_bit < 0);
    }
  }

  void Add(const ScanRecord& r) override {
    if (fields_.empty()) buffer_ += '{';
    for (size_t i = 0; i < fields_.size(); ++i) {
      buffer_ += keys_[i];
      if (text_[i] && PlainText(fields_[i], r.bytes)) continue;
      ReadCell(table_, fields_[i], r.bytes, cell_, false);
      switch (cell_.kind) {
        case FieldCell::Kind::kNull:
          buffer_ += "null";
          break;
        case FieldCell::Kind::kText:
          buffer_ += '"';
          AppendJsonString(cell_.text, buffer_);
          buffer_ += '"';
          break;
        case FieldCell::Kind::kNumber:
          buffer_ += cell_.text;
          break;
        case FieldCell::Kind::kDate:
          buffer_ += '"';
          buffer_ += cell_.text;
          buffer_ += '"';
          break;
        case FieldCell::Kind::kLogical:
          buffer_ += cell_.logical ? "true" : "false";
          break;
      }
    }
    buffer_ += "}\n";
  }
  std::string_view text() const override { return buffer_; }
  void Clear() override { buffer_.clear(); }

 private:
  // A C field whose text is ASCII that needs no escape, which reads as itself in every
  // code page, appended as its string; false for any other.
  bool PlainText(int field, const uint8_t* record) {
    const FieldDesc& f = table_.field(field);
    const uint8_t* p = record + f.offset;
    const size_t n = bytes::TrimmedLength(p, static_cast<size_t>(f.size));
    if (!Plain(p, n)) return false;
    buffer_ += '"';
    buffer_.append(reinterpret_cast<const char*>(p), n);
    buffer_ += '"';
    return true;
  }

  const DbfTable& table_;
  const std::vector<int> fields_;
  const std::vector<std::string>& keys_;
  std::vector<bool> text_;  // for each column, whether it is a C field that is never NULL
  std::string buffer_;
  FieldCell cell_;
};

JsonlWriter::JsonlWriter(const DbfCursor& at, std::ostream& out)
    : table_(at.table()), at_(at), out_(out) {}
JsonlWriter::~JsonlWriter() = default;

Status JsonlWriter::Begin(const std::vector<int>& fields) {
  for (int f : fields) {
    std::string key = keys_.empty() ? "{\"" : ",\"";
    AppendJsonString(table_.codepage().Decode(table_.field(f).stored_name), key);
    key += "\":";
    keys_.push_back(std::move(key));
  }
  lines_ = std::make_unique<Lines>(table_, fields, keys_);
  if (!AnyMemo(table_, fields)) {
    blocks_ = std::make_unique<TextBlocks>(
        table_, [this, fields] { return std::make_unique<Lines>(table_, fields, keys_); },
        [this](std::string_view lines) { return Write(lines); },
        // A line takes about twice its record's bytes: blocks of a quarter of the
        // engine's size keep the lines of the blocks in flight small.
        std::max<uint32_t>(1, RecordsPerBlock(table_.record_length()) / 4));
  }
  return Status();
}

Status JsonlWriter::Row() {
  lines_->Add({at_.recno(), at_.record()});
  if (lines_->text().size() < kFlushBytes) return Status();
  Status s = Write(lines_->text());
  lines_->Clear();
  return s;
}

Status JsonlWriter::Finish() {
  Status s = Write(lines_->text());
  lines_->Clear();
  return s;
}

Status JsonlWriter::Write(std::string_view lines) {
  out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  if (out_.good()) return Status();
  return Status::Error("cannot write to standard output");
}

}  // namespace varno
