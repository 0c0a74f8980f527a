// Tables whose names are stored in other code pages: what the user types in the value box
// finds them, and the viewer shows them, as on a table written under DOS.
#include <gtest/gtest.h>

#include "query/program_session.h"
#include "runtime/base/number_text.h"
#include "runtime/base/utf8.h"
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
    EXPECT_EQ(TextAt(s.waits()[viewer], 4, 12, 27), "NAME                 MÜLLER");
  }
}

// One table of each family of code pages: the value typed in the value box finds the
// records holding those characters and no others, and the viewer shows them.
TEST(CodePages, EachFamilyIsTypedCountedAndShownAsItsCharacters) {
  const struct {
    const char* what;
    uint8_t driver;
    const char* env;                  // VARNO_CODEPAGE, or nullptr
    std::vector<std::string> stored;  // 8 bytes each
    const char* typed;
    int matches;
    int record;         // a matching record
    const char* shown;  // its value as the viewer shows it
  } kTables[] = {
      {"code page 437",
       0x00,
       nullptr,
       {"\xC9\xCD\xBB caf\x82", "caf\x82    ", "cafe    "},
       "caf\xC3\xA9",
       1,
       2,
       "café"},
      {"code page 1252",
       0x57,
       nullptr,
       {"\x80"
        "5      ",
        "?5      ", "\x8Cuvre   ",
        "\x9A"
        "al     "},
       "€",
       1,
       1,
       "€5"},
      {"code page 1252, a question mark",
       0x57,
       nullptr,
       {"\x80"
        "5      ",
        "?5      ", "\x8Cuvre   "},
       "?",
       1,
       2,
       "?5"},
      {"code page 1250", 0x00, "cp1250", {"St\xF8\xEDte\x9E ", "Stritez "}, "Stř", 1, 1, "Střítež"},
      {"Shift-JIS", 0x13, nullptr, {"\x93\xFA\x96{    ", "Nihon   "}, "日", 1, 1, "日本"},
      {"UTF-8",
       0x00,
       nullptr,
       {"\xCE\x91\xCE\xB8\xCE\xAE  ", "\xE5\x8C\x97\xE4\xBA\xAC  ", "Peking  "},
       "北",
       1,
       2,
       "北京"},
  };
  for (const auto& t : kTables) {
    SCOPED_TRACE(t.what);
    testing::ScopedEnv env("VARNO_CODEPAGE", t.env);
    testing::ProgramSession s;
    testing::RawDbf raw;
    raw.driver = t.driver;
    raw.fields = {{"NAME", 'C', 8}};
    for (const std::string& v : t.stored) raw.records.push_back(" " + v);
    s.dir().Write("names.dbf", raw.Bytes());

    std::vector<int> keys = {'B', kEnter, kEnter};
    for (int k : testing::Typed(t.typed)) keys.push_back(k);
    keys.insert(keys.end(), {kEnter, kEnter, 'C', 'x', 'V', 'Q', 'Q'});
    EXPECT_EQ(s.Run("names", keys), std::string("  (NAME=\"") + t.typed + "\")");
    int count = s.FindWait("Press a key");
    ASSERT_GE(count, 0);
    EXPECT_EQ(TextAt(s.waits()[count], 7, 35, 26), Str(t.matches, 10) + " matches found  ");
    int viewer = s.FindWait("RECORD " + Str(t.record, 7) + " ]");
    ASSERT_GE(viewer, 0);
    const int shown = 21 + static_cast<int>(TextColumns(t.shown));
    EXPECT_EQ(TextAt(s.waits()[viewer], 4, 12, shown),
              std::string("NAME                 ") + t.shown);
  }
}

// Each screen column where the top row of a box has its right corner.
int RightCorner(const ScreenBuffer& s, int top) {
  for (int c = ScreenBuffer::kCols - 1; c >= 0; --c) {
    if (s.CharAt(top, c) == U'┐') return c;
  }
  return -1;
}

// A field of double-width characters wider than the boxes: the F3 browser and the viewer
// cut it before the character that would not fit, and their frames stay whole.
TEST(CodePages, DoubleWidthTextIsCutAtTheFrame) {
  testing::ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  testing::ProgramSession s;
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 120}};
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "京";
  raw.records = {" " + wide};
  s.dir().Write("wide.dbf", raw.Bytes());

  std::vector<int> keys = {'B', kEnter, kEnter, kF3, kEsc};
  for (int k : testing::Typed("京")) keys.push_back(k);
  keys.insert(keys.end(), {kEnter, kEnter, 'C', 'x', 'V', 'Q', 'Q'});
  EXPECT_EQ(s.Run("wide", keys), "  (NAME=\"京\")");

  // The browser's line of the value, under the box's top row.
  const int browser = s.FindWait("京京京");
  ASSERT_GE(browser, 0);
  const ScreenBuffer& w = s.waits()[browser];
  int row = 0;
  while (row < ScreenBuffer::kRows && w.RowText(row).find("京京京") == std::string::npos) ++row;
  const int side = RightCorner(w, row - 1);
  ASSERT_GT(side, 0);
  EXPECT_EQ(w.CharAt(row, side), U'│');
  EXPECT_EQ(w.CharAt(row, side - 1), U' ') << "no half of a character before the frame";

  const int viewer = s.FindWait("RECORD       1 ]");
  ASSERT_GE(viewer, 0);
  const ScreenBuffer& v = s.waits()[viewer];
  const int right = RightCorner(v, 3);
  ASSERT_GT(right, 0);
  EXPECT_EQ(v.CharAt(4, right), U'│');
  EXPECT_NE(v.CellsText(4, 33, right - 33).find("京京京"), std::string::npos);
}

}  // namespace
}  // namespace varno
