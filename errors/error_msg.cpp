/*
 * Draws a modal warning box for a run-time error and turns the answer into a number or a program
 * exit. ERROR_MSG first breaks the information into lines, because their count fixes how far the
 * top of the box rises, and the resulting rectangle serves for saving, drawing and restoring
 * alike. DrawBox writes the labels and the values beside them, taking the last value from the
 * runtime's file state instead of the arguments. The screen and its colour belong to the whole
 * runtime, so both are saved before drawing; the colour is put back before the choice is acted on,
 * the contents only when the program goes on.
 */
#include "errors/error_msg.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/number_text.h"
#include "runtime/base/text.h"
#include "runtime/base/utf8.h"
#include "runtime/ui/runtime.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/error_protocol.h"

namespace varno {

namespace {

// DOS extended error codes 1 to 88.
constexpr std::array<std::string_view, 88> kDosErrors = {
    "Invalid function number",
    "File not found",
    "Path not found",
    "Too many open files (no handles left)",
    "Access denied",
    "Invalid handle",
    "Memory control blocks destroyed",
    "Insufficient memory",
    "Invalid memory block address",
    "Invalid environment",
    "Invalid format",
    "Invalid access code",
    "Invalid data",
    "Reserved",
    "Invalid drive was specified",
    "Attempt to remove the current directory",
    "Not same device",
    "No more files",
    "Attempted write on write-protected disk",
    "Unknown unit",
    "Drive not ready",
    "Unknown command",
    "Data error (CRC)",
    "Bad request structure length",
    "Seek error",
    "Unknown media type",
    "Sector not found",
    "Printer out of paper",
    "Write fault",
    "Read fault",
    "General failure",
    "Sharing violation",
    "Lock violation",
    "Invalid disk change",
    "FCB unavailable",
    "Sharing buffer overflow",
    "Reserved",  // 37
    "Reserved",
    "Reserved",
    "Reserved",  // 40
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",  // 45
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",  // 49
    "Network request not supported",
    "Remote computer not listening",
    "Duplicate name on network",
    "Network name not found",
    "Network busy",
    "Network device no longer exists",
    "Network BIOS command limit exceeded",
    "Network adapter hardware error",
    "Incorrect response from network",
    "Unexpected network error",
    "Incompatible remote adapter",
    "Print queue full",
    "Not enough space for print file",
    "Print file deleted (not enough space)",
    "Network name deleted",
    "Access denied",
    "Network device type incorrect",
    "Network name not found",
    "Network name limit exceeded",
    "Network BIOS session limit exceeded",
    "Temporarily paused",
    "Network request not accepted",
    "Print or disk redirection paused",
    "Reserved",  // 73
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",
    "Reserved",  // 79
    "File already exists",
    "Reserved",
    "Cannot make directory entry",
    "Fail on INT 24H",
    "Too many redirections",
    "Duplicate redirection",
    "Invalid password",
    "Invalid parameter",
    "Network device fault",
};

// Counted in bytes, which equal columns here because the table is plain ASCII.
constexpr size_t kShownDosText = 30;

// The warning box and where its parts go.
constexpr int kTop = 3, kLeft = 13, kBottom = 22, kRight = 67;
// Labels ending in a colon are 13 characters long and fill columns 18 to 30, which leaves column
// 31 blank before the value.
constexpr int kLabelCol = 18, kValueCol = 32;
constexpr int kInfoRow = 7;
// Values stop inside the frame, so that putting the box's rectangle back removes them.
constexpr size_t kValueRoom = kRight - kValueCol;
constexpr const char* kColorSetting = "W+/B,+GR/R,,,+GR/B";
constexpr const char* kMonoSetting = "+W/N,W+/W,,,W/N";
// Eight border characters clockwise from the top left corner, then the blank that fills the
// inside.
constexpr const char* kFrame = "┌─┐│┘─└│ ";

// Places of the prompts in the menu, counted from 1 in the order ERROR_MSG adds them.
constexpr int kRetry = 2;
constexpr int kIgnore = 3;

struct Label {
  int row;
  const char* text;
};
// Rows are those of a box with one line of information; RowOf shifts them for a taller one.
constexpr Label kLabels[] = {
    {5, "Process     :"},
    {6, "Line        :"},
    {7, "Information :"},
    {8, "Code 1      :"},
    {9, "Code 2      :"},
    {10, "Code 3      :"},
    {11, "Code 4      :"},
    {12, "Code 5      :"},
    {14, "An error has occurred, please write down the"},
    {15, "information above (or press your Print Screen"},
    {16, "key to print it). If the problem persists"},
    {17, "please contact customer support.  "},
    {19, "Please select a course of action:"},
};

// A value as the box shows it: undefined ones as "<none>", others in their display form.
std::string Shown(const Value& v) {
  if (v.is_undefined()) return "<none>";
  return v.is_text() ? v.text() : DisplayText(v);
}

void SayValue(Runtime& rt, int row, const std::string& text) {
  rt.screen.Say(row, kValueCol, CutColumns(text, kValueRoom));
}

// The rows above the information's last line move up by `extra`, with the box's top, to
// make room for the information's further lines.
int RowOf(const Label& label, int extra) {
  // With three lines of information `extra` is 2: "Process" goes from row 5 to 3 and "Information"
  // from 7 to 5, while "Code 1" stays on row 8.
  return label.row <= kInfoRow ? label.row - extra : label.row;
}

// `info` must hold at least one line, since `extra` is its size less one. The colour has to be set
// beforehand.
void DrawBox(Runtime& rt, Args args, const std::vector<std::string>& info) {
  const int extra = static_cast<int>(info.size()) - 1;
  rt.screen.Box(kTop - extra, kLeft, kBottom, kRight, kFrame);
  rt.screen.Frame(13, kLeft + 1, 13, kRight - 1, true);
  rt.screen.Say(kTop - extra, 17, " Warning ");
  for (const Label& label : kLabels) rt.screen.Say(RowOf(label, extra), kLabelCol, label.text);

  SayValue(rt, 5 - extra, Shown(Arg(args, 1)));
  // Trimmed because the display form of a number can carry leading blanks.
  SayValue(rt, 6 - extra, AllTrim(Shown(Arg(args, 2))));
  for (size_t i = 0; i < info.size(); ++i) {
    // The last line lands on row 7 whatever the count, just above "Code 1".
    SayValue(rt, kInfoRow - extra + static_cast<int>(i), info[i]);
  }
  for (size_t i = 4; i <= 7; ++i) SayValue(rt, static_cast<int>(i) + 4, Shown(Arg(args, i)));
  SayValue(rt, 12, DosErrorText(rt.files.dos_error()));
}

}  // namespace

std::vector<std::string> ErrorInfoLines(std::string_view info) {
  std::vector<std::string> lines;
  std::string rest(info);
  while (TextColumns(rest) > kValueRoom) {
    // Taking at least the first character makes each pass shorten `rest`, so the loop ends even if
    // nothing fits.
    const size_t fit = std::max(PrefixFitting(rest, kValueRoom), CharBytes(rest, 0));
    // The search includes position `fit` itself, so a blank right after a full line counts: 35
    // letters and " y" give the 35 letters and "y".
    const size_t blank = rest.rfind(' ', fit);
    // Breaking at a blank in position 0 would produce an empty line.
    const bool between_words = blank != std::string::npos && blank > 0;
    const size_t cut = between_words ? blank : fit;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, between_words ? cut + 1 : cut);
  }
  // Added even when empty, so the result has at least one line.
  lines.push_back(rest);
  return lines;
}

std::string DosErrorText(int code) {
  if (code == 0) return "<unspecified>";
  // The sign is tested first because a negative code would turn into a huge number in the cast.
  if (code < 0 || static_cast<size_t>(code) > kDosErrors.size()) {
    return "Unknown DOS error " + std::to_string(code);
  }
  return std::string(kDosErrors[static_cast<size_t>(code) - 1].substr(0, kShownDosText));
}

Value ERROR_MSG(Runtime& rt, Args args) {
  Runtime::Proc proc(rt, "ERROR_MSG");
  std::vector<std::string> info = ErrorInfoLines(Shown(Arg(args, 3)));
  // Four lines put the top at row 3 - 3 = 0; a fifth would push it off the screen.
  if (info.size() > kErrorInfoLines) info.resize(kErrorInfoLines);
  const int top = kTop - static_cast<int>(info.size() - 1);
  const std::string saved = rt.screen.SaveScreen(top, kLeft, kBottom, kRight);
  const std::string old_color =
      rt.screen.SetColor(rt.screen.IsColor() ? kColorSetting : kMonoSetting);
  DrawBox(rt, args, info);

  rt.keys.Clear();
  rt.forms.Prompt(21, 27, "Quit");
  rt.forms.Prompt(21, 36, "Retry");
  rt.forms.Prompt(21, 46, "Ignore");
  // The bar starts on Quit, so a bare Enter ends the program.
  int choice = rt.forms.MenuTo(1);
  rt.screen.SetColor(old_color);
  // RestScreen is skipped on this path, which is why the box stays visible.
  if (choice != kRetry && choice != kIgnore) throw ProgramExit{1};
  rt.screen.RestScreen(top, kLeft, kBottom, kRight, saved);
  return Value::Number(choice);
}

}  // namespace varno
