#ifndef VARNO_RUNTIME_XBASE_SETTINGS_H_
#define VARNO_RUNTIME_XBASE_SETTINGS_H_

#include <array>

#include "runtime/base/date.h"

namespace varno {

// The SET flags, numbered as P_STAT reads them. INTENSITY answers to 13 and 14.
enum class SetFlag : int {
  kAlternate = 1,
  kBell = 2,
  kCentury = 3,
  kConfirm = 4,
  kConsole = 5,
  kCursor = 6,
  kDeleted = 7,
  kDelimiters = 8,
  kEscape = 9,
  kExact = 10,
  kExclusive = 11,
  kFixed = 12,
  kIntensity = 13,
  kPrint = 15,
  kScoreboard = 16,
  kSoftseek = 17,
  kUnique = 18,
  kWrap = 19,
};

enum class Device { kScreen, kPrinter };

// The runtime's settings, with the defaults an xBase program starts with.
class Settings {
 public:
  Settings();

  bool Get(SetFlag f) const { return flags_[Index(f)]; }
  void Set(SetFlag f, bool on) { flags_[Index(f)] = on; }
  // The flag P_STAT reads under `number`; false for numbers outside 1-19.
  bool ByNumber(int number) const;

  Device device = Device::kScreen;
  int decimals = 2;  // SET DECIMALS
  // SET EPOCH: the first year of the 100 in which a two-digit year is read. With SET
  // CENTURY (on from the start) dates are shown and entered with four-digit years.
  int epoch = DefaultEpoch();

 private:
  static int Index(SetFlag f) { return static_cast<int>(f); }
  std::array<bool, 20> flags_{};
};

}  // namespace varno

#endif  // VARNO_RUNTIME_XBASE_SETTINGS_H_
