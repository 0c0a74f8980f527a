#include "export/jsonl_writer.h"

#include "runtime/base/codepage.h"
#include "runtime/base/utf8.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"

namespace varno {

namespace {

constexpr size_t kFlushBytes = 256 * 1024;

}  // namespace

void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < text.size();) {
    // Runs of characters that stand as they are go in one piece.
    size_t run = i;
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

JsonlWriter::JsonlWriter(const DbfCursor& at, std::ostream& out)
    : table_(at.table()), at_(at), out_(out) {}

Status JsonlWriter::Begin(const std::vector<int>& fields) {
  fields_ = fields;
  for (int f : fields_) {
    std::string key = keys_.empty() ? "{\"" : ",\"";
    AppendJsonString(table_.codepage().Decode(table_.field(f).stored_name), key);
    key += "\":";
    keys_.push_back(std::move(key));
  }
  buffer_.reserve(kFlushBytes + kFlushBytes / 4);
  return Status();
}

Status JsonlWriter::Row() {
  if (fields_.empty()) buffer_ += '{';
  for (size_t i = 0; i < fields_.size(); ++i) {
    buffer_ += keys_[i];
    if (Status s = ReadCell(at_, fields_[i], cell_, false); !s.ok()) return s;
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
  if (buffer_.size() >= kFlushBytes && !Flush()) {
    return Status::Error("cannot write to standard output");
  }
  return Status();
}

Status JsonlWriter::Finish() {
  if (Flush()) return Status();
  return Status::Error("cannot write to standard output");
}

bool JsonlWriter::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  return out_.good();
}

}  // namespace varno
