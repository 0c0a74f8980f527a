/*
 * Switches on the flags that start on, leaving the others false, and reads flags by number.
 */
#include "runtime/xbase/settings.h"

namespace varno {

Settings::Settings() {
  for (SetFlag f :
       {SetFlag::kBell, SetFlag::kCentury, SetFlag::kConsole, SetFlag::kCursor, SetFlag::kEscape,
        SetFlag::kExclusive, SetFlag::kIntensity, SetFlag::kScoreboard}) {
    Set(f, true);
  }
}

bool Settings::ByNumber(int number) const {
  if (number < 1 || number > 19) return false;
  // No SetFlag has the value 14, so that number reads slot 13.
  return flags_[number == 14 ? 13 : number];
}

}  // namespace varno
