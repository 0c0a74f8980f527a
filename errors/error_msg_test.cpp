#include "errors/error_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/error_protocol.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;
using testing::WaitScreensRuntime;

constexpr uint8_t kBoxText = 0x1F;  // W+/B
constexpr uint8_t kBar = 0x4E;      // +GR/R, the highlighted choice

void FillPattern(Runtime& rt) {
  for (int r = 0; r < ScreenBuffer::kRows; ++r) {
    for (int c = 0; c < ScreenBuffer::kCols; ++c) {
      rt.screen.buffer.Put(r, c, static_cast<uint8_t>('A' + (r * 3 + c) % 26),
                           static_cast<uint8_t>(r + c * 9));
    }
  }
}

class ErrorMsg : public ::testing::Test {
 protected:
  ErrorMsg() {
    FillPattern(t_.rt);
    t_.rt.screen.SetColor("W/B,GR+/R,,,W/N");
    before_ = t_.rt.screen.SaveAll();
    color_ = t_.rt.screen.color();
  }
  // Runs the box for an expression error with two operands.
  Value Run() {
    return ERROR_MSG(t_.rt, Vals("expr_error", "QUERY", 12, "type mismatch", "_1 + _2", "ABC",
                                 Value::Number(5, 3, 0)));
  }
  const ScreenBuffer& shown() { return t_.backend->last_wait(); }

  WaitScreensRuntime t_;
  std::string before_;
  std::string color_;
};

TEST_F(ErrorMsg, ShowsTheErrorInTheWarningBox) {
  t_.backend->PushKeysOnWait({kRight, kEnter});
  EXPECT_EQ(Run().number(), 2);
  const ScreenBuffer& s = t_.backend->waits().front();
  EXPECT_EQ(s.CharAt(3, 13), 0xDA);
  EXPECT_EQ(s.CharAt(22, 67), 0xD9);
  EXPECT_EQ(s.CharAt(12, 67), 0xB3);
  EXPECT_EQ(TextAt(s, 13, 13, 55), "\xB3" + std::string(53, '\xCD') + "\xB3");
  EXPECT_EQ(TextAt(s, 3, 17, 9), " Warning ");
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
    EXPECT_EQ(s.AttrAt(c.row, c.col), c.row == 21 ? kBar : kBoxText) << c.row;
  }
  EXPECT_EQ(s.AttrAt(21, 36), kBoxText);
}

TEST_F(ErrorMsg, RetryAndIgnorePutBackTheScreenUnderTheBox) {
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
    WaitScreensRuntime t;
    t.rt.screen.SetColor("W/B");
    const std::string color = t.rt.screen.color();
    t.backend->PushKeysOnWait({key});
    EXPECT_THROW(ERROR_MSG(t.rt, Vals("misc_error", "X", 1, "RUN error", "RUN")), ProgramExit)
        << key;
    EXPECT_EQ(t.rt.screen.buffer.CharAt(3, 13), 0xDA) << key;
    EXPECT_EQ(TextAt(t.rt.screen.buffer, 7, 32, 9), "RUN error") << key;
    EXPECT_EQ(t.rt.screen.color(), color) << key;
  }
}

TEST_F(ErrorMsg, KeysTypedAheadDoNotAnswer) {
  t_.backend->PushKeys({kRight, kEnter});  // would choose Retry
  t_.rt.keys.Stuff("R");
  t_.backend->PushKeysOnWait({kRight, kRight, kEnter});
  EXPECT_EQ(Run().number(), 3);
}

TEST_F(ErrorMsg, DosErrorRow) {
  for (int code : {0, 4, 89}) {
    WaitScreensRuntime t;
    t.rt.files.SetDosError(code);
    t.backend->PushKeysOnWait({'I'});
    ERROR_MSG(t.rt, Vals("open_error", "X", 1, "open error", "USE", "CUST.DBF"));
    EXPECT_EQ(TextAt(t.backend->last_wait(), 12, 32, 31),
              code == 0   ? "<unspecified>                  "
              : code == 4 ? "Too many open files (no handle "
                          : "Unknown DOS error 89           ")
        << code;
  }
}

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
  ERROR_MSG(t_.rt, Vals("expr_error", "QUERY", 1, std::string(70, 'i'), std::string(70, 'm')));
  EXPECT_EQ(TextAt(shown(), 7, 32, 36), std::string(35, 'i') + "\xB3");
  EXPECT_EQ(TextAt(shown(), 8, 32, 36), std::string(35, 'm') + "\xB3");
  EXPECT_EQ(t_.rt.screen.SaveAll(), before_);
}

TEST(ErrorMsgMono, MonochromeColours) {
  WaitScreensRuntime t(false);
  t.backend->PushKeysOnWait({'R'});
  ERROR_MSG(t.rt, Vals("db_error", "X", 1, "database required"));
  EXPECT_EQ(t.backend->last_wait().AttrAt(5, 18), 0x0F);   // +W/N
  EXPECT_EQ(t.backend->last_wait().AttrAt(21, 27), 0x7F);  // W+/W
}

}  // namespace
}  // namespace varno
