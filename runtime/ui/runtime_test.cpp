/*
 * Checks that OnScreen hands a procedure the full runtime its calling core is part of, and that
 * the same procedure throws std::logic_error when called on a core alone.
 */
#include "runtime/ui/runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/testing/test_runtime.h"

namespace varno {
namespace {

// The screen's cursor row: something only the full runtime has.
Procedure Row() {
  return OnScreen([](Runtime& rt, Args) { return Value::Number(rt.screen.buffer.cursor_row); });
}

TEST(RuntimeTest, AScreenProcedureReceivesTheFullRuntime) {
  testing::TestRuntime t;
  t.rt.procs.Add("ROW", Row());
  t.rt.screen.buffer.cursor_row = 7;
  EXPECT_EQ(t.rt.Call("ROW", {}).number(), 7);
}

TEST(RuntimeTest, AScreenProcedureCalledOnACoreAloneIsRefused) {
  Core core;
  core.procs.Add("ROW", Row());
  EXPECT_THROW(core.Call("ROW", {}), std::logic_error);
}

}  // namespace
}  // namespace varno
