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

// The first year of the 100 in which a two-digit year is read: 80 years before the
// current year, so the window ends 19 years after it (in 2026: 1946-2045).
int DefaultEpoch();
// The year of the 100 from `epoch` on whose last two digits are `yy` (0-99).
int WindowYear(int yy, int epoch);

// "MM/DD/YYYY" (or "MM/DD/YY" without `century`); the empty date gives "  /  /    "
// ("  /  /  ").
std::string DateToText(int32_t day_number, bool century = true);
// Reads MM/DD/YYYY or MM/DD/YY, a two-digit year in the window from `epoch` on. Blank or
// impossible text gives the empty date.
int32_t TextToDate(std::string_view text, int epoch = DefaultEpoch());
// "YYYYMMDD" as stored in a DBF; the empty date gives eight blanks.
std::string DateToStored(int32_t day_number);
// Reads "YYYYMMDD"; blanks or anything that is not a valid date give the empty date.
int32_t StoredToDate(std::string_view text);
// Today in local time.
int32_t Today();

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_DATE_H_
