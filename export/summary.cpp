#include "export/summary.h"

#include <algorithm>
#include <charconv>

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


void AddNumber(FieldSummary& s, const FieldCell& c) {
  std::optional<Decimal> d = Decimal::Parse(c.text);
  bool first = s.non_blank == 1;
  if (first || c.number < s.low) s.low = c.number;
  if (first || c.number > s.high) s.high = c.number;
  s.sum += c.number;
  if (d && s.exact_sum) {
    int scale = std::max(d->scale, s.exact_sum->scale);
    Decimal sum = *s.exact_sum;
    if (sum.Rescale(scale) && d->Rescale(scale)) {
      sum.mantissa += d->mantissa;
      s.exact_sum = sum;
    } else {
      s.exact_sum.reset();
    }
  } else {
    s.exact_sum.reset();
  }
  // Least and greatest exactly while every value is exact, else as doubles.
  if (first) {
    s.exact_min = s.exact_max = d;
    s.min = s.max = c.text;
    return;
  }
  if (d && s.exact_min && s.exact_max) {
    if (Compare(*d, *s.exact_min) < 0) s.exact_min = d, s.min = c.text;
    if (Compare(*d, *s.exact_max) > 0) s.exact_max = d, s.max = c.text;
    return;
  }
  s.exact_min.reset();
  s.exact_max.reset();
  if (c.number <= s.low) s.min = c.text;
  if (c.number >= s.high) s.max = c.text;
}

}  // namespace

std::string FieldSummary::SumText() const {
  if (non_blank == 0) return "";
  return exact_sum ? exact_sum->Text() : Shortest(sum);
}

std::string FieldSummary::MeanText() const {
  if (non_blank == 0) return "";
  if (!exact_sum) return Shortest(sum / non_blank);
  return exact_sum->Divided(non_blank, exact_sum->scale + 2).Text();
}

MatchSummary::MatchSummary(const DbfCursor& at) : table_(at.table()), at_(at) {}

Status MatchSummary::Begin(const std::vector<int>& fields) {
  for (int f : fields) {
    FieldSummary s;
    s.field = f;
    s.type = table_.field(f).type;
    fields_.push_back(std::move(s));
  }
  return Status();
}

Status MatchSummary::Row() {
  ++records_;
  for (FieldSummary& s : fields_) Add(s);
  return Status();
}

void MatchSummary::Add(FieldSummary& s) {
  ReadCell(at_, s.field, cell_);
  const FieldCell& c = cell_;
  bool blank =
      c.kind == FieldCell::Kind::kNull || (c.kind == FieldCell::Kind::kText && c.text.empty());
  if (blank) {
    ++s.blank;
    return;
  }
  ++s.non_blank;
  bool first = s.non_blank == 1;
  switch (c.kind) {
    case FieldCell::Kind::kNumber:
      AddNumber(s, c);
      break;
    case FieldCell::Kind::kDate:
      if (first || c.date < s.earliest) s.earliest = c.date;
      if (first || c.date > s.latest) s.latest = c.date;
      break;
    case FieldCell::Kind::kLogical:
      ++(c.logical ? s.trues : s.falses);
      break;
    default: {
      size_t length = CharCount(c.text);
      if (first || length < s.shortest) s.shortest = length;
      if (first || length > s.longest) s.longest = length;
      break;
    }
  }
  std::string_view key = s.type == 'M' ? std::string_view(c.text) : TallyKey(at_, s.field);
  s.tally.Add(key, at_.recno());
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
