/*
 * Checks the scoping rules of Memvars: name matching, the public default, hiding and uncovering
 * across frames, and arrays shared between copies. Frame objects stand for running procedures, so
 * a scope closes where its C++ block ends. Variables set before any frame opens belong to frame 0
 * and outlive the frames.
 */
#include "runtime/xbase/memvars.h"

#include <gtest/gtest.h>

namespace varno {
namespace {

TEST(Memvars, NamesAreCaseInsensitiveAndSignificantToTen) {
  Memvars vars;
  vars.DeclarePublic("query_exp");
  vars.Set("QUERY_EXP", Value::Char("x"));
  EXPECT_EQ(vars.Get("Query_Exp").text(), "x");
  EXPECT_EQ(vars.Get("M->query_exp").text(), "x");
  EXPECT_EQ(vars.Get("memvar->QUERY_EXP").text(), "x");
  // Stored under its first ten characters, UNDEF_ERRO, which the lookup below reaches in lower
  // case.
  vars.Set("UNDEF_ERROR_LONG", Value::Number(1));
  EXPECT_TRUE(vars.Exists("undef_erro"));
}

TEST(Memvars, PublicStartsFalseAndIsNotRedeclared) {
  Memvars vars;
  vars.DeclarePublic("C_NORMCOL");
  EXPECT_EQ(vars.Get("C_NORMCOL").type(), Type::kLogical);
  vars.Set("C_NORMCOL", Value::Char("W/B"));
  vars.DeclarePublic("C_NORMCOL");
  EXPECT_EQ(vars.Get("C_NORMCOL").text(), "W/B");
}

TEST(Memvars, PrivateHidesAndComesBackWhenTheFrameCloses) {
  Memvars vars;
  vars.DeclarePublic("CURR_FIELD");
  vars.Set("CURR_FIELD", Value::Number(3));
  {
    Memvars::Frame frame(vars);
    vars.DeclarePrivate("curr_field");
    // The new private hides the 3 at once, even before it has a value of its own.
    EXPECT_TRUE(vars.Get("CURR_FIELD").is_undefined());
    vars.Set("CURR_FIELD", Value::Number(7));
    {
      Memvars::Frame callee(vars);
      // Callees see their caller's privates and may change them.
      EXPECT_EQ(vars.Get("CURR_FIELD").number(), 7);
      vars.Set("CURR_FIELD", Value::Number(8));
      vars.Set("LOCAL_ONE", Value::Number(1));  // undeclared: private of the callee
    }
    EXPECT_EQ(vars.Get("CURR_FIELD").number(), 8);
    EXPECT_FALSE(vars.Exists("LOCAL_ONE"));
  }
  EXPECT_EQ(vars.Get("CURR_FIELD").number(), 3);
}

TEST(Memvars, ReleaseUncoversTheHiddenVariable) {
  Memvars vars;
  vars.Set("X", Value::Number(1));
  Memvars::Frame frame(vars);
  vars.DeclarePrivate("X");
  vars.Set("X", Value::Number(2));
  // Pops the frame's 2 and uncovers the 1 set outside it; the second release removes that one too
  // and leaves nothing visible.
  vars.Release("X");
  EXPECT_EQ(vars.Get("X").number(), 1);
  vars.Release("X");
  EXPECT_FALSE(vars.Exists("X"));
}

TEST(Memvars, ArraysAreShared) {
  Memvars vars;
  vars.Set("A", Value::NewArray(3));
  // Copying the Value copies a reference to the elements, so a write through the copy shows in the
  // variable.
  Value copy = vars.Get("A");
  (*copy.array())[0] = Value::Char("one");
  EXPECT_EQ((*vars.Get("A").array())[0].text(), "one");
  EXPECT_TRUE((*vars.Get("A").array())[1].is_undefined());
}

}  // namespace
}  // namespace varno
