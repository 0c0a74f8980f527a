/*
 * Calls the string, SET flag, key table and array helpers directly and checks their results at the
 * edges of their ranges. Each test builds its own runtime, so the key stack starts empty and flags
 * set in one test do not reach another. Arguments go through Vals, which packs plain C++ values
 * the way a caller would pass them.
 */
#include "screen/helpers.h"

#include <gtest/gtest.h>

#include "runtime/xbase/args.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

TEST(Takeout, Pieces) {
  const struct {
    const char* s;
    const char* delim;
    int n;
    const char* piece;
  } kCases[] = {
      {"DBF,C,12:DES,C,30:FQUERY,C,220", ":", 1, "DBF,C,12"},
      {"DBF,C,12:DES,C,30:FQUERY,C,220", ":", 3, "FQUERY,C,220"},
      {"DBF,C,12:DES,C,30:FQUERY,C,220", ":", 4, ""},
      {"DBF,C,12", ",", 4, ""},
      {"A,B,", ",", 2, "B"},
      {"A,B,", ",", 3, ""},
      {"%AB%CD", "%", 1, "%AB"},  // a leading delimiter belongs to the first piece
      {"%AB%CD", "%", 2, "AB"},
      {"A,,B", ",", 2, ",B"},  // so does a doubled one to its piece
      {"A,B", ",", 0, ""},
      {"A,B", ",", -1, ""},
      {"A,B", "", 1, "A,B"},
      {"", ",", 1, ""},
      {"A,B", ",;", 2, "B"},  // only the first character delimits
  };
  testing::TestRuntime t;
  for (const auto& c : kCases) {
    EXPECT_EQ(TAKEOUT(t.rt, Vals(c.s, c.delim, c.n)).text(), c.piece)
        << c.s << " " << c.delim << " " << c.n;
  }
}

// Pieces of 100 and 90 characters show that neither the skipped piece nor the returned one is held
// to a short fixed length.
TEST(Takeout, LongPiecesAreWhole) {
  testing::TestRuntime t;
  std::string s = std::string(100, 'x') + ":" + std::string(90, 'y');
  EXPECT_EQ(TAKEOUT(t.rt, Vals(s, ":", 2)).text(), std::string(90, 'y'));
}

TEST(PStat, ReadsSetFlags) {
  testing::TestRuntime t;
  t.rt.set.Set(SetFlag::kCursor, false);
  EXPECT_FALSE(P_STAT(t.rt, Vals(6)).logical());
  t.rt.set.Set(SetFlag::kCursor, true);
  EXPECT_TRUE(P_STAT(t.rt, Vals(6)).logical());
  t.rt.set.Set(SetFlag::kIntensity, false);
  // Number 14 is checked against kIntensity both off and on; 13 is checked only while the flag is
  // off.
  EXPECT_FALSE(P_STAT(t.rt, Vals(13)).logical());
  EXPECT_FALSE(P_STAT(t.rt, Vals(14)).logical());
  t.rt.set.Set(SetFlag::kIntensity, true);
  EXPECT_TRUE(P_STAT(t.rt, Vals(14)).logical());
  // 0 and 20 lie just outside the valid numbers 1 to 19, and the text "6" does not stand in for
  // the number 6, whose flag is on here.
  EXPECT_FALSE(P_STAT(t.rt, Vals(0)).logical());
  EXPECT_FALSE(P_STAT(t.rt, Vals(20)).logical());
  EXPECT_FALSE(P_STAT(t.rt, Vals("6")).logical());
}

TEST(KeyStack, TenDeepAndRestoresWholeTable) {
  testing::TestRuntime t;
  t.rt.keys.SetKey(-1, "Q_ALT_GET");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(PUSH_KEYS(t.rt, {}).logical()) << i;
  // Ten pushes filled the stack; the refused eleventh must leave them usable for the pops below.
  EXPECT_FALSE(PUSH_KEYS(t.rt, {}).logical());
  t.rt.keys.SetKey(-1, "");            // cleared after the push ...
  t.rt.keys.SetKey(-2, "Q_CURR_GET");  // ... and another assigned
  EXPECT_TRUE(POP_KEYS(t.rt, {}).logical());
  // This has to be an ASSERT, since the next line dereferences the pointer.
  ASSERT_NE(t.rt.keys.KeyProc(-1), nullptr);
  EXPECT_EQ(*t.rt.keys.KeyProc(-1), "Q_ALT_GET");
  // Key -2 was assigned after the push, so its absence shows that the pop replaces the table and
  // does not merge into it.
  EXPECT_EQ(t.rt.keys.KeyProc(-2), nullptr);
  // One of the ten tables is already popped: nine more succeed and the next finds the stack empty.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(POP_KEYS(t.rt, {}).logical()) << i;
  EXPECT_FALSE(POP_KEYS(t.rt, {}).logical());
}

TEST(ArrayHelpers, AlengAndBigelem) {
  testing::TestRuntime t;
  Value a = Value::NewArray(10);
  (*a.array())[0] = Value::Char("");
  (*a.array())[1] = Value::Number(5);
  (*a.array())[4] = Value::Logical(false);
  // Three of the ten elements were assigned. The empty string and .F. count, because only
  // undefined elements are left out.
  EXPECT_EQ(ALENG(t.rt, Vals(a)).number(), 3);
  EXPECT_EQ(ALENG(t.rt, Vals("not an array")).number(), 0);

  Value b = Value::NewArray(3);
  (*b.array())[0] = Value::Char("abcd");
  (*b.array())[1] = Value::Number(12);
  (*b.array())[2] = Value::Char("abcdefg");
  // The number 12 is passed over and "abcdefg" gives 7; an array of undefined elements and a plain
  // number both give 0.
  EXPECT_EQ(BIGELEM(t.rt, Vals(b)).number(), 7);
  EXPECT_EQ(BIGELEM(t.rt, Vals(Value::NewArray(2))).number(), 0);
  EXPECT_EQ(BIGELEM(t.rt, Vals(3)).number(), 0);
}

}  // namespace
}  // namespace varno
