/*
 * Measures how fast a million-record table is read in three ways: skipping through a work area,
 * decoding one numeric field record by record, and jumping to scattered records. The benchmarks
 * share one temporary file, built by whichever runs first and removed at exit. Each opens it
 * before its timed loop, so neither building nor opening is counted.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/base/coding.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_format.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"

namespace varno {
namespace {

// A table of `count` records of 126 bytes, written as raw bytes once per run.
const std::string& BenchTable(uint32_t count) {
  static std::string path;
  // Later calls return the existing file whatever their `count`, so all callers must ask for the
  // same size.
  if (!path.empty()) return path;
  path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/varno-bench-" +
         std::to_string(getpid()) + ".dbf";
  const std::vector<FieldSpec> fields = {
      {"NAME", 'C', 20}, {"CITY", 'C', 20}, {"PRICE", 'N', 10, 2}, {"QTY", 'N', 6},
      {"HIRED", 'D', 8}, {"PAID", 'L', 1},  {"NOTES", 'C', 60}};
  if (!DbfTable::Create(path, fields).ok()) {
    std::abort();
  }
  // Must match the field widths exactly: 1 deletion flag + 20 + 20 + 10 + 6 + 8 + 1 + 60 = 126
  // bytes.
  std::string record =
      " ED                  BOSTON                  123.45    12"
      "19920115"
      "T" +
      std::string(60, ' ');
  std::string block;
  for (int i = 0; i < 8192; ++i) block += record;
  int fd = open(path.c_str(), O_RDWR);
  const off_t header =
      static_cast<off_t>(dbf::kHeaderSize + fields.size() * dbf::kFieldDescSize + 1);
  for (uint32_t done = 0; done < count; done += 8192) {
    // The last batch is partial: for 1000000 records, 576 remain after 122 full blocks.
    size_t n = std::min<uint32_t>(8192, count - done) * record.size();
    if (pwrite(fd, block.data(), n, header + static_cast<off_t>(done) * 126) < 0) std::abort();
  }
  // Create left an empty table, and readers see no more records than the header states, so the
  // count is patched in.
  uint8_t c[4];
  EncodeFixed32(c, count);
  if (pwrite(fd, c, sizeof c, dbf::kCountOffset) != sizeof c) std::abort();
  close(fd);
  std::atexit([] { unlink(path.c_str()); });
  return path;
}

constexpr uint32_t kRecords = 1000000;

void BM_WorkAreaSkipScan(benchmark::State& state) {
  Core rt;
  if (!rt.areas.Use(BenchTable(kRecords))) std::abort();
  WorkArea& a = rt.areas.current();
  for (auto _ : state) {
    uint32_t n = 0;
    for (a.GoTop(); !a.eof(); a.Skip(1)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WorkAreaSkipScan)->Unit(benchmark::kMillisecond);

void BM_FieldValueNumberScan(benchmark::State& state) {
  auto t = DbfTable::Open(BenchTable(kRecords));
  if (!t.ok()) std::abort();
  DbfTable& table = **t;
  DbfCursor at(table);
  for (auto _ : state) {
    double sum = 0;
    for (uint32_t r = 1; r <= table.record_count(); ++r) {
      at.Goto(r);
      sum += at.FieldValue(2).number();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FieldValueNumberScan)->Unit(benchmark::kMillisecond);

void BM_RandomGoto(benchmark::State& state) {
  auto t = DbfTable::Open(BenchTable(kRecords));
  DbfCursor at(**t);
  if (!t.ok()) std::abort();
  uint32_t r = 1;
  for (auto _ : state) {
    // Unsigned wraparound keeps this repeatable, and the result stays within 1 to kRecords: 1
    // leads to 527591.
    r = (r * 1103515245u + 12345u) % kRecords + 1;
    at.Goto(r);
    benchmark::DoNotOptimize(at.record()[1]);
  }
}
BENCHMARK(BM_RandomGoto);

}  // namespace
}  // namespace varno
