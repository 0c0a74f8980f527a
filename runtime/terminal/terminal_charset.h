#ifndef VARNO_RUNTIME_TERMINAL_TERMINAL_CHARSET_H_
#define VARNO_RUNTIME_TERMINAL_TERMINAL_CHARSET_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/status.h"

namespace varno {

// The character set the terminal is written and read in: the one of the user's locale.
// Under UTF-8 text passes as it is; under any other set (the C locale's ASCII, ISO-8859-1,
// EUC-JP, ...) characters are translated through iconv, and those the set lacks have no
// bytes here, for the caller to stand something in for.
class TerminalCharset {
 public:
  // The character set of the locale the environment names (LC_ALL, then LC_CTYPE, then
  // LANG) as the C library gives it, "UTF-8" or "ANSI_X3.4-1968" (the C locale's ASCII)
  // for instance. The program's own locale is left as it is, so nothing else changes
  // with it. A locale the system does not have gives the set its name ends with
  // ("xx_YY.UTF-8"), else ASCII, as the C library would fall back to.
  static std::string LocaleCodeset();
  // The set iconv knows as `codeset`; fails when iconv knows none or when the set does
  // not keep ASCII as it is.
  static Result<std::unique_ptr<TerminalCharset>> Open(const std::string& codeset);

  ~TerminalCharset();
  TerminalCharset(const TerminalCharset&) = delete;
  TerminalCharset& operator=(const TerminalCharset&) = delete;

  const std::string& name() const { return name_; }
  bool utf8() const { return utf8_; }

  // The bytes of `c` in this set, written to `out` (room for 4); gives their number, 0
  // when the set lacks `c`. Control characters give 0 too, and outside UTF-8 so does any
  // character beyond U+FFFF and one whose single byte is a C1 control (0x80-0x9F), which
  // a terminal may act on. Allocates nothing, so that a signal handler may call it.
  size_t Encode(char32_t c, char* out) const;
  // The bytes typed on the terminal, read in this set, appended to `out` as UTF-8. A
  // character cut off at the end waits for its rest in the next call; a byte that starts
  // none is dropped. Under ASCII, bytes past it pass as they are (such a terminal most
  // likely sends UTF-8 whatever its locale says).
  void DecodeInput(std::string_view bytes, std::string& out);
  // Forgets a character cut off in the input.
  void DropInput() { pending_.clear(); }

  struct Rep;
  explicit TerminalCharset(std::unique_ptr<Rep> rep, std::string name);  // made by Open

 private:
  std::unique_ptr<Rep> rep_;  // the translation; null for UTF-8 and ASCII
  std::string name_;
  bool utf8_ = false;
  std::string pending_;  // input bytes of a character not yet whole
};

}  // namespace varno

#endif  // VARNO_RUNTIME_TERMINAL_TERMINAL_CHARSET_H_
