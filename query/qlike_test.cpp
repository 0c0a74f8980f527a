#include "query/qlike.h"

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

TEST(Qlike, SimilarityBySoundCode) {
  testing::TestRuntime t;
  RegisterQlike(t.rt);
  t.rt.vars.Set("NAME", Value::Char("SMITH               "));
  const struct {
    const char* text;
    bool similar;
  } kCases[] = {
      {"QLIKE(NAME,\"SMITH\")", true},
      {"QLIKE(NAME,\"Smith\")", true},
      {"QLIKE(NAME,\"SMYTHE\")", true},
      {"QLIKE(NAME,\"SCHMIDT\")", false},
      {"QLIKE(\" SMITH\",\"SMITH\")", false},  // the first character counts as it is
      {"QLIKE(NAME,\"\")", true},              // a right-hand code of "" matches all
      {"QLIKE(NAME,\"SM1TH\")", true},
      {"QLIKE(\"O'NEIL\",\"ONEIL\")", false},  // a left-hand code of "" ...
      {"QLIKE(\"O'NEIL\",\"R2D2\")", true},    // ... matches only another ""
  };
  for (const auto& c : kCases) {
    Value v = t.rt.expr.Evaluate(c.text);
    ASSERT_EQ(v.type(), Type::kLogical) << c.text;
    EXPECT_EQ(v.logical(), c.similar) << c.text;
  }
}

TEST(Qlike, NonTextArgumentsAreATypeMismatch) {
  testing::TestRuntime t;
  RegisterQlike(t.rt);
  std::string model;
  t.rt.procs.Add("EXPR_ERROR", [&](Runtime&, Args args) {
    model = args[3].text();
    return Value::Logical(false);
  });
  Value v = t.rt.expr.Evaluate("QLIKE(1,\"A\")");
  EXPECT_EQ(model, "QLIKE(_1, _2)");
  EXPECT_FALSE(v.logical());
}

}  // namespace
}  // namespace varno
