#ifndef VARNO_EXPORT_SUMMARY_H_
#define VARNO_EXPORT_SUMMARY_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "export/cells.h"
#include "export/decimal.h"
#include "export/row_writer.h"
#include "export/value_tally.h"

namespace varno {

class DbfCursor;
class DbfTable;

// A sum of doubles kept exact, as partial sums that do not overlap, so that it does not
// depend on the order the values come in (nor on how they were split into blocks);
// value() is the exact sum rounded once. Infinities and NaNs are summed apart.
class DoubleSum {
 public:
  void Add(double x);
  void Add(const DoubleSum& other);
  double value() const;

 private:
  std::vector<double> partials_;  // increasing in magnitude
  double special_ = 0;
  bool has_special_ = false;
};

// What one field holds over the records summed up. A blank value (a number without
// digits, a blank or impossible date, an unset logical, blank text, an empty memo) counts
// as blank and in nothing else.
struct FieldSummary {
  int field = -1;
  char type = 'C';  // C N D L M
  uint32_t non_blank = 0, blank = 0;

  // N: the least and greatest value with their digits as stored (the first met among
  // equal ones), and the sum: exact, the stored digits added as decimals, while every
  // value is a plain decimal. Once one is not, the least and greatest are compared as
  // doubles (the last met among equal ones) and the sum is the doubles' sum.
  std::string min, max;
  std::optional<Decimal> exact_min, exact_max, exact_sum = Decimal{};
  double low = 0, high = 0;
  DoubleSum sum;
  // D: the earliest and latest date (day numbers).
  int32_t earliest = 0, latest = 0;
  // L: true, false and unset (the blanks).
  uint32_t trues = 0, falses = 0;
  // C, M: the shortest and longest text, in characters.
  size_t shortest = 0, longest = 0;

  // The distinct values that are not blank, each with the first record holding it.
  ValueTally tally;

  // Distinct values within `limits`, their keys `key_size` bytes (0: any length).
  explicit FieldSummary(const ValueLimits& limits = {}, size_t key_size = 0)
      : tally(limits, key_size) {}

  // The sum as written: the exact sum with as many digits after the point as the value
  // with most has, else the double's shortest form.
  std::string SumText() const;
  // The mean of the values that are not blank: the exact sum divided by their number,
  // rounded half away from zero to two more digits after the point than the sum has;
  // else the double's shortest form. "" without any value.
  std::string MeanText() const;
};

// The summary of the matches, a field at a time. The matches' records are summed up a
// block at a time on the scan's threads (ByRecord), each block's figures merged in
// record order on the calling thread, so that every figure, tie and limit is as one pass
// over the records gives it. Stopping (Abandon) keeps the figures so far, with the
// record the scan got to.
class MatchSummary : public RowWriter {
 public:
  explicit MatchSummary(const DbfCursor& at, const ValueLimits& limits = {});
  ~MatchSummary() override;
  Status Begin(const std::vector<int>& fields) override;
  Status Row() override;
  Status Finish() override { return Status(); }
  void Abandon() override { stopped_ = true; }
  RowsSink* ByRecord() override;

  const std::vector<FieldSummary>& fields() const { return fields_; }
  uint32_t records() const { return records_; }
  bool stopped() const { return stopped_; }

  class Part;

 private:
  class Blocks;
  void Merge(Part& part);

  const DbfTable& table_;
  const DbfCursor& at_;  // stands on the row being written
  const ValueLimits limits_;
  std::vector<FieldSummary> fields_;
  uint32_t records_ = 0;
  bool stopped_ = false;
  std::unique_ptr<Blocks> blocks_;
};

// The summary as CSV, a line a field after a header line: field, type, non_blank,
// blank, min, max, sum, mean (N), earliest, latest (D), true, false, unset (L), shortest,
// longest (C, M), distinct (">=n" when the limit was reached), most_frequent and
// most_frequent_count (of the values that are not blank; the first met among equals).
// With a `label`, a first column "table" holds it; without `header` the header line is
// left out (for the summaries of several tables in one CSV).
// The most frequent value is read from the first record holding it.
void WriteSummaryCsv(DbfTable& table, const MatchSummary& summary, std::ostream& out,
                     const std::string& label = "", bool header = true);

// The text of field `field` in record `recno`, as the exports write it (the most frequent
// value from the first record holding it), read through a cursor of its own.
std::string MostFrequent(const DbfTable& table, int field, uint32_t recno);

// A CSV field: quoted (quotes doubled) when it holds a comma, a quote, CR or LF, and when
// it is empty and the only field of its line, so that the line is not read as blank.
std::string CsvField(std::string_view text, bool alone = false);

}  // namespace varno

#endif  // VARNO_EXPORT_SUMMARY_H_
