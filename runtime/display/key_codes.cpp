#include "runtime/display/key_codes.h"

#include <optional>

#include "runtime/base/cp437.h"
#include "runtime/base/utf8.h"

namespace varno {

int UpperKey(int key) {
  if (key >= 0 && key < 0x80) return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
  std::optional<char32_t> c = Chr(key);
  return c ? static_cast<int>(Asc(UpperChar(*c))) : key;
}

// Lower then upper: where code page 437 has only one case of a letter, UpperChar and
// LowerChar keep that case, and this order still brings both cases to one character.
int FoldedKey(int key) {
  std::optional<char32_t> c = Chr(key);
  return c ? static_cast<int>(Asc(UpperChar(LowerChar(*c)))) : key;
}

int FirstKey(std::string_view text) {
  size_t i = 0;
  return text.empty() ? 0 : FoldedKey(static_cast<int>(Asc(NextChar(text, i))));
}

}  // namespace varno
