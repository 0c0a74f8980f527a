#include "runtime/base/date.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

TEST(Date, TextRoundTrips) {
  const struct {
    const char* text;
    int y, m, d;
  } kCases[] = {{"01/15/92", 1992, 1, 15}, {"12/31/99", 1999, 12, 31}, {"02/29/96", 1996, 2, 29}};
  for (const auto& c : kCases) {
    int32_t day = TextToDate(c.text);
    EXPECT_EQ(day, DayNumber(c.y, c.m, c.d)) << c.text;
    EXPECT_EQ(DateToText(day), c.text);
  }
}

TEST(Date, BadTextIsTheEmptyDate) {
  for (const char* t : {"  /  /  ", "02/30/92", "13/01/92", "ab/cd/ef", "", "1/1/9"}) {
    EXPECT_EQ(TextToDate(t), kEmptyDate) << t;
  }
  EXPECT_EQ(DateToText(kEmptyDate), "  /  /  ");
}

TEST(Date, StoredForm) {
  EXPECT_EQ(StoredToDate("19920115"), DayNumber(1992, 1, 15));
  EXPECT_EQ(DateToStored(DayNumber(2001, 2, 3)), "20010203");
  EXPECT_EQ(StoredToDate("        "), kEmptyDate);
  EXPECT_EQ(StoredToDate("19921301"), kEmptyDate);
  EXPECT_EQ(DateToStored(kEmptyDate), "        ");
}

TEST(Date, EmptyDateSortsFirstAndWeekdays) {
  EXPECT_LT(kEmptyDate, DayNumber(1, 1, 1));
  EXPECT_EQ(DayOfWeek(DayNumber(2026, 12, 22)), 3);  // a Tuesday
  Ymd d = CalendarDate(DayNumber(1970, 1, 1));
  EXPECT_EQ(d.year, 1970);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  // The last day number a file can hold (a timestamp field) still has a calendar date.
  d = CalendarDate(INT32_MAX);
  EXPECT_EQ(d.year, 5874898);
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 3);
}

}  // namespace
}  // namespace varno
