#include "shell/varno.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <string>

#include "runtime/base/unique_fd.h"
#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/error_protocol.h"
#include "tests/testing/make_table.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;

// A screen row holding `text` from column 0.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class Startup : public ::testing::Test {
 protected:
  Startup() : cd_(dir_.path()) { RegisterProgram(t_.rt); }

  void Table(const std::string& file) {
    testing::MakeTable(dir_.File(file), {{"NAME", 'C', 10}}, {{Value::Char("ED")}});
  }
  // VARNO's exit status: 0 when it returns.
  int Run(std::vector<Value> args) {
    try {
      VARNO(t_.rt, args);
    } catch (const ProgramExit& e) {
      return e.status;
    }
    return 0;
  }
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

TEST_F(Startup, ANamedTableThatCannotBeOpenedGivesTheUsageScreenWithTheReasonAndStatusOne) {
  dir_.Write("JUNK.DBF", "not a table at all");
  dir_.Write("EMPTY.DBF", "");
  Table("LOCKED.DBF");
  UniqueFd lock(open(dir_.File("LOCKED.DBF").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(flock(lock.get(), LOCK_EX), 0);
  const struct {
    const char* word;
    const char* reason;
    bool dialog;  // the error dialog comes first, answered with Ignore
  } kCases[] = {
      {"nosuch", "Cannot open nosuch.DBF: no such file", false},
      {"sub/nosuch.dbf", "Cannot open sub/nosuch.dbf: no such file", false},
      {"locked", "Cannot open locked.DBF: locked by another program", false},
      {"JUNK", "Cannot open JUNK.DBF: not a DBF table (truncated header)", true},
      {"empty.dbf", "Cannot open empty.dbf: not a DBF table (truncated header)", true},
  };
  for (const auto& c : kCases) {
    const size_t waits = t_.backend->waits().size();
    if (c.dialog) t_.backend->PushKeysOnWait({kRight, kRight, kEnter});
    EXPECT_EQ(Run(Vals(c.word)), 1) << c.word;
    EXPECT_TRUE(ShowsUsage()) << c.word;
    EXPECT_EQ(screen().RowText(7), Padded(std::string(11, ' ') + c.reason)) << c.word;
    EXPECT_EQ(t_.backend->waits().size() > waits, c.dialog) << c.word;
  }
}

TEST_F(Startup, NoTablePickedGivesTheUsageScreenWithoutAReasonAndStatusZero) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(ShowsUsage());
  EXPECT_EQ(screen().RowText(7), std::string(80, ' '));
}

TEST_F(Startup, TheClosingNoticeNamesTheCommandThatStartedTheProgram) {
  Table("CUST.DBF");
  const std::string kLong(80, 'x');
  const struct {
    std::vector<Value> args;
    std::string line;
  } kCases[] = {
      {Vals("cust", "/opt/varno/bin/varno"), "     /opt/varno/bin/varno [TABLE]"},
      {Vals("cust", "build/shell/varno"), "     build/shell/varno [TABLE]"},
      {Vals("cust"), "     varno [TABLE]"},
      {Vals("cust", kLong), "     the command that started it this time, followed by [TABLE]"},
  };
  for (const auto& c : kCases) {
    t_.backend->PushKeysOnWait({'Q'});
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_TRUE(ShowsNotice());
    EXPECT_EQ(screen().RowText(13), Padded("  To start it again:"));
    EXPECT_EQ(screen().RowText(14), Padded(c.line));
    for (int row = 0; row < ScreenBuffer::kRows; ++row) {
      EXPECT_EQ(screen().RowText(row).back(), ' ') << "row " << row << " is shorter than 80";
    }
    t_.rt.areas.Close();
  }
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

TEST_F(Startup, ThePickerWidensToTheLongestNameAndListsEachFileOnce) {
  const std::string kLong = "LAZARUS-SRC-2.2-LCL-INTERFACES.DBF";  // 34 characters
  for (const std::string f :
       {"lazarus-src-2.2-lcl-interfaces.dbf", "LAZARUS-SRC-2.2-LCL-WIDGETS.DBF", "cust.dbf",
        "CUST.DBF", "Cust.Dbf"}) {
    Table(f);
  }
  t_.backend->PushKeysOnWait({kEsc});
  Run({});
  const ScreenBuffer& picker = t_.backend->waits().at(0);
  // The list is as wide as the longest name; the frame keeps its left edge.
  EXPECT_EQ(picker.CharAt(4, 22), 0xC9);
  EXPECT_EQ(picker.CharAt(20, 22 + 34 + 3), 0xBC);
  EXPECT_EQ(TextAt(picker, 4, 24, 14), "\xB9 Select DBF \xCC");
  EXPECT_EQ(TextAt(picker, 6, 24, 34), "CUST.DBF" + std::string(26, ' '));
  EXPECT_EQ(TextAt(picker, 7, 24, 34), kLong);
  EXPECT_EQ(TextAt(picker, 8, 24, 34), "LAZARUS-SRC-2.2-LCL-WIDGETS.DBF   ");
  EXPECT_EQ(TextAt(picker, 9, 24, 34), std::string(34, ' ')) << "three files are one table";
}

TEST_F(Startup, APickerWiderThanTheRoomMovesLeftAndStopsAtTheScreensEdge) {
  const struct {
    size_t length;  // of the name, extension included
    int left, right;
  } kCases[] = {{53, 22, 78}, {60, 16, 79}, {76, 0, 79}, {90, 0, 79}};
  for (const auto& c : kCases) {
    testing::TempDir dir;
    testing::ChangeDir cd(dir.path());
    const std::string name = std::string(c.length - 4, 'N') + ".DBF";
    testing::MakeTable(dir.File(name), {{"NAME", 'C', 10}}, {{Value::Char("ED")}});
    t_.backend->PushKeysOnWait({kEsc});
    Run({});
    const ScreenBuffer& picker = t_.backend->last_wait();
    EXPECT_EQ(picker.CharAt(4, c.left), 0xC9) << c.length;
    EXPECT_EQ(picker.CharAt(20, c.right), 0xBC) << c.length;
    const size_t shown = std::min<size_t>(c.length, 76);
    EXPECT_EQ(TextAt(picker, 6, c.left + 2, static_cast<int>(shown)), name.substr(0, shown));
  }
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
