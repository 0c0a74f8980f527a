/*
 * Checks how the locale variables lead to a character set, and how text passes through a set both
 * ways: encoded for the screen and decoded from typed bytes. Sets are mostly opened through a
 * helper that reports a failure and hands back null, so its callers check the pointer first. The
 * locale test changes the environment of the whole process.
 */
#include "runtime/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace varno {
namespace {

void SetEnv(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

std::unique_ptr<TerminalCharset> Open(const char* codeset) {
  Result<std::unique_ptr<TerminalCharset>> r = TerminalCharset::Open(codeset);
  EXPECT_TRUE(r.ok()) << codeset << ": " << r.status().message();
  return r.ok() ? std::move(*r) : nullptr;
}

// Encode fills the buffer while the arguments are evaluated, before the string copies from it; a
// character without bytes in the set gives an empty string.
std::string Encoded(const TerminalCharset& cs, char32_t c) {
  char out[4];
  return std::string(out, cs.Encode(c, out));
}

// When a locale cannot be loaded, the set is cut from its name: in xx_YY.UTF-8@euro the dot is at
// 5 and the @ at 11, so 5 characters from 6 on give UTF-8.
TEST(TerminalCharsetTest, TheLocaleNamesTheSet) {
  const struct {
    const char* lc_all;
    const char* lang;
    const char* codeset;
  } kCases[] = {
      {"C.UTF-8", nullptr, "UTF-8"},
      {"C", "C.UTF-8", "ANSI_X3.4-1968"},  // LC_ALL comes first
      {nullptr, "C.UTF-8", "UTF-8"},
      {nullptr, nullptr, "ANSI_X3.4-1968"},
      // Locales this system may lack: the set their name ends with, else ASCII.
      {"xx_YY.UTF-8@euro", nullptr, "UTF-8"},
      {"xx_YY", nullptr, "ANSI_X3.4-1968"},
  };
  for (const auto& c : kCases) {
    SetEnv("LC_ALL", c.lc_all);
    // LC_CTYPE comes before LANG, so an inherited value would decide the rows that set LANG alone.
    SetEnv("LC_CTYPE", nullptr);
    SetEnv("LANG", c.lang);
    EXPECT_EQ(TerminalCharset::LocaleCodeset(), c.codeset)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
  }
  // Leaves fixed values, not the ones from before the test, to whatever runs next in this process.
  SetEnv("LC_ALL", nullptr);
  SetEnv("LANG", "C.UTF-8");
}

TEST(TerminalCharsetTest, CharactersInTheSetOrNone) {
  const struct {
    const char* codeset;
    char32_t c;
    std::string bytes;
  } kCases[] = {
      {"UTF-8", U'é', "\xc3\xa9"},   {"UTF-8", 0x9B, ""},  // a C1 control, never sent
      {"ANSI_X3.4-1968", U'A', "A"}, {"ANSI_X3.4-1968", U'é', ""},  {"ISO-8859-1", U'é', "\xe9"},
      {"ISO-8859-1", U'€', ""},      {"ISO-8859-15", U'€', "\xa4"}, {"KOI8-R", U'ж', "\xd6"},
      {"KOI8-R", U'▀', ""},  // its byte 0x8B is a C1 control elsewhere
      {"EUC-JP", U'北', "\xcb\xcc"}, {"EUC-JP", U'😀', ""},
  };
  for (const auto& c : kCases) {
    auto cs = Open(c.codeset);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(Encoded(*cs, c.c), c.bytes) << c.codeset << " U+" << std::hex << uint32_t(c.c);
  }
}

TEST(TerminalCharsetTest, SetsThatCannotServeAreRefused) {
  EXPECT_EQ(TerminalCharset::Open("NO-SUCH-SET").status().message(),
            "the character set \"NO-SUCH-SET\" is unknown");
  // iconv can open UTF-16, but a space takes more than one byte there, so the ASCII check fails at
  // its first character.
  EXPECT_EQ(TerminalCharset::Open("UTF-16").status().message(),
            "the character set \"UTF-16\" does not keep ASCII");
}

TEST(TerminalCharsetTest, TypedBytesAreReadInTheSet) {
  auto latin1 = Open("ISO-8859-1");
  auto euc = Open("EUC-JP");
  auto ascii = Open("ANSI_X3.4-1968");
  ASSERT_TRUE(latin1 && euc && ascii);
  std::string out;
  latin1->DecodeInput("\x1b[A\xe9", out);
  EXPECT_EQ(out, "\x1b[Aé") << "escape sequences pass as they are";
  out.clear();
  euc->DecodeInput("a\xcb", out);
  EXPECT_EQ(out, "a") << "half a character waits";
  // The 0xCB held from the last call joins 0xCC to make 北, then 0xFF is skipped. The literal is
  // split because b is a hex digit and would be read into the escape.
  euc->DecodeInput(
      "\xcc\xff"
      "b",
      out);
  EXPECT_EQ(out, "a北b") << "and a byte that starts none is dropped";
  out.clear();
  euc->DecodeInput("\xcb", out);
  euc->DropInput();
  euc->DecodeInput("c", out);
  EXPECT_EQ(out, "c");
  out.clear();
  ascii->DecodeInput("\xc3\xa9", out);
  EXPECT_EQ(out, "é") << "past ASCII the bytes pass, most likely UTF-8";
}

}  // namespace
}  // namespace varno
