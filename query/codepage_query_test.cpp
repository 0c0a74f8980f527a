// Tables whose names are stored in other code pages: what the user types in the value box
// finds them, and the viewer shows them, as on a table written under DOS.
#include <gtest/gtest.h>

#include "query/program_session.h"
#include "runtime/display/key_codes.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"

namespace varno {
namespace {

using testing::TextAt;

TEST(CodePages, AccentedNamesTypedInTheValueBoxAreFoundAndShown) {
  testing::ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  const struct {
    const char* what;
    uint8_t driver;
    const char* cpg;
    std::string muller, jose;  // MÜLLER and JOSÉ as stored, 8 bytes each
  } kTables[] = {
      {"code page 437", 0x00, nullptr,
       "M\x9A"
       "LLER  ",
       "JOS\x90    "},
      {"code page 1252", 0x03, nullptr,
       "M\xDC"
       "LLER  ",
       "JOS\xC9    "},
      {"UTF-8", 0x00, "UTF-8",
       "M\xC3\x9C"
       "LLER ",
       "JOS\xC3\x89   "},
  };
  for (const auto& t : kTables) {
    SCOPED_TRACE(t.what);
    testing::ProgramSession s;
    testing::RawDbf raw;
    raw.driver = t.driver;
    raw.fields = {{"NAME", 'C', 8}, {"AGE", 'N', 2}};
    raw.records = {" SMITH   50", " " + t.jose + " 7", " " + t.muller + "41"};
    s.dir().Write("names.dbf", raw.Bytes());
    if (t.cpg) s.dir().Write("names.cpg", t.cpg);

    // Build: NAME, =, the value MÜ as the keyboard gives it (Ü is code page 437 0x9A), DONE; then
    // Count, a key, View, Quit the viewer, Quit.
    std::string q =
        s.Run("names", {'B', kEnter, kEnter, 'M', 0x9A, kEnter, kEnter, 'C', 'x', 'V', 'Q', 'Q'});
    EXPECT_EQ(q, "  (NAME=\"MÜ\")");
    int count = s.FindWait("Press a key");
    ASSERT_GE(count, 0);
    EXPECT_EQ(TextAt(s.waits()[count], 7, 35, 26), "         1 matches found  ");
    int viewer = s.FindWait("RECORD       3 ]");
    ASSERT_GE(viewer, 0);
    EXPECT_EQ(TextAt(s.waits()[viewer], 4, 12, 27),
              "NAME                 M\x9A"
              "LLER");
  }
}

}  // namespace
}  // namespace varno
