#ifndef VARNO_QUERY_MATCH_SCAN_H_
#define VARNO_QUERY_MATCH_SCAN_H_

#include <cstdint>
#include <functional>

#include "runtime/xbase/expr.h"

namespace varno {

class WorkArea;

// The records of a work area on which the query holds, found by record number on demand
// and never gathered: a scan forward or back from a given record. Each call leaves the
// area on the last record it looked at. A handler that gives an evaluation up ends the
// scan as if nothing more matched. The query is trusted as a scan's is (expr.h) while the
// object lives: no table may be opened or closed meanwhile.
class MatchScan {
 public:
  MatchScan(WorkArea& area, CompiledExpr& query) : area_(area), query_(query), trust_(query) {}

  // The first match after record `after` (0: from the first record); 0 when none.
  uint32_t Next(uint32_t after);
  // The last match before record `before`; 0 when none.
  uint32_t Previous(uint32_t before);
  // How many matches lie before record `before`.
  uint32_t CountBefore(uint32_t before);
  // Whether the last scan stopped because a handler gave an evaluation up.
  bool given_up() const { return query_.given_up(); }

  // From now on `stop` is asked, once every `every` records the forward scans (Next) look
  // at, whether to stop: a scan it stops ends as if nothing more matched, and stopped()
  // tells so. An empty `stop` is never asked.
  void set_stop(std::function<bool()> stop, uint32_t every);
  // Whether the last forward scan was stopped so.
  bool stopped() const { return stopped_; }

 private:
  bool GoOn();

  WorkArea& area_;
  CompiledExpr& query_;
  CompiledExpr::Scan trust_;
  std::function<bool()> stop_;
  uint32_t every_ = 1;
  uint32_t looked_ = 0;  // records looked at since `stop_` was set
  bool stopped_ = false;
};

}  // namespace varno

#endif  // VARNO_QUERY_MATCH_SCAN_H_
