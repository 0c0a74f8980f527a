#include "runtime/xbase/scan_engine.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "runtime/dbf/dbf_format.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/expr_node.h"
#include "runtime/xbase/workareas.h"

namespace varno {

namespace {

// A block is what a thread scans in one go: large enough that the cost of handing it
// over is nothing beside its records, small enough that a stop request or the progress
// lines come soon.
constexpr size_t kBlockBytes = 1024 * 1024;
// A block is read in pieces of about this many bytes, each scanned while it is still in
// the core's own cache.
constexpr size_t kReadBytes = 128 * 1024;
// The first block's records; each next block is twice as large, up to kBlockBytes.
constexpr uint32_t kFirstBlock = 16;
// Blocks scanned ahead of the one being merged, for each thread.
constexpr size_t kAheadPerThread = 4;
constexpr int kMaxThreads = 256;

// Records lo to hi (lo <= hi), in blocks taken from lo up, or from hi down: `growing`
// blocks of kFirstBlock, twice that, ... records, then blocks of `per_block`.
struct Plan {
  uint32_t lo, hi;
  bool backward;
  uint32_t per_block;
  size_t growing = 0;

  Plan(uint32_t lo, uint32_t hi, bool backward, uint32_t per_block, bool grow)
      : lo(lo), hi(hi), backward(backward), per_block(per_block) {
    while (grow && (uint64_t{kFirstBlock} << growing) < per_block) ++growing;
  }
  // Records before block b.
  uint64_t before(size_t b) const {
    const size_t g = std::min(b, growing);
    return uint64_t{kFirstBlock} * ((uint64_t{1} << g) - 1) + uint64_t{b - g} * per_block;
  }
  size_t blocks() const {
    const uint64_t n = uint64_t{hi} - lo + 1;
    size_t b = 0;
    while (b < growing && before(b + 1) < n) ++b;
    if (b < growing) return b + 1;
    return growing + static_cast<size_t>((n - before(growing) + per_block - 1) / per_block);
  }
  // Block b's first and last record number, in record order.
  std::pair<uint32_t, uint32_t> at(size_t b) const {
    const uint64_t size = b < growing ? uint64_t{kFirstBlock} << b : per_block;
    const uint64_t skipped = before(b);
    if (!backward) {
      const uint64_t first = lo + skipped;
      return {static_cast<uint32_t>(first), static_cast<uint32_t>(std::min<uint64_t>(hi, first + size - 1))};
    }
    const uint64_t last = hi - skipped;
    return {static_cast<uint32_t>(last - lo + 1 <= size ? lo : last - size + 1),
            static_cast<uint32_t>(last)};
  }
};

uint32_t BlockRecords(const DbfTable& t, const ScanOptions& o) {
  return o.block_records != 0 ? o.block_records : RecordsPerBlock(t.record_length());
}

struct BlockResult {
  std::unique_ptr<ScanSink::Part> part;
  uint32_t last = 0;    // the last record looked at
  uint32_t failed = 0;  // the record whose evaluation failed, 0 when none
};

// What every block of one scan shares, only read while the blocks are scanned.
struct Job {
  const DbfTable& table;
  const CompiledExpr* cond;
  ScanSink& sink;
  bool skip_deleted;
  Plan plan;
};

}  // namespace

// One evaluator of scans: its records' buffer and its frame.
class Scanner::Reader {
 public:
  Reader() { frame_.deferred = true; }

  BlockResult Scan(const Job& job, size_t b) {
    if (job.cond != cond_ || &job != job_) {
      // The scratch of another tree's nodes means nothing to this one (a tree freed with
      // its job may leave its address to another).
      frame_ = expr::Frame();
      frame_.deferred = true;
      cond_ = job.cond;
      job_ = &job;
    }
    const auto [first, last] = job.plan.at(b);
    BlockResult r{job.sink.NewPart()};
    const size_t length = job.table.record_length();
    const uint32_t piece = static_cast<uint32_t>(std::max<size_t>(1, kReadBytes / length));
    if (buf_.size() < piece * length) buf_.resize(piece * length);
    if (sel_.size() < piece) sel_.resize(piece);
    const bool backward = job.plan.backward;
    const uint32_t n = last - first + 1;
    for (uint32_t done = 0; done < n;) {
      const uint32_t m = std::min(piece, n - done);
      const uint32_t from = backward ? last - done - m + 1 : first + done;
      done += m;
      job.table.ReadRecords(from, m, buf_.data());
      const expr::RecordRun run{&job.table, buf_.data(), length, from};
      const std::optional<size_t> kept = Select(job, run, m);
      const bool ended = kept ? HandOver(run, *kept, m, backward, r)
                              : OneByOne(job, run, m, backward, r);
      if (ended) return r;
    }
    return r;
  }

 private:
  // Keeps in sel_ the records of the run on which the condition holds; their count, or
  // nothing when the evaluation threw, for them to be tested one by one.
  std::optional<size_t> Select(const Job& job, const expr::RecordRun& run, uint32_t m) {
    size_t n = m;
    if (job.skip_deleted) {
      n = 0;
      for (uint32_t i = 0; i < m; ++i) {
        if (run.at(i)[0] != dbf::kDeleted) sel_[n++] = i;
      }
    } else {
      std::iota(sel_.begin(), sel_.begin() + m, 0);
    }
    if (job.cond == nullptr) return n;
    try {
      return job.cond->SelectOn(frame_, run, sel_.data(), n);
    } catch (...) {
      return std::nullopt;
    }
  }

  // Hands the records Select kept to the part in scan order; true when the part is done.
  bool HandOver(const expr::RecordRun& run, size_t n, uint32_t m, bool backward,
                BlockResult& r) {
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = sel_[backward ? n - 1 - k : k];
      r.part->Add({run.first + i, run.at(i)});
      if (r.part->Done()) {
        r.last = run.first + i;
        return true;
      }
    }
    r.last = backward ? run.first : run.first + m - 1;
    return false;
  }

  // The records of the run tested one by one; true when the part is done or a record's
  // evaluation failed (Deferred, or anything else it threw), which the calling thread
  // then evaluates again and meets there.
  bool OneByOne(const Job& job, const expr::RecordRun& run, uint32_t m, bool backward,
                BlockResult& r) {
    try {
      for (uint32_t k = 0; k < m; ++k) {
        const uint32_t i = backward ? m - 1 - k : k;
        r.last = run.first + i;
        const uint8_t* bytes = run.at(i);
        if (job.skip_deleted && bytes[0] == dbf::kDeleted) continue;
        frame_.record = {&job.table, bytes, r.last};
        if (!job.cond->TestOn(frame_)) continue;
        r.part->Add({r.last, bytes});
        if (r.part->Done()) return true;
      }
    } catch (...) {
      r.failed = r.last;
      return true;
    }
    return false;
  }

  std::vector<uint8_t> buf_;
  std::vector<uint32_t> sel_;
  expr::Frame frame_;
  const CompiledExpr* cond_ = nullptr;
  const Job* job_ = nullptr;
};

namespace {

struct PhaseEnd {
  ScanEnd end;
  uint32_t failed = 0;  // the record to evaluate on the calling thread, 0 when none
};

// Merges one block; the end of the phase when the scan is not to go on to the next.
std::optional<PhaseEnd> Merge(const Job& job, BlockResult& r,
                              const std::function<bool(uint32_t)>& stop) {
  const bool wanted = job.sink.Merge(*r.part);
  job.sink.Recycle(std::move(r.part));
  if (!wanted) return PhaseEnd{{ScanEnd::Why::kWanted, r.last}};
  if (r.failed != 0) return PhaseEnd{{ScanEnd::Why::kDone, r.last}, r.failed};
  if (stop && stop(r.last)) return PhaseEnd{{ScanEnd::Why::kStopped, r.last}};
  return std::nullopt;
}

// Blocks of jobs over `threads` threads, this one among them, merged in order on this one:
// the blocks of each job added, one job's after another's, numbered from 0 over all of
// them. Workers take the blocks in order, at most kAheadPerThread a thread ahead of the
// merge, and leave each result in its slot of a ring; this thread scans blocks too while
// the one it is to merge next is not ready, so that no thread waits while there is work
// to do, and a core is not left to a thread that only merges.
class Workers {
 public:
  Workers(size_t jobs, size_t threads)
      : jobs_(jobs), firsts_(jobs), ends_(jobs), ring_(threads * kAheadPerThread),
        dropped_(jobs) {
    for (size_t i = 1; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Workers() {
    cancel_.store(true);
    Close();
    for (Slot& slot : ring_) {  // wakes workers waiting for room
      slot.turn.fetch_add(1);
      slot.turn.notify_all();
    }
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // `job`'s blocks from `first` on follow those added before; it is numbered as the
  // jobs added before it count, and must stay in place until the workers are gone.
  void Add(const Job& job, size_t first) {
    const size_t k = added_++;
    jobs_[k] = &job;
    firsts_[k] = first;
    ends_[k] = (k == 0 ? 0 : ends_[k - 1]) + job.plan.blocks() - first;
    published_.store(ends_[k], std::memory_order_release);
    published_.notify_all();
  }
  // No job is added after this one.
  void Close() {
    published_.fetch_or(kClosed);
    published_.notify_all();
  }
  // The job of block g (below the blocks added), at or after job `k`, and g's block in it.
  std::pair<size_t, size_t> At(size_t g, size_t k = 0) const {
    while (g >= ends_[k]) ++k;
    return {k, firsts_[k] + g - (k == 0 ? 0 : ends_[k - 1])};
  }
  bool Ready(size_t g) const {
    return ring_[g % ring_.size()].ready.load(std::memory_order_acquire) != 0;
  }
  // Block g's result, once it is ready; blocks are taken in order. A dropped job's
  // blocks give no part. `own` scans blocks meanwhile.
  BlockResult Take(size_t g, Scanner::Reader& own) {
    Slot& slot = ring_[g % ring_.size()];
    while (slot.ready.load(std::memory_order_acquire) == 0) {
      // Nothing after g is merged yet: the ring has room up to g's slot's next turn.
      size_t k = next_.load();
      if (k < (published_.load(std::memory_order_acquire) & ~kClosed) &&
          k < g + ring_.size() && next_.compare_exchange_weak(k, k + 1)) {
        Fill(k, own, own_job_);
        continue;
      }
      slot.ready.wait(0, std::memory_order_acquire);
    }
    BlockResult r = std::move(slot.result);
    slot.ready.store(0, std::memory_order_relaxed);
    // Only the worker that took block g + ring's size waits for this slot: waking every
    // worker at each merge would cost the merging thread more than the merge itself.
    slot.turn.fetch_add(1, std::memory_order_release);
    slot.turn.notify_all();
    return r;
  }
  // The rest of job k's blocks are not wanted.
  void Drop(size_t k) { dropped_[k].store(true, std::memory_order_relaxed); }

 private:
  static constexpr uint64_t kClosed = uint64_t{1} << 63;
  // 32 bits, the size the kernel waits on: wider atomics share their wake-ups with others.
  struct Slot {
    BlockResult result;
    std::atomic<uint32_t> ready = 0;
    std::atomic<uint32_t> turn = 0;  // blocks taken from it: block g goes in at g / size
  };

  // Whether block g is added, after waiting for it; false when none will be.
  bool Added(size_t g) {
    for (uint64_t p = published_.load(std::memory_order_acquire);;
         p = published_.load(std::memory_order_acquire)) {
      if (g < (p & ~kClosed)) return true;
      if (p & kClosed) return false;
      published_.wait(p);
    }
  }

  void Work() {
    Scanner::Reader reader;
    size_t k = 0;
    for (;;) {
      const size_t g = next_.fetch_add(1);
      if (!Added(g)) return;
      std::atomic<uint32_t>& turn = ring_[g % ring_.size()].turn;
      const auto mine = static_cast<uint32_t>(g / ring_.size());
      for (uint32_t t = turn.load(std::memory_order_acquire); t != mine && !cancel_.load();
           t = turn.load(std::memory_order_acquire)) {
        turn.wait(t);
      }
      if (cancel_.load()) return;
      Fill(g, reader, k);
    }
  }

  // Scans block g into its slot; `k` is the job of the block the thread scanned last.
  void Fill(size_t g, Scanner::Reader& reader, size_t& k) {
    Slot& slot = ring_[g % ring_.size()];
    size_t b = 0;
    std::tie(k, b) = At(g, k);
    slot.result = dropped_[k].load(std::memory_order_relaxed) ? BlockResult{}
                                                               : reader.Scan(*jobs_[k], b);
    slot.ready.store(1, std::memory_order_release);
    slot.ready.notify_one();
  }

  std::vector<const Job*> jobs_;
  std::vector<size_t> firsts_, ends_;
  size_t added_ = 0;    // on the merging thread
  size_t own_job_ = 0;  // the merging thread's `k` of Fill
  std::vector<Slot> ring_;
  std::vector<std::atomic<bool>> dropped_;
  std::atomic<uint64_t> published_ = 0;  // the blocks added, and kClosed
  std::atomic<size_t> next_ = 0;
  std::atomic<bool> cancel_ = false;
  std::vector<std::thread> threads_;
};

PhaseEnd RunBlocks(const Job& job, Scanner::Reader& own, int threads,
                   const std::function<bool(uint32_t)>& stop) {
  const size_t blocks = job.plan.blocks();
  // The growing blocks on this thread: a scan that ends in them needs no other.
  size_t b = 0;
  for (; b < blocks && (b < job.plan.growing || threads <= 1 || blocks - b < 2); ++b) {
    BlockResult r = own.Scan(job, b);
    if (std::optional<PhaseEnd> end = Merge(job, r, stop)) return *end;
  }
  if (b < blocks) {
    Workers pool(1, std::min(static_cast<size_t>(threads), blocks - b));
    pool.Add(job, b);
    pool.Close();
    for (const size_t first = b; b < blocks; ++b) {
      BlockResult r = pool.Take(b - first, own);
      if (std::optional<PhaseEnd> end = Merge(job, r, stop)) return *end;
    }
  }
  const auto [first, last] = job.plan.at(blocks - 1);
  return PhaseEnd{{ScanEnd::Why::kDone, job.plan.backward ? first : last}};
}

// The record by record scan on this thread, moving the work area as SKIP does.
class SerialScan {
 public:
  SerialScan(WorkArea& area, CompiledExpr* cond, ScanSink& sink, const ScanOptions& o)
      : area_(area), cond_(cond), sink_(sink), o_(o), per_block_(BlockRecords(*area.table(), o)) {}

  ScanEnd Run() {
    std::optional<CompiledExpr::Scan> trust;
    if (cond_ != nullptr) trust.emplace(*cond_);
    part_ = sink_.NewPart();
    const bool ordered = area_.index_order() != 0;
    if (o_.backward && !ordered) {
      const uint32_t low = std::max<uint32_t>(o_.to, 1);
      for (uint32_t r = std::min(o_.from, area_.lastrec()); r >= low && r > 0; --r) {
        area_.Goto(r);
        if (std::optional<ScanEnd> end = Visit()) return *end;
      }
    } else {
      if (!o_.from_current && (ordered || o_.from <= 1)) {
        area_.GoTop();
      } else if (!o_.from_current) {
        area_.Goto(o_.from);
      }
      for (; !area_.eof() && (ordered || area_.recno() <= o_.to); area_.Skip(1)) {
        if (std::optional<ScanEnd> end = Visit()) return *end;
      }
    }
    const bool wanted = sink_.Merge(*part_);
    sink_.Recycle(std::move(part_));
    return {wanted ? ScanEnd::Why::kDone : ScanEnd::Why::kWanted, last_};
  }

 private:
  std::optional<ScanEnd> Visit() {
    last_ = area_.recno();
    if (!(o_.skip_deleted && area_.deleted())) {
      const bool match = cond_ == nullptr || cond_->EvalCondition();
      if (cond_ != nullptr && cond_->given_up()) {
        // The matches before it count.
        sink_.Merge(*part_);
        sink_.Recycle(std::move(part_));
        return ScanEnd{ScanEnd::Why::kGivenUp, last_};
      }
      // A user function may have moved the record pointer: the match is where it is now.
      if (match) part_->Add({area_.recno(), area_.cursor()->record()});
    }
    if (++in_block_ < per_block_ && !part_->Done()) return std::nullopt;
    in_block_ = 0;
    const bool wanted = sink_.Merge(*part_);
    sink_.Recycle(std::move(part_));
    if (!wanted) return ScanEnd{ScanEnd::Why::kWanted, last_};
    part_ = sink_.NewPart();
    if (o_.stop && o_.stop(last_)) return ScanEnd{ScanEnd::Why::kStopped, last_};
    return std::nullopt;
  }

  WorkArea& area_;
  CompiledExpr* cond_;
  ScanSink& sink_;
  const ScanOptions& o_;
  const uint32_t per_block_;
  std::unique_ptr<ScanSink::Part> part_;
  uint32_t in_block_ = 0;
  uint32_t last_ = 0;
};

}  // namespace

uint32_t RecordsPerBlock(size_t record_length) {
  return static_cast<uint32_t>(std::max<size_t>(1, kBlockBytes / record_length));
}

int ScanThreads() {
  if (const char* set = std::getenv("VARNO_THREADS"); set != nullptr && *set != '\0') {
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    if (*end == '\0' && n >= 1) return static_cast<int>(std::min<long>(n, kMaxThreads));
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

Scanner::Scanner() : own_(std::make_unique<Reader>()) {}
Scanner::~Scanner() = default;

ScanEnd RunScan(WorkArea& area, CompiledExpr* cond, ScanSink& sink, const ScanOptions& o) {
  Scanner scanner;
  return scanner.Run(area, cond, sink, o);
}

namespace {

bool OnCallingThread(const WorkArea& area, const CompiledExpr* cond, const ScanOptions& o) {
  return o.serial || area.index_order() != 0 || (cond != nullptr && !cond->Parallel());
}

// The job of a scan by blocks; nothing when the range holds no record.
std::optional<Job> JobFor(WorkArea& area, const CompiledExpr* cond, ScanSink& sink,
                          const ScanOptions& o, bool grow) {
  const DbfTable& table = *area.table();
  const uint32_t from = o.from_current ? area.recno() : o.from;
  uint32_t lo = o.backward ? std::max<uint32_t>(o.to, 1) : std::max<uint32_t>(from, 1);
  uint32_t hi = std::min(o.backward ? from : o.to, table.record_count());
  if (lo > hi) return std::nullopt;
  return Job{table, cond, sink, o.skip_deleted,
             Plan(lo, hi, o.backward, BlockRecords(table, o), grow && o.block_records == 0)};
}

// The rest of a scan by blocks from the record whose evaluation failed, evaluated here
// with the area on it: the error is raised as a scan on one thread raises it. Its handler
// may have moved the record pointer, changed the order or put another table in the area,
// so the match is where the area stands now and the rest of the scan goes on from there
// record by record, as a scan on one thread does.
ScanEnd Resume(WorkArea& area, CompiledExpr* cond, ScanSink& sink, const ScanOptions& o,
               uint32_t failed) {
  area.Goto(failed);
  const bool match = cond->EvalCondition();
  if (cond->given_up()) return {ScanEnd::Why::kGivenUp, failed};
  const uint32_t at = area.recno();
  if (match) {
    std::unique_ptr<ScanSink::Part> part = sink.NewPart();
    part->Add({at, area.cursor()->record()});
    const bool wanted = sink.Merge(*part);
    sink.Recycle(std::move(part));
    if (!wanted) return {ScanEnd::Why::kWanted, at};
  }
  ScanOptions rest = o;
  rest.serial = true;
  rest.from_current = false;
  if (o.backward ? at <= std::max<uint32_t>(o.to, 1) : at >= std::min(o.to, area.lastrec())) {
    return {ScanEnd::Why::kDone, at};
  }
  rest.from = o.backward ? at - 1 : at + 1;
  return SerialScan(area, cond, sink, rest).Run();
}

}  // namespace

ScanEnd Scanner::Run(WorkArea& area, CompiledExpr* cond, ScanSink& sink, const ScanOptions& o) {
  if (OnCallingThread(area, cond, o)) return SerialScan(area, cond, sink, o).Run();
  const int threads = o.threads > 0 ? o.threads : ScanThreads();
  const std::optional<Job> job = JobFor(area, cond, sink, o, true);
  if (!job) return {ScanEnd::Why::kDone, 0};
  PhaseEnd phase;
  {
    std::optional<CompiledExpr::Scan> trust;
    if (cond != nullptr) trust.emplace(*cond);
    phase = RunBlocks(*job, *own_, threads, o.stop);
  }
  if (phase.failed == 0) return phase.end;
  return Resume(area, cond, sink, o, phase.failed);
}

namespace {

// RunScans: the tasks started in order on the calling thread, their blocks scanned on the
// workers as they come, merged in order, and each task done once its last block is.
class ScanStream {
 public:
  ScanStream(size_t n, const std::function<void(size_t, ScanTask&)>& start,
             const std::function<void(size_t, ScanTask&)>& done, int threads, size_t ahead)
      : start_(start), done_(done), threads_(threads), ahead_(std::max<size_t>(ahead, 1)),
        tasks_(n), jobs_(n), pooled_(n), trust_(n), over_(n), failed_(n) {}

  void Run() {
    for (size_t i = 0; i < tasks_.size(); ++i) {
      while (i - next_done_ >= ahead_) Drain(true);
      Start(i);
      Drain(false);
    }
    if (workers_) workers_->Close();
    while (next_done_ < tasks_.size()) Drain(true);
  }

 private:
  void Start(size_t i) {
    ScanTask& t = tasks_[i];
    start_(i, t);
    ++started_;
    if (t.area == nullptr) return;
    try {
      if (threads_ <= 1 || OnCallingThread(*t.area, t.cond, t.options)) {
        ScanOptions o = t.options;
        if (threads_ <= 1) o.threads = 1;
        t.end = RunScan(*t.area, t.cond, *t.sink, o);
        return;
      }
      std::optional<Job> job = JobFor(*t.area, t.cond, *t.sink, t.options, false);
      if (!job) {
        t.end = {ScanEnd::Why::kDone, 0};
        return;
      }
      jobs_[i].emplace(*job);
    } catch (...) {
      t.error = std::current_exception();
      return;
    }
    // The condition is only read while the workers run; it is checked against its table
    // once.
    if (t.cond != nullptr) trust_[i].emplace(*t.cond);
    if (!workers_) workers_.emplace(tasks_.size(), static_cast<size_t>(threads_));
    pooled_[i] = ends_.size();
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + jobs_[i]->plan.blocks());
    task_of_.push_back(i);
    workers_->Add(*jobs_[i], 0);
  }

  // Merges the blocks that are ready (with `wait`, until the first task not done is done)
  // and finishes the tasks whose blocks are all merged.
  void Drain(bool wait) {
    const size_t before = next_done_;
    for (;;) {
      FinishDone();
      if (next_done_ == started_ || (wait && next_done_ > before)) return;
      if (!wait && !workers_->Ready(merged_)) return;
      MergeNext();
    }
  }

  void MergeNext() {
    BlockResult r = workers_->Take(merged_, own_);
    size_t b = 0;
    std::tie(merging_, b) = workers_->At(merged_, merging_);
    ++merged_;
    const size_t i = task_of_[merging_];
    if (over_[i]) return;
    ScanTask& t = tasks_[i];
    const Job& job = *jobs_[i];
    try {
      if (std::optional<PhaseEnd> end = Merge(job, r, t.options.stop)) {
        t.end = end->end;
        failed_[i] = end->failed;
      } else if (b + 1 < job.plan.blocks()) {
        return;
      } else {
        const auto [first, last] = job.plan.at(b);
        t.end = {ScanEnd::Why::kDone, job.plan.backward ? first : last};
      }
    } catch (...) {
      t.error = std::current_exception();
    }
    over_[i] = true;
    workers_->Drop(merging_);
  }

  // The tasks in order whose blocks are all merged, so that no worker reads them any
  // more: a record that failed evaluated again, then done.
  void FinishDone() {
    for (; next_done_ < started_; ++next_done_) {
      const size_t i = next_done_;
      if (jobs_[i] && merged_ < ends_[pooled_[i]]) return;
      trust_[i].reset();
      ScanTask& t = tasks_[i];
      if (failed_[i] != 0) {
        try {
          t.end = Resume(*t.area, t.cond, *t.sink, t.options, failed_[i]);
        } catch (...) {
          t.error = std::current_exception();
        }
      }
      done_(i, t);
    }
  }

  const std::function<void(size_t, ScanTask&)>& start_;
  const std::function<void(size_t, ScanTask&)>& done_;
  const int threads_;
  const size_t ahead_;
  std::vector<ScanTask> tasks_;
  std::vector<std::optional<Job>> jobs_;
  std::vector<size_t> pooled_;    // a pooled task's number among the workers' jobs
  std::vector<size_t> task_of_;   // the task of each of the workers' jobs
  std::vector<size_t> ends_;      // the blocks of the workers' jobs up to each one's end
  std::vector<std::optional<CompiledExpr::Scan>> trust_;
  std::vector<bool> over_;        // no more of its blocks are merged
  std::vector<uint32_t> failed_;  // the record to evaluate again, 0 when none
  size_t started_ = 0, next_done_ = 0;
  size_t merged_ = 0, merging_ = 0;  // the next block to merge, and its job's number
  Scanner::Reader own_;
  // Last, to stop the workers before what they read goes.
  std::optional<Workers> workers_;
};

}  // namespace

void RunScans(size_t n, const std::function<void(size_t i, ScanTask& task)>& start,
              const std::function<void(size_t i, ScanTask& task)>& done, int threads,
              size_t ahead) {
  ScanStream(n, start, done, threads > 0 ? threads : ScanThreads(), ahead).Run();
}

namespace {

class CountPart : public ScanSink::Part {
 public:
  void Add(const ScanRecord&) override { ++n; }
  uint64_t n = 0;
};

class FirstPart : public ScanSink::Part {
 public:
  void Add(const ScanRecord& r) override {
    if (recno == 0) recno = r.recno;
  }
  bool Done() const override { return recno != 0; }
  uint32_t recno = 0;
};

class ListPart : public ScanSink::Part {
 public:
  void Add(const ScanRecord& r) override { recnos.push_back(r.recno); }
  std::vector<uint32_t> recnos;
};

}  // namespace

std::unique_ptr<ScanSink::Part> PooledSink::NewPart() {
  std::unique_ptr<Part> part;
  {
    std::lock_guard lock(mu_);
    if (spare_.empty()) return MakePart();
    part = std::move(spare_.back());
    spare_.pop_back();
  }
  // Emptied here, on the thread that fills it, rather than on the merging one.
  Clear(*part);
  return part;
}

void PooledSink::Recycle(std::unique_ptr<Part> part) {
  std::lock_guard lock(mu_);
  spare_.push_back(std::move(part));
}

std::unique_ptr<ScanSink::Part> CountSink::MakePart() { return std::make_unique<CountPart>(); }
void CountSink::Clear(Part& part) { static_cast<CountPart&>(part).n = 0; }
bool CountSink::Merge(Part& part) {
  count_ += static_cast<CountPart&>(part).n;
  return true;
}

std::unique_ptr<ScanSink::Part> FirstMatchSink::MakePart() { return std::make_unique<FirstPart>(); }
void FirstMatchSink::Clear(Part& part) { static_cast<FirstPart&>(part).recno = 0; }
bool FirstMatchSink::Merge(Part& part) {
  recno_ = static_cast<FirstPart&>(part).recno;
  return recno_ == 0;
}

std::unique_ptr<ScanSink::Part> EachMatchSink::MakePart() { return std::make_unique<ListPart>(); }
void EachMatchSink::Clear(Part& part) { static_cast<ListPart&>(part).recnos.clear(); }
bool EachMatchSink::Merge(Part& part) {
  for (uint32_t r : static_cast<ListPart&>(part).recnos) {
    if (!each_(r)) return false;
  }
  return true;
}

}  // namespace varno
