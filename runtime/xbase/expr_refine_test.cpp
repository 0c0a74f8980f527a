// The faster nodes that compiling makes (constants worked out, fields read in place,
// chains) against the general ones: every expression of a table gives the same value,
// the same errors and the same dump both ways, on every record of a table of awkward
// bytes, in each kind of code page, with SET EXACT off and on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/codepage.h"
#include "runtime/base/number_text.h"
#include "runtime/xbase/core.h"
#include "runtime/xbase/expr.h"
#include "runtime/xbase/scan_engine.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

// NAME's 8 bytes: text written in the table's code page (where it has the characters,
// else left out), or bytes as they stand.
struct Name {
  std::string text;
  bool raw = false;
};

const Name kNames[] = {
    {"ED"},
    {""},
    {std::string(8, '\0'), true},
    {" ED"},
    {"ÉD"},
    {"éd"},
    {"\t\r\nx", true},
    {"edward"},
    {"東京"},
    {"\xFF\xC3"
     "ED",
     true},
    {"ED\xFF"
     "abcde",
     true},
    {"QUÉBEC"},
    {"Ed É"},
    {"ED      ", true},
    {"\x81\x40"
     "AB",
     true},
    {"ÀB"},
};
const char* const kPrices[] = {"   1.50", "       ", "  -0.50", "-  1.00", "0000010",
                               "  1e2  ", " 12.345", "abc    ", "  10.00", "99999.9",
                               "  0.00 ", "-99.99 ", "  1 0  "};
const char* const kCosts[] = {"    100.00",         "1234567.89", "-999999.99", "12345678.9",
                              "     -0.00",         "9999999999", "          ", "   1 00.00",
                              "     0.005",         "  -1234.50", "       .50", "      -.50",
                              "\0\0\0\0\0\0\0\0.00"};
const char* const kDates[] = {"19920110", "        ", "19921340", "2023 101",
                              "20000229", "19991231", "20000101", "00000101",
                              "20230229", "19990431", "2000013X"};
const char kLogicals[] = {'T', 'F', '?', 'y', ' ', 'N', 't'};

// The table CASES.DBF in code page `cp` (by its .cpg), of records mixing the lists above.
void WriteTable(const testing::TempDir& dir, const std::string& cp) {
  const CodePage* page = CodePage::Named(cp);
  ASSERT_NE(page, nullptr) << cp;
  testing::RawDbf t;
  t.fields = {{"NAME", 'C', 8},
              {"PRICE", 'N', 7, 2},
              {"HIRED", 'D', 8},
              {"PAID", 'L', 1},
              {"COST", 'N', 10, 2},
              {"NOTE", 'C', 24}};
  for (size_t i = 0; i < 40; ++i) {
    const Name& name = kNames[i % std::size(kNames)];
    std::string bytes = name.text;
    if (!name.raw) {
      bytes.clear();
      if (!page->EncodeField(name.text, 8, bytes)) bytes = "?";
    }
    bytes.resize(8, ' ');
    std::string record = i % 7 == 3 ? "*" : " ";
    record += bytes;
    record += kPrices[(i * 5) % std::size(kPrices)];
    record += kDates[(i * 3) % std::size(kDates)];
    record += kLogicals[i % std::size(kLogicals)];
    record += std::string(kCosts[(i * 7) % std::size(kCosts)], 10);
    // NAME's bytes again at each place in a wider field.
    std::string note = std::string(i % 17, '.') + bytes;
    note.resize(24, ' ');
    record += note;
    t.records.push_back(record);
  }
  dir.Write("cases.dbf", t.Bytes());
  dir.Write("cases.cpg", cp + "\n");
}

const char* const kExpressions[] = {
    // Character fields against constants.
    "NAME=\"ED\"",
    "NAME=\"\"",
    "NAME=\"ED  \"",
    "NAME==\"ED\"",
    "NAME==\"ED      \"",
    "NAME<>\"ED\"",
    "NAME<\"F\"",
    "NAME>=\"ÉD\"",
    "NAME<=\"é\"",
    "NAME>\"Ed\"",
    "NAME=\"É\"",
    "NAME=\"ÉD\"",
    "NAME==\"ÉD      \"",
    "NAME==\"ÉD     \"",
    "NAME=\"ÉD       \"",
    "NAME=\"QUÉBEC  \"",
    "NAME==\"QUÉBEC  \"",
    "NAME=\"€\"",
    "NAME=\"東京\"",
    "NAME=\"\xEF\xBF\xBD\"",
    "NAME=\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
    "NAME=\"ED\"+\"W\"",
    "NAME=\"♪\"",
    "NAME=\"○\"",
    // Substrings.
    "\"D\"$NAME",
    "\"É\"$NAME",
    "\" \"$NAME",
    "\"ED \"$NAME",
    "\"D      \"$NAME",
    "\"東\"$NAME",
    "\"?\"$NAME",
    "\"\"$NAME",
    "\"\xEF\xBF\xBD\"$NAME",
    "\"AB\"$NAME",
    "\"@\"$NAME",
    "\"ÀB\"$NAME",
    "SUBSTR(\"XEDX\",2,2)$NAME",
    "\"ED\"$NOTE",
    "\"DW\"$NOTE",
    "\".E\"$NOTE",
    "\"ÉD\"$NOTE",
    "\"EDWARD\"$NOTE",
    "\"d  \"$NOTE",
    "\"東京\"$NOTE",
    // Upper case.
    "UPPER(NAME)=\"ED\"",
    "UPPER(NAME)=\"ÉD\"",
    "UPPER(NAME)==\"EDWARD  \"",
    "UPPER(NAME)<\"M\"",
    "\"ED\"$UPPER(NAME)",
    "\"É\"$UPPER(NAME)",
    "UPPER(NAME)=\"ed\"",
    "UPPER(NAME)<>\"ED\"",
    "UPPER(NAME)=\"\"",
    "UPPER(NAME)=\"EDWARD  X\"",
    "UPPER(NAME)<>\"QU\"",
    "UPPER(\"ed\")=UPPER(NAME)",
    // Numbers, dates, logicals.
    "PRICE=0",
    "PRICE>=1.5",
    "PRICE<-1",
    "PRICE=-0.5",
    "PRICE<>10",
    "PRICE>99999",
    "PRICE=12.345",
    "PRICE<=-99.99",
    "PRICE==100",
    "PRICE>ROUND(1.456,2)",
    "COST>=100",
    "COST<0",
    "COST=1234567.89",
    "COST<>-0.5",
    "COST>9999999",
    "COST=0",
    "COST<-1234.5",
    "COST>=0.5",
    "COST=100.001",
    "HIRED=CTOD(\"01/10/1992\")",
    "HIRED<CTOD(\"01/01/1993\")",
    "HIRED>=CTOD(\"\")",
    "HIRED=CTOD(\"\")",
    "HIRED>CTOD(\"12/31/1999\")",
    "HIRED<>CTOD(\"02/29/2000\")",
    "PAID",
    "PAID=.T.",
    "PAID<>.F.",
    "PAID<.T.",
    "!PAID",
    // Emptiness and the deletion flag.
    "EMPTY(NAME)",
    "EMPTY(PRICE)",
    "EMPTY(HIRED)",
    "EMPTY(PAID)",
    "DELETED()",
    ".NOT.DELETED()",
    // Chains, with and without one set of texts.
    "NAME=\"ED\".OR.NAME=\"AL\".OR.NAME=\"É\".OR.NAME=\"东\"",
    "NAME=\"ED\".OR.NAME=\"ÉD\".OR.NAME=\"Q\".OR.NAME=\"\"",
    "NAME=\"ed\".OR.NAME=\"   \"",
    "NAME=\"ED\".OR.PRICE>1.OR.DELETED()",
    "NAME=\"ED\".AND.PRICE>1.AND..NOT.PAID",
    "NAME=\"ED\".OR.NAME==\"ED\".OR.NAME<>\"X\"",
    "NAME=\"edward  \".OR.NAME=\"ED\".OR.NAME=\"東京\".OR.NAME=\"EDWARD\"",
    "NAME=\"ED\".OR.NAME=\"EDWARDSON\"",
    "PRICE>=1.AND.PRICE<12.AND.NAME=\"ED\"",
    // Ranges of one numeric field: either order, bounds met, equal, empty or crossed,
    // negative, blank, constants past the field's decimals, inside longer chains.
    "PRICE>=1.5.AND.PRICE<10",
    "PRICE<10.AND.PRICE>=1.5",
    "PRICE>1.5.AND.PRICE<=10",
    "PRICE<=10.AND.PRICE>1.5",
    "PRICE>=10.AND.PRICE<=10",
    "PRICE>=10.AND.PRICE<10",
    "PRICE>10.AND.PRICE<10",
    "PRICE>12.AND.PRICE<1",
    "PRICE>=0.AND.PRICE<=0",
    "PRICE>-100.AND.PRICE<0",
    "PRICE>=-0.5.AND.PRICE<1.5",
    "PRICE>=-99.99.AND.PRICE<=-0.5",
    "PRICE>1.455.AND.PRICE<12.345",
    "PRICE>=12.345.AND.PRICE<=12.345",
    "PRICE>1.AND.PRICE>=10",
    "PRICE<99999.9.AND.PRICE<=100",
    "PRICE>=1.AND.PRICE<100.AND.PRICE>5",
    "COST>=-999999.99.AND.COST<1234567.89",
    "COST>0.004.AND.COST<0.006",
    "COST>-1.AND.COST<=0",
    "COST>=100.AND.COST<9999999999",
    "NAME=\"ED\".AND.PRICE>=1.AND.PRICE<12.AND..NOT.PAID",
    "PAID.AND.COST>=0.AND.COST<1000000",
    "PRICE>=1.AND.COST<100",
    "PRICE>=ROUND(1.456,2).AND.PRICE<ABS(-12)",
    "PRICE>=1.AND.PRICE<12.OR.PRICE>99999",
    "(PRICE>=1.AND.PRICE<12).AND.(PRICE>1.5.AND.PRICE<=10)",
    // Errors: types that do not match, a term that is not logical.
    "PRICE=\"1\"",
    "NAME>1",
    "NAME=\"ED\".AND.PRICE",
    "PRICE>0.OR.NAME.OR.PAID",
    "HIRED=1",
    "PRICE>=1.AND.PRICE<12.AND.PRICE",
    "PRICE>=1.AND.PRICE<\"12\"",
    "PRICE>=\"1\".AND.PRICE<12",
    "PRICE>=1.AND.PRICE<12.AND.NAME>1",
    // A function with a prepared form, its second argument constant or not.
    "BEGINS(NAME,\"ED\")",
    "BEGINS(NAME,\"\")",
    "BEGINS(PRICE,\"1\")",
    "BEGINS(NAME,NAME)",
    "BEGINS(NAME,\"E\").AND.PAID",
};

struct Outcome {
  bool value = false;
  bool given_up = false;
  bool operator==(const Outcome&) const = default;
};

class RefineTest : public ::testing::TestWithParam<const char*> {
 protected:
  RefineTest() {
    // BEGINS(a, b): whether text a begins with text b, with a form prepared for b.
    t.rt.procs.AddFunction(
        "BEGINS",
        [](Core& rt, Args args) {
          for (;;) {
            if (args.size() == 2 && args[0].is_text() && args[1].is_text()) {
              return Value::Logical(args[0].text().starts_with(args[1].text()));
            }
            RuntimeError e{ErrorClass::kExpr, "type mismatch", "BEGINS(_1, _2)", {}};
            if (!rt.errors.Raise(e)) return Value::Logical(false);
          }
        },
        [](std::string_view b) {
          return [prefix = std::string(b)](std::string_view a) { return a.starts_with(prefix); };
        });
    for (const char* name : {"EXPR_ERROR", "UNDEF_ERRO", "MISC_ERROR", "DB_ERROR"}) {
      t.rt.procs.Add(name, [this, name](Core&, Args args) {
        std::string s = name;
        for (size_t i = 2; i < args.size(); ++i) s += "|" + DisplayText(args[i]);
        errors.push_back(s);
        return Value::Logical(false);
      });
    }
  }
  std::unique_ptr<CompiledExpr> Compile(const std::string& text, bool fast) {
    t.rt.expr.fast_paths = fast;
    auto c = t.rt.expr.Compile(text);
    EXPECT_TRUE(c.ok()) << text;
    return c.ok() ? std::move(*c) : nullptr;
  }

  testing::TempDir dir;
  testing::TestCore t;
  std::vector<std::string> errors;
};

TEST_P(RefineTest, FastAndGeneralNodesAgreeOnEveryRecord) {
  WriteTable(dir, GetParam());
  ASSERT_TRUE(t.rt.areas.Use(dir.File("cases.dbf")));
  WorkArea& area = t.rt.areas.current();
  ASSERT_EQ(area.lastrec(), 40u);
  for (const char* text : kExpressions) {
    auto fast = Compile(text, true), general = Compile(text, false);
    ASSERT_TRUE(fast && general);
    EXPECT_EQ(fast->Dump(), general->Dump()) << text;
    t.rt.expr.fast_paths = true;
    const std::string fast_type = t.rt.expr.TypeOf(text);
    t.rt.expr.fast_paths = false;
    EXPECT_EQ(fast_type, t.rt.expr.TypeOf(text)) << text;
    // SET EXACT, then SET DECIMALS and SET FIXED, which compares must not heed.
    for (int way = 0; way < 3; ++way) {
      const bool exact = way == 1;
      t.rt.set.Set(SetFlag::kExact, exact);
      t.rt.set.Set(SetFlag::kFixed, way == 2);
      t.rt.set.decimals = way == 2 ? 0 : 2;
      for (area.GoTop(); !area.eof(); area.Skip(1)) {
        errors.clear();
        Outcome a{fast->EvalCondition(), fast->given_up()};
        const std::vector<std::string> fast_errors = errors;
        errors.clear();
        Outcome b{general->EvalCondition(), general->given_up()};
        EXPECT_TRUE(a == b) << text << " on record " << area.recno() << " in " << GetParam()
                            << " way " << way << ": " << a.value << " "
                            << b.value;
        EXPECT_EQ(fast_errors, errors) << text << " on record " << area.recno();
      }
    }
    t.rt.set.Set(SetFlag::kExact, false);
    t.rt.set.Set(SetFlag::kFixed, false);
    t.rt.set.decimals = 2;
  }
}

// The faster nodes hold nothing an evaluation writes: threads scanning the table at once
// count what the general nodes count record by record.
TEST_P(RefineTest, ThreadsCountWhatTheGeneralNodesCount) {
  WriteTable(dir, GetParam());
  ASSERT_TRUE(t.rt.areas.Use(dir.File("cases.dbf")));
  WorkArea& area = t.rt.areas.current();
  for (const char* text : kExpressions) {
    auto general = Compile(text, false);
    errors.clear();
    uint64_t expected = 0;
    for (area.GoTop(); !area.eof(); area.Skip(1)) expected += general->EvalCondition();
    if (!errors.empty()) continue;  // errors are raised on the calling thread alone
    auto fast = Compile(text, true);
    CountSink count;
    ScanOptions options;
    options.threads = 4;
    options.block_records = 3;
    RunScan(area, fast.get(), count, options);
    EXPECT_EQ(count.count(), expected) << text << " in " << GetParam();
  }
}

// Scans decide runs of records at once: the records they find, in either direction,
// passing over deleted ones or not, on one thread or several, are those the general nodes
// find record by record, with the same errors raised (the handlers here give up, which
// ends a scan).
TEST_P(RefineTest, ScansFindWhatTheGeneralNodesFind) {
  WriteTable(dir, GetParam());
  ASSERT_TRUE(t.rt.areas.Use(dir.File("cases.dbf")));
  WorkArea& area = t.rt.areas.current();
  for (const char* text : kExpressions) {
    auto general = Compile(text, false), fast = Compile(text, true);
    ASSERT_TRUE(general && fast);
    for (int way = 0; way < 8; ++way) {
      const bool exact = way & 1, backward = way & 2, skip_deleted = way & 4;
      t.rt.set.Set(SetFlag::kExact, exact);
      errors.clear();
      std::vector<uint32_t> expected;
      for (uint32_t r = 1; r <= area.lastrec(); ++r) {
        area.Goto(backward ? area.lastrec() + 1 - r : r);
        if (skip_deleted && area.deleted()) continue;
        if (general->EvalCondition()) expected.push_back(area.recno());
        if (general->given_up()) break;  // as the scan ends
      }
      const std::vector<std::string> expected_errors = errors;
      for (const auto& [threads, block] : {std::pair{1, 0u}, {4, 3u}, {2, 16u}}) {
        errors.clear();
        std::vector<uint32_t> found;
        EachMatchSink each([&](uint32_t r) {
          found.push_back(r);
          return true;
        });
        ScanOptions o;
        o.backward = backward;
        if (backward) o.from = area.lastrec(), o.to = 1;
        o.skip_deleted = skip_deleted;
        o.threads = threads;
        o.block_records = block;
        RunScan(area, fast.get(), each, o);
        const std::string what = std::string(text) + " in " + GetParam() + " way " +
                                 std::to_string(way) + " threads " + std::to_string(threads);
        EXPECT_EQ(found, expected) << what;
        EXPECT_EQ(errors, expected_errors) << what;
      }
    }
    t.rt.set.Set(SetFlag::kExact, false);
  }
}

// A chain means what its nested pairs mean: terms after the deciding one are tested when
// they call a user function, and a term that is not logical raises with the terms before
// it as the left operand (shown by value, or as ... when they call a user function).
TEST(Chain, TestsAndRaisesAsItsPairsWould) {
  const struct {
    const char* text;
    int calls;
    const char* errors;
  } kCases[] = {
      {"F.AND.T.AND.CNT()", 1, ""},
      {"T.OR.F.OR.CNT().OR.CNT()", 2, ""},
      {"F.AND.N", 0, ""},
      {"F.AND.CNT().AND.N", 1, ""},
      {"T.AND.T.AND.N", 0, "_1 .AND. _2|.T.|1"},
      {"T.AND.N.AND.T", 0, "_1 .AND. _2|.T.|1"},
      {"N.AND.T.AND.T", 0, "_1 .AND. _2|1|.T."},
      {"F.OR.F.OR.F.OR.N", 0, "_1 .OR. _2|.F.|1"},
      {"CNT().AND.T.AND.N", 1, "... .AND. _2|NIL|1"},
      {"T.OR.CNT().OR.N", 1, ""},
  };
  for (const auto& k : kCases) {
    testing::TestCore t;
    int calls = 0;
    std::string errors;
    t.rt.procs.AddFunction("CNT", [&](Core&, Args) {
      ++calls;
      return Value::Logical(true);
    });
    t.rt.procs.Add("EXPR_ERROR", [&](Core&, Args args) {
      for (size_t i = 3; i < args.size(); ++i) {
        const std::string shown = DisplayText(args[i]);
        errors += (i > 3 ? "|" : "") + shown.substr(shown.find_first_not_of(' '));
      }
      return Value::Logical(false);
    });
    t.rt.vars.Set("T", Value::Logical(true));
    t.rt.vars.Set("F", Value::Logical(false));
    t.rt.vars.Set("N", Value::Number(1));
    auto c = t.rt.expr.Compile(k.text);
    ASSERT_TRUE(c.ok()) << k.text;
    (*c)->EvalCondition();
    EXPECT_EQ(calls, k.calls) << k.text;
    EXPECT_EQ(errors, k.errors) << k.text;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, RefineTest,
                         ::testing::Values("437", "1252", "UTF-8", "Shift_JIS"));

}  // namespace
}  // namespace varno
