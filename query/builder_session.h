#ifndef VARNO_QUERY_BUILDER_SESSION_H_
#define VARNO_QUERY_BUILDER_SESSION_H_

// For tests of the condition builder: the build section run on QUERY's working variables,
// with keys typed one at each wait, over a small staff table or a table written by hand.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "query/builder.h"
#include "query/test_session.h"
#include "query/value_list.h"
#include "runtime/base/date.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/runtime.h"
#include "screen/colors.h"
#include "screen/popups.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/wait_screens.h"

namespace varno::testing {

namespace staff {

// Positions of the staff table's fields in the field picker, in table order.
enum FieldPos {
  kName = 1,
  kLastname,
  kPrice,
  kTax,
  kQty,
  kHired,
  kPaid,
  kShipped,
  kNotes,
  kRemark
};

}  // namespace staff

// A REMARK wider than the 40 characters of a character entry; its 41st character would
// choose OR in the connector menu if it were typed there.
inline const std::string kLongRemark = std::string(40, 'r') + "ORDER";

// Keys as the user types them, each only once the program waits for it. A key code, a
// text and a run of keys all make one, so that a script reads as a list.
struct Keys {
  std::vector<int> codes;
  Keys(int code) : codes{code} {}
  Keys(const char* text) {
    for (const char* p = text; *p; ++p) codes.push_back(static_cast<unsigned char>(*p));
  }
  Keys(std::vector<int> v) : codes(std::move(v)) {}
};

// Picks the n-th entry of a list or menu whose highlight starts on the first.
inline Keys Pick(int n) {
  std::vector<int> k(static_cast<size_t>(n - 1), kDown);
  k.push_back(kEnter);
  return k;
}

inline const Keys kDone = kEnter;  // the connector menu starts on DONE

// QUERY's working variables over a small staff table, with the build section run as QUERY
// runs it: inside QUERY's private frame.
class Builder {
 public:
  // Over a table written by hand, for values only another program's bytes can hold.
  explicit Builder(const testing::RawDbf& table) {
    s_.dir().Write("nums.dbf", table.Bytes());
    s_.Use("nums");
    SetUp();
  }
  Builder() {
    s_.Open("staff",
            {{"NAME", 'C', 10},
             {"LASTNAME", 'C', 10},
             {"PRICE", 'N', 8, 2},
             {"TAX", 'N', 6, 2},
             {"QTY", 'N', 5},
             {"HIRED", 'D', 8},
             {"PAID", 'L', 1},
             {"SHIPPED", 'L', 1},
             {"NOTES", 'M', 10},
             {"REMARK", 'C', 50}},
            {{C("ED"), C("SMITH"), N(10), N(1.5), N(3), Value::Date(DayNumber(1992, 1, 10)),
              Value::Logical(true), Value::Logical(false), C("first"), C(kLongRemark)},
             {C("FRED"), C("JONES"), N(7.25), N(0.5), N(12), Value::Date(DayNumber(1993, 5, 1)),
              Value::Logical(false), Value::Logical(true), C(""), C("short")}});
    SetUp();
  }

  void SetUp() {
    RegisterPopups(rt());
    rt().procs.Add("Q_ALT_GET", OnScreen(Q_ALT_GET));
    rt().procs.Add("Q_CURR_GET", OnScreen(Q_CURR_GET));
    rt().procs.Add("Q_CURR_CNT", OnScreen(Q_CURR_CNT));
    INITPAL(rt(), {});
    DeclareBuilderVariables();
  }

  Runtime& rt() { return s_.rt(); }
  WaitScreensBackend& keys() { return s_.keys(); }
  const std::vector<ScreenBuffer>& waits() { return s_.keys().waits(); }
  std::string Var(std::string_view name) { return rt().vars.Get(name).text(); }
  // The first wait for a key, from wait `from` on, whose screen shows `text` at (row, col);
  // -1 when none does.
  int WaitShowing(int row, int col, std::string_view text, int from = 0) {
    for (int i = from; i < static_cast<int>(waits().size()); ++i) {
      if (TextAt(waits()[i], row, col, static_cast<int>(text.size())) == text) return i;
    }
    return -1;
  }

  // Runs the build section for menu choice `choice` on the query `start`, with the keys;
  // gives QUERY_EXP afterwards. Every key must have been read.
  std::string Run(int choice, const std::string& start, std::initializer_list<Keys> keys) {
    for (const Keys& k : keys) {
      for (int c : k.codes) s_.keys().PushKeysOnWait({c});
    }
    s_.set_query(start);
    rt().vars.Set("OLDQUERY", C(start));
    rt().vars.Set("MENUCHOICE", N(choice));
    BuildSection(rt());
    EXPECT_EQ(s_.keys().pending(), 0u) << "keys left unread";
    return s_.query();
  }

 private:
  static Value C(std::string s) { return Value::Char(std::move(s)); }
  static Value N(double n) { return Value::Number(n); }

  void DeclareBuilderVariables() {
    Memvars& v = rt().vars;
    for (const char* name :
         {"CHAR_KNT",  "NUM_KNT",    "DATE_KNT",  "LOGIC_KNT",  "CHAR_FLDS", "NUM_FLDS",
          "DATE_FLDS", "LOG_FLDS",   "CHAR_DESC", "NUM_DESC",   "DATE_DESC", "LOG_DESC",
          "OPERATE",   "OP_DESC",    "FIELDTYPE", "TEMP_VAL",   "OPERATOR",  "AND_OR",
          "OLDQUERY",  "MENUCHOICE", "FIELDNAME", "COMPARE_TO", "HOLD_QUERY"}) {
      v.DeclarePrivate(name);
    }
    for (const char* name : {"CHAR_FLDS", "NUM_FLDS", "DATE_FLDS", "LOG_FLDS", "CHAR_DESC",
                             "NUM_DESC", "DATE_DESC", "LOG_DESC"}) {
      v.Set(name, Value::NewArray(static_cast<size_t>(v.Get("FLD_COUNT").number())));
    }
    for (const char* name : {"CHAR_KNT", "NUM_KNT", "DATE_KNT", "LOGIC_KNT"}) v.Set(name, N(0));
    v.Set("OPERATE", Value::NewArray(10));
    v.Set("OP_DESC", Value::NewArray(10));
    for (const char* name : {"FIELDTYPE", "TEMP_VAL", "OPERATOR", "AND_OR"}) v.Set(name, C(""));
    Q_ALT_BLD(rt(), {});
  }

  testing::QuerySession s_;
};

}  // namespace varno::testing

#endif  // VARNO_QUERY_BUILDER_SESSION_H_
