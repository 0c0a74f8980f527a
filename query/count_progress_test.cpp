#include "query/count_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/testing/test_runtime.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;

// `n` right-aligned in `width` columns.
std::string Padded(double n, int width) {
  std::string digits = std::to_string(static_cast<unsigned long long>(n));
  return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))),
                     ' ') +
         digits;
}

// Each record's lines, shown one record after another the way a count shows them, read
// as whole as if written anew: record numbers past 9,999,999 widen the line to their
// digits, to the largest record number a table can have.
TEST(CountProgress, RecordNumbersPastSevenDigitsWidenTheLine) {
  testing::TestRuntime t;
  CountProgress lines(t.rt);
  const double starts[] = {1, 9'999'990, 99'999'990, 999'999'990, 4'294'967'285};
  for (double start : starts) {
    for (double recno = start; recno < start + 20; ++recno) {
      const double matches = recno - 1;
      lines.Show(recno, matches);
      const int width = std::max(7, static_cast<int>(Padded(recno, 0).size()));
      EXPECT_EQ(TextAt(t.rt.screen.buffer, 6, 35, width + 17),
                Padded(recno, width) + " records counted ")
          << recno;
      EXPECT_EQ(TextAt(t.rt.screen.buffer, 7, 35, 27), Padded(matches, 10) + " matches found   ")
          << recno;
    }
  }
}

// A number that cannot widen inside the box shows as STR() shows it: asterisks.
TEST(CountProgress, ANumberTooWideForTheBoxShowsAsterisks) {
  testing::TestRuntime t;
  CountProgress lines(t.rt);
  lines.Show(2, 1e19);  // 20 digits; 19 fit before the box's frame
  EXPECT_EQ(TextAt(t.rt.screen.buffer, 7, 35, 35), std::string(19, '*') + " matches found  ");
  EXPECT_EQ(TextAt(t.rt.screen.buffer, 6, 35, 23), "      2 records counted");
}

}  // namespace
}  // namespace varno
