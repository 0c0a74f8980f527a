// Structure strings of fuzzed bytes: cutting them into pieces, as TAKEOUT does, and
// building a table from them with BLDDBF. A table that is built opens, with fields that
// a table may have, and no scratch file stays behind, however BLDDBF ends.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/base/text.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/core.h"
#include "tables/blddbf.h"
#include "tests/testing/fuzz_support.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

struct Fixture {
  Fixture() {
    VARNO_FUZZ_CHECK(chdir(testing::FuzzDir().c_str()) == 0);
    testing::GiveUpOnErrors(t.rt);
  }
  testing::TestCore t;
};

void CutIntoPieces(const std::string& s) {
  for (const char* delim : {":", ",", "", ",:"}) {
    for (double n : {-1.0, 0.0, 1.0, 2.5, 3.0, 1e10, 1e300}) (void)TakePiece(s, delim, n);
  }
  for (int n = 1; n < 300; ++n) {
    std::string piece = TakePiece(s, ":", n);
    if (piece.empty()) break;
    VARNO_FUZZ_CHECK(s.find(piece) != std::string::npos);
  }
}

// Whether the folder holds nothing but the table FUZZ (and its memo file).
bool OnlyTheTable() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "FUZZ.DBF" && name != "FUZZ.DBT") return false;
  }
  return true;
}

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  static Fixture f;
  Core& rt = f.t.rt;
  std::string structure(reinterpret_cast<const char*>(data), size);
  CutIntoPieces(structure);
  bool made = false;
  testing::Guarded([&] { made = BLDDBF(rt, Vals("FUZZ", structure)).logical(); });
  rt.areas.CloseAll();
  rt.areas.Select(1);
  // A structure the table maker refuses ends the program (DB_ERROR): BLDDBF has cleaned up
  // after itself on that way out too.
  VARNO_FUZZ_CHECK(OnlyTheTable());
  if (made) {
    auto table = DbfTable::Open("FUZZ.DBF", DbfTable::Mode::kReadOnly);
    VARNO_FUZZ_CHECK(table.ok());
    std::vector<FieldSpec> specs;
    for (const FieldDesc& d : (*table)->fields())
      specs.push_back({d.name, d.type, d.width, d.decimals});
    VARNO_FUZZ_CHECK(!specs.empty() && DbfTable::ValidateFields(specs).ok());
  }
  unlink("FUZZ.DBF");
  unlink("FUZZ.DBT");
  return 0;
}
