// --count, --stats and --values of several tables, whose scans run side by side: the lines
// are those of each table counted alone, in the order the tables were named, however many
// threads scan and whichever table is done first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/test_batch.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::Batch;
using testing::Outcome;
using testing::Pad;

// Tables of NAME, QTY and DIV: "big" of 70,000 records (more than one block), "small" of
// 40, "zero" whose DIV is 0 on record 30,000 (a division by it fails there), "other"
// without QTY; every ninth record deleted.
class BatchManyTest : public ::testing::Test {
 protected:
  BatchManyTest() {
    Write("big", 70000, 0);
    Write("small", 40, 0);
    Write("zero", 40000, 30000);
    testing::RawDbf other;
    other.fields = {{"NAME", 'C', 8}};
    other.records = {" ED      ", "*ED      ", " BOB     "};
    dir.Write("other.dbf", other.Bytes());
  }
  void Write(const std::string& name, int records, int zero_at) {
    const char* names[] = {"ED", "BOB", "ANN", "EDGAR"};
    testing::RawDbf raw;
    raw.fields = {{"NAME", 'C', 8}, {"QTY", 'N', 5}, {"DIV", 'N', 3}};
    for (int r = 1; r <= records; ++r) {
      std::string rec = r % 9 == 0 ? "*" : " ";
      std::string n = names[(r * 7) % 4];
      rec += n + std::string(8 - n.size(), ' ');
      rec += Pad(std::to_string((r * 37) % 1000), 5);
      rec += Pad(r == zero_at ? "0" : std::to_string(1 + r % 5), 3);
      raw.records.push_back(rec);
    }
    dir.Write(name + ".dbf", raw.Bytes());
  }
  std::string T(const std::string& name) { return dir.File(name + ".dbf"); }
  // What `mode` (with `options`) over `tables` gives when each table is run alone.
  Outcome OneAtATime(const std::string& mode, const std::vector<std::string>& options,
                     const std::string& expr, const std::vector<std::string>& tables) {
    Outcome want{0, "", ""};
    long total = 0;
    bool header = true;
    values_.clear();
    order_.clear();
    size_t table_at = 0;
    for (const std::string& table : tables) {
      ++table_at;
      std::vector<std::string> args{mode};
      args.insert(args.end(), options.begin(), options.end());
      if (!expr.empty()) args.push_back(expr);
      args.push_back(table);
      Outcome alone = Batch(args);
      if (alone.status != 0) {
        EXPECT_EQ(alone.err.substr(0, 7), "varno: ");
        want.err += "varno: " + table + ": " + alone.err.substr(7);
        want.status = 2;
        continue;
      }
      if (mode == "--values") {
        AddValues(alone.out, table_at, tables.size());
        continue;
      }
      if (mode == "--count") {
        total += std::stol(alone.out);
        alone.out.pop_back();
        want.out += alone.out + " " + table + "\n";
        continue;
      }
      std::istringstream lines(alone.out);
      std::string line;
      std::getline(lines, line);
      if (header) want.out += "table," + line + "\n";
      header = false;
      while (std::getline(lines, line)) want.out += table + "," + line + "\n";
    }
    if (mode == "--count") want.out += std::to_string(total) + " total\n";
    if (mode == "--values") want.out = MergedValues(options[0], tables);
    return want;
  }
  // The lines "value,count" of one table's --values, its `at`th of `n` (from 1).
  void AddValues(const std::string& out, size_t at, size_t n) {
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      ASSERT_TRUE(line.ends_with("\r"));
      line.pop_back();
      const size_t comma = line.rfind(',');
      const std::string value = line.substr(0, comma);
      auto [it, added] = values_.try_emplace(value, n + 1, 0);
      if (added) order_.push_back(value);
      const long count = std::stol(line.substr(comma + 1));
      it->second[at - 1] += count;
      it->second[n] += count;
    }
  }
  // A column of counts a table and the total, most frequent in all first.
  std::string MergedValues(const std::string& field, const std::vector<std::string>& tables) {
    std::stable_sort(order_.begin(), order_.end(), [&](const std::string& a, const std::string& b) {
      return values_[a].back() > values_[b].back();
    });
    std::string out = field;
    for (const std::string& table : tables) out += "," + table;
    out += ",count\r\n";
    for (const std::string& value : order_) {
      out += value;
      for (long n : values_[value]) out += "," + std::to_string(n);
      out += "\r\n";
    }
    return out;
  }
  void ExpectSame(const std::string& mode, const std::vector<std::string>& options,
                  const std::string& expr, const std::vector<std::string>& tables) {
    const Outcome want = OneAtATime(mode, options, expr, tables);
    std::vector<std::string> args{mode};
    args.insert(args.end(), options.begin(), options.end());
    if (!expr.empty()) args.push_back(expr);
    args.insert(args.end(), tables.begin(), tables.end());
    const Outcome got = Batch(args);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.status, want.status);
  }

  testing::TempDir dir;
  std::map<std::string, std::vector<long>> values_;
  std::vector<std::string> order_;  // the values in the order first met
};

TEST_F(BatchManyTest, CountsAreThoseOfEachTableAlone) {
  const std::vector<std::string> tables = {T("big"),   T("zero"), T("small"), T("other"),
                                           T("none"),  T("big"),  T("small")};
  for (const char* expr : {"NAME = 'ED'", "QTY / DIV > 100", "QTY > 500 .AND. DELETED()",
                           "QTY / DIV > 100 .OR. NAME = 'BOB'", "RECNO() % 3 = 0", "QTY"}) {
    SCOPED_TRACE(expr);
    ExpectSame("--count", {}, expr, tables);
    ExpectSame("--count", {"--skip-deleted"}, expr, tables);
  }
}

// More tables than are held open at once; a table named again and again.
TEST_F(BatchManyTest, ManyTablesKeepTheirOrder) {
  std::vector<std::string> tables;
  for (int i = 0; i < 45; ++i) {
    tables.push_back(T(i % 4 == 0 ? "big" : i % 4 == 1 ? "small" : i == 22 ? "zero" : "other"));
  }
  ExpectSame("--count", {}, "NAME = 'ED'", tables);
  ExpectSame("--count", {}, "QTY / DIV > 100", tables);
}

TEST_F(BatchManyTest, SummariesAreThoseOfEachTableAlone) {
  const std::vector<std::string> tables = {T("small"), T("zero"), T("big"), T("other"),
                                           T("small")};
  ExpectSame("--stats", {}, "NAME = 'ED'", tables);
  ExpectSame("--stats", {"--fields", "QTY"}, "QTY / DIV > 100", tables);
  ExpectSame("--stats", {"--skip-deleted"}, ".T.", {T("other"), T("big")});
}

// A table the field is missing from, a missing file and a division by zero among the
// matches are named in the order of the tables; the others' values are still merged.
TEST_F(BatchManyTest, ValuesAreThoseOfEachTableAlone) {
  const std::vector<std::string> tables = {T("small"), T("zero"), T("big"),  T("other"),
                                           T("none"),  T("big"),  T("small")};
  for (const char* field : {"NAME", "QTY", "DIV"}) {
    SCOPED_TRACE(field);
    ExpectSame("--values", {field}, "", tables);
    ExpectSame("--values", {field, "--skip-deleted"}, "", tables);
    for (const char* expr : {"NAME = 'ED'", "QTY / DIV > 100", "QTY > 500 .AND. DELETED()"}) {
      SCOPED_TRACE(expr);
      ExpectSame("--values", {field}, expr, tables);
    }
  }
  ExpectSame("--values", {"NAME"}, "QTY / DIV > 100", {T("zero"), T("zero"), T("small")});
}

}  // namespace
}  // namespace varno
