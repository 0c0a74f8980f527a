// Colour settings of fuzzed text: installed over the held setting, shown as text, and
// read back from that text to the same setting; the attributes of every position fit the
// screen's attribute byte once the writer cuts them.
#include <cstdint>
#include <string>

#include "runtime/display/color_words.h"
#include "runtime/ui/runtime.h"
#include "tests/testing/fuzz_support.h"
#include "tests/testing/test_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  std::string text(reinterpret_cast<const char*>(data), size);
  ColorSetting setting;
  setting.Install(text);
  ColorSetting again;
  again.Install(setting.Text());
  VARNO_FUZZ_CHECK(again == setting);
  for (int slot = 0; slot < ColorSetting::kPairs; ++slot) {
    (void)setting.Attribute(static_cast<ColorSlot>(slot));
  }
  static testing::TestRuntime t;
  std::string before = t.rt.screen.color();
  t.rt.screen.SetColor(text);
  (void)t.rt.screen.StandardAttr();
  (void)t.rt.screen.EnhancedAttr();
  (void)t.rt.screen.UnselectedAttr();
  t.rt.screen.Say(0, 0, "colour");
  t.rt.screen.SetColor(before);
  VARNO_FUZZ_CHECK(t.rt.screen.color() == before);
  return 0;
}
