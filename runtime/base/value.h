#ifndef VARNO_RUNTIME_BASE_VALUE_H_
#define VARNO_RUNTIME_BASE_VALUE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varno {

class Value;
// Arrays are shared: copying an array value copies the reference, as in xBase.
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;

// The type letters of TYPE() and VALTYPE().
enum class Type : char {
  kUndefined = 'U',
  kChar = 'C',
  kNumber = 'N',
  kDate = 'D',
  kLogical = 'L',
  kMemo = 'M',
  kArray = 'A',
};

// One xBase value. Numbers carry the width and decimals they display with, so that STR()
// and the form editor show them as an xBase runtime does. Memo values are text read from
// a memo field; they behave as character values except for TYPE().
class Value {
 public:
  // Default display width of a number with no width of its own.
  static constexpr int kDefaultWidth = 10;

  Value() = default;  // undefined (NIL)
  static Value Char(std::string s);
  static Value Memo(std::string s);
  static Value Number(double n, int width = kDefaultWidth, int decimals = 0);
  // A number read from a field or typed into a GET, with the decimal text it was written
  // with (trimmed, well-formed), so that it can be shown with exactly those digits.
  static Value Number(double n, int width, int decimals, std::string digits);
  static Value Date(int32_t day_number);
  static Value Logical(bool b);
  static Value NewArray(size_t n);  // n elements without a value
  static Value FromArray(ArrayRef a);

  Type type() const { return type_; }
  bool is_undefined() const { return type_ == Type::kUndefined; }
  // Character or memo.
  bool is_text() const { return type_ == Type::kChar || type_ == Type::kMemo; }
  bool is_number() const { return type_ == Type::kNumber; }

  const std::string& text() const { return text_; }
  std::string& text() { return text_; }
  double number() const { return number_; }
  // A number's decimal text as read or typed; "" for a computed number.
  const std::string& digits() const { return digits_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  int32_t date() const { return static_cast<int32_t>(number_); }
  bool logical() const { return number_ != 0; }
  const ArrayRef& array() const { return array_; }

 private:
  Type type_ = Type::kUndefined;
  int16_t width_ = 0;
  int16_t decimals_ = 0;
  double number_ = 0;  // also the day number of a date and 0/1 of a logical
  std::string text_;
  std::string digits_;
  ArrayRef array_;
};

}  // namespace varno

#endif  // VARNO_RUNTIME_BASE_VALUE_H_
