// Tables whose character data is in any code page read as their characters, for the
// screen and for expressions alike, and are written back in their own code page.
#include <gtest/gtest.h>

#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/scan.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::MemoRef;
using testing::RawDbf;
using testing::ScopedEnv;
using testing::TempDir;

const std::string kMuller = "MÜLLER";
const std::string kJose = "JOSÉ";

// A dBASE III table with memo of two records whose names and notes are stored in
// code page 1252, declared by its language-driver byte.
void WriteCp1252Table(const TempDir& dir) {
  auto memo =
      testing::Dbase3Memo({"Gr\xFC\xDF"
                           "e, late",
                           "on time"});
  dir.Write("t.dbt", memo.bytes);
  RawDbf raw;
  raw.version = 0x83;
  raw.driver = 0x03;
  raw.fields = {{"NAME", 'C', 8}, {"AGE", 'N', 3}, {"NOTES", 'M', 10}};
  raw.records = {" M\xDCLLER   41" + MemoRef(memo.blocks[0]),
                 " JOS\xC9     7" + MemoRef(memo.blocks[1])};
  dir.Write("t.dbf", raw.Bytes());
}

TEST(DbfCodePage, FieldsAndMemosReadAsTheirCharactersRecordBytesAsStored) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  WriteCp1252Table(dir);
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_TRUE(t.ok()) << t.status().message();
  DbfTable& table = **t;
  DbfCursor at(table);
  EXPECT_EQ(table.codepage().name(), "cp1252");
  EXPECT_EQ(at.FieldValue(0).text(), kMuller + "  ");
  EXPECT_EQ(at.FieldBytes(0), "M\xDCLLER  ");
  EXPECT_EQ(at.FieldValue(1).number(), 41);
  EXPECT_EQ(at.FieldValue(2).text(), "Grüße, late");
  at.Goto(2);
  EXPECT_EQ(at.FieldValue(0).text(), kJose + "    ");
}

TEST(DbfCodePage, WritesGoBackInTheTablesCodePage) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  WriteCp1252Table(dir);
  {
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok());
    DbfCursor at(**t);
    DbfWriter w(**t);
    ASSERT_TRUE(w.Replace(at, 0, Value::Char("RENÉ €5")).ok());
    EXPECT_EQ(at.FieldValue(0).text(), "RENÉ €5 ");
    ASSERT_TRUE(w.Replace(at, 2, Value::Memo("süß")).ok());
    // A character code page 1252 lacks is refused, and nothing is written.
    Status refused = w.Replace(at, 0, Value::Char("Łódź"));
    EXPECT_EQ(refused.message(), "character Ł (U+0141) cannot be stored in code page cp1252");
    EXPECT_FALSE(w.Replace(at, 2, Value::Memo("日本")).ok());
    EXPECT_EQ(at.FieldValue(0).text(), "RENÉ €5 ");
  }
  std::string bytes = dir.Read("t.dbf");
  EXPECT_NE(bytes.find("REN\xC9 \x80"
                       "5 "),
            std::string::npos);
  EXPECT_NE(dir.Read("t.dbt").find("s\xFC\xDF\x1A\x1A"), std::string::npos);
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_TRUE(t.ok());
  DbfCursor at(**t);
  EXPECT_EQ(at.FieldValue(0).text(), "RENÉ €5 ");
  EXPECT_EQ(at.FieldValue(2).text(), "süß");
}

TEST(DbfCodePage, Utf8TablesKeepTheirFieldWidthsAcrossBlocks) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  dir.Write("t.cpg", "UTF-8");
  RawDbf raw;
  raw.fields = {{"NAME", 'C', 7}, {"N", 'N', 6}};
  // More records than one block of reading holds, so that later blocks are translated too.
  const uint32_t kCount = 20000;
  for (uint32_t i = 1; i <= kCount; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "%6u", i);
    raw.records.push_back(std::string(i % 2 ? " M\xC3\x9CLLER" : " JOS\xC3\x89  ") + n);
  }
  dir.Write("t.dbf", raw.Bytes());
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_TRUE(t.ok());
  DbfTable& table = **t;
  DbfCursor at(table);
  EXPECT_EQ(table.codepage().name(), "utf-8");
  for (uint32_t n : {1u, 2u, kCount - 1, kCount, 10000u, 9999u}) {
    at.Goto(n);
    EXPECT_EQ(at.FieldValue(1).number(), n);
    EXPECT_EQ(at.FieldValue(0).text(), n % 2 ? kMuller + " " : kJose + "   ") << n;
  }
  // Walking back and forth across block edges.
  for (uint32_t n = kCount; n >= 1; --n) {
    at.Goto(n);
    if (at.FieldValue(0).text() != (n % 2 ? kMuller + " " : kJose + "   ")) {
      FAIL() << "record " << n;
    }
  }
}

TEST(DbfCodePage, TheEnvironmentOverridesTheTable) {
  TempDir dir;
  WriteCp1252Table(dir);
  {
    ScopedEnv env("VARNO_CODEPAGE", "437");
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok());
    DbfCursor at(**t);
    EXPECT_EQ(at.FieldValue(0).text(), "M▄LLER  ");  // the bytes read as code page 437
  }
  ScopedEnv env("VARNO_CODEPAGE", "cp-nonsense");
  auto t = DbfTable::Open(dir.File("t.dbf"));
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.status().message(), "unknown code page in VARNO_CODEPAGE: cp-nonsense");
}

// Compiled conditions read character fields straight from the record bytes.
TEST(DbfCodePage, ConditionsCompareCharacters) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  WriteCp1252Table(dir);
  testing::TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  EXPECT_EQ(CountFor(t.rt, "NAME=\"MÜ\""), 1);
  EXPECT_EQ(CountFor(t.rt, "NAME=\"M?\""), 0);
  EXPECT_EQ(CountFor(t.rt, "\"É\"$NAME"), 1);
  EXPECT_EQ(CountFor(t.rt, "\"ß\"$NOTES"), 1);
  EXPECT_EQ(CountFor(t.rt, "\"late\"$NOTES"), 1);
  EXPECT_EQ(CountFor(t.rt, "LEN(TRIM(NAME))=6 .AND. SUBSTR(NAME,2,1)=\"Ü\""), 1);
}

// Shapefile attribute tables: code page 1252 by driver byte 0x57, text full of characters
// code page 437 lacks.
TEST(DbfCodePage, DifferentCharactersNeverCompareEqual) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  RawDbf raw;
  raw.driver = 0x57;
  raw.fields = {{"T", 'C', 14}};
  for (std::string v : {"Alto da Na\xE7\xE3o", "Alto da Na\xE7\xF5o",
                        "\x80"
                        "5",
                        "?5", "\x8Cuvre",
                        "\x9A"
                        "al",
                        "Alto da Na\xE7\xE3o"}) {
    raw.records.push_back(" " + v + std::string(14 - v.size(), ' '));
  }
  dir.Write("t.dbf", raw.Bytes());
  testing::TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  EXPECT_EQ(t.rt.areas.current().table()->codepage().name(), "cp1252");
  const struct {
    const char* condition;
    double count;
  } kCases[] = {
      {"T=\"Alto da Nação\"", 2},
      {"T=\"Alto da Naçõo\"", 1},
      {"T=\"€\"", 1},
      {"T=\"?\"", 1},
      {"T=\"Œuvre\"", 1},
      {"T=\"š\"", 1},
      {"\"ã\"$T", 2},
      {"T=\"Ł\"", 0},
      {"T<>\"Ł\"", 7},
      {"UPPER(T)=\"ŠAL\"", 1},
      {"AT(\"ã\",T)=12", 2},
      {"LEFT(T,1)=\"€\"", 1},
      {"RIGHT(TRIM(T),2)=\"ão\"", 2},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CountFor(t.rt, c.condition), c.count) << c.condition;
  }
}

TEST(DbfCodePage, Cp1250AndUtf8TablesReadTheirCharacters) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  TempDir dir;
  RawDbf raw;
  raw.fields = {{"T", 'C', 20}};
  raw.records = {" St\xF8\xEDte\x9E nad Ludinou "};
  dir.Write("cz.dbf", raw.Bytes());
  {
    ScopedEnv env("VARNO_CODEPAGE", "cp1250");
    auto t = DbfTable::Open(dir.File("cz.dbf"));
    ASSERT_TRUE(t.ok());
    DbfCursor at(**t);
    EXPECT_EQ(at.FieldValue(0).text(), "Střítež nad Ludinou ");
  }
  // Driver byte 0 with text that is valid UTF-8 holding a multi-byte sequence: UTF-8.
  raw.records = {
      " Qu\xC3\xA9"
      "bec  ",
      " Montr\xC3\xA9"
      "al"};
  raw.fields = {{"T", 'C', 9}};
  dir.Write("ca.dbf", raw.Bytes());
  testing::TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("ca.dbf")));
  EXPECT_EQ(t.rt.areas.current().table()->codepage().name(), "utf-8");
  EXPECT_EQ(CountFor(t.rt, "T=\"Québec\""), 1);
  EXPECT_EQ(CountFor(t.rt, "LEN(T)=9"), 2) << "padded to the field's width in characters";
  // The same bytes that are not all valid UTF-8 read as code page 437.
  raw.records = {
      " Qu\xC3\xA9"
      "bec  ",
      " Montr\xE9"
      "al "};
  dir.Write("dos.dbf", raw.Bytes());
  auto dos = DbfTable::Open(dir.File("dos.dbf"));
  ASSERT_TRUE(dos.ok());
  DbfCursor dos_at(**dos);
  EXPECT_EQ((*dos)->codepage().name(), "cp437");
  EXPECT_EQ(dos_at.FieldValue(0).text(), "Qu├⌐bec  ");
}

// Tables with driver byte 0 written by other tools: UTF-8 may first show far into the
// file, or only in memos. A sample spread through records and memos tells, and one byte
// that is not UTF-8 anywhere in it rules UTF-8 out.
TEST(DbfCodePage, DriverByteZeroIsUtf8WhenTheSampledRecordsAndMemosAre) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  const std::string kAsciiMemo = "on time";
  const std::string kUmlaut = "G\xC3\xBCnther";
  // A memo whose multi-byte character straddles the end of the part sampled.
  const std::string kLongMemo = "\xC3\xBC" + std::string(2045, 'x') + "\xC3\xBC";
  const struct {
    const char* what;
    std::string last_name;  // in the last record; the others are ASCII
    std::string first_name;
    std::string last_memo;  // the last record's memo
    const char* codepage;
  } kCases[] = {
      {"all ASCII", "SMITH", "SMITH", kAsciiMemo, "cp437"},
      {"UTF-8 in the last record only", "M\xC3\x9CLLER", "SMITH", kAsciiMemo, "utf-8"},
      {"UTF-8 in a memo only", "SMITH", "SMITH", kUmlaut, "utf-8"},
      {"a sequence cut by the memo sample", "SMITH", "SMITH", kLongMemo, "utf-8"},
      {"an invalid byte in the last record", "M\xDCLLER", "M\xC3\x9CLLER", kAsciiMemo, "cp437"},
      {"an invalid byte in a memo", "SMITH", "M\xC3\x9CLLER", "Gr\xFC\xDF", "cp437"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    auto memo = testing::Dbase3Memo({kAsciiMemo, c.last_memo});
    dir.Write("t.dbt", memo.bytes);
    RawDbf raw;
    raw.version = 0x83;
    raw.fields = {{"NAME", 'C', 12}, {"NOTES", 'M', 10}};
    // Far more records than the sample reads whole, so that it must reach the last one.
    const int kCount = 40000;
    auto record = [](const std::string& name, uint32_t block) {
      return " " + name + std::string(12 - name.size(), ' ') + MemoRef(block);
    };
    raw.records.assign(kCount, record("SMITH", memo.blocks[0]));
    raw.records.front() = record(c.first_name, memo.blocks[0]);
    raw.records.back() = record(c.last_name, memo.blocks[1]);
    dir.Write("t.dbf", raw.Bytes());
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok()) << c.what;
    DbfCursor at(**t);
    EXPECT_EQ((*t)->codepage().name(), c.codepage) << c.what;
    if (std::string_view(c.codepage) == "utf-8") {  // read as the characters stored
      at.Goto(kCount);
      EXPECT_TRUE(at.FieldValue(0).text().starts_with(c.last_name)) << c.what;
      EXPECT_EQ(at.FieldValue(1).text(), c.last_memo) << c.what;
    }
  }
}

// A byte-0 table whose text is neither UTF-8 nor plausible 437 is still read as 437, but
// says what its text looks like; VARNO_CODEPAGE=auto reads it so.
TEST(DbfCodePage, TextThatIsNot437GetsAGuessThatAutoTakes) {
  const struct {
    const char* what;
    std::vector<std::string> names;  // as the code page stores them
    const char* looks_like;
    const char* first;  // the first name, read with the guess
  } kCases[] = {
      {"cp1252",
       {"Jardim Atl\xE2ntico",
        "S\xE3"
        "o Jos\xE9",
        "Concei\xE7\xE3"
        "o",
        "V\xE1"
        "rzea",
        "Po\xE7o da Panela", "Santo Ant\xF4nio",
        "Gra\xE7"
        "as"},
       "WINDOWS-1252",
       "Jardim Atlântico"},
      {"cp866",
       {"\x8C\xAE\xE1\xAA\xA2\xA0", "\x8A\xA0\xA7\xA0\xAD\xEC", "\x8E\xAC\xE1\xAA",
        "\x91\xA0\xAC\xA0\xE0\xA0", "\x93\xE4\xA0", "\x8A\xE0\xA0\xE1\xAD\xAE\xEF\xE0\xE1\xAA"},
       "IBM866",
       "Москва"},
      {"Big5",
       {"\xA5\x78\xA5\x5F\xA5\xAB", "\xB7\x73\xA5\x5F\xA5\xAB", "\xAE\xE7\xB6\xE9\xA5\xAB",
        "\xA5\x78\xA4\xA4\xA5\xAB", "\xA5\x78\xAB\x6E\xA5\xAB", "\xB0\xAA\xB6\xAF\xA5\xAB"},
       "BIG5",
       "台北市"},
      {"code page 437",
       {"M\x9ALLER", "JOS\x90", "G\x81NTHER",
        "STRA\xE1"
        "E"},
       "",
       "MÜLLER"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RawDbf raw;
    raw.fields = {{"NAME", 'C', 20}};
    for (const std::string& n : c.names)
      raw.records.push_back(" " + n + std::string(20 - n.size(), ' '));
    dir.Write("t.dbf", raw.Bytes());
    for (const char* setting : {static_cast<const char*>(nullptr), "auto"}) {
      ScopedEnv env("VARNO_CODEPAGE", setting);
      auto t = DbfTable::Open(dir.File("t.dbf"));
      ASSERT_TRUE(t.ok());
      DbfCursor at(**t);
      EXPECT_EQ((*t)->text_looks_like(), c.looks_like);
      const bool guessed = setting != nullptr && *c.looks_like != '\0';
      EXPECT_EQ((*t)->codepage_source(),
                guessed ? CodePageSource::kGuessed : CodePageSource::kDefault);
      if (guessed || *c.looks_like == '\0') {
        EXPECT_TRUE(at.FieldValue(0).text().starts_with(c.first)) << at.FieldValue(0).text();
      } else {
        EXPECT_TRUE((*t)->codepage().is_cp437());
      }
    }
  }
}

// A driver byte of no code page known here says no more than 0: UTF-8 text is read as
// UTF-8, other text as 437; a .cpg that names no code page is passed over.
TEST(DbfCodePage, AnUnknownDriverByteOrCpgIsTriedAsUtf8Then437) {
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  const struct {
    uint8_t driver;
    const char* cpg;  // nullptr: none
    std::string name;
    const char* codepage;
  } kCases[] = {
      {0xF0, nullptr, "M\xC3\x9CLLER", "utf-8"}, {0x69, nullptr, "M\xC3\x9CLLER", "utf-8"},
      {0xF0, nullptr, "M\x9ALLER", "cp437"},     {0x00, "\xFF\xFE", "M\xC3\x9CLLER", "utf-8"},
      {0x00, " ", "M\x9ALLER", "cp437"},         {0x00, "cp1252//TRANSLIT", "M\x9ALLER", "cp437"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    RawDbf raw;
    raw.driver = c.driver;
    raw.fields = {{"NAME", 'C', 8}};
    raw.records = {" " + c.name + std::string(8 - c.name.size(), ' ')};
    dir.Write("t.dbf", raw.Bytes());
    if (c.cpg) dir.Write("t.cpg", c.cpg);
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->codepage().name(), c.codepage) << int(c.driver) << " " << c.name;
  }
}

}  // namespace
}  // namespace varno
