#ifndef VARNO_RUNTIME_BASE_CODEPAGE_H_
#define VARNO_RUNTIME_BASE_CODEPAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/base/status.h"

namespace varno {

// A code page in which a table's character data may be stored, and its translation to and
// from code page 437, the character set of the screen and of what the user types.
//
// Reading: bytes 0x00-0x7F are ASCII in every supported code page and stay as they are;
// other characters become the code page 437 byte of the same glyph, or kSubstitute when
// code page 437 has none. UTF-8 text is decoded character by character; a stray byte, or
// a sequence that breaks off or is cut off by the end of the field, reads as one
// kSubstitute.
//
// Writing: each code page 437 byte stands for the glyph the screen shows for it (0x15 is
// a section sign), except TAB, LF and CR, which stay control characters; a glyph the
// target code page lacks is written as kSubstitute.
class CodePage {
 public:
  static constexpr uint8_t kSubstitute = '?';

  // The code page of DOS tables and of the screen: translating is the identity.
  static const CodePage& Cp437();
  static const CodePage& Utf8();
  // By a name as VARNO_CODEPAGE and .cpg files give it, ignoring case, blanks, '-' and
  // '_': "437", "cp850", "IBM852", "windows-1250", "ANSI 1252", "ISO-8859-1", "latin1",
  // "utf-8", "65001"; nullptr when unknown.
  static const CodePage* Named(std::string_view name);
  // By the language-driver byte at offset 29 of a DBF header; nullptr for 0 (none) and
  // for drivers of code pages not supported here.
  static const CodePage* OfDriver(uint8_t driver);

  // "cp437", "cp1252", "iso-8859-1", "utf-8", ...
  const std::string& name() const { return name_; }
  bool is_cp437() const { return kind_ == Kind::kIdentity; }

  // A field of `n` bytes, translated in place: single-byte code pages byte for byte;
  // UTF-8 fields decode to at most `n` characters and are padded with blanks to `n`, so
  // that a field keeps its width.
  void FieldTo437(uint8_t* p, size_t n) const;
  // Text of any length (memo text, expressions typed in UTF-8).
  std::string TextTo437(std::string_view text) const;
  // Code page 437 text in this code page.
  std::string TextFrom437(std::string_view text) const;
  // Code page 437 text in this code page, cut to fit `n` bytes (UTF-8 only between
  // characters) and padded with blanks to `n`.
  std::string FieldFrom437(std::string_view text, size_t n) const;

  // The code pages themselves are built once and never change.
  enum class Kind { kIdentity, kSingleByte, kUtf8 };
  CodePage(std::string name, Kind kind, const char16_t* high);

 private:
  std::string name_;
  Kind kind_;
  uint8_t to437_[256] = {};
  uint8_t from437_[256] = {};
};

// The code page of the table at `path` whose header holds the language-driver byte
// `driver`: the one VARNO_CODEPAGE names when it is set, else the one named in the .cpg
// file beside the table, else the one the driver byte declares, else code page 437. An
// unknown name in VARNO_CODEPAGE is an error; an unknown .cpg text or driver byte is
// passed over.
Result<const CodePage*> TableCodePage(const std::string& path, uint8_t driver);

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_CODEPAGE_H_
