// The varno program itself in a real terminal, started the way a user starts it, on the
// example tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/tmux_test.h"
#include "tests/testing/make_table.h"
#include "tests/testing/raw_dbf.h"

namespace varno::e2e {
namespace {

class VarnoE2eTest : public TmuxTest {
 protected:
  bool Shows(std::string_view text) { return tmux_.WaitFor(text); }
  // Waits until the pane no longer shows `text`.
  bool Hides(std::string_view text) {
    for (int i = 0; i < 100; ++i) {
      if (tmux_.Capture().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Keys(std::initializer_list<std::string> keys) { tmux_.SendKeys(keys); }
  // Builds a new Query on the example customers: the field NAME (second), the operator =,
  // the value Ed, DONE.
  void BuildNameIsEd() {
    ASSERT_NO_FATAL_FAILURE(ToValueBox(1));
    Keys({"E", "d", "Enter"});
    ASSERT_TRUE(Shows("DONE")) << tmux_.last();
    Keys({"Enter"});
    ASSERT_TRUE(Shows("│   (NAME=\"Ed\")")) << tmux_.last();
  }
  // The example customers with (NAME="Ed") built, shown in the record viewer.
  void ViewNameIsEd() {
    WriteExamples();
    StartVarno(" customer");
    ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
    ASSERT_NO_FATAL_FAILURE(BuildNameIsEd());
    Keys({"v"});
    ASSERT_TRUE(Shows("RECORD")) << tmux_.last();
  }
};

TEST_F(VarnoE2eTest, WithoutATableNameThePickerOffersTheTables) {
  WriteExamples();
  StartVarno("");
  ASSERT_TRUE(Shows("╣ Select DBF ╠")) << tmux_.last();
  EXPECT_TRUE(Shows("CUSTOMER.DBF")) << tmux_.last();
  EXPECT_TRUE(Shows("ORDERS.DBF")) << tmux_.last();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
  // The closing notice gives the command that started it, which starts it again.
  EXPECT_NE(tmux_.last().find("     " + kVarno + " [TABLE]"), std::string::npos) << tmux_.last();
}

TEST_F(VarnoE2eTest, ANamedTableThatCannotBeOpenedGivesTheReasonAndStatusOne) {
  StartVarno(" nosuch");
  ASSERT_TRUE(Shows("EXIT=1")) << tmux_.last();
  EXPECT_NE(tmux_.last().find("  USAGE:   VARNO  [dbfname]"), std::string::npos);
  EXPECT_NE(tmux_.last().find("Cannot open nosuch.DBF: no such file"), std::string::npos);
}

TEST_F(VarnoE2eTest, WithoutTablesTheUsageScreenStays) {
  StartVarno("");
  ASSERT_TRUE(Shows("EXIT=0")) << tmux_.last();
  EXPECT_NE(tmux_.last().find("  USAGE:   VARNO  [dbfname]"), std::string::npos);
  EXPECT_NE(tmux_.last().find("VARNO requires a DBF type database file ( XXXXXXXX.DBF)"),
            std::string::npos);
}

TEST_F(VarnoE2eTest, BuildCountSaveZapRestoreQuit) {
  WriteExamples();
  StartVarno(" customer");
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  BuildNameIsEd();

  Keys({"c"});
  ASSERT_TRUE(Shows("29 matches found")) << tmux_.last();
  EXPECT_TRUE(Shows("300 records counted")) << tmux_.last();
  Keys({"x"});

  Keys({"s"});
  ASSERT_TRUE(Shows("Enter a description for this query")) << tmux_.last();
  Keys({"e", "d", " ", "n", "a", "m", "e", "s", "Enter"});
  ASSERT_TRUE(Shows("Restore Query from disk")) << tmux_.last();
  Keys({"z"});
  ASSERT_TRUE(Hides("(NAME=")) << tmux_.Capture();
  Keys({"r"});
  ASSERT_TRUE(Shows("[Select Query]")) << tmux_.last();
  EXPECT_TRUE(Shows("ED NAMES")) << tmux_.last();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("│ (NAME=\"Ed\")")) << tmux_.last();

  Keys({"q"});
  ASSERT_TRUE(Shows("EXIT=0")) << tmux_.last();
  EXPECT_NE(tmux_.last().find("Thank you for using VARNO."), std::string::npos) << tmux_.last();
  EXPECT_EQ(tmux_.Format("#{alternate_on}"), "0");

  // A script runs the saved query and counts what Count did.
  tmux_.SendLine("clear && " + kVarno + " --count --query 'ED NAMES' customer; echo BATCH=$?");
  ASSERT_TRUE(Shows("BATCH=0")) << tmux_.last();
  EXPECT_NE(("\n" + tmux_.last()).find("\n29\nBATCH=0"), std::string::npos) << tmux_.last();
}

// "--" ends the options: a table named like one opens on the full screen.
TEST_F(VarnoE2eTest, DoubleDashBeforeATableNamedLikeAnOption) {
  WriteExamples();
  dir_.Write("--x.dbf", dir_.Read("PRODUCTS.DBF"));
  StartVarno(" -- --x");
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// T in the record viewer shows the matches as a table; End finds them all, Enter shows
// the highlighted one in the viewer.
TEST_F(VarnoE2eTest, TheViewersTShowsTheMatchesAsATable) {
  ASSERT_NO_FATAL_FAILURE(ViewNameIsEd());
  Keys({"T"});
  ASSERT_TRUE(Shows("[ Matches: match 1 ")) << tmux_.last();
  EXPECT_TRUE(Shows(" Record │")) << tmux_.last();
  Keys({"End"});
  ASSERT_TRUE(Shows("match 29 of 29")) << tmux_.last();
  // S sorts by the current column, NAME after Right; Enter opens its cell whole, Esc
  // closes it.
  Keys({"Right", "s"});
  ASSERT_TRUE(Shows("by NAME ▲")) << tmux_.last();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("[ NAME   RECORD ")) << tmux_.last();
  Keys({"Escape"});
  ASSERT_TRUE(Hides("[ NAME   RECORD ")) << tmux_.Capture();
  // V takes the highlighted record to the viewer.
  Keys({"Up", "v"});
  ASSERT_TRUE(Hides("[ Matches:")) << tmux_.Capture();
  EXPECT_TRUE(Shows("RECORD")) << tmux_.last();
  Keys({"p"});
  ASSERT_TRUE(Shows("RECORD")) << tmux_.last();
  Keys({"q"});
  ASSERT_TRUE(Hides("RECORD")) << tmux_.Capture();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
  EXPECT_EQ(tmux_.Format("#{alternate_on}"), "0");
}

// N on the last match says "No more matches" and the viewer stays there, so the q that
// follows closes the viewer and not the program.
TEST_F(VarnoE2eTest, AfterNoMoreMatchesQLeavesOnlyTheViewer) {
  ASSERT_NO_FATAL_FAILURE(ViewNameIsEd());
  const std::string first = tmux_.last().substr(tmux_.last().find("RECORD"), 16);
  Keys({"T", "End"});
  ASSERT_TRUE(Shows("match 29 of 29")) << tmux_.last();
  Keys({"v"});
  ASSERT_TRUE(Hides("[ Matches:")) << tmux_.Capture();
  std::string last;  // the viewer on the last match
  for (int i = 0; i < 100 && last.empty(); ++i) {
    const std::string pane = tmux_.Capture();
    if (pane.find("RECORD") != std::string::npos && pane.find(first) == std::string::npos) {
      last = pane;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(last.empty()) << tmux_.Capture();
  const std::string record = last.substr(last.find("RECORD"), 16);
  Keys({"n"});
  ASSERT_TRUE(Shows("No more matches")) << tmux_.last();
  Keys({"x"});
  ASSERT_TRUE(Hides("No more matches")) << tmux_.Capture();
  EXPECT_TRUE(Shows(record)) << record << "\n" << tmux_.last();
  Keys({"q"});
  ASSERT_TRUE(Hides("RECORD")) << tmux_.Capture();
  EXPECT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  EXPECT_EQ(tmux_.last().find("EXIT="), std::string::npos) << tmux_.last();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// The table of matches fills the terminal and follows it as it is resized: its bottom
// border is the terminal's last line, and more fields show side by side.
TEST_F(VarnoE2eTest, TheTableOfMatchesFillsTheTerminalAsItIsResized) {
  ASSERT_NO_FATAL_FAILURE(ViewNameIsEd());
  Keys({"T"});
  ASSERT_TRUE(Shows("[ Matches: match 1 ")) << tmux_.last();
  // The last line once it is the table's bottom border, or what the pane shows.
  auto bottom_line = [&](int rows) {
    for (int i = 0; i < 100; ++i) {
      const std::string pane = tmux_.Capture();
      std::vector<std::string> lines;
      size_t at = 0;
      for (size_t nl; (nl = pane.find('\n', at)) != std::string::npos; at = nl + 1) {
        lines.push_back(pane.substr(at, nl - at));
      }
      // The table's bottom border, drawn anew for this size to its right corner.
      if (static_cast<int>(lines.size()) >= rows) {
        const std::string& last = lines[static_cast<size_t>(rows - 1)];
        if (last.starts_with("└─[") && last.ends_with("─┘")) return last;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string("none: ") + tmux_.Capture();
  };
  tmux_.Resize(160, 50);
  EXPECT_TRUE(bottom_line(50).ends_with("─┘")) << tmux_.Capture();
  EXPECT_TRUE(Shows("Esc back ]")) << tmux_.last();
  tmux_.Resize(240, 60);
  EXPECT_TRUE(bottom_line(60).ends_with("─┘")) << tmux_.Capture();
  tmux_.Resize(80, 25);
  EXPECT_TRUE(bottom_line(25).ends_with("─┘")) << tmux_.Capture();
  Keys({"Escape"});
  ASSERT_TRUE(Hides("[ Matches:")) << tmux_.Capture();
  Keys({"q"});
  ASSERT_TRUE(Hides("RECORD")) << tmux_.Capture();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// An index named after the table orders F3's browser, and typing the start of a key
// goes to it.
TEST_F(VarnoE2eTest, F3SearchesTheIndexNamedAfterTheTable) {
  testing::MakeTable(dir_.File("cust.dbf"), {{"NAME", 'C', 10}},
                     {{Value::Char("SMITH")},
                      {Value::Char("ADAMS")},
                      {Value::Char("SMALL")},
                      {Value::Char("BROWN")}});
  testing::MakeIndex(dir_.File("cust.dbf"), "NAME", dir_.File("names.ndx"));
  StartVarno(" cust NAMES");
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(ToValueBox());
  Keys({"F3"});
  ASSERT_TRUE(Shows("ADAMS")) << tmux_.last();
  const std::string list = tmux_.last();
  EXPECT_LT(list.find("ADAMS"), list.find("BROWN"));
  EXPECT_LT(list.find("BROWN"), list.find("SMALL"));
  EXPECT_LT(list.find("SMALL"), list.find("SMITH"));
  Keys({"s", "m", "a"});
  ASSERT_TRUE(Hides("ADAMS")) << tmux_.Capture();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("DONE")) << tmux_.last();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("│   (NAME=\"SMALL\")")) << tmux_.last();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// F5 in the value box lists the field's values with their counts, most frequent first;
// F5 again orders them by value, and Enter takes the highlighted one into the query.
TEST_F(VarnoE2eTest, F5ListsTheValuesWithTheirCounts) {
  testing::MakeTable(dir_.File("cities.dbf"), {{"CITY", 'C', 10}},
                     {{Value::Char("ROME")},
                      {Value::Char("PARIS")},
                      {Value::Char("OSLO")},
                      {Value::Char("PARIS")},
                      {Value::Char("OSLO")},
                      {Value::Char("PARIS")}});
  StartVarno(" cities");
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(ToValueBox());
  Keys({"F5"});
  ASSERT_TRUE(Shows("[ CITY: 3 distinct values in 6 records ]")) << tmux_.last();
  const std::string list = tmux_.last();
  EXPECT_NE(list.find("│ PARIS       3   50.0%  ████████████████████ │"), std::string::npos)
      << list;
  EXPECT_NE(list.find("│ OSLO        2   33.3%  " + std::string("█████████████▍") +
                      std::string(7, ' ') + "│"),
            std::string::npos)
      << list;
  EXPECT_NE(
      list.find("│ ROME        1   16.7%  " + std::string("██████▋") + std::string(14, ' ') + "│"),
      std::string::npos)
      << list;
  EXPECT_LT(list.find("PARIS"), list.find("OSLO"));
  Keys({"F5"});
  ASSERT_TRUE(Shows("[ F5 by count ]")) << tmux_.last();
  EXPECT_LT(tmux_.last().find("OSLO"), tmux_.last().find("PARIS"));
  Keys({"Up", "Enter"});
  ASSERT_TRUE(Shows("DONE")) << tmux_.last();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("│   (TRIM(CITY)==\"OSLO\")")) << tmux_.last();
  Keys({"q"});
  EXPECT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// A UTF-8 table from a GIS tool (language-driver byte 0): its names show as their
// characters, a Chinese character typed in the value box finds its record and the viewer
// shows it with the box around it whole.
TEST_F(VarnoE2eTest, Utf8NamesAreTypedFoundAndShown) {
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 12}};
  raw.records = {" Αθήνα  ", " 北京市   ", " Québec     "};
  dir_.Write("cities.dbf", raw.Bytes());
  StartVarno(" cities");
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(ToValueBox());
  Keys({"北", "Enter"});
  ASSERT_TRUE(Shows("DONE")) << tmux_.last();
  Keys({"Enter"});
  ASSERT_TRUE(Shows("│   (NAME=\"北\")")) << tmux_.last();
  Keys({"c"});
  ASSERT_TRUE(Shows("1 matches found")) << tmux_.last();
  Keys({"x", "v"});
  ASSERT_TRUE(Shows("RECORD       2 ]")) << tmux_.last();
  EXPECT_TRUE(Shows("NAME                 北京市")) << tmux_.last();
  Keys({"q", "q"});
  ASSERT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// F7 in the viewer reads a table without a declared code page (driver byte 0, read as 437)
// as cp1252: the text changes at once; declined, no .cpg is written; kept, the .cpg names
// cp1252 and the table opens in it from then on.
TEST_F(VarnoE2eTest, F7ReadsTheTableInAnotherCodePageAndKeepsItOnlyWhenAsked) {
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 8}};
  raw.records = {" M\xDCLLER  "};  // MÜLLER in cp1252
  dir_.Write("names.dbf", raw.Bytes());
  const std::string cpg = dir_.File("names.cpg");
  auto view = [this] {
    ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
    ASSERT_NO_FATAL_FAILURE(ToValueBox());
    Keys({"M", "Enter"});
    ASSERT_TRUE(Shows("DONE")) << tmux_.last();
    Keys({"Enter", "v"});
    ASSERT_TRUE(Shows("RECORD       1 ]")) << tmux_.last();
  };
  // The list: UTF-8, 437, 850, 1252, ...
  auto pick = [this](int down, const std::string& name) {
    Keys({"F7"});
    ASSERT_TRUE(Shows("[Code page]")) << tmux_.last();
    for (int i = 0; i < down; ++i) Keys({"Down"});
    Keys({"Enter"});
    ASSERT_TRUE(Shows("Keep " + name + " for this table")) << tmux_.last();
  };
  StartVarno(" names");
  ASSERT_NO_FATAL_FAILURE(view());
  EXPECT_TRUE(Shows("M▄LLER")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(pick(3, "cp1252"));
  Keys({"N"});
  ASSERT_TRUE(Shows("Code page cp1252, chosen on screen")) << tmux_.last();
  EXPECT_TRUE(Shows("MÜLLER")) << tmux_.last();
  EXPECT_FALSE(std::filesystem::exists(cpg));
  // Back to 437, declined again, then cp1252 kept.
  ASSERT_NO_FATAL_FAILURE(pick(1, "cp437"));
  Keys({"N"});
  ASSERT_TRUE(Shows("M▄LLER")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(pick(3, "cp1252"));
  Keys({"Y"});
  ASSERT_TRUE(Hides("Keep cp1252")) << tmux_.Capture();
  for (int i = 0; i < 100 && !std::filesystem::exists(cpg); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(dir_.Read("names.cpg"), "cp1252\n") << tmux_.Capture();
  Keys({"q", "q"});
  ASSERT_TRUE(Shows("EXIT=0")) << tmux_.last();

  StartVarno(" names");
  ASSERT_NO_FATAL_FAILURE(view());
  EXPECT_TRUE(Shows("MÜLLER")) << tmux_.last();
  EXPECT_TRUE(Shows("Code page cp1252, from the .cpg file")) << tmux_.last();
  Keys({"q", "q"});
  ASSERT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

// For each line of the pane holding a U+FFFD placeholder: the column of its last `mark`
// and that of the nearest line without one that has the mark (every character one column
// wide), to see that a frame's right border stays in line.
std::vector<std::pair<size_t, size_t>> BordersBesidePlaceholders(const std::string& pane,
                                                                 std::string_view mark) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < pane.size();) {
    size_t end = pane.find('\n', start);
    if (end == std::string::npos) end = pane.size();
    lines.push_back(pane.substr(start, end - start));
    start = end + 1;
  }
  auto column = [mark](const std::string& line) {
    const size_t at = line.rfind(mark);
    if (at == std::string::npos) return std::string::npos;
    size_t n = 0;
    for (size_t i = 0; i < at; ++i) n += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return n;
  };
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("\uFFFD") == std::string::npos) continue;
    size_t other = std::string::npos;
    for (size_t d = 1; d < lines.size() && other == std::string::npos; ++d) {
      for (size_t j : {i + d, i - d}) {
        if (j < lines.size() && lines[j].find("\uFFFD") == std::string::npos &&
            column(lines[j]) != std::string::npos) {
          other = column(lines[j]);
          break;
        }
      }
    }
    pairs.emplace_back(column(lines[i]), other);
  }
  return pairs;
}

// Text holding a zero-width space and a right-to-left override shows a placeholder cell
// for each, in the viewer and the table of matches, with the frames whole; the controls
// themselves never reach the terminal.
TEST_F(VarnoE2eTest, ZeroWidthAndBidiCharactersKeepFramesInLine) {
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 12}, {"CITY", 'C', 6}};
  raw.records = {" A\u200BB       OSLO  ", " X\u202EYZ      OSLO  "};
  dir_.Write("marks.dbf", raw.Bytes());
  StartVarno(" marks");
  ASSERT_TRUE(Shows("[Online Query Builder]")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(ToValueBox(1));
  Keys({"O", "Enter"});  // CITY = "O": both records
  ASSERT_TRUE(Shows("DONE")) << tmux_.last();
  Keys({"Enter", "v"});
  ASSERT_TRUE(Shows("RECORD       1 ]")) << tmux_.last();
  auto in_line = [this](std::string_view mark) {
    const std::string pane = tmux_.Capture();
    EXPECT_EQ(pane.find("\u200B"), std::string::npos);
    EXPECT_EQ(pane.find("\u202E"), std::string::npos);
    const auto pairs = BordersBesidePlaceholders(pane, mark);
    ASSERT_FALSE(pairs.empty()) << pane;
    for (const auto& [here, above] : pairs) {
      EXPECT_NE(here, std::string::npos) << pane;
      EXPECT_EQ(here, above) << pane;
    }
  };
  EXPECT_TRUE(Shows("A\uFFFDB")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(in_line("│"));
  Keys({"T"});
  ASSERT_TRUE(Shows("[ Matches: match 1 ")) << tmux_.last();
  EXPECT_TRUE(Shows("A\uFFFDB")) << tmux_.last();
  ASSERT_NO_FATAL_FAILURE(in_line("│"));
  Keys({"Escape", "q", "q"});
  ASSERT_TRUE(Shows("EXIT=0")) << tmux_.last();
}

}  // namespace
}  // namespace varno::e2e
