// Batch mode on tables of several code pages: EXPR is UTF-8 and the CSV is UTF-8,
// whatever code page the table is in; --raw keeps the bytes as stored.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/batch.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

struct Stored {
  const char* what;
  uint8_t driver;
  const char* cpg;           // nullptr: no .cpg file
  std::string muller, jose;  // MÜLLER and JOSÉ as the code page stores them, 8 bytes
};

const Stored kTables[] = {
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

class BatchCodePageTest : public ::testing::Test {
 protected:
  static std::string Write(const testing::TempDir& dir, const Stored& s) {
    testing::RawDbf raw;
    raw.driver = s.driver;
    raw.fields = {{"NAME", 'C', 8}, {"AGE", 'N', 2}};
    raw.records = {" " + s.muller + "41", " " + s.jose + " 7", " SMITH   50"};
    dir.Write("names.dbf", raw.Bytes());
    if (s.cpg) dir.Write("names.cpg", s.cpg);
    return dir.File("names.dbf");
  }
  static std::pair<int, std::string> Batch(std::vector<std::string> args) {
    testing::TestRuntime t;
    std::ostringstream out, err;
    int status = RunBatch(t.rt, args, out, err);
    return {status, out.str() + err.str()};
  }

  testing::ScopedEnv unset_{"VARNO_CODEPAGE", nullptr};
  testing::TempDir dir;
};

TEST_F(BatchCodePageTest, Utf8QueriesFindAccentedNamesAndCsvIsUtf8) {
  for (const Stored& s : kTables) {
    SCOPED_TRACE(s.what);
    testing::TempDir own;
    std::string table = Write(own, s);
    EXPECT_EQ(Batch({"--count", "NAME=\"M\xC3\x9C\"", table}),
              std::make_pair(0, std::string("1\n")));
    EXPECT_EQ(Batch({"--count", "\"\xC3\x89\"$NAME", table}),
              std::make_pair(0, std::string("1\n")));
    EXPECT_EQ(Batch({"--csv", "AGE<45", table}),
              std::make_pair(0, std::string("NAME,AGE\r\n"
                                            "M\xC3\x9CLLER,41\r\n"
                                            "JOS\xC3\x89,7\r\n")));
    // Raw: the stored bytes out, and the expression's bytes compared as they are.
    EXPECT_EQ(Batch({"--csv", "--raw", "AGE=7", table}),
              std::make_pair(0, "NAME,AGE\r\n" + s.jose.substr(0, s.jose.find(' ')) + ",7\r\n"));
    EXPECT_EQ(Batch({"--raw", "--count", "NAME=\"" + s.muller.substr(0, 3) + "\"", table}),
              std::make_pair(0, std::string("1\n")));
  }
}

TEST_F(BatchCodePageTest, CharactersWithoutACodePage437FormMatchNothingTyped) {
  std::string table = Write(dir, kTables[2]);
  // The euro sign becomes the substitute, which no name holds.
  EXPECT_EQ(Batch({"--count", "\"\xE2\x82\xAC\"$NAME", table}),
            std::make_pair(0, std::string("0\n")));
}

TEST_F(BatchCodePageTest, AnUnknownCodePageInTheEnvironmentFails) {
  std::string table = Write(dir, kTables[0]);
  testing::ScopedEnv env("VARNO_CODEPAGE", "klingon");
  EXPECT_EQ(Batch({"--count", ".T.", table}),
            std::make_pair(2, "varno: cannot open " + table +
                                  ": unknown code page in VARNO_CODEPAGE: klingon\n"));
}

}  // namespace
}  // namespace varno
