#include "export/row_writer.h"

#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan_engine.h"

namespace varno {

Status CutShort(const DbfTable& table) {
  return Status::Error(table.path() + " was cut short while it was read");
}

class TextBlocks::Rows : public ScanSink::Part {
 public:
  explicit Rows(std::unique_ptr<Format> format) : format(std::move(format)) {}
  void Add(const ScanRecord& r) override {
    if (format->Add(r, status)) ++rows;
  }
  bool Done() const override { return !status.ok(); }

  std::unique_ptr<Format> format;
  size_t rows = 0;
  Status status;
};

std::unique_ptr<ScanSink::Part> TextBlocks::MakePart() { return std::make_unique<Rows>(make_()); }

void TextBlocks::Clear(Part& part) {
  auto& rows = static_cast<Rows&>(part);
  rows.format->Clear();
  rows.rows = 0;
  rows.status = Status();
}

bool TextBlocks::Merge(Part& part) {
  // A record read past the end of a file cut short is blanks, never a row.
  if (table_.cut_short()) {
    status_ = CutShort(table_);
    return false;
  }
  auto& rows = static_cast<Rows&>(part);
  if (!rows.status.ok()) {
    status_ = rows.status;
    return false;
  }
  status_ = write_(rows.format->text(), rows.rows);
  return status_.ok();
}

Status ExportMatches(Core& rt, CompiledExpr& cond, const std::vector<int>& fields,
                     RowWriter& writer) {
  return ExportMatches(rt, cond, fields, writer, ScanOptions(), nullptr);
}

Status ExportMatches(Core& rt, CompiledExpr& cond, const std::vector<int>& fields,
                     RowWriter& writer, const std::function<bool(uint32_t last)>& stop,
                     uint32_t* stopped_at) {
  ScanOptions o;
  if (stop) o.stop = stop;
  return ExportMatches(rt, cond, fields, writer, std::move(o), stopped_at);
}

Status ExportMatches(Core& rt, CompiledExpr& cond, const std::vector<int>& fields,
                     RowWriter& writer, ScanOptions o, uint32_t* stopped_at) {
  if (stopped_at) *stopped_at = 0;
  WorkArea& area = rt.areas.current();
  Status status = writer.Begin(fields);
  Unfinished unfinished(writer);
  if (!status.ok()) return status;
  if (!area.in_use()) return Status::Error("no table in use");
  const DbfTable& table = *area.table();
  o.skip_deleted = area.hides_deleted();
  area.GoTop();
  ScanEnd end;
  if (RowsSink* sink = writer.ByRecord()) {
    end = RunScan(area, &cond, *sink, o);
    status = sink->status();
  } else {
    // The matches come in record order; each is made the current record for its row. A
    // record read past the end of a file cut short is blanks, never a row.
    EachMatchSink rows([&](uint32_t recno) {
      area.Goto(recno);
      status = table.cut_short() ? CutShort(table) : writer.Row();
      return status.ok();
    });
    end = RunScan(area, &cond, rows, o);
  }
  if (status.ok() && table.cut_short()) status = CutShort(table);
  if (!status.ok()) return status;
  if (end.why == ScanEnd::Why::kStopped) {
    if (stopped_at) *stopped_at = end.last;
    return status;
  }
  status = writer.Finish();
  if (status.ok()) unfinished.Done();
  return status;
}

}  // namespace varno
