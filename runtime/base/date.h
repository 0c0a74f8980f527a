#ifndef VARNO_RUNTIME_BASE_DATE_H_
#define VARNO_RUNTIME_BASE_DATE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

// Dates are day numbers (the Julian day number of the proleptic Gregorian calendar);
// 0 is the empty date, which sorts before every other date.
constexpr int32_t kEmptyDate = 0;

struct Ymd {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool IsValidYmd(int year, int month, int day);
// The day number of a valid calendar date.
int32_t DayNumber(int year, int month, int day);
Ymd CalendarDate(int32_t day_number);
// 1 = Sunday ... 7 = Saturday; 0 for the empty date.
int DayOfWeek(int32_t day_number);

// "MM/DD/YY" (or "MM/DD/YYYY" with `century`); the empty date gives "  /  /  ".
std::string DateToText(int32_t day_number, bool century = false);
// Reads MM/DD/YY or MM/DD/YYYY; two-digit years are 19YY. Blank or impossible text gives
// the empty date.
int32_t TextToDate(std::string_view text);
// "YYYYMMDD" as stored in a DBF; the empty date gives eight blanks.
std::string DateToStored(int32_t day_number);
// Reads "YYYYMMDD"; blanks or anything that is not a valid date give the empty date.
int32_t StoredToDate(std::string_view text);
// Today in local time.
int32_t Today();

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_DATE_H_
