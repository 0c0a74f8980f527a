#include "screen/colors.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/args.h"
#include "screen/video.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

// The eight variables as one line, for comparing whole looks.
std::string LookOf(Runtime& rt) {
  std::string s;
  for (std::string_view name : kLookVariables) {
    Value v = rt.vars.Get(name);
    s += std::string(name) + "=" + static_cast<char>(v.type()) + ":";
    if (v.is_text()) s += v.text();
    if (v.is_number()) s += std::to_string(static_cast<int>(v.number()));
    if (v.type() == Type::kLogical) s += v.logical() ? ".T." : ".F.";
    s += " ";
  }
  return s;
}

const std::string kFrame(kDefaultFrame);

TEST(Initcol, FixedLooksOfTheDisplay) {
  testing::TestRuntime color(true);
  EXPECT_TRUE(INITCOL(color.rt, {}).logical());
  EXPECT_EQ(LookOf(color.rt), "C_NORMCOL=C:W/B,GR+/R,,,W/N C_NORMMENU=C:W/B,N/R,,,W/N "
                              "C_POPCOL=C:N/BG,N/W,,,BG+/N C_POPMENU=C:N/BG,W+/N,,,BG+/N "
                              "C_FRAME=C:" + kFrame + " C_SHADATT=N:7 C_SHADPOS=N:1 "
                              "C_XPLODE=L:.T. ");
  testing::TestRuntime mono(false);
  INITCOL(mono.rt, {});
  EXPECT_EQ(LookOf(mono.rt), "C_NORMCOL=C:w/n,n/w,,,+w/n C_NORMMENU=C:w/n,n/w,,,n/w "
                             "C_POPCOL=C:n/w,+w/n,,,w/n C_POPMENU=C:n/w,w/n "
                             "C_FRAME=C:" + kFrame + " C_SHADATT=N:0 C_SHADPOS=N:1 "
                             "C_XPLODE=L:.T. ");
}

TEST(Initcol, VariablesArePublicAndReestablished) {
  testing::TestRuntime t;
  {
    Runtime::Proc proc(t.rt, "CALLER");
    INITCOL(t.rt, {});
  }
  // Declared PUBLIC, so they outlive the procedure that first called INITCOL.
  ASSERT_TRUE(t.rt.vars.Exists("C_POPCOL"));
  const std::string once = LookOf(t.rt);
  t.rt.vars.Set("C_SHADATT", Value::Number(99));
  INITCOL(t.rt, {});
  EXPECT_EQ(LookOf(t.rt), once);
}

TEST(Initpal, CreatesTheLookOnlyWhenMissingAndDropsTypeahead) {
  testing::TestRuntime t;
  t.backend->PushText("abc");
  t.rt.keys.Stuff("xyz");
  EXPECT_TRUE(INITPAL(t.rt, {}).logical());
  EXPECT_EQ(t.rt.vars.Get("C_SHADPOS").number(), 1);
  EXPECT_EQ(t.rt.keys.typeahead(), 100);
  EXPECT_EQ(t.rt.keys.Inkey(false), 0);

  t.rt.vars.Set("C_SHADPOS", Value::Number(3));
  t.backend->PushText("d");
  INITPAL(t.rt, {});
  EXPECT_EQ(t.rt.vars.Get("C_SHADPOS").number(), 3);
  EXPECT_EQ(t.rt.keys.Inkey(false), 0);
}

}  // namespace
}  // namespace varno
