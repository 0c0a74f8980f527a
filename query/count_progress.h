#ifndef VARNO_QUERY_COUNT_PROGRESS_H_
#define VARNO_QUERY_COUNT_PROGRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace varno {

class Runtime;

// STR(n, width) for a number at the front of a progress line, widened to n's digits (up
// to `max_width`) when it has more, so that a record number past 9,999,999 still shows.
// The count shows two numbers for every record, and from one record to the next they
// stay or grow by one, so the text is counted up in place rather than written anew.
class NumberText {
 public:
  NumberText(int width, int max_width) : width_(width), max_width_(max_width) {}

  // Writes n over line[0 .. width), first widening the number (blanks put in front of
  // the line) when n needs more digits; returns the first position that changed (width
  // when none did).
  int Write(std::string& line, double n);
  int width() const { return width_; }

 private:
  int CountUp(std::string& line) const;

  int width_;
  int max_width_;
  double shown_ = -0.5;  // no number shown yet
};

// The count's two progress lines, "      1 records counted" and "         0 matches
// found", in the colour in force when they were made. When nothing else has written to
// the screen since their last showing, only the characters that changed are written
// again: the screen ends up the same as if both lines were written whole, at a fraction
// of the cost for every record.
class CountProgress {
 public:
  static constexpr int kRecordsRow = 6;
  static constexpr int kMatchesRow = 7;
  static constexpr int kCol = 35;
  static constexpr int kRecnoWidth = 7;    // STR(RECNO())
  static constexpr int kCountWidth = 10;   // STR() of any other number
  static constexpr int kInsideRight = 69;  // the last column inside the count's box
  static constexpr std::string_view kRecordsText = " records counted";
  static constexpr std::string_view kMatchesText = " matches found  ";

  explicit CountProgress(Runtime& rt);

  // What the progress procedure writes for a record: @ 6, 35 SAY STR(RECNO()) + ...,
  // @ 7, 35 SAY STR(KOUNT_HOLD) + ... (the cursor, off while counting, is left alone).
  void Show(double recno, double matches);

 private:
  void Put(int row, const std::string& line, const NumberText& number, int changed, bool intact);

  Runtime& rt_;
  uint8_t attr_;
  std::string records_;
  std::string matches_;
  NumberText recno_text_;
  NumberText matches_text_;
  bool shown_ = false;
  uint64_t version_ = 0;
};

}  // namespace varno

#endif  // VARNO_QUERY_COUNT_PROGRESS_H_
