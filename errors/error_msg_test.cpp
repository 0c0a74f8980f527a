/*
 * Checks the warning box by what stands on the screen while it waits for a key, and by the number
 * or exception that comes out of it. The fixture fills the screen with a varied pattern and
 * records contents and colour, so that a later comparison shows whether the box was taken away
 * whole. Keys are queued for the moment the box waits, which has to be done before ERROR_MSG is
 * called. Line breaking and the DOS texts are tested without a screen, and one test reads the
 * runtime's own sources to see that its messages fit the box.
 */
#include "errors/error_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/utf8.h"
#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/error_protocol.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;
using testing::WaitScreensRuntime;

// The high digit is the background and the low one the foreground: blue 1 and bright white F.
constexpr uint8_t kBoxText = 0x1F;  // W+/B
constexpr uint8_t kBar = 0x4E;      // +GR/R, the highlighted choice

// Character and attribute both depend on row and column, so a cell left over or put back in the
// wrong place shows up. Row 1, column 2 gets 'F' (1 * 3 + 2 = 5 after 'A') with attribute 1 + 18 =
// 19.
void FillPattern(Runtime& rt) {
  for (int r = 0; r < ScreenBuffer::kRows; ++r) {
    for (int c = 0; c < ScreenBuffer::kCols; ++c) {
      rt.screen.buffer.Put(r, c, static_cast<char32_t>('A' + (r * 3 + c) % 26),
                           static_cast<uint8_t>(r + c * 9));
    }
  }
}

class ErrorMsg : public ::testing::Test {
 protected:
  // The colour is set before the records are taken and differs from the box's own, so a box that
  // failed to put it back would be noticed.
  ErrorMsg() {
    FillPattern(t_.rt);
    t_.rt.screen.SetColor("W/B,GR+/R,,,W/N");
    before_ = t_.rt.screen.SaveAll();
    before_screen_ = t_.rt.screen.buffer;
    color_ = t_.rt.screen.color();
  }
  // Runs the box for an expression error with two operands.
  Value Run() {
    return ERROR_MSG(t_.rt, Vals("expr_error", "QUERY", 12, "type mismatch", "_1 + _2", "ABC",
                                 Value::Number(5, 3, 0)));
  }
  // The screen as it stood at the latest wait for a key. The live buffer is no use for this after
  // Retry or Ignore, as the box is gone from it by then.
  const ScreenBuffer& shown() { return t_.backend->last_wait(); }

  WaitScreensRuntime t_;
  // The saved form serves to compare the whole screen at once, the buffer copy below to read
  // single rows.
  std::string before_;
  ScreenBuffer before_screen_;
  std::string color_;
};

TEST_F(ErrorMsg, ShowsTheErrorInTheWarningBox) {
  t_.backend->PushKeysOnWait({kRight, kEnter});
  EXPECT_EQ(Run().number(), 2);
  // The first wait comes before Right has moved the bar, so Quit is still the highlighted choice.
  const ScreenBuffer& s = t_.backend->waits().front();
  EXPECT_EQ(s.CharAt(3, 13), U'┌');
  EXPECT_EQ(s.CharAt(22, 67), U'┘');
  EXPECT_EQ(s.CharAt(12, 67), U'│');
  // The double line fills columns 14 to 66, 53 in all, and leaves the frame at both ends intact.
  EXPECT_EQ(TextAt(s, 13, 13, 55), "│" + Repeat("═", 53) + "│");
  EXPECT_EQ(TextAt(s, 3, 17, 9), " Warning ");
  // A blank at the end of a value's text proves that the value stops there.
  const struct {
    int row, col;
    const char* text;
  } kCells[] = {
      {5, 18, "Process     : QUERY "},
      {6, 18, "Line        : 12 "},
      {7, 18, "Information : type mismatch "},
      {8, 18, "Code 1      : _1 + _2 "},
      {9, 18, "Code 2      : ABC "},
      {10, 18, "Code 3      :   5 "},
      {11, 18, "Code 4      : <none> "},
      {12, 18, "Code 5      : <unspecified> "},
      {14, 18, "An error has occurred, please write down the"},
      {15, 18, "information above (or press your Print Screen"},
      {16, 18, "key to print it). If the problem persists"},
      {17, 18, "please contact customer support.   "},
      {19, 18, "Please select a course of action:"},
      {21, 27, "Quit     Retry     Ignore"},
  };
  for (const auto& c : kCells) {
    EXPECT_EQ(TextAt(s, c.row, c.col, static_cast<int>(strlen(c.text))), c.text) << c.row;
    // Column 27 of row 21 is the start of "Quit", the one listed cell under the bar.
    EXPECT_EQ(s.AttrAt(c.row, c.col), c.row == 21 ? kBar : kBoxText) << c.row;
  }
  EXPECT_EQ(s.AttrAt(21, 36), kBoxText);
}

TEST_F(ErrorMsg, RetryAndIgnorePutBackTheScreenUnderTheBox) {
  // One answer moves the bar and presses Enter, the other types the choice's first letter. Both
  // run on the same screen, so the second box also depends on the first having been removed.
  for (int key : {kRight, int{'I'}}) {
    if (key == kRight) t_.backend->PushKeysOnWait({kRight, kEnter});
    if (key == 'I') t_.backend->PushKeysOnWait({'I'});
    EXPECT_EQ(Run().number(), key == kRight ? 2 : 3);
    EXPECT_EQ(t_.rt.screen.SaveAll(), before_);
    EXPECT_EQ(t_.rt.screen.color(), color_);
  }
}

TEST_F(ErrorMsg, QuitAndEscEndTheProgramLeavingTheBox) {
  for (int key : {kEnter, kEsc, int{'Q'}}) {
    // Each key needs a new runtime, because the box of the previous exit would still be on the
    // screen.
    WaitScreensRuntime t;
    t.rt.screen.SetColor("W/B");
    const std::string color = t.rt.screen.color();
    t.backend->PushKeysOnWait({key});
    EXPECT_THROW(ERROR_MSG(t.rt, Vals("misc_error", "X", 1, "RUN error", "RUN")), ProgramExit)
        << key;
    // Reads the live buffer, not the last wait, since the point is what remains after the
    // exception.
    EXPECT_EQ(t.rt.screen.buffer.CharAt(3, 13), U'┌') << key;
    EXPECT_EQ(TextAt(t.rt.screen.buffer, 7, 32, 9), "RUN error") << key;
    EXPECT_EQ(t.rt.screen.color(), color) << key;
  }
}

TEST_F(ErrorMsg, KeysTypedAheadDoNotAnswer) {
  // These keys wait in the backend and the "R" below in the runtime's own buffer; both must be
  // dropped. If either survived, the result would be 2 instead of 3.
  t_.backend->PushKeys({kRight, kEnter});  // would choose Retry
  t_.rt.keys.Stuff("R");
  t_.backend->PushKeysOnWait({kRight, kRight, kEnter});
  EXPECT_EQ(Run().number(), 3);
}

TEST_F(ErrorMsg, DosErrorRow) {
  // No error, a description longer than 30 characters, and the first code past the table.
  for (int code : {0, 4, 89}) {
    WaitScreensRuntime t;
    t.rt.files.SetDosError(code);
    t.backend->PushKeysOnWait({'I'});
    ERROR_MSG(t.rt, Vals("open_error", "X", 1, "open error", "USE", "CUST.DBF"));
    // Reading 31 columns takes in the blank after the 30th character, so an uncut description
    // would fail.
    EXPECT_EQ(TextAt(t.backend->last_wait(), 12, 32, 31),
              code == 0   ? "<unspecified>                  "
              : code == 4 ? "Too many open files (no handle "
                          : "Unknown DOS error 89           ")
        << code;
  }
}

// The cut goes by length alone: code 16 keeps the blank that happens to be its 30th character.
// Codes 88 and 89 lie on either side of the table's end.
TEST(DosErrorText, Table) {
  const struct {
    int code;
    const char* text;
  } kCases[] = {
      {0, "<unspecified>"},
      {1, "Invalid function number"},
      {4, "Too many open files (no handle"},
      {16, "Attempt to remove the current "},
      {37, "Reserved"},
      {50, "Network request not supported"},
      {63, "Print file deleted (not enough"},
      {80, "File already exists"},
      {83, "Fail on INT 24H"},
      {88, "Network device fault"},
      {89, "Unknown DOS error 89"},
      {255, "Unknown DOS error 255"},
  };
  for (const auto& c : kCases) EXPECT_EQ(DosErrorText(c.code), c.text) << c.code;
}

TEST_F(ErrorMsg, LongValuesStayInsideTheBox) {
  t_.backend->PushKeysOnWait({'R'});
  // The 70 letters of information have no blank, so they break into two full lines on rows 6 and
  // 7, while the model is simply cut at 35.
  ERROR_MSG(t_.rt, Vals("expr_error", "QUERY", 1, std::string(70, 'i'), std::string(70, 'm')));
  EXPECT_EQ(TextAt(shown(), 6, 32, 36), std::string(35, 'i') + "│");
  EXPECT_EQ(TextAt(shown(), 7, 32, 36), std::string(35, 'i') + "│");
  EXPECT_EQ(TextAt(shown(), 8, 32, 36), std::string(35, 'm') + "│");
  EXPECT_EQ(t_.rt.screen.SaveAll(), before_);
}

// Information longer than its row goes on over the rows below it, broken between words;
// the rows above it and the box's top move up to make room, and the rest stays put.
TEST_F(ErrorMsg, ALongReasonIsShownWholeWithTheBoxGrowingUpwards) {
  const std::string kReason =
      "table is read-only: its header counts more records than the file holds";
  t_.backend->PushKeysOnWait({kRight, kEnter});
  EXPECT_EQ(ERROR_MSG(t_.rt, Vals("db_error", "SAVE", 4, kReason)).number(), 2);
  const ScreenBuffer& s = shown();
  // Three lines of information raise the top from row 3 to row 1 and "Process" from 5 to 3. From
  // "Code 1" on row 8 downwards the rows are the usual ones.
  const struct {
    int row, col;
    std::string text;
  } kCells[] = {
      {1, 13, "┌─── Warning ─"},
      {2, 13, "│" + std::string(53, ' ') + "│"},
      {3, 18, "Process     : SAVE "},
      {4, 18, "Line        : 4 "},
      {5, 18, "Information : table is read-only: its header     │"},
      {6, 14, std::string(18, ' ') + "counts more records than the file  │"},
      {7, 14, std::string(18, ' ') + "holds" + std::string(30, ' ') + "│"},
      {8, 18, "Code 1      : <none> "},
      {12, 18, "Code 5      : <unspecified> "},
      {13, 13, "│" + Repeat("═", 53) + "│"},
      {21, 27, "Quit     Retry     Ignore"},
      {22, 13, "└─"},
  };
  for (const auto& c : kCells) {
    // Counted in characters because a frame character takes several bytes in UTF-8, where strlen
    // would ask for too many columns.
    EXPECT_EQ(TextAt(s, c.row, c.col, static_cast<int>(CharCount(c.text))), c.text) << c.row;
  }
  EXPECT_EQ(TextAt(s, 0, 13, 55), TextAt(before_screen_, 0, 13, 55)) << "row 0 is not the box's";
  EXPECT_EQ(t_.rt.screen.SaveAll(), before_) << "the taller box is taken away whole";
}

TEST(ErrorInfoLines, BreaksBetweenWordsAndThroughWordsTooLongForALine) {
  // Empty information still gives one line. At 35 letters nothing is broken; at 36 without a blank
  // the last letter goes to a second line. In the final case "definition" would bring the first
  // line to 37 columns, so it moves down whole.
  const struct {
    std::string info;
    std::vector<std::string> lines;
  } kCases[] = {
      {"", {""}},
      {"type mismatch", {"type mismatch"}},
      {std::string(35, 'x'), {std::string(35, 'x')}},
      {std::string(35, 'x') + " y", {std::string(35, 'x'), "y"}},
      {std::string(36, 'x'), {std::string(35, 'x'), "x"}},
      {"invalid structure: invalid definition of field LONGFIELDN",
       {"invalid structure: invalid", "definition of field LONGFIELDN"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorInfoLines(c.info), c.lines) << c.info;
}

// The string literals of runtime/'s code that match `pattern` (group 1 the text): all
// of them are a superset of the reasons it gives, and those written as "...: " + another
// text are the prefixes it puts before other reasons.
std::vector<std::string> RuntimeTexts(const std::regex& literal) {
  std::vector<std::string> texts;
  // The path is relative, so the test has to run from the source folder; a missing directory makes
  // the iterator throw.
  for (const auto& entry : std::filesystem::recursive_directory_iterator("runtime")) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".cpp") || path.ends_with("_test.cpp")) continue;
    std::ifstream in(path);
    std::stringstream source;
    source << in.rdbuf();
    const std::string code = source.str();
    for (auto it = std::sregex_iterator(code.begin(), code.end(), literal);
         it != std::sregex_iterator(); ++it) {
      // Escapes stay as they are written in the source, so \" counts as two characters here.
      texts.push_back((*it)[1]);
    }
  }
  return texts;
}

std::vector<std::string> RuntimeTexts() {
  // An escaped character is matched as a pair, which keeps \" from ending the literal early. The
  // inner group does not capture, so group 1 is the whole text.
  return RuntimeTexts(std::regex(R"re("((?:[^"\\\n]|\\.)*)")re"));
}

std::vector<std::string> PrefixTexts() {
  // Matches a literal that ends in a colon and a blank and is followed by a plus sign.
  return RuntimeTexts(std::regex(R"re("((?:[^"\\\n]|\\.)*: )"\s*\+)re"));
}

// A reason is a text of the runtime or a system error's text, after one of the prefixes
// the runtime puts before such texts, followed by the names of every special context the
// runtime marks (as if all were open at once).
TEST(ErrorInfoLines, EveryReasonTheRuntimeCanGiveFitsTheBox) {
  const std::vector<std::string> texts = RuntimeTexts();
  // Stops the test here, since with no texts found the loops below would prove next to nothing.
  ASSERT_GT(texts.size(), 100u) << "the runtime's sources are read from the source folder";
  std::vector<std::string> reasons = texts;
  // Each text is copied into a string at once, as strerror may reuse its buffer on the next call.
  for (int err = 1; err < 134; ++err) reasons.push_back(std::strerror(err));
  // The empty prefix stands for reasons given on their own.
  std::vector<std::string> prefixes = {""};
  for (const std::string& t : PrefixTexts()) prefixes.push_back(t);
  EXPECT_GE(prefixes.size(), 3u) << "\"invalid structure: \" and \"table is read-only: \"";
  const std::string contexts = " (in VALID, index key, macro, LOCATE)";
  for (const std::string& prefix : prefixes) {
    for (const std::string& reason : reasons) {
      for (const std::string& suffix : {std::string(), contexts}) {
        const std::string info = prefix + reason + suffix;
        const std::vector<std::string> lines = ErrorInfoLines(info);
        // ErrorInfoLines itself sets no limit on the count; ERROR_MSG drops what goes beyond it,
        // so a longer reason would lose its end.
        EXPECT_LE(lines.size(), kErrorInfoLines) << info;
      }
    }
  }
}

TEST(ErrorMsgMono, MonochromeColours) {
  // The argument false makes a screen without colour, which leads ERROR_MSG to the monochrome
  // setting.
  WaitScreensRuntime t(false);
  t.backend->PushKeysOnWait({'R'});
  ERROR_MSG(t.rt, Vals("db_error", "X", 1, "database required"));
  EXPECT_EQ(t.backend->last_wait().AttrAt(5, 18), 0x0F);   // +W/N
  // 'R' answers at the first wait without moving the bar, so Quit still has the highlight.
  EXPECT_EQ(t.backend->last_wait().AttrAt(21, 27), 0x7F);  // W+/W
}

}  // namespace
}  // namespace varno
