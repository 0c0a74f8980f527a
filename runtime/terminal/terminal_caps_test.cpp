/*
 * Loads the capabilities of three terminal types in turn, chosen through TERM, and checks a cursor
 * move, the number of colours and that no padding mark is left in the drawing sequences. TERM
 * keeps the last value set, since nothing puts it back.
 */
#include "runtime/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace varno {
namespace {

// Every sequence drawing uses, for a look through them all.
std::string AllSequences(const TerminalCaps& caps) {
  std::string all = caps.enter + caps.leave + caps.clear + caps.attrs_off + caps.bold +
                    caps.reverse + caps.underline + caps.blink + caps.show_cursor +
                    caps.hide_cursor;
  for (const std::string& s : caps.move_to) all += s;
  for (const std::string& s : caps.foreground) all += s;
  for (const std::string& s : caps.background) all += s;
  return all;
}

TEST(TerminalCapsTest, SequencesAreReadyToSendWithoutPaddingMarks) {
  const struct {
    const char* term;
    int colors;
  } kCases[] = {{"vt100", 0}, {"xterm", 8}, {"xterm-256color", 256}};
  for (const auto& c : kCases) {
    setenv("TERM", c.term, 1);
    Result<TerminalCaps> caps = LoadTerminalCaps(1);
    ASSERT_TRUE(caps.ok()) << c.term << ": " << caps.status().message();
    // Moves are indexed by row * 80 + column from 0, while the sequence counts from 1: cell 165 is
    // row 2, column 5, sent as 3;6.
    EXPECT_EQ(caps->move_to.at(2 * 80 + 5), "\x1b[3;6H") << c.term;
    EXPECT_EQ(caps->colors, c.colors) << c.term;
    EXPECT_EQ(AllSequences(*caps).find("$<"), std::string::npos)
        << c.term << ": the delays of slow terminals are not sent as text";
  }
}

}  // namespace
}  // namespace varno
