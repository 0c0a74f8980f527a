#include "runtime/base/number_text.h"

#include <gtest/gtest.h>

#include "runtime/base/date.h"

namespace varno {
namespace {

TEST(Str, RoundsAlignsAndFillsWithStars) {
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
      {99.99, 4, 1, "****"},  // rounds up to 100.0
      {1.5, 3, 2, "1.5"},     // decimals cut to fit a digit and the point
      {7, 1, 3, "7"},
      {7, 0, 0, "7"},  // a width below 1 counts as 1
      {1e300, 10, 0, "**********"},
      {123456789012.0, 12, 0, "123456789012"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Str(c.n, c.width, c.decimals), c.text) << c.n << " " << c.width << " " << c.decimals;
  }
  EXPECT_EQ(Str(5), "         5");
}

TEST(Str, FitWidthGrowsOnlyPastTheDefault) {
  EXPECT_EQ(FitWidth(5, 0), 10);
  EXPECT_EQ(FitWidth(-12345678.25, 2), 12);
  EXPECT_EQ(FitWidth(12345678901.0, 0), 11);
  Value v = FittedNumber(-12345678.25, 2);
  EXPECT_EQ(DisplayText(v), "-12345678.25");
}

TEST(DisplayText, EveryType) {
  EXPECT_EQ(DisplayText(Value::Number(3.5, 6, 2)), "  3.50");
  EXPECT_EQ(DisplayText(Value::Number(17, 7, 0)), "     17");
  EXPECT_EQ(DisplayText(Value::Char("ab ")), "ab ");
  EXPECT_EQ(DisplayText(Value::Memo("memo")), "memo");
  EXPECT_EQ(DisplayText(Value::Date(DayNumber(1992, 1, 15))), "01/15/92");
  EXPECT_EQ(DisplayText(Value::Date(kEmptyDate)), "  /  /  ");
  EXPECT_EQ(DisplayText(Value::Logical(true)), ".T.");
  EXPECT_EQ(DisplayText(Value::Logical(false)), ".F.");
  EXPECT_EQ(DisplayText(Value()), "NIL");
  EXPECT_EQ(DisplayText(Value::NewArray(2)), "{...}");
}

}  // namespace
}  // namespace varno
