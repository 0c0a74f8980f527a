#ifndef VARNO_RUNTIME_XBASE_EXPR_LEXER_H_
#define VARNO_RUNTIME_XBASE_EXPR_LEXER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varno::expr {

enum class Tok {
  kEnd,
  kNumber,
  kString,
  kName,
  kTrue,
  kFalse,
  kAnd,
  kOr,
  kNot,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kPower,
  kEq,
  kEqEq,
  kNe,
  kLt,
  kGt,
  kLe,
  kGe,
  kDollar,
  kLParen,
  kRParen,
  kLBracket,
  kRBracket,
  kComma,
  kArrow,
  kError,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // a name, a number as written, a string's contents, or the error
  size_t pos = 0;    // offset in the text after macro expansion
};

// Splits expression text into tokens, expanding macros as it goes: &name and &name. are
// replaced by the text of the character variable `name` and read on; inside a string
// literal they are replaced by its value only when such a variable exists.
class Lexer {
 public:
  // The text of a character variable, or nothing.
  using MacroLookup = std::function<std::optional<std::string>(std::string_view name)>;

  Lexer(std::string_view text, MacroLookup lookup);

  Token Next();
  // Set when a macro named a variable that holds no text; Next() then gives kError.
  const std::string& undefined_macro() const { return undefined_macro_; }

 private:
  Token Make(Tok kind, size_t start, size_t end);
  Token Error(std::string message, size_t pos);
  Token Number(size_t start);
  Token String(char close, size_t start);
  Token DotWord(size_t start);
  Token Name(size_t start);
  // Replaces the macro at `at` by its variable's text; false when it cannot.
  bool ExpandMacro(size_t at);
  size_t NameEnd(size_t start) const;

  std::string src_;
  size_t pos_ = 0;
  MacroLookup lookup_;
  Tok prev_ = Tok::kEnd;
  int expansions_ = 0;
  std::string undefined_macro_;
};

}  // namespace varno::expr

#endif  // VARNO_RUNTIME_XBASE_EXPR_LEXER_H_
