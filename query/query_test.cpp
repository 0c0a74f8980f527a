#include "query/query.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "errors/handlers.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/display/key_codes.h"
#include "screen/colors.h"
#include "screen/popups.h"
#include "tests/testing/make_table.h"
#include "tests/testing/reactive_backend.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;

// The user's table CUST open in work area 1, the program's procedures registered, and a
// screen that QUERY must give back as it found it.
class QueryScreen : public ::testing::Test {
 protected:
  QueryScreen() : cd_(dir_.path()) {
    testing::MakeTable(dir_.File("cust.dbf"), {{"NAME", 'C', 10}, {"PAID", 'L', 1}},
                       {{Value::Char("ED"), Value::Logical(true)},
                        {Value::Char("SMITH"), Value::Logical(false)},
                        {Value::Char("EDNA"), Value::Logical(true)}});
    RegisterErrorHandlers(rt());
    RegisterPopups(rt());
    RegisterQueryProcedures(rt());
    INITCOL(rt(), {});
    EXPECT_TRUE(rt().areas.Use("cust"));
    rt().screen.SetColor("W/N");
    for (int r = 0; r < 25; ++r) rt().screen.Say(r, 0, std::string(80, 'a' + r % 26));
  }

  Runtime& rt() { return t_.rt; }
  testing::WaitScreensBackend& keys() { return *t_.backend; }
  const ScreenBuffer& wait(size_t n) { return keys().waits().at(n); }
  std::string Query() { return QUERY(rt(), {}).text(); }
  void SetQuery(const std::string& q) {
    rt().vars.DeclarePublic("QUERY_EXP");
    rt().vars.Set("QUERY_EXP", Value::Char(q));
  }

  testing::TempDir dir_;
  testing::ChangeDir cd_;
  testing::WaitScreensRuntime t_;
};

TEST_F(QueryScreen, WithoutATableReturnsAtOnce) {
  rt().areas.Select(2);
  const std::string before = rt().screen.SaveAll();
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(rt().screen.SaveAll(), before);
  EXPECT_TRUE(keys().waits().empty());
}

TEST_F(QueryScreen, DrawsItsPanelsOverTheDimmedScreen) {
  keys().PushKeysOnWait({'Q'});
  Query();
  const ScreenBuffer& s = wait(0);
  EXPECT_EQ(TextAt(s, 1, 5, 22), "[Online Query Builder]");
  EXPECT_EQ(TextAt(s, 18, 2, 8), "[Query:]");
  EXPECT_EQ(TextAt(s, 14, 2, 24), "Definition:  A Query is ");
  EXPECT_EQ(s.CharAt(1, 1), U'┌');
  EXPECT_EQ(s.CharAt(23, 78), U'┘');
  EXPECT_EQ(s.AttrAt(1, 1), 0x17);  // W/B
  // Outside the panels the old screen shows through in dark grey.
  EXPECT_EQ(s.CharAt(0, 0), 'a');
  EXPECT_EQ(s.AttrAt(0, 0), 8);
  EXPECT_EQ(s.AttrAt(12, 60), 8);
  // The menu: the current prompt in the menu colour's enhanced pair (N/R).
  EXPECT_EQ(TextAt(s, 2, 3, 17), "Build a new Query");
  EXPECT_EQ(s.AttrAt(2, 3), 0x40);
  EXPECT_EQ(TextAt(s, 10, 3, 4), "Quit");
  EXPECT_EQ(s.AttrAt(10, 3), 0x17);
}

TEST_F(QueryScreen, QuitPutsEverythingBack) {
  rt().areas.current().Goto(2);
  rt().screen.SetCursor(true);
  const std::string screen = rt().screen.SaveAll();
  const std::string color = rt().screen.color();
  rt().keys.SetKey(-5, "SOMETHING");
  keys().PushKeysOnWait({kDown, kEnter});  // the Down moves to "Add", which Enter ignores
  keys().PushKeysOnWait({'q'});
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(rt().screen.SaveAll(), screen);
  EXPECT_EQ(rt().screen.color(), color);
  EXPECT_TRUE(rt().set.Get(SetFlag::kCursor));
  EXPECT_EQ(rt().areas.current().recno(), 2u);
  ASSERT_NE(rt().keys.KeyProc(-5), nullptr);
}

TEST_F(QueryScreen, ZapByItsFirstLetterAndTheQueryOutlivesTheCall) {
  SetQuery("  (PAID)");
  keys().PushKeysOnWait({'Q'});
  EXPECT_EQ(Query(), "  (PAID)");
  EXPECT_EQ(TextAt(wait(0), 19, 3, 10), "  (PAID)  ");
  keys().PushKeysOnWait({'z', 'Q'});
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(TextAt(keys().last_wait(), 19, 3, 8), "        ");
}

// The user types the description in one go while the prompt waits: it fills its 30
// characters at "...RATHER L", and "ong: zap" must not reach the menu, where z would zap
// the query.
TEST(QueryTypeAhead, TypingPastTheEndOfTheDescriptionRunsNoMenuChoice) {
  testing::TempDir dir;
  testing::ChangeDir cd(dir.path());
  testing::MakeTable(dir.File("cust.dbf"), {{"NAME", 'C', 10}}, {{Value::Char("ED")}});
  int menus = 0;
  testing::ReactiveRuntime t([&](const ScreenBuffer& s, std::deque<int>& keys) {
    const bool asked = s.RowText(12).find("Enter a description") != std::string::npos;
    const std::string typed = asked     ? "a description that is rather long: zap"
                              : menus++ ? "Q"
                                        : "s";
    keys.insert(keys.end(), typed.begin(), typed.end());
  });
  RegisterErrorHandlers(t.rt);
  RegisterPopups(t.rt);
  RegisterQueryProcedures(t.rt);
  INITCOL(t.rt, {});
  ASSERT_TRUE(t.rt.areas.Use("cust"));
  t.rt.vars.DeclarePublic("QUERY_EXP");
  t.rt.vars.Set("QUERY_EXP", Value::Char("  (NAME=\"ED\")"));
  EXPECT_EQ(QUERY(t.rt, {}).text(), "  (NAME=\"ED\")");
  EXPECT_EQ(menus, 2);
  auto stored = DbfTable::Open(dir.File("queries.dbf"), DbfTable::Mode::kReadOnly);
  ASSERT_TRUE(stored.ok()) << stored.status().message();
  DbfCursor stored_at(**stored);
  ASSERT_EQ((*stored)->record_count(), 1u);
  stored_at.Goto(1);
  EXPECT_EQ(stored_at.FieldValue(1).text(), "A DESCRIPTION THAT IS RATHER L");
}

TEST_F(QueryScreen, ABlankQueryIgnoresTheChoicesThatNeedOne) {
  SetQuery("   ");
  keys().PushKeysOnWait({'A', 'C', 'S', 'V', 'Q'});
  EXPECT_EQ(Query(), "   ");
  ASSERT_EQ(keys().waits().size(), 5u);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(TextAt(wait(i), 8, 0, 80), TextAt(wait(0), 8, 0, 80)) << i;
  }
}

TEST_F(QueryScreen, ALongQueryShowsInRowsOfSeventy) {
  std::string q;
  for (int i = 0; i < 220; ++i) q += static_cast<char>('0' + i % 10);
  SetQuery(q);
  keys().PushKeysOnWait({'Q'});
  Query();
  EXPECT_EQ(TextAt(wait(0), 19, 3, 70), q.substr(0, 70));
  EXPECT_EQ(TextAt(wait(0), 21, 3, 70), q.substr(140, 70));
  EXPECT_EQ(TextAt(wait(0), 22, 3, 12), q.substr(210, 10) + "  ");
}

TEST_F(QueryScreen, AnAbandonedChoiceReturnsToTheMenuWithTheQueryKept) {
  SetQuery("  (NAME+1>0)");  // a type mismatch on the first record
  // Count; the error dialog (which drops keys typed ahead) answered with Ignore; Quit.
  keys().PushKeysOnWait({'C', 'I', 'Q'});
  EXPECT_EQ(Query(), "  (NAME+1>0)");
  ASSERT_EQ(keys().waits().size(), 3u);
  EXPECT_EQ(TextAt(wait(1), 3, 17, 9), " Warning ");
  // Back at the menu the screen is the menu screen again, the count box gone.
  EXPECT_EQ(wait(2).RowText(6), wait(0).RowText(6));
  EXPECT_EQ(wait(2).RowText(21), wait(0).RowText(21));
  EXPECT_EQ(rt().areas.current_number(), 1);
}

// A query nested deeper than the compiler takes fails to compile as any bad expression
// does: Count shows the error dialog and goes back to the menu.
TEST_F(QueryScreen, ADeeplyNestedQueryGivesTheErrorDialog) {
  SetQuery(std::string(600, '(') + "PAID" + std::string(600, ')'));
  keys().PushKeysOnWait({'C', 'I', 'Q'});
  Query();
  ASSERT_EQ(keys().waits().size(), 3u);
  EXPECT_EQ(TextAt(wait(1), 3, 17, 9), " Warning ");
  EXPECT_EQ(TextAt(wait(1), 7, 18, 30), "Information : expression error");
  EXPECT_EQ(wait(2).RowText(6), wait(0).RowText(6));
}

}  // namespace
}  // namespace varno
