// GET pictures of fuzzed text: TRANSFORM of values of every type, the edit mask a GET
// gets, and an editing session of fuzzed keys. The buffer keeps the mask's width
// whatever the keys, and the cursor stays inside it. Widths count characters: a value
// may hold any text, each byte that is not UTF-8 read as one replacement character.
//
// Input: a 2-byte length, the picture, then a byte choosing the value and the keys.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/base/date.h"
#include "runtime/base/picture.h"
#include "runtime/base/utf8.h"
#include "runtime/ui/field_editor.h"
#include "tests/testing/fuzz_support.h"

namespace varno {
namespace {

Value Choose(uint8_t kind, std::string_view rest) {
  double n = 0;
  if (rest.size() >= sizeof n) std::memcpy(&n, rest.data(), sizeof n);
  if (!std::isfinite(n)) n = 0;
  switch (kind % 6) {
    case 0:
      return Value::Char(std::string(rest.substr(0, 300)));
    case 1:
      return Value::Number(n, 1 + kind / 6 % 20, kind / 6 % 20 > 2 ? kind % 4 : 0);
    case 2:
      return Value::Number(std::fmod(n, 1e6), 10, 2);
    case 3:
      return Value::Date(rest.empty()
                             ? kEmptyDate
                             : DayNumber(1900 + rest[0] % 200, 1 + kind % 12, 1 + kind % 28));
    case 4:
      return Value::Logical(kind & 64);
    default:
      return Value::Memo(std::string(rest.substr(0, 300)));
  }
}

void Edit(const Value& v, std::string_view picture, std::string_view keys, bool century) {
  FieldEditor editor(v, picture, century);
  const size_t width = CharCount(editor.buffer());
  VARNO_FUZZ_CHECK(static_cast<int>(width) == editor.mask().width());
  bool insert = false;
  for (size_t i = 0; i + 1 < keys.size() && i < 400; i += 2) {
    // Each key is two bytes: the code page 437 code, or with the high bit of the first
    // byte set one of the editing keys.
    int key = static_cast<uint8_t>(keys[i + 1]);
    if (keys[i] & 0x80) {
      static constexpr int kKeys[] = {19, 4, 1, 6, 8, 7, 25, 22, 46, 45, 43};
      key = kKeys[static_cast<uint8_t>(keys[i + 1]) % std::size(kKeys)];
      if (key == 22) {
        insert = !insert;
        continue;
      }
    }
    editor.Key(key, insert);
    VARNO_FUZZ_CHECK(CharCount(editor.buffer()) == width);
    VARNO_FUZZ_CHECK(width == 0 ||
                     (editor.cursor() >= 0 && editor.cursor() < static_cast<int>(width)));
    (void)editor.visible();
  }
  if (auto value = editor.value()) (void)Transform(*value, picture, century);
}

}  // namespace
}  // namespace varno

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varno;
  testing::TwoParts in = testing::SplitInput(data, size);
  std::string_view picture = in.first.substr(0, 512);
  uint8_t kind = in.second.empty() ? 0 : static_cast<uint8_t>(in.second[0]);
  std::string_view rest = in.second.empty() ? in.second : in.second.substr(1);
  Value v = Choose(kind, rest);
  for (bool century : {false, true}) {
    (void)Transform(v, picture, century);
    EditMask mask = EditMask::For(v, Picture::Parse(picture), century);
    std::string shown = mask.Render(v);
    VARNO_FUZZ_CHECK(static_cast<int>(CharCount(shown)) == mask.width());
    VARNO_FUZZ_CHECK(static_cast<int>(CharCount(mask.Blank())) == mask.width());
    (void)mask.Read(shown, v);
    Edit(v, picture, rest, century);
  }
  return 0;
}
