#include "shell/varno.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "tests/testing/make_table.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;

class Startup : public ::testing::Test {
 protected:
  Startup() : cd_(dir_.path()) { RegisterProgram(t_.rt); }

  void Table(const std::string& file) {
    testing::MakeTable(dir_.File(file), {{"NAME", 'C', 10}}, {{Value::Char("ED")}});
  }
  void Run(std::vector<Value> args) { VARNO(t_.rt, args); }
  const ScreenBuffer& screen() { return t_.rt.screen.buffer; }
  bool ShowsUsage() {
    return TextAt(screen(), 3, 0, 27) == "  USAGE:   VARNO  [dbfname]" &&
           TextAt(screen(), 5, 11, 40) == "VARNO requires a DBF type database file " &&
           screen().cursor_row == 24 && screen().cursor_col == 0;
  }
  bool ShowsNotice() {
    for (int row : {4, 5, 8, 9, 11, 13, 14, 15, 16, 18, 21, 22}) {
      if (screen().RowText(row) == std::string(80, ' ')) return false;
    }
    for (int row : {0, 1, 2, 3, 6, 7, 10, 12, 17, 19, 20, 23, 24}) {
      if (screen().RowText(row) != std::string(80, ' ')) return false;
    }
    return screen().cursor_row == 23;
  }

  testing::TempDir dir_;
  testing::ChangeDir cd_;
  testing::WaitScreensRuntime t_;
};

TEST_F(Startup, TheNamedTableOpensWithOrWithoutItsExtensionInAnyCase) {
  for (const char* word : {"cust", "CUST.DBF", "cust.dbf", " cust "}) {
    Table("cust.dbf");
    t_.backend->PushKeysOnWait({'Q'});
    Run(Vals(word));
    EXPECT_TRUE(ShowsNotice()) << word;
    EXPECT_EQ(t_.rt.areas.current().alias(), "CUST") << word;
    t_.rt.areas.Close();
  }
}

TEST_F(Startup, AMissingTableGivesTheUsageScreen) {
  Run(Vals("nosuch"));
  EXPECT_TRUE(ShowsUsage());
  EXPECT_TRUE(t_.backend->waits().empty());
}

TEST_F(Startup, ThePickerOffersTheTablesButTheHiddenOnes) {
  for (const char* f : {"QUERIES.DBF", "ORDERS.DBF", "MURO.DBF", "CUST.DBF", "VELD.DBF"}) {
    Table(f);
  }
  t_.backend->PushKeysOnWait({kDown, kEnter, 'Q'});
  Run({});
  const ScreenBuffer& picker = t_.backend->waits().at(0);
  EXPECT_EQ(picker.CharAt(4, 22), 0xC9);
  EXPECT_EQ(picker.CharAt(20, 42), 0xBC);
  EXPECT_EQ(TextAt(picker, 4, 24, 14), "\xB9 Select DBF \xCC");
  EXPECT_EQ(TextAt(picker, 5, 23, 19), std::string(19, ' '));
  std::string listed = TextAt(picker, 6, 24, 10) + TextAt(picker, 7, 24, 10);
  EXPECT_NE(listed.find("ORDERS.DBF"), std::string::npos);
  EXPECT_NE(listed.find("CUST.DBF"), std::string::npos);
  EXPECT_EQ(TextAt(picker, 8, 24, 10), std::string(10, ' '));
  // The second entry was picked and opened.
  std::string second = TextAt(picker, 7, 24, 10);
  second = second.substr(0, second.find(' '));
  EXPECT_EQ(t_.rt.areas.current().alias() + ".DBF", second);
  EXPECT_TRUE(ShowsNotice());
}

TEST_F(Startup, EscInThePickerOrNoTableGivesTheUsageScreen) {
  Run({});
  EXPECT_TRUE(ShowsUsage());
  for (const char* f : {"QUERIES.DBF", "TARNE.DBF", "VELD.DBF", "MURO.DBF"}) Table(f);
  Run({});
  EXPECT_TRUE(ShowsUsage());
  Table("CUST.DBF");
  t_.backend->PushKeysOnWait({kEsc});
  Run({});
  EXPECT_TRUE(ShowsUsage());
}

}  // namespace
}  // namespace varno
