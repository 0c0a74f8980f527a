/*
 * Tests how numbers are written from two sources, doubles and digit strings, mostly through tables
 * that give the exact text expected. Blanks in those texts are part of the check, because results
 * are right-aligned to the full width. The last two tests cover the choice of a width and the text
 * shown for values of different types.
 */
#include "runtime/base/number_text.h"

#include <gtest/gtest.h>

#include "runtime/base/date.h"

namespace varno {
namespace {

TEST(Str, RoundsAlignsAndFillsWithStars) {
  // The rows sit on edges such as halves, carries that add a digit, and texts one character too
  // wide. With -1234.5 in width 4, "-1234.5" and then "-1235" are both too long, so stars remain;
  // without the sign "1235" just fits.
  const struct {
    double n;
    int width, decimals;
    const char* text;
  } kCases[] = {
      {42, 10, 0, "        42"},
      {-42, 5, 0, "  -42"},
      {3.14159, 6, 2, "  3.14"},
      {2.675, 5, 2, " 2.68"},  // binary 2.67499... rounds as written
      {-2.5, 4, 0, "  -3"},    // half away from zero
      {0.333, 4, 2, "0.33"},
      {-0.004, 5, 2, " 0.00"},  // no "-0.00"
      {12345, 4, 0, "****"},
      {-1000, 4, 0, "****"},
      {99.99, 4, 1, " 100"},  // 100.0 does not fit: the decimal goes first
      {1.5, 3, 2, "1.5"},
      {10.765, 5, 3, "10.77"},
      {1234.5, 4, 1, "1235"},
      {-1234.5, 4, 1, "****"},
      {7, 1, 3, "7"},
      {7, 0, 0, "7"},  // a width below 1 counts as 1
      {1e300, 10, 0, "**********"},
      {123456789012.0, 12, 0, "123456789012"},
      // The shortest digits of the double, never nudged: no digit is gained.
      {75, 24, 15, "      75.000000000000000"},
      {28801, 21, 15, "28801.000000000000000"},
      {9007199254740992.0, 16, 0, "9007199254740992"},  // 2^53
      {562949953421311.0, 15, 0, "562949953421311"},
      {999999999999999.0, 15, 0, "999999999999999"},
      {9999999999999.99, 16, 2, "9999999999999.99"},
      {-9999999999999.99, 17, 2, "-9999999999999.99"},
      {300000000000000.0, 15, 0, "300000000000000"},
      {0.125, 5, 2, " 0.13"},
      {-0.125, 5, 2, "-0.13"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Str(c.n, c.width, c.decimals), c.text) << c.n << " " << c.width << " " << c.decimals;
  }
  // Left-out arguments mean width 10 and no decimals.
  EXPECT_EQ(Str(5), "         5");
}

// A number read from a field or typed keeps its own digits, also past a double's precision.
TEST(Str, DigitsOfTheTextItWasWrittenWith) {
  // "99999999999999999.995" at two decimals carries into an 18-digit whole part, 21 characters in
  // all. One decimal fewer makes it exactly 20.
  const struct {
    const char* digits;
    int width, decimals;
    const char* text;
  } kCases[] = {
      {"12345678901234567891", 20, 0, "12345678901234567891"},
      {"  -1234567890123456789.5", 20, 0, "-1234567890123456790"},
      {"99999999999999999.995", 20, 2, "100000000000000000.0"},  // no room for two decimals
      {"1.2345", 6, 2, "  1.23"},
      {"12a", 5, 0, "    0"},  // not a number: the double (here 0) is used
  };
  for (const auto& c : kCases) {
    // The number passed is 0, so any other digit in the result must have come from the text.
    EXPECT_EQ(Str(0, c.width, c.decimals, c.digits), c.text) << c.digits;
  }
  // StoredDigits only trims: the sign and the final zero stay as they were written.
  EXPECT_EQ(StoredDigits("   -12.50"), "-12.50");
  EXPECT_EQ(StoredDigits("  1.2.3"), "");
  EXPECT_EQ(StoredDigits("        "), "");
  const struct {
    const char* typed;
    const char* digits;
  } kTyped[] = {{"007", "7"},         {"12.", "12"}, {"0.50", "0.50"},
                {".5", "0.5"},        {"-0", "0"},   {"-0.00", "0.00"},
                {"-007.25", "-7.25"}, {"1-2", ""},   {"-", ""}};
  // TypedDigits rewrites the number: a 0 is put before a leading point, and needless zeros and the
  // sign of a zero go, but decimals stay as typed.
  for (const auto& c : kTyped) EXPECT_EQ(TypedDigits(c.typed), c.digits) << c.typed;
}

TEST(Str, FitWidthGrowsOnlyPastTheDefault) {
  EXPECT_EQ(FitWidth(5, 0), 10);
  // The sign, 8 integer digits, the point and 2 decimals make 1 + 8 + 1 + 2 = 12.
  EXPECT_EQ(FitWidth(-12345678.25, 2), 12);
  EXPECT_EQ(FitWidth(12345678901.0, 0), 11);
  Value v = FittedNumber(-12345678.25, 2);
  // The value carries the measured width of 12, so the text has neither padding nor lost decimals.
  EXPECT_EQ(DisplayText(v), "-12345678.25");
}

TEST(DisplayText, EveryType) {
  // The value's own width sets the padding: "3.50" has four characters and the width is 6.
  EXPECT_EQ(DisplayText(Value::Number(3.5, 6, 2)), "  3.50");
  EXPECT_EQ(DisplayText(Value::Number(17, 7, 0)), "     17");
  // Text is not trimmed, so its trailing blank is expected.
  EXPECT_EQ(DisplayText(Value::Char("ab ")), "ab ");
  EXPECT_EQ(DisplayText(Value::Memo("memo")), "memo");
  EXPECT_EQ(DisplayText(Value::Date(DayNumber(1992, 1, 15))), "01/15/1992");
  EXPECT_EQ(DisplayText(Value::Date(DayNumber(1992, 1, 15)), false), "01/15/92");
  EXPECT_EQ(DisplayText(Value::Date(kEmptyDate)), "  /  /    ");
  EXPECT_EQ(DisplayText(Value::Logical(true)), ".T.");
  EXPECT_EQ(DisplayText(Value::Logical(false)), ".F.");
  // A default-constructed Value has no type yet and shows as NIL.
  EXPECT_EQ(DisplayText(Value()), "NIL");
  EXPECT_EQ(DisplayText(Value::NewArray(2)), "{...}");
}

}  // namespace
}  // namespace varno
