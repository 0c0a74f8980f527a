/*
 * Checks the pure text functions behind the query builder, with no table or screen: gathered
 * inputs go in, and the exact query text or a yes or no comes out. Most tests walk a table of
 * cases and name the failing case in the message. The expected strings are compared character by
 * character, so the leading connector and the kind of quotes count too.
 */
#include "query/query_text.h"

#include <gtest/gtest.h>

#include "runtime/base/date.h"

namespace varno {
namespace {

// Fills TermInputs by position, so the argument order here must follow the order of the struct's
// fields.
TermInputs Term(std::string j, std::string x, char type, std::string op, Value entry,
                std::string matched = "") {
  return {std::move(j), std::move(x), type, std::move(op), std::move(entry), std::move(matched)};
}

TEST(ComposeTerm, EveryTypeAndOperator) {
  // Padded to 20 characters as a box entry may be; the trailing blanks must be gone from the
  // literal, giving "ED".
  const Value ed = Value::Char("ED" + std::string(18, ' '));
  // Trims to nothing, which turns = and <> into EMPTY tests, while the other operators compare
  // with "". With a matched field the entry is not looked at.
  const Value blank = Value::Char(std::string(20, ' '));
  const struct {
    TermInputs in;
    const char* text;
  } kCases[] = {
      {Term(" ", "NAME", 'C', "=", ed), " (NAME=\"ED\")"},
      {Term(" ", "NAME", 'C', "=", blank), " (EMPTY(NAME))"},
      {Term(" ", "NAME", 'C', "<>", blank), " (!EMPTY(NAME))"},
      {Term(" ", "NAME", 'C', "<", blank), " (NAME<\"\")"},
      {Term(" ", "NAME", 'C', "$", blank), " (\"\"$NAME)"},
      {Term(" ", "NAME", 'C', "QL", blank), " (QLIKE(NAME,\"\"))"},
      {Term(".AND.", "NAME", 'C', "$", ed), ".AND.(\"ED\"$NAME)"},
      {Term(".AND.", "NAME", 'C', "QL", Value::Char("SMITH ")), ".AND.(QLIKE(NAME,\"SMITH\"))"},
      {Term(".OR.", "NAME", 'C', ">=", Value::Char("  M  ")), ".OR.(NAME>=\"M\")"},
      {Term(".AND.", "PRICE*QTY", 'N', ">=", Value::Number(100)), ".AND.(PRICE*QTY>=100)"},
      {Term(" ", "PRICE+TAX*QTY", 'N', ">=", Value::Number(100)), " (PRICE+TAX*QTY>=100)"},
      {Term(" ", "AMOUNT", 'N', "=", Value::Number(0)), " (AMOUNT=0)"},
      {Term(".OR.!", "HIRED", 'D', "<", Value::Date(DayNumber(1992, 1, 15))),
       ".OR.!(HIRED<CTOD(\"01/15/1992\"))"},
      {Term(" ", "HIRED", 'D', "=", Value::Date(kEmptyDate)), " (HIRED=CTOD(\"  /  /  \"))"},
      {Term(".AND.", "PAID", 'L', "", Value::Char("T")), ".AND.(PAID)"},
      {Term(".AND.", "PAID", 'L', "", Value::Char("F")), ".AND.(!PAID)"},
      // A field matched with F2 is the right-hand side for every type.
      {Term(" ", "NAME", 'C', "=", blank, "LASTNAME"), " (NAME=LASTNAME)"},
      {Term(" ", "NAME", 'C', "$", blank, "LASTNAME"), " (LASTNAME$NAME)"},
      {Term(" ", "NAME", 'C', "QL", blank, "LASTNAME"), " (QLIKE(NAME,LASTNAME))"},
      {Term(" ", "PAID", 'L', "", Value::Char(" "), "SHIPPED"), " (PAID=SHIPPED)"},
      {Term(" ", "PRICE", 'N', "<", Value::Number(0), "COST"), " (PRICE<COST)"},
  };
  for (const auto& c : kCases) {
    auto text = ComposeTerm(c.in);
    // Stops the test before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(text.has_value()) << c.text;
    EXPECT_EQ(*text, c.text);
  }
}

// The delimiter is the first of " ' [ ] that the text leaves free; brackets are ruled out by a ]
// alone, so the third text has none left.
TEST(ComposeTerm, QuotesThatCannotBeWrittenAreRefused) {
  EXPECT_EQ(*ComposeTerm(Term(" ", "NAME", 'C', "=", Value::Char("O\"NEIL"))), " (NAME='O\"NEIL')");
  EXPECT_EQ(*ComposeTerm(Term(" ", "NAME", 'C', "=", Value::Char("A'B\"C"))), " (NAME=[A'B\"C])");
  EXPECT_FALSE(ComposeTerm(Term(" ", "NAME", 'C', "=", Value::Char("A'B\"C]"))).has_value());
}

// Decimals are added until the text reads back as the same double: 0.125 fails as "0", "0.1" and
// "0.12", then stops at three. Negative zero is written without its sign.
TEST(NumberLiteral, KeepsEveryDigit) {
  const struct {
    double n;
    const char* text;
  } kCases[] = {{100, "100"},
                {0, "0"},
                {-7, "-7"},
                {12.5, "12.5"},
                {0.125, "0.125"},
                {1234567.89, "1234567.89"},
                {1e20, "100000000000000000000"},
                {-0.0, "0"},
                {0.1, "0.1"}};
  for (const auto& c : kCases) EXPECT_EQ(NumberLiteral(c.n), c.text) << c.n;
}

// Width 16 with 2 decimals leaves 16-3=13 places for sign and integer digits, so 14 digits fail
// even with one decimal. In "-0.5" at width 4 the zero is dropped and the sign takes the one place
// left.
TEST(NumberFits, TheFieldsWidthAndDecimals) {
  const struct {
    const char* digits;
    int width, decimals;
    bool fits;
  } kCases[] = {
      {"9999999999999.99", 16, 2, true},
      {"99999999999999.9", 16, 2, false},
      {"123.456", 16, 2, false},
      {"-99.99", 6, 2, true},
      {"-999.99", 6, 2, false},
      {"0.5", 3, 2, true},  // stored as ".50"
      {"-0.5", 4, 2, true},
      {"9999999999999999999", 19, 0, true},
      {"12345", 4, 2, false},
      {"1", 1, 0, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumberFits(c.digits, c.width, c.decimals), c.fits)
        << c.digits << " " << c.width << "," << c.decimals;
  }
}

TEST(IsBlankQuery, BlanksCountAsNoQuery) {
  EXPECT_TRUE(IsBlankQuery(""));
  EXPECT_TRUE(IsBlankQuery("   "));
  EXPECT_FALSE(IsBlankQuery("  (PAID)"));
}

}  // namespace
}  // namespace varno
