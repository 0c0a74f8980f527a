#ifndef VARNO_RUNTIME_XBASE_SCAN_ENGINE_H_
#define VARNO_RUNTIME_XBASE_SCAN_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace varno {

class CompiledExpr;
class WorkArea;

// One scan over the records of a work area's table: a compiled condition runs over a
// range of records in blocks, and the records on which it holds go to a sink.
//
// The blocks are shared out among threads (ScanThreads), the calling thread one of them,
// each reading its blocks piece by piece into a buffer of its own (small enough to stay
// in its core's cache) and deciding each piece's records at once on a frame of its own;
// the calling thread merges the blocks' results in record order, so that what a sink
// gets does not depend on the number of threads. A run-time error is never raised on another thread:
// the block stops at its record, and once every block before it is merged the calling
// thread evaluates that record again with the work area on it, raising the error as a
// scan on one thread would, and the scan goes on after it (or ends, when the handler
// gives up). Conditions that must run on the calling thread (CompiledExpr::Parallel), and
// work areas in index order, are scanned there record by record, moving the area as SKIP
// does.

// A record on which the condition holds.
struct ScanRecord {
  uint32_t recno;
  const uint8_t* bytes;  // the record's bytes, valid until the next record is handed over
};

// Where the matches go. Each block fills a part of its own (on whichever thread scans
// it); the parts are merged on the calling thread in scan order.
class ScanSink {
 public:
  class Part {
   public:
    virtual ~Part() = default;
    virtual void Add(const ScanRecord& r) = 0;
    // Whether the part wants no more records: its block ends there.
    virtual bool Done() const { return false; }
  };

  virtual ~ScanSink() = default;
  // May be called on any of the scan's threads.
  virtual std::unique_ptr<Part> NewPart() = 0;
  // The next block's part; false when the sink wants nothing more (the scan ends).
  virtual bool Merge(Part& part) = 0;
  // A part merged and done with, for NewPart to hand out again.
  virtual void Recycle(std::unique_ptr<Part> part) { part.reset(); }
};

// A sink whose parts are kept for reuse, so that scans over and over (the next match,
// at each key) allocate nothing once the first has run.
class PooledSink : public ScanSink {
 public:
  std::unique_ptr<Part> NewPart() final;
  void Recycle(std::unique_ptr<Part> part) final;

 protected:
  // A new part, or one given back, emptied (on the thread that NewPart runs on).
  virtual std::unique_ptr<Part> MakePart() = 0;
  virtual void Clear(Part& part) = 0;

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<Part>> spare_;
};

struct ScanOptions {
  // The records looked at: `from` to `to` in record order, or from `from` down to `to`
  // backward; clipped to the table. Work areas in index order are scanned in that order
  // from the first record, whatever the range.
  uint32_t from = 1;
  uint32_t to = UINT32_MAX;
  bool backward = false;
  // Forward from the work area's current record (in its order, which may be an index's),
  // in place of `from`; nothing at the end of the table.
  bool from_current = false;
  // Records marked deleted are passed over, not evaluated.
  bool skip_deleted = false;
  // Evaluate on the calling thread, moving the work area to each record.
  bool serial = false;
  // Blocks of this many records from the first (0: the engine's own sizes).
  uint32_t block_records = 0;
  // Asked on the calling thread after each block, with the last record the scan looked
  // at; true stops the scan there.
  std::function<bool(uint32_t last)> stop;
  // Threads to use; 0 for ScanThreads().
  int threads = 0;
};

struct ScanEnd {
  enum class Why {
    kDone,     // every record of the range was looked at
    kWanted,   // the sink wanted no more
    kStopped,  // `stop` asked to stop
    kGivenUp,  // a handler gave an evaluation up
  };
  Why why = Why::kDone;
  // The last record looked at (0 when none): the one given up, or where the sink or
  // `stop` ended the scan.
  uint32_t last = 0;
};

// How many records of `record_length` bytes a block holds.
uint32_t RecordsPerBlock(size_t record_length);

// How many threads a scan uses: VARNO_THREADS when it holds a number from 1, else the
// cores this process may run on.
int ScanThreads();

// Scans `area` (which has a table) with `cond` (nullptr: every record matches). Errors a
// handler does not answer (ProgramExit, BreakSignal) pass through, the threads stopped.
ScanEnd RunScan(WorkArea& area, CompiledExpr* cond, ScanSink& sink,
                const ScanOptions& options = {});

// One of the scans RunScans runs side by side.
struct ScanTask {
  WorkArea* area = nullptr;
  CompiledExpr* cond = nullptr;
  ScanSink* sink = nullptr;
  ScanOptions options;
  // How the scan ended; or what a handler threw out of it (ProgramExit, BreakSignal),
  // which ends that scan alone.
  ScanEnd end;
  std::exception_ptr error;
};

// Scans `n` work areas (of runtimes of their own, or distinct areas of one) as RunScan
// scans each, side by side: the blocks of all of them, in the order of the tasks, are
// shared out among one set of `threads` threads (0: ScanThreads()), so that small tables
// are scanned at once on all threads and a large one on all threads in its turn.
// On the calling thread, `start(i, task)` sets task i up (an area left null: no scan)
// while the threads scan the tasks before it, at most `ahead` tasks ahead of the first
// one not done (each may hold an open table); `done(i, task)` follows, in the order of the
// tasks, once task i's scan is over and no thread reads it any more. Each sink gets its
// blocks in record order, whatever finishes first. A scan that must run on the calling
// thread runs there when started; a record whose evaluation failed is evaluated again
// there before `done`.
void RunScans(size_t n, const std::function<void(size_t i, ScanTask& task)>& start,
              const std::function<void(size_t i, ScanTask& task)>& done, int threads = 0,
              size_t ahead = 64);

// What scans on the calling thread keep from one to the next: its buffer of records and
// its frame. The first blocks of a scan are small and scanned on the calling thread; the
// other threads join in only for a scan that goes on past them, so that finding the next
// match a few records on costs a few records.
class Scanner {
 public:
  Scanner();
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  ScanEnd Run(WorkArea& area, CompiledExpr* cond, ScanSink& sink, const ScanOptions& options);

  // An evaluator of blocks: the calling thread's, and each worker's.
  class Reader;

 private:
  std::unique_ptr<Reader> own_;
};

// The number of matches.
class CountSink : public PooledSink {
 public:
  bool Merge(Part& part) override;
  uint64_t count() const { return count_; }
  void Reset() { count_ = 0; }

 protected:
  std::unique_ptr<Part> MakePart() override;
  void Clear(Part& part) override;

 private:
  uint64_t count_ = 0;
};

// The first match in scan order: the lowest record number forward, the highest backward.
class FirstMatchSink : public PooledSink {
 public:
  bool Merge(Part& part) override;
  // 0 when none.
  uint32_t recno() const { return recno_; }
  void Reset() { recno_ = 0; }

 protected:
  std::unique_ptr<Part> MakePart() override;
  void Clear(Part& part) override;

 private:
  uint32_t recno_ = 0;
};

// Each match's record number, handed to `each` on the calling thread in scan order;
// `each` returns false when no more are wanted.
class EachMatchSink : public PooledSink {
 public:
  explicit EachMatchSink(std::function<bool(uint32_t recno)> each) : each_(std::move(each)) {}
  bool Merge(Part& part) override;

 protected:
  std::unique_ptr<Part> MakePart() override;
  void Clear(Part& part) override;

 private:
  std::function<bool(uint32_t)> each_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_SCAN_ENGINE_H_
