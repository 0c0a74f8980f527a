#include "query/count_progress.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/number_text.h"
#include "runtime/ui/runtime.h"

namespace varno {

namespace {

// The digits of a whole number from 0 up; 0 for any other number, which is never widened.
int Digits(double n) {
  if (!(n >= 0 && std::isfinite(n)) || n != std::floor(n)) return 0;
  int digits = 1;
  for (double v = n; v >= 10; v /= 10) ++digits;
  return digits;
}

// A number's width in a line ending with `text` that must stay inside the box.
int MaxWidth(std::string_view text) {
  return CountProgress::kInsideRight - CountProgress::kCol - static_cast<int>(text.size()) + 1;
}

}  // namespace

int NumberText::Write(std::string& line, double n) {
  if (n == shown_) return width_;
  const int wanted = std::min(Digits(n), max_width_);
  if (wanted > width_) {
    line.insert(0, static_cast<size_t>(wanted - width_), ' ');
    width_ = wanted;
  } else if (n == shown_ + 1) {
    const int from = CountUp(line);
    if (from >= 0) {
      shown_ = n;
      return from;
    }
  }
  const std::string s = Str(n, width_);
  std::copy_n(s.data(), width_, line.data());
  shown_ = n;
  return 0;
}

// Adds one to the digits and returns the first position changed; -1 when they do not
// hold a whole number below 10^width (asterisks among them, or a carry out of the front).
int NumberText::CountUp(std::string& line) const {
  if (!(shown_ >= 0) || shown_ != std::floor(shown_)) return -1;
  for (int i = width_ - 1; i >= 0; --i) {
    char& c = line[static_cast<size_t>(i)];
    if (c == '9') {
      c = '0';
    } else if (c == ' ') {
      c = '1';
      return i;
    } else if (c >= '0' && c < '9') {
      ++c;
      return i;
    } else {
      return -1;
    }
  }
  return -1;
}

CountProgress::CountProgress(Runtime& rt)
    : rt_(rt),
      attr_(rt.screen.StandardAttr()),
      records_(std::string(kRecnoWidth, ' ') + std::string(kRecordsText)),
      matches_(std::string(kCountWidth, ' ') + std::string(kMatchesText)),
      recno_text_(kRecnoWidth, MaxWidth(kRecordsText)),
      matches_text_(kCountWidth, MaxWidth(kMatchesText)) {}

void CountProgress::Show(double recno, double matches) {
  const bool intact = shown_ && rt_.screen.buffer.version() == version_;
  const int recno_width = recno_text_.width();
  const int recno_from = recno_text_.Write(records_, recno);
  Put(kRecordsRow, records_, recno_text_, recno_from, intact && recno_width == recno_text_.width());
  const int matches_width = matches_text_.width();
  const int matches_from = matches_text_.Write(matches_, matches);
  Put(kMatchesRow, matches_, matches_text_, matches_from,
      intact && matches_width == matches_text_.width());
  shown_ = true;
  version_ = rt_.screen.buffer.version();
}

// Writes the line, or only its number's characters from `changed` on.
void CountProgress::Put(int row, const std::string& line, const NumberText& number, int changed,
                        bool intact) {
  const size_t from = intact ? static_cast<size_t>(changed) : 0;
  const size_t to = intact ? static_cast<size_t>(number.width()) : line.size();
  if (from >= to) return;
  rt_.screen.buffer.PutText(row, kCol + static_cast<int>(from),
                            std::string_view(line).substr(from, to - from), attr_);
}

}  // namespace varno
