#include "runtime/xbase/scan_engine.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <span>
#include <thread>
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
    if (job.cond != cond_) {
      // The scratch of another tree's nodes means nothing to this one.
      frame_ = expr::Frame();
      frame_.deferred = true;
      cond_ = job.cond;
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

// The blocks of `jobs`, one job's after another's, from block `first` of the first job
// on, over `threads` threads, this one among them, merged in order on this one. Workers
// take the blocks in order, at most kAheadPerThread a thread ahead of the merge, and leave
// each result in its slot of a ring; this thread scans blocks too while the one it is to
// merge next is not ready, so that no thread waits while there is work to do, and a core
// is not left to a thread that only merges.
class Workers {
 public:
  Workers(std::span<const Job> jobs, size_t first, size_t threads)
      : jobs_(jobs), first_(first), ring_(threads * kAheadPerThread), dropped_(jobs.size()),
        next_(first) {
    size_t start = 0;
    for (const Job& job : jobs) {
      starts_.push_back(start);
      start += job.plan.blocks();
    }
    blocks_ = start;
    for (size_t i = 1; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Workers() {
    cancel_.store(true);
    merged_.fetch_add(ring_.size());  // wakes workers waiting for room
    merged_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  size_t blocks() const { return blocks_; }
  // The job of block g, counted over all jobs, and g's block within it.
  std::pair<size_t, size_t> At(size_t g) const {
    const size_t j = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), g) -
                                         starts_.begin()) - 1;
    return {j, g - starts_[j]};
  }
  // Block g's result, once it is ready; blocks are taken in order. A dropped job's
  // blocks give no part. `own` scans blocks meanwhile.
  BlockResult Take(size_t g, Scanner::Reader& own) {
    Slot& slot = ring_[(g - first_) % ring_.size()];
    while (!slot.ready.load(std::memory_order_acquire)) {
      // Nothing after g is merged yet: the ring has room up to g's slot's next turn.
      size_t k = next_.load();
      if (k < blocks_ && k - first_ < g - first_ + ring_.size() &&
          next_.compare_exchange_weak(k, k + 1)) {
        Fill(k, own);
        continue;
      }
      slot.ready.wait(false, std::memory_order_acquire);
    }
    BlockResult r = std::move(slot.result);
    slot.ready.store(false, std::memory_order_relaxed);
    merged_.fetch_add(1, std::memory_order_release);
    merged_.notify_all();
    return r;
  }
  // The rest of job j's blocks are not wanted.
  void Drop(size_t j) { dropped_[j].store(true, std::memory_order_relaxed); }

 private:
  struct Slot {
    BlockResult result;
    std::atomic<bool> ready = false;
  };

  void Work() {
    Scanner::Reader reader;
    for (;;) {
      const size_t g = next_.fetch_add(1);
      if (g >= blocks_) return;
      for (size_t m = merged_.load(std::memory_order_acquire); g - first_ >= m + ring_.size();
           m = merged_.load(std::memory_order_acquire)) {
        merged_.wait(m);
      }
      if (cancel_.load()) return;
      Fill(g, reader);
    }
  }

  void Fill(size_t g, Scanner::Reader& reader) {
    Slot& slot = ring_[(g - first_) % ring_.size()];
    const auto [j, b] = At(g);
    slot.result = dropped_[j].load(std::memory_order_relaxed) ? BlockResult{}
                                                               : reader.Scan(jobs_[j], b);
    slot.ready.store(true, std::memory_order_release);
    slot.ready.notify_one();
  }

  std::span<const Job> jobs_;
  std::vector<size_t> starts_;
  size_t blocks_ = 0;
  const size_t first_;
  std::vector<Slot> ring_;
  std::vector<std::atomic<bool>> dropped_;
  std::atomic<size_t> next_;
  std::atomic<size_t> merged_ = 0;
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
    Workers pool(std::span(&job, 1), b, std::min(static_cast<size_t>(threads), blocks - b));
    for (; b < blocks; ++b) {
      BlockResult r = pool.Take(b, own);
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
      if (match) part_->Add({area_.recno(), area_.table()->record()});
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
    part->Add({at, area.table()->record()});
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

void RunScans(std::span<ScanTask> tasks, int threads) {
  std::vector<Job> jobs;
  std::vector<ScanTask*> pooled;
  for (ScanTask& t : tasks) {
    try {
      if (OnCallingThread(*t.area, t.cond, t.options)) {
        t.end = RunScan(*t.area, t.cond, *t.sink, t.options);
      } else if (std::optional<Job> job = JobFor(*t.area, t.cond, *t.sink, t.options, false)) {
        jobs.push_back(*job);
        pooled.push_back(&t);
      } else {
        t.end = {ScanEnd::Why::kDone, 0};
      }
    } catch (...) {
      t.error = std::current_exception();
    }
  }
  if (jobs.empty()) return;
  std::vector<uint32_t> failed(jobs.size(), 0);
  {
    // The conditions are only read while the threads run; each is checked against its
    // table once.
    std::vector<std::optional<CompiledExpr::Scan>> trust(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
      if (pooled[j]->cond != nullptr) trust[j].emplace(*pooled[j]->cond);
    }
    std::vector<bool> over(jobs.size(), false);
    size_t blocks = 0;
    for (const Job& job : jobs) blocks += job.plan.blocks();
    Scanner::Reader own;
    Workers pool(jobs, 0, std::min<size_t>(threads > 0 ? threads : ScanThreads(), blocks));
    for (size_t g = 0; g < pool.blocks(); ++g) {
      BlockResult r = pool.Take(g, own);
      const auto [j, b] = pool.At(g);
      if (over[j]) continue;
      ScanTask& t = *pooled[j];
      try {
        if (std::optional<PhaseEnd> end = Merge(jobs[j], r, t.options.stop)) {
          t.end = end->end;
          failed[j] = end->failed;
        } else if (b + 1 < jobs[j].plan.blocks()) {
          continue;
        } else {
          const auto [first, last] = jobs[j].plan.at(b);
          t.end = {ScanEnd::Why::kDone, jobs[j].plan.backward ? first : last};
        }
      } catch (...) {
        t.error = std::current_exception();
      }
      over[j] = true;
      pool.Drop(j);
    }
  }
  for (size_t j = 0; j < jobs.size(); ++j) {
    if (failed[j] == 0) continue;
    ScanTask& t = *pooled[j];
    try {
      t.end = Resume(*t.area, t.cond, *t.sink, t.options, failed[j]);
    } catch (...) {
      t.error = std::current_exception();
    }
  }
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
  {
    std::lock_guard lock(mu_);
    if (!spare_.empty()) {
      std::unique_ptr<Part> part = std::move(spare_.back());
      spare_.pop_back();
      return part;
    }
  }
  return MakePart();
}

void PooledSink::Recycle(std::unique_ptr<Part> part) {
  Clear(*part);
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
