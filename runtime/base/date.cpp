/*
 * Converts dates between Julian day numbers, calendar fields, displayed text and the eight-digit
 * stored form. Text is split into fields, checked by IsValidYmd and only then turned into a day
 * number; output goes back through CalendarDate. kEmptyDate stands for a blank date throughout: it
 * prints as blanks, and text that does not parse or names no real day yields it.
 */
#include "runtime/base/date.h"

#include <cstdio>
#include <ctime>

namespace varno {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Parses exactly `n` decimal digits, allowing leading blanks; -1 when they are not digits.
int ParseField(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return -1;
  int v = 0;
  bool digits = false;
  for (size_t i = pos; i < pos + n; ++i) {
    char c = s[i];
    // Blanks count only before the first digit: " 5" gives 5, while "5 " and an all-blank field
    // give -1.
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') return -1;
    digits = true;
    v = v * 10 + (c - '0');
  }
  return digits ? v : -1;
}

}  // namespace

bool IsValidYmd(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int32_t DayNumber(int year, int month, int day) {
  // Fliegel and Van Flandern's conversion to the Julian day number.
  int a = (14 - month) / 12;
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the year. 2000-01-01 has a = 1, y = 6799, m = 10 and gives 2451545.
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Ymd CalendarDate(int32_t jdn) {
  if (jdn == kEmptyDate) return {};
  // In 64 bits: day numbers read from files may be anywhere in the 32-bit range.
  int64_t a = int64_t{jdn} + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  Ymd r;
  r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  // `m` counts from March as 0, so 10 and 11 become January and February, and m / 10 moves the
  // year on by one.
  r.month = static_cast<int>(m + 3 - 12 * (m / 10));
  r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return r;
}

int DayOfWeek(int32_t jdn) {
  if (jdn == kEmptyDate) return 0;
  // 1 is Sunday: 2451545, a Saturday, gives 6 + 1 = 7.
  return (jdn + 1) % 7 + 1;
}

int DefaultEpoch() { return CalendarDate(Today()).year - 80; }

int WindowYear(int yy, int epoch) {
  // The result lies in the hundred years from `epoch`: with 1945, 45 gives 1945 and 44 gives 2044.
  const int year = epoch - epoch % 100 + yy;
  return year < epoch ? year + 100 : year;
}

std::string DateToText(int32_t jdn, bool century) {
  if (jdn == kEmptyDate) return century ? "  /  /    " : "  /  /  ";
  Ymd d = CalendarDate(jdn);
  char buf[16];
  if (century) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month, d.day, d.year);
  } else {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
  }
  return buf;
}

int32_t TextToDate(std::string_view text, int epoch) {
  int month = ParseField(text, 0, 2);
  int day = ParseField(text, 3, 2);
  if (month < 0 || day < 0 || text.size() < 8) return kEmptyDate;
  // Four year digits are read only when a digit stands at position 8, so "12/31/99" padded with
  // blanks still has a two-digit year.
  size_t ylen = text.size() >= 10 && text[8] >= '0' && text[8] <= '9' ? 4 : 2;
  int year = ParseField(text, 6, ylen);
  if (year < 0) return kEmptyDate;
  if (ylen == 2) year = WindowYear(year, epoch);
  if (!IsValidYmd(year, month, day)) return kEmptyDate;
  return DayNumber(year, month, day);
}

std::string DateToStored(int32_t jdn) {
  if (jdn == kEmptyDate) return std::string(8, ' ');
  Ymd d = CalendarDate(jdn);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year % 10000, d.month, d.day);
  return buf;
}

int32_t StoredToDate(std::string_view text) {
  if (text.size() < 8) return kEmptyDate;
  int year = ParseField(text, 0, 4);
  int month = ParseField(text, 4, 2);
  int day = ParseField(text, 6, 2);
  if (year < 0 || month < 0 || day < 0 || !IsValidYmd(year, month, day)) return kEmptyDate;
  return DayNumber(year, month, day);
}

int32_t Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace varno
