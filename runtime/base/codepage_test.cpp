#include "runtime/base/codepage.h"

#include <gtest/gtest.h>

#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

std::string Field(const CodePage& cp, std::string bytes) {
  cp.FieldTo437(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

TEST(CodePage, NamesAndDriverBytes) {
  const struct {
    const char* name;
    const char* found;  // nullptr: unknown
  } kNames[] = {
      {"437", "cp437"},
      {"cp850", "cp850"},
      {"IBM852", "cp852"},
      {"windows-1250", "cp1250"},
      {"ANSI 1252", "cp1252"},
      {"CP1252", "cp1252"},
      {"ISO-8859-1", "iso-8859-1"},
      {"latin1", "iso-8859-1"},
      {"ISO 88591", "iso-8859-1"},
      {"utf-8", "utf-8"},
      {"UTF8", "utf-8"},
      {"65001", "utf-8"},
      {"", nullptr},
      {"klingon", nullptr},
      {"cp932", nullptr},
      {"cp", nullptr},
  };
  for (const auto& c : kNames) {
    const CodePage* cp = CodePage::Named(c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(cp, nullptr) << c.name;
    } else {
      ASSERT_NE(cp, nullptr) << c.name;
      EXPECT_EQ(cp->name(), c.found) << c.name;
    }
  }
  const struct {
    uint8_t driver;
    const char* found;
  } kDrivers[] = {{0x01, "cp437"},  {0x02, "cp850"},
                  {0x03, "cp1252"}, {0x64, "cp852"},
                  {0xC8, "cp1250"}, {0x57, "iso-8859-1"},
                  {0x00, nullptr},  {0x13, nullptr /* 932, a multi-byte code page */}};
  for (const auto& c : kDrivers) {
    const CodePage* cp = CodePage::OfDriver(c.driver);
    EXPECT_EQ(cp ? cp->name() : "none", c.found ? c.found : "none") << int(c.driver);
  }
}

// The same names in each code page (bytes from the code pages' published tables): read,
// they are the code page 437 bytes of the screen; written, the stored bytes come back.
TEST(CodePage, AccentedNamesReadAsCodePage437AndWriteBack) {
  const std::string k437 =
      "M\x9A"
      "LLER JOS\x90";
  const struct {
    const char* codepage;
    std::string stored;
  } kCases[] = {
      {"437", k437},
      {"850",
       "M\x9A"
       "LLER JOS\x90"},
      {"852",
       "M\x9A"
       "LLER JOS\x90"},
      {"1250",
       "M\xDC"
       "LLER JOS\xC9"},
      {"1252",
       "M\xDC"
       "LLER JOS\xC9"},
      {"iso-8859-1",
       "M\xDC"
       "LLER JOS\xC9"},
  };
  for (const auto& c : kCases) {
    const CodePage& cp = *CodePage::Named(c.codepage);
    EXPECT_EQ(Field(cp, c.stored), k437) << c.codepage;
    EXPECT_EQ(cp.TextTo437(c.stored), k437) << c.codepage;
    EXPECT_EQ(cp.TextFrom437(k437), c.stored) << c.codepage;
    EXPECT_EQ(cp.FieldFrom437(k437, c.stored.size()), c.stored) << c.codepage;
  }
  // UTF-8: the width stays; the field is padded where characters took two bytes.
  const std::string utf8 =
      "M\xC3\x9C"
      "LLER JOS\xC3\x89";
  EXPECT_EQ(Field(CodePage::Utf8(), utf8), k437 + "  ");
  EXPECT_EQ(CodePage::Utf8().TextTo437(utf8), k437);
  EXPECT_EQ(CodePage::Utf8().TextFrom437(k437), utf8);
}

TEST(CodePage, CharactersWithoutACodePage437FormReadAsTheSubstitute) {
  // Polish letters: of "Łódź" code page 437 has only the o with acute (0xA2).
  EXPECT_EQ(Field(*CodePage::Named("852"),
                  "\x9D\xA2"
                  "d\xAB"),
            "?\xA2"
            "d?");
  EXPECT_EQ(Field(*CodePage::Named("1250"),
                  "\xA3\xF3"
                  "d\x9F"),
            "?\xA2"
            "d?");
  EXPECT_EQ(Field(CodePage::Utf8(),
                  "\xC5\x81\xC3\xB3"
                  "d\xC5\xBA"),
            "?\xA2"
            "d?   ");
  // Bytes the code page leaves undefined.
  EXPECT_EQ(Field(*CodePage::Named("1252"),
                  "A\x81"
                  "B"),
            "A?B");
  // Written back, a glyph the code page lacks becomes the substitute, controls stay.
  EXPECT_EQ(CodePage::Named("1252")->TextFrom437("\xB0\xC4|\r\n\t"), "??|\r\n\t");
  // The section sign is in the control range of code page 437, and round-trips.
  const CodePage& cp1252 = *CodePage::Named("1252");
  EXPECT_EQ(cp1252.TextTo437("\xA7\xBD"), "\x15\xAB");
  EXPECT_EQ(cp1252.TextFrom437("\x15\xAB"), "\xA7\xBD");
  EXPECT_EQ(CodePage::Utf8().TextFrom437("\x15\r\n"), "\xC2\xA7\r\n");
}

TEST(CodePage, MalformedUtf8ReadsAsOneSubstituteAPiece) {
  const struct {
    std::string stored, read;
  } kCases[] = {
      {"JOS\xC3", "JOS?"},  // cut off by the end of the field
      {"J\xE2\x82"
       "X",
       "J?X "},  // a sequence that breaks off
      {"\xFF"
       "A",
       "?A"},              // not a lead byte
      {"\xC0\xAF", "??"},  // overlong form
      {"\xED\xA0\x80"
       "A",
       "?A  "},                 // surrogate
      {"\xE2\x82\xAC", "?  "},  // the euro sign has no code page 437 form
      {"\xF0\x9F\x98\x80"
       "AB",
       "?AB   "},  // beyond the BMP
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Field(CodePage::Utf8(), c.stored), c.read) << c.stored;
  }
}

TEST(CodePage, Utf8FieldsAreWrittenCutBetweenCharacters) {
  const std::string k437 =
      "M\x9A"
      "LLER";
  EXPECT_EQ(CodePage::Utf8().FieldFrom437(k437, 3), "M\xC3\x9C");
  EXPECT_EQ(CodePage::Utf8().FieldFrom437(k437, 2), "M ");
  EXPECT_EQ(CodePage::Utf8().FieldFrom437(k437, 10),
            "M\xC3\x9C"
            "LLER   ");
}

TEST(CodePage, ATablesCodePageComesFromTheEnvironmentThenTheCpgFileThenTheDriverByte) {
  TempDir dir;
  std::string table = dir.File("t.dbf");
  auto named = [&](uint8_t driver) {
    auto cp = TableCodePage(table, driver);
    return cp.ok() ? (*cp)->name() : "error: " + cp.status().message();
  };
  ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  EXPECT_EQ(named(0x00), "cp437");
  EXPECT_EQ(named(0x03), "cp1252");
  EXPECT_EQ(named(0x13), "cp437");  // a driver of an unsupported code page
  dir.Write("T.CPG", "UTF-8\r\n");  // found ignoring case, first line only
  EXPECT_EQ(named(0x03), "utf-8");
  dir.Write("T.CPG", "OEM");  // an unknown name: the driver byte decides
  EXPECT_EQ(named(0x64), "cp852");
  {
    ScopedEnv env("VARNO_CODEPAGE", "cp850");
    EXPECT_EQ(named(0x03), "cp850");
  }
  {
    ScopedEnv env("VARNO_CODEPAGE", "ebcdic");
    EXPECT_EQ(named(0x03), "error: unknown code page in VARNO_CODEPAGE: ebcdic");
  }
}

}  // namespace
}  // namespace varno
