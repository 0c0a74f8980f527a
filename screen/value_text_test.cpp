#include <gtest/gtest.h>

#include <string>

#include "runtime/args.h"
#include "runtime/date.h"
#include "runtime/runtime.h"
#include "screen/popups.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

using testing::TestRuntime;

TEST(ValueText, DisplayTextAndPictureByType) {
  TestRuntime t;
  t.rt.vars.Set("BORN", Value::Date(DayNumber(1991, 3, 15)));
  t.rt.vars.Set("PAID", Value::Logical(false));
  t.rt.vars.Set("MINUS", Value::Number(-7));
  t.rt.vars.Set("NEG", Value::Number(-12.5, 8, 2));
  t.rt.vars.Set("LONGTEXT", Value::Char(std::string(100, 'x')));
  t.rt.vars.Set("EMPTY", Value::Char(""));
  t.rt.vars.Set("YES", Value::Logical(true));
  const struct {
    const char* name;
    std::string text;
    const char* picture;
  } kCases[] = {
      {"BORN", "03/15/91", ""},
      {"PAID", ".F.", ""},
      {"MINUS", "-7", "9999999999"},
      {"m->minus", "-7", "9999999999"},
      {"NEG", "-12.50", "99999.99"},
      {"YES", ".T.", ""},
      {"LONGTEXT", std::string(100, 'x'), "@KS78"},
      {"EMPTY", "", "@KS0"},
      {"NOSUCHNAME", "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(VAR2CHAR(t.rt, Vals(c.name)).text(), c.text) << c.name;
    EXPECT_EQ(ED_G_PIC(t.rt, Vals(c.name)).text(), c.picture) << c.name;
  }
  t.rt.set.Set(SetFlag::kCentury, true);
  EXPECT_EQ(VAR2CHAR(t.rt, Vals("BORN")).text(), "03/15/1991");
}

}  // namespace
}  // namespace varno
