// A keyboard monkey over the program: QUERY on the example tables, with every procedure
// of the program registered, driven by long seeded random key sequences (every key code,
// F2 and F3 in the value box, storms of Esc, pastes of 300 characters). After every key:
// the cursor is on the screen, QUERY_EXP holds at most 220 characters unless the query
// was edited, and the program has not ended unless Quit was chosen (in the menu or in the
// error dialog). After Quit the screen is exactly what it was before QUERY.
//
// Runs are seeded by their number, so a failure repeats with its seed; VARNO_MONKEY_RUNS
// and VARNO_MONKEY_KEYS (environment) make the run longer.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "query/query.h"
#include "runtime/display/key_codes.h"
#include "runtime/ui/runtime.h"
#include "screen/colors.h"
#include "shell/varno.h"
#include "tests/testing/reactive_backend.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;

constexpr size_t kQueryLimit = 220;
constexpr const char* kTables[] = {"CUSTOMER", "ORDERS", "PRODUCTS"};
constexpr const char* kPrompts[] = {"Build a new Query",
                                    "Add to current query",
                                    "Count # records which match current Query",
                                    "Zap (remove) existing Query",
                                    "Save current Query to disk",
                                    "Restore Query from disk",
                                    "Edit current Query",
                                    "View records which match current Query",
                                    "Quit"};

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Every key code the runtime knows, and the characters a user can type.
std::vector<int> AllKeys() {
  std::vector<int> keys;
  for (int k = 1; k <= 31; ++k) keys.push_back(k);  // Ctrl-A..Z, Esc, F1, Ctrl-Home...
  for (int f = 2; f <= 10; ++f) keys.push_back(FunctionKey(f));
  keys.push_back(kShiftTab);
  for (int c = 32; c < 256; ++c) keys.push_back(c);
  return keys;
}

bool MenuShowing(const ScreenBuffer& s) {
  for (int i = 0; i < 9; ++i) {
    std::string p = kPrompts[i];
    if (TextAt(s, 2 + i, 3, static_cast<int>(p.size())) != p) return false;
  }
  return true;
}

// The menu stands on Quit: its prompt shown unlike the one above it.
bool QuitHighlighted(const ScreenBuffer& s) {
  return MenuShowing(s) && s.AttrAt(10, 3) != s.AttrAt(9, 3) && s.AttrAt(9, 3) == s.AttrAt(8, 3);
}

bool ErrorDialogShowing(const ScreenBuffer& s) {
  return TextAt(s, 21, 27, 25) == "Quit     Retry     Ignore";
}

bool ValueBoxShowing(const ScreenBuffer& s) { return TextAt(s, 11, 10, 16) == "VALUE TO COMPARE"; }

bool EditShowing(const ScreenBuffer& s) { return TextAt(s, 13, 2, 12) == "[Edit Query]"; }

struct Totals {
  long keys = 0;
  long runs = 0;
  long quits = 0;
  long dialog_quits = 0;
  long dialogs = 0;
};

// One seeded run: QUERY on a table until Quit is chosen or the keys are spent, then Esc
// and Q until it ends.
class MonkeyRun {
 public:
  MonkeyRun(const std::string& dir, unsigned seed, long budget, Totals& totals)
      : random_(seed),
        budget_(budget),
        totals_(totals),
        t_([this](const ScreenBuffer& s, std::deque<int>& k) { Decide(s, k); },
           [this](const ScreenBuffer& s) { Watch(s); }) {
    table_ = kTables[seed % std::size(kTables)];
    (void)dir;
  }

  // "" when every check held; else what failed, with the last keys sent.
  std::string Run() {
    Runtime& rt = t_.rt;
    RegisterProgram(rt);
    INITCOL(rt, {});
    rt.set.Set(SetFlag::kConfirm, false);
    rt.set.Set(SetFlag::kBell, false);
    rt.set.Set(SetFlag::kScoreboard, false);
    rt.keys.SetTypeahead(50);
    rt.vars.DeclarePublic("QUERY_EXP");
    rt.vars.Set("QUERY_EXP", Value::Char(""));
    if (!rt.areas.Use(table_)) return "the example table " + table_ + " does not open";
    PaintScreen();
    const std::string before = rt.screen.SaveAll();
    const std::string colour = rt.screen.color();
    bool returned = false;
    try {
      QUERY(rt, {});
      returned = true;
    } catch (const ProgramExit&) {
      if (!ErrorDialogShowing(t_.backend->last_wait())) Fail("the program ended without Quit");
      ++totals_.dialog_quits;
    } catch (const BreakSignal&) {
      Fail("BREAK escaped QUERY");
    } catch (const Stop&) {
    } catch (const std::exception& e) {
      Fail(std::string("exception: ") + e.what());
    }
    if (returned) {
      const ScreenBuffer& last = t_.backend->last_wait();
      const int key = t_.backend->last_key();
      bool chose_quit =
          (key == 'Q' || key == 'q') ? MenuShowing(last) : key == kEnter && QuitHighlighted(last);
      if (!chose_quit) Fail("QUERY returned without Quit");
      if (rt.screen.SaveAll() != before) Fail("the screen after Quit is not the one before QUERY");
      if (rt.screen.color() != colour) Fail("the colour after Quit is not the one before QUERY");
      ++totals_.quits;
    }
    ++totals_.runs;
    return failure_;
  }

 private:
  struct Stop {};

  // A screen of random characters and colours, for Quit to put back.
  void PaintScreen() {
    ScreenBuffer& b = t_.rt.screen.buffer;
    for (int r = 0; r < ScreenBuffer::kRows; ++r) {
      for (int c = 0; c < ScreenBuffer::kCols; ++c) {
        b.Put(r, c, static_cast<char32_t>(random_() % 0x3000), static_cast<uint8_t>(random_()));
      }
    }
    b.cursor_row = static_cast<int>(random_() % 25);
    b.cursor_col = static_cast<int>(random_() % 80);
  }

  void Fail(const std::string& what) {
    if (!failure_.empty()) return;
    std::ostringstream s;
    s << what << " (table " << table_ << ", key " << sent_ << "; last keys:";
    for (int k : recent_) s << ' ' << k;
    s << ")\nthe screen at the last wait:\n";
    const ScreenBuffer& last = t_.backend->last_wait();
    for (int r = 0; r < ScreenBuffer::kRows; ++r) s << last.RowText(r) << "\n";
    failure_ = s.str();
  }

  void Watch(const ScreenBuffer& s) {
    if (s.cursor_row < 0 || s.cursor_row >= ScreenBuffer::kRows || s.cursor_col < 0 ||
        s.cursor_col >= ScreenBuffer::kCols) {
      Fail("the cursor left the screen");
    }
    const Value q = t_.rt.vars.Get("QUERY_EXP");
    if (q.is_text() && q.text().size() > kQueryLimit && !edited_) {
      Fail("QUERY_EXP grew to " + std::to_string(q.text().size()) + " characters");
    }
  }

  int Pick(const std::vector<int>& from) { return from[random_() % from.size()]; }

  void Decide(const ScreenBuffer& s, std::deque<int>& keys) {
    if (!failure_.empty()) throw Stop{};
    if (EditShowing(s)) edited_ = true;
    if (ErrorDialogShowing(s)) ++totals_.dialogs;
    if (sent_ >= budget_) {
      // Spent: Esc and Q (which leaves the record viewer too) until QUERY ends.
      if (sent_ > budget_ + 2000) {
        Fail("Esc and Q do not end QUERY");
        throw Stop{};
      }
      keys.push_back(sent_ % 3 == 0 ? 'Q' : kEsc);
    } else {
      static const std::vector<int> kAll = AllKeys();
      static const std::vector<int> kMenuLetters = {'B', 'a', 'C', 'z', 's', 'R', 'e', 'V'};
      const unsigned roll = random_() % 1000;
      if (ValueBoxShowing(s) && roll < 300) {
        keys.push_back(roll % 2 ? kF2 : kF3);
      } else if (roll < 20) {
        for (int i = 0, n = 5 + static_cast<int>(random_() % 30); i < n; ++i) keys.push_back(kEsc);
      } else if (roll < 30 && !MenuShowing(s)) {
        for (int i = 0; i < 300; ++i) keys.push_back(32 + static_cast<int>(random_() % 95));
      } else if (roll < 200 && MenuShowing(s)) {
        keys.push_back(Pick(kMenuLetters));
      } else if (roll < 500) {
        keys.push_back(Pick({kEnter, kEsc, kUp, kDown, kLeft, kRight, kPgUp, kPgDn, kHome, kEnd}));
      } else {
        keys.push_back(Pick(kAll));
      }
    }
    // Quit ends the run: before the keys are spent, the menu mostly refuses to take it.
    if (sent_ < budget_ && keys.size() == 1 && random_() % 10 != 0) {
      int& k = keys.front();
      if (MenuShowing(s) && (k == 'Q' || k == 'q')) k = 'V';
      if (QuitHighlighted(s) && k == kEnter) k = kUp;
    }
    sent_ += static_cast<long>(keys.size());
    totals_.keys += static_cast<long>(keys.size());
    for (int k : keys) {
      recent_.push_back(k);
      if (recent_.size() > 40) recent_.pop_front();
    }
  }

  std::mt19937 random_;
  long budget_;
  Totals& totals_;
  testing::ReactiveRuntime t_;
  std::string table_;
  long sent_ = 0;
  bool edited_ = false;
  std::deque<int> recent_;
  std::string failure_;
};

class Monkey : public ::testing::Test {
 protected:
  Monkey() : cd_(dir_.path()) {
    EXPECT_EQ(
        std::system((std::string(VARNO_EXAMPLES) + " " + dir_.path() + " >/dev/null").c_str()), 0);
  }
  std::string Run(unsigned seed, long keys) {
    return MonkeyRun(dir_.path(), seed, keys, totals_).Run();
  }

  testing::TempDir dir_;
  testing::ChangeDir cd_;
  Totals totals_;
};

TEST_F(Monkey, RandomKeysNeverBreakTheProgram) {
  const long runs = EnvNumber("VARNO_MONKEY_RUNS", 40);
  const long keys = EnvNumber("VARNO_MONKEY_KEYS", 5000);
  for (long seed = 1; seed <= runs; ++seed) {
    std::string failure = Run(static_cast<unsigned>(seed), keys);
    ASSERT_EQ(failure, "") << "seed " << seed << " of " << keys << " keys";
  }
  std::printf(
      "monkey: %ld runs, %ld keys sent, %ld quit from the menu, %ld from the error "
      "dialog, %ld error dialogs\n",
      totals_.runs, totals_.keys, totals_.quits, totals_.dialog_quits, totals_.dialogs);
}

}  // namespace
}  // namespace varno
