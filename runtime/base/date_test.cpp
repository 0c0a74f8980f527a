/*
 * Checks the conversions between day numbers and their two text forms, the slashed form for
 * display and the eight-digit stored form. Expected day numbers come from DayNumber itself, so the
 * tests compare the conversions with one another and not with fixed numbers. The window test also
 * reads the clock through Today, so what it expects moves with the current year.
 */
#include "runtime/base/date.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

TEST(Date, TextRoundTrips) {
  const struct {
    const char* text;
    int y, m, d;
  } kCases[] = {{"01/15/1992", 1992, 1, 15},
                {"02/29/2000", 2000, 2, 29},
                {"12/30/1899", 1899, 12, 30},
                {"05/01/2023", 2023, 5, 1}};
  for (const auto& c : kCases) {
    int32_t day = TextToDate(c.text);
    EXPECT_EQ(day, DayNumber(c.y, c.m, c.d)) << c.text;
    EXPECT_EQ(DateToText(day), c.text);
  }
  EXPECT_EQ(DateToText(DayNumber(2000, 2, 29), false), "02/29/00");
}

// A two-digit year is read in the 100 years from the epoch on, by default this year's 80
// before and 19 after (in 2026: 1946-2045).
TEST(Date, TwoDigitYearsFallInTheEpochsWindow) {
  const struct {
    const char* text;
    int epoch, year;
  } kCases[] = {{"01/01/46", 1946, 1946}, {"12/31/45", 1946, 2045}, {"01/01/00", 1946, 2000},
                {"02/29/00", 1946, 2000}, {"01/01/05", 1946, 2005}, {"01/01/99", 1946, 1999},
                {"01/01/00", 1900, 1900}, {"01/01/99", 2000, 2099}, {"01/01/50", 1950, 1950}};
  for (const auto& c : kCases) {
    const Ymd d = CalendarDate(TextToDate(c.text, c.epoch));
    EXPECT_EQ(d.year, c.year) << c.text << " from " << c.epoch;
  }
  const int this_year = CalendarDate(Today()).year;
  EXPECT_EQ(DefaultEpoch(), this_year - 80);
  // 19 years ahead is the last year of the window and 20 ahead wraps to its first: when this_year
  // is 2026, 45 gives 2045 and 46 gives 1946.
  EXPECT_EQ(WindowYear((this_year + 19) % 100, DefaultEpoch()), this_year + 19);
  EXPECT_EQ(WindowYear((this_year + 20) % 100, DefaultEpoch()), this_year - 80);
}

TEST(Date, BadTextIsTheEmptyDate) {
  // Blank, impossible, non-numeric, empty and too short texts share one result, so a caller cannot
  // tell a blank date from a wrong one by it.
  for (const char* t : {"  /  /  ", "02/30/92", "13/01/92", "ab/cd/ef", "", "1/1/9"}) {
    EXPECT_EQ(TextToDate(t), kEmptyDate) << t;
  }
  EXPECT_EQ(DateToText(kEmptyDate), "  /  /    ");
  EXPECT_EQ(DateToText(kEmptyDate, false), "  /  /  ");
}

TEST(Date, StoredForm) {
  EXPECT_EQ(StoredToDate("19920115"), DayNumber(1992, 1, 15));
  EXPECT_EQ(DateToStored(DayNumber(2001, 2, 3)), "20010203");
  EXPECT_EQ(StoredToDate("        "), kEmptyDate);
  EXPECT_EQ(StoredToDate("19921301"), kEmptyDate);
  EXPECT_EQ(DateToStored(kEmptyDate), "        ");
}

TEST(Date, EmptyDateSortsFirstAndWeekdays) {
  // Day 0 lies far before year 1, whose first day has the Julian day number 1721426.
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
