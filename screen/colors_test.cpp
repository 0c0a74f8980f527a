/*
 * Checks where the look of the screen library comes from: fixed values for the display, or a
 * colour file on a colour display, with wrong or absent entries replaced. INITCOL writes the look
 * into public variables, LookOf flattens them to one line for comparison, and MAKEBOX shows that a
 * changed file takes effect at the next box. The file tests run inside a temporary directory,
 * because the library finds the file by a bare name.
 */
#include "screen/colors.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/xbase/args.h"
#include "screen/boxes.h"
#include "screen/video.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

// The eight variables as one line, for comparing whole looks.
std::string LookOf(Runtime& rt) {
  // The type letter stands before the value so that the text "7" (C:7) and the number 7 (N:7)
  // compare as different. Numbers are cut to whole ones.
  std::string s;
  for (std::string_view name : kLookVariables) {
    Value v = rt.vars.Get(name);
    s += std::string(name) + "=" + static_cast<char>(v.type()) + ":";
    if (v.is_text()) s += v.text();
    if (v.is_number()) s += std::to_string(static_cast<int>(v.number()));
    if (v.type() == Type::kLogical) s += v.logical() ? ".T." : ".F.";
    s += " ";
  }
  return s;
}

// A std::string, so that the expected literals can be joined to it with +.
const std::string kFrame(kDefaultFrame);

TEST(Initcol, FixedLooksOfTheDisplay) {
  // The fixed colour look appears only while the working directory holds no COLORS.MEM, as INITCOL
  // prefers that file.
  testing::TestRuntime color(true);
  EXPECT_TRUE(INITCOL(color.rt, {}).logical());
  EXPECT_EQ(LookOf(color.rt),
            "C_NORMCOL=C:W/B,GR+/R,,,W/N C_NORMMENU=C:W/B,N/R,,,W/N "
            "C_POPCOL=C:N/BG,N/W,,,BG+/N C_POPMENU=C:N/BG,W+/N,,,BG+/N "
            "C_FRAME=C:" +
                kFrame +
                " C_SHADATT=N:7 C_SHADPOS=N:1 "
                "C_XPLODE=L:.T. ");
  testing::TestRuntime mono(false);
  INITCOL(mono.rt, {});
  EXPECT_EQ(LookOf(mono.rt),
            "C_NORMCOL=C:w/n,n/w,,,+w/n C_NORMMENU=C:w/n,n/w,,,n/w "
            "C_POPCOL=C:n/w,+w/n,,,w/n C_POPMENU=C:n/w,w/n "
            "C_FRAME=C:" +
                kFrame +
                " C_SHADATT=N:0 C_SHADPOS=N:1 "
                "C_XPLODE=L:.T. ");
}

TEST(Initcol, VariablesArePublicAndReestablished) {
  testing::TestRuntime t;
  {
    Runtime::Proc proc(t.rt, "CALLER");
    INITCOL(t.rt, {});
  }
  // Declared PUBLIC, so they outlive the procedure that first called INITCOL.
  ASSERT_TRUE(t.rt.vars.Exists("C_POPCOL"));
  const std::string once = LookOf(t.rt);
  // INITCOL assigns the look afresh, so a value set by hand lasts only until the next call, and
  // MAKEBOX and UNBOX both make one.
  t.rt.vars.Set("C_SHADATT", Value::Number(99));
  INITCOL(t.rt, {});
  EXPECT_EQ(LookOf(t.rt), once);
}

TEST(Initpal, CreatesTheLookOnlyWhenMissingAndDropsTypeahead) {
  testing::TestRuntime t;
  // Keys wait in two places, the backend and the stuffed text; the Inkey below must find neither.
  t.backend->PushText("abc");
  t.rt.keys.Stuff("xyz");
  EXPECT_TRUE(INITPAL(t.rt, {}).logical());
  EXPECT_EQ(t.rt.vars.Get("C_SHADPOS").number(), 1);
  EXPECT_EQ(t.rt.keys.typeahead(), 100);
  EXPECT_EQ(t.rt.keys.Inkey(false), 0);

  // 3 differs from the fixed value 1, so a second run of INITCOL would show. The typeahead is
  // still dropped, as that step does not depend on the variables.
  t.rt.vars.Set("C_SHADPOS", Value::Number(3));
  t.backend->PushText("d");
  INITPAL(t.rt, {});
  EXPECT_EQ(t.rt.vars.Get("C_SHADPOS").number(), 3);
  EXPECT_EQ(t.rt.keys.Inkey(false), 0);
}

// Entries of a memory-variable file.
std::string Text(const std::string& name, const std::string& s) {
  // The length counts the closing zero byte: "B/W" is entered as 4.
  return testing::MemEntry(name, 'C', static_cast<int>(s.size() + 1), 0, s + '\0');
}
std::string Num(const std::string& name, double d) {
  // The number is stored as the eight bytes of the double as they lie in memory.
  return testing::MemEntry(name, 'N', 10, 0, std::string(reinterpret_cast<const char*>(&d), 8));
}
std::string Logical(const std::string& name, bool b) {
  return testing::MemEntry(name, 'L', 1, 0, std::string(1, b ? '\1' : '\0'));
}
// Each value differs from the fixed colour look, so a fallback cannot pass for a value read. The
// other four variables are left for the tests to add or omit.
const std::string kFourSettings = Text("C_NORMCOL", "W+/B") + Text("C_NORMMENU", "B/W") +
                                  Text("C_POPCOL", "GR+/B") + Text("C_POPMENU", "W/R");

class ColorFile : public ::testing::Test {
 protected:
  // `cd_` needs the path of `dir_`, so `dir_` must stay declared first; destruction then runs in
  // reverse, with `cd_` going before the directory.
  ColorFile() : cd_(dir_.path()) {}
  // Written in lower case while the library asks for COLORS.MEM, so these tests also rely on the
  // lookup ignoring case.
  void WriteFile(const std::string& entries) const { dir_.Write("colors.mem", entries + "\x1a"); }

  testing::TempDir dir_;
  testing::ChangeDir cd_;
};

TEST_F(ColorFile, ColourDisplayTakesTheEightVariablesOnly) {
  // The frame has nine characters and passes the minimum of eight. The last two entries are not
  // among the look variables and must not come into being.
  WriteFile(kFourSettings + Text("C_FRAME", "+-+|+-+|.") + Num("C_SHADATT", 8) +
            Num("C_SHADPOS", 3) + Logical("C_XPLODE", true) + Text("QUERY_EXP", "DELETE") +
            Num("OTHER", 1));
  testing::TestRuntime t;
  INITCOL(t.rt, {});
  EXPECT_EQ(LookOf(t.rt),
            "C_NORMCOL=C:W+/B C_NORMMENU=C:B/W C_POPCOL=C:GR+/B C_POPMENU=C:W/R "
            "C_FRAME=C:+-+|+-+|. C_SHADATT=N:8 C_SHADPOS=N:3 C_XPLODE=L:.T. ");
  EXPECT_FALSE(t.rt.vars.Exists("QUERY_EXP"));
  EXPECT_FALSE(t.rt.vars.Exists("OTHER"));

  // Read again at every box: a change shows at the next one.
  WriteFile(kFourSettings + Num("C_SHADATT", 9) + Num("C_SHADPOS", 0));
  std::string h = MAKEBOX(t.rt, Vals(5, 5, 10, 10)).text();
  // Shadow 0 from the new file saves just the box; the earlier 3 would have given 05051111.
  EXPECT_EQ(h.substr(30, 8), "05051010");
  EXPECT_EQ(t.rt.vars.Get("C_SHADATT").number(), 9);
}

TEST_F(ColorFile, MonochromeDisplayNeverReadsIt) {
  WriteFile(kFourSettings);
  testing::TestRuntime mono(false);
  INITCOL(mono.rt, {});
  EXPECT_EQ(mono.rt.vars.Get("C_NORMCOL").text(), "w/n,n/w,,,+w/n");
  EXPECT_EQ(mono.rt.vars.Get("C_SHADATT").number(), 0);
}

TEST_F(ColorFile, MissingOrWrongValuesGetDefaults) {
  // Only C_NORMCOL is usable: the frame is under eight characters, the shadow attribute is text, 5
  // is no shadow position, C_POPCOL is a number, and both menu settings are absent. C_XPLODE is
  // absent too but gets no default, so it stays .F. as declared.
  WriteFile(Text("C_NORMCOL", "W+/B") + Text("C_FRAME", "ab") + Text("C_SHADATT", "7") +
            Num("C_SHADPOS", 5) + Num("C_POPCOL", 3));
  testing::TestRuntime t;
  INITCOL(t.rt, {});
  EXPECT_EQ(LookOf(t.rt),
            "C_NORMCOL=C:W+/B C_NORMMENU=C:W/B,N/R,,,W/N "
            "C_POPCOL=C:N/BG,N/W,,,BG+/N C_POPMENU=C:N/BG,W+/N,,,BG+/N "
            "C_FRAME=C:" +
                kFrame +
                " C_SHADATT=N:7 C_SHADPOS=N:1 "
                "C_XPLODE=L:.F. ");
}

TEST_F(ColorFile, WithoutXplodeBoxesAppearAtOnce) {
  WriteFile(kFourSettings);
  testing::TestRuntime t;
  int presents = t.backend->presents();
  MAKEBOX(t.rt, Vals(5, 20, 15, 60));
  // With C_XPLODE off MAKEBOX takes the plain drawing path, which leaves the count unchanged, so
  // the same number serves as the baseline for the growing box below.
  EXPECT_EQ(t.backend->presents(), presents);  // no growth steps shown
  EXPECT_EQ(t.rt.screen.buffer.CharAt(5, 20), U'┌');

  WriteFile(kFourSettings + Logical("C_XPLODE", true));
  MAKEBOX(t.rt, Vals(5, 20, 15, 60));
  EXPECT_GT(t.backend->presents(), presents);
}

TEST_F(ColorFile, UnreadableFileGivesTheFixedLook) {
  // The read fails as a whole, so the full fixed look is assigned, including C_XPLODE on; a
  // readable file without that entry would leave it off.
  dir_.Write("COLORS.MEM", "garbage that is no memory-variable file");
  testing::TestRuntime t;
  INITCOL(t.rt, {});
  testing::TestRuntime fixed;
  {
    // The comparison look is made in an empty directory, since the unreadable file would otherwise
    // be met here as well.
    testing::TempDir elsewhere;
    testing::ChangeDir cd(elsewhere.path());
    INITCOL(fixed.rt, {});
  }
  EXPECT_EQ(LookOf(t.rt), LookOf(fixed.rt));
}

}  // namespace
}  // namespace varno
