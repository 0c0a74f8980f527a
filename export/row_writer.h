#ifndef VARNO_EXPORT_ROW_WRITER_H_
#define VARNO_EXPORT_ROW_WRITER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/xbase/scan_engine.h"

namespace varno {

class CompiledExpr;
class DbfTable;
class Core;
class WorkArea;

// What every export format (and every summary of the matches) takes from a scan. A writer
// is made for the cursor of the work area scanned (its table's); the scan then calls, in
// this order:
//   Begin(fields)  once, with the indexes of the fields chosen, in the order of the
//                  columns;
//   Row()          once for each matching record, in record order, that record being the
//                  cursor's current record while the call lasts;
//   Finish()       after the last match: the output is complete and in place;
// or Abandon() in place of Finish, at any point after Begin, when the scan fails or is
// stopped: nothing of the output is left (a file it would replace stays as it was).
// A failing Begin, Row or Finish ends the scan; the scan abandons the writer then.
// Writers read values through the table's own decoding, never the record's bytes by
// themselves.
//
// A writer that makes its rows from the matches' bytes alone, on whichever thread scans
// them, offers a sink for them after Begin (ByRecord); the scan then hands the matches to
// it in place of Row(). A sink that wants no more has failed: its status says why.
class RowsSink : public PooledSink {
 public:
  const Status& status() const { return status_; }
  // Records a block holds, for parts that keep much of each record (0: the engine's own).
  virtual uint32_t block_records() const { return 0; }

 protected:
  Status status_;
};

// The sink of a writer whose rows are text made from the matches' bytes alone: each block's
// rows are formatted on the thread that scans it, by a part of its own (a Format), and the
// parts' text goes to `write` on the calling thread in record order. A row that cannot be
// made ends its block; once the blocks before it are written, it ends the scan with that
// failure, as writing the rows one by one would have.
class TextBlocks : public RowsSink {
 public:
  // Add appends the row of a match to text(), or Fails.
  class Format : public ScanSink::Part {
   public:
    virtual std::string_view text() const = 0;
    bool Done() const final { return !failure_.ok(); }
    const Status& failure() const { return failure_; }
    void Reset() {
      failure_ = Status();
      Clear();
    }

   protected:
    void Fail(Status why) { failure_ = std::move(why); }
    // Empties text().
    virtual void Clear() = 0;

   private:
    Status failure_;
  };
  using MakeFormat = std::function<std::unique_ptr<Format>()>;
  using Write = std::function<Status(std::string_view text)>;

  // `block_records`: as RowsSink::block_records (0: the engine's own).
  TextBlocks(const DbfTable& table, MakeFormat make, Write write, uint32_t block_records = 0)
      : table_(table), make_(std::move(make)), write_(std::move(write)),
        block_records_(block_records) {}
  bool Merge(Part& part) override;
  uint32_t block_records() const override { return block_records_; }

 protected:
  std::unique_ptr<Part> MakePart() override;
  void Clear(Part& part) override;

 private:
  const DbfTable& table_;
  const MakeFormat make_;
  const Write write_;
  const uint32_t block_records_;
};

class RowWriter {
 public:
  virtual ~RowWriter() = default;
  virtual Status Begin(const std::vector<int>& fields) = 0;
  virtual Status Row() = 0;
  virtual Status Finish() = 0;
  virtual void Abandon() = 0;
  virtual RowsSink* ByRecord() { return nullptr; }
};

// Abandons the writer when it goes out of scope, unless Done() said the writer got to
// Finish: every way out of an export that fails or is stopped leaves nothing behind.
class Unfinished {
 public:
  explicit Unfinished(RowWriter& w) : w_(w) {}
  ~Unfinished() {
    if (!done_) w_.Abandon();
  }
  Unfinished(const Unfinished&) = delete;
  Unfinished& operator=(const Unfinished&) = delete;
  void Done() { done_ = true; }

 private:
  RowWriter& w_;
  bool done_ = false;
};

// A writer that calls `row` for each row, for tallies that need no more.
class RowCallback : public RowWriter {
 public:
  explicit RowCallback(std::function<Status()> row) : row_(std::move(row)) {}
  Status Begin(const std::vector<int>&) override { return Status(); }
  Status Row() override { return row_(); }
  Status Finish() override { return Status(); }
  void Abandon() override {}

 private:
  std::function<Status()> row_;
};

// The one scan that feeds a writer in batch mode: the current work area from its first
// record to its last (SET DELETED as set), Row() for each record on which `cond` holds.
// The writer is abandoned when a call of it fails, when the table turns out shorter than
// its header said (another program cut it while it was read), and when the scan ends by
// an exception (a run-time error's handler), which goes on.
// The failure of a scan of `table` after DbfTable::cut_short().
Status CutShort(const DbfTable& table);

Status ExportMatches(Core& rt, CompiledExpr& cond, const std::vector<int>& fields,
                     RowWriter& writer);

// ExportMatches in its three steps, for exports of several tables whose scans run side
// by side (RunScans): Begin when made, then the scan of task() (none when Begin failed),
// then End with how that scan ended; the writer is abandoned unless End finishes it.
class MatchExport {
 public:
  MatchExport(Core& rt, CompiledExpr& cond, const std::vector<int>& fields, RowWriter& writer,
              const std::function<bool(uint32_t last)>& stop = {});
  MatchExport(const MatchExport&) = delete;
  MatchExport& operator=(const MatchExport&) = delete;
  std::optional<ScanTask> task();
  // The export's status; `*stopped_at` the record where `stop` stopped the scan, else 0.
  Status End(const ScanEnd& end, uint32_t* stopped_at = nullptr);

 private:
  RowWriter& writer_;
  Unfinished unfinished_;
  WorkArea& area_;
  CompiledExpr& cond_;
  Status status_;
  ScanOptions options_;
  std::unique_ptr<EachMatchSink> rows_;
};

// ExportMatches for the screens: `stop` is asked on the calling thread between blocks of
// records, with the last record looked at, and true stops the scan there: the writer is
// abandoned and `*stopped_at` holds that record (else 0). A stop is not a failure.
Status ExportMatches(Core& rt, CompiledExpr& cond, const std::vector<int>& fields,
                     RowWriter& writer, const std::function<bool(uint32_t last)>& stop,
                     uint32_t* stopped_at);

// The same on `options.threads` threads in blocks of `options.block_records` records
// (`options.stop` as above).
Status ExportMatches(Core& rt, CompiledExpr& cond, const std::vector<int>& fields,
                     RowWriter& writer, ScanOptions options, uint32_t* stopped_at);

}  // namespace varno

#endif  // VARNO_EXPORT_ROW_WRITER_H_
