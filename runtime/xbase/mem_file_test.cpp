/*
 * Builds memory-variable files byte by byte in a temporary directory, restores them into a fresh
 * TestCore and looks at the variables that result. SampleFile is the one valid image: it is
 * restored whole, restored through a filter, and cut short to make broken files. Several broken
 * files put a good variable A ahead of the bad entry, so a restore that assigned as it read would
 * leave A behind.
 */
#include "runtime/xbase/mem_file.h"

#include <gtest/gtest.h>

#include "runtime/base/date.h"
#include "runtime/xbase/core.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::MemEntry;
using testing::TempDir;
using testing::TestCore;

std::string Double(double d) { return std::string(reinterpret_cast<const char*>(&d), 8); }

// Takes "NAME=text". The length runs from the '=' to the end, which equals the text plus its
// closing NUL: "C_NORMCOL=W+/B" gives 14 - 9 = 5.
std::string Text(const std::string& s) {
  return MemEntry(s.substr(0, s.find('=')), 'C', static_cast<int>(s.size() - s.find('=')), 0,
                  s.substr(s.find('=') + 1) + '\0');
}

std::string SampleFile() {
  // OFF needs std::string(1, '\0') for its data byte, because a "\0" literal would convert to an
  // empty string.
  return Text("C_NORMCOL=W+/B") + MemEntry("C_SHADPOS", 'N', 10, 0, Double(3)) +
         MemEntry("PRICE", 'N', 8, 2, Double(-12.5)) +
         MemEntry("BORN", 'D', 8, 0, Double(DayNumber(1992, 1, 15))) +
         MemEntry("NODAY", 'D', 8, 0, Double(0)) + MemEntry("C_XPLODE", 'L', 1, 0, "\1") +
         MemEntry("OFF", 'L', 1, 0, std::string(1, '\0')) + "\x1a";
}

TEST(MemFile, RestoresEveryType) {
  TempDir dir;
  // Written in lower case and restored in upper case, so the test also relies on files.Resolve to
  // find the name.
  dir.Write("colors.mem", SampleFile());
  TestCore t;
  ASSERT_TRUE(RestoreFrom(t.rt, dir.File("COLORS.MEM")).ok());
  EXPECT_EQ(t.rt.vars.Get("c_normcol").text(), "W+/B");
  EXPECT_EQ(t.rt.vars.Get("C_SHADPOS").number(), 3);
  Value price = t.rt.vars.Get("PRICE");
  EXPECT_EQ(price.number(), -12.5);
  EXPECT_EQ(price.width(), 8);
  EXPECT_EQ(price.decimals(), 2);
  EXPECT_EQ(t.rt.vars.Get("BORN").date(), DayNumber(1992, 1, 15));
  // Day 0 is below the first valid day number, so the value becomes the empty date but keeps the
  // date type.
  EXPECT_EQ(t.rt.vars.Get("NODAY").type(), Type::kDate);
  EXPECT_EQ(t.rt.vars.Get("NODAY").date(), kEmptyDate);
  EXPECT_TRUE(t.rt.vars.Get("C_XPLODE").logical());
  EXPECT_FALSE(t.rt.vars.Get("OFF").logical());
}

TEST(MemFile, FilterTakesOnlyTheNamedVariables) {
  TempDir dir;
  dir.Write("colors.mem", SampleFile());
  TestCore t;
  // PRICE starts as a public .F.; if the filter let the file's -12.5 through, its type would
  // change to a number.
  t.rt.vars.DeclarePublic("PRICE");
  ASSERT_TRUE(RestoreFrom(t.rt, dir.File("colors.mem"), {"c_normcol", "C_XPLODE"}).ok());
  EXPECT_EQ(t.rt.vars.Get("C_NORMCOL").text(), "W+/B");
  EXPECT_TRUE(t.rt.vars.Get("C_XPLODE").logical());
  EXPECT_FALSE(t.rt.vars.Exists("C_SHADPOS"));
  EXPECT_EQ(t.rt.vars.Get("PRICE").type(), Type::kLogical);  // untouched
}

TEST(MemFile, MalformedFilesAssignNothing) {
  std::string good = SampleFile();
  // The 40-byte cut keeps all of C_NORMCOL (32 + 5 bytes) and 3 bytes of the next entry, so the
  // parse fails with a good entry already collected. The garbage begins with a valid name, "A",
  // and fails on its type byte.
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"cut inside an entry", good.substr(0, 40)},
      {"cut inside the data", good.substr(0, good.size() - 10)},
      {"unknown type", Text("A=x") + MemEntry("B", 'X', 1, 0, "x")},
      {"name without NUL", Text("A=x") + MemEntry("ABCDEFGHIJK", 'L', 1, 0, "\1")},
      {"text longer than file", Text("A=x") + MemEntry("B", 'C', 200, 0, "short")},
      {"garbage", std::string("\x41\x00\xff\x13garbage garbage garbage garbage!!", 36)},
  };
  TempDir dir;
  for (const auto& c : kCases) {
    dir.Write("bad.mem", c.bytes);
    TestCore t;
    EXPECT_FALSE(RestoreFrom(t.rt, dir.File("bad.mem")).ok()) << c.what;
    EXPECT_FALSE(t.rt.vars.Exists("A")) << c.what;
    EXPECT_FALSE(t.rt.vars.Exists("C_NORMCOL")) << c.what;
  }
  TestCore t;
  EXPECT_FALSE(RestoreFrom(t.rt, dir.File("none.mem")).ok());
  // A failed open leaves errno set and RestoreFrom passes it to the file layer; a malformed file
  // leaves it 0 and records no file error.
  EXPECT_EQ(t.rt.files.dos_error(), 2);
  dir.Write("noend.mem", Text("A=x"));  // no end marker
  EXPECT_TRUE(RestoreFrom(t.rt, dir.File("noend.mem")).ok());
  EXPECT_EQ(t.rt.vars.Get("A").text(), "x");
}

}  // namespace
}  // namespace varno
