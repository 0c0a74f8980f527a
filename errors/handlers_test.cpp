/*
 * Raises errors through the runtime's error protocol with the handlers registered, and checks what
 * becomes of them. Raise queues the keys for the warning box and folds a returned answer or a
 * caught exception into one Outcome, so a test can compare a single value. ErrorOf supplies a
 * sample error for each class. Other tests read the screen as it stood while the box waited, or
 * look for the absence of a wait as proof that no box came up.
 */
#include "errors/handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/display/key_codes.h"
#include "runtime/xbase/args.h"
#include "runtime/xbase/error_protocol.h"
#include "tests/testing/wait_screens.h"

namespace varno {
namespace {

using testing::TextAt;
using testing::WaitScreensRuntime;

// The first two stand for the protocol's returned answer, the last two for BreakSignal and
// ProgramExit.
enum class Outcome { kRetry, kGiveUp, kBreak, kExit };

// Comparing names instead of enum values makes a failed check print words.
const char* Name(Outcome o) {
  switch (o) {
    case Outcome::kRetry:
      return "retry";
    case Outcome::kGiveUp:
      return "give up";
    case Outcome::kBreak:
      return "break";
    case Outcome::kExit:
      return "exit";
  }
  return "?";
}

// What the runtime makes of an error raised through the protocol with the handlers in
// place and `keys` typed in the warning box.
Outcome Raise(WaitScreensRuntime& t, const RuntimeError& e, std::initializer_list<int> keys) {
  // The keys must be queued before the error is raised, because the box waits for its answer
  // inside that call.
  RegisterErrorHandlers(t.rt);
  t.backend->PushKeysOnWait(keys);
  try {
    return t.rt.errors.Raise(e) ? Outcome::kRetry : Outcome::kGiveUp;
  } catch (const BreakSignal&) {
    return Outcome::kBreak;
  } catch (const ProgramExit&) {
    return Outcome::kExit;
  }
}

RuntimeError ErrorOf(ErrorClass kind) {
  switch (kind) {
    case ErrorClass::kExpr:
      return {kind, "type mismatch", "_1 + _2", {Value::Char("A"), Value::Number(1)}};
    case ErrorClass::kUndef:
      return {kind, "undefined identifier", "_1", {Value::Char("NAMEX")}};
    case ErrorClass::kOpen:
      return {kind, "open error", "USE", {Value::Char("CUST.DBF")}};
    case ErrorClass::kDb:
      return {kind, "database required", "", {}};
    case ErrorClass::kMisc:
      return {kind, "RUN error", "RUN", {}};
    case ErrorClass::kPrint:
      return {kind, "", "", {}};
  }
  return {};
}

TEST(Handlers, AnswersByClassAndChoice) {
  // The bar starts on Quit, so Enter alone picks it; Right moves on to Retry and End jumps to
  // Ignore, the last choice.
  const std::initializer_list<int> kQuit = {kEnter}, kEsc1 = {kEsc}, kRetry = {kRight, kEnter},
                                   kIgnore = {kEnd, kEnter};
  const struct {
    ErrorClass kind;
    Outcome retry, ignore;
  } kCases[] = {
      {ErrorClass::kOpen, Outcome::kRetry, Outcome::kGiveUp},
      {ErrorClass::kUndef, Outcome::kRetry, Outcome::kBreak},
      {ErrorClass::kPrint, Outcome::kRetry, Outcome::kBreak},
      {ErrorClass::kExpr, Outcome::kBreak, Outcome::kBreak},
      // The runtime ends the program on any answer to these two, but abandoning comes first.
      {ErrorClass::kDb, Outcome::kExit, Outcome::kBreak},
      {ErrorClass::kMisc, Outcome::kExit, Outcome::kBreak},
  };
  for (const auto& c : kCases) {
    const char* name = HandlerName(c.kind);
    // Quit and Esc end the program whatever the class, so the table has no column for them.
    for (auto keys : {kQuit, kEsc1}) {
      WaitScreensRuntime t;
      EXPECT_EQ(Name(Raise(t, ErrorOf(c.kind), keys)), Name(Outcome::kExit)) << name;
    }
    WaitScreensRuntime retry;
    EXPECT_EQ(Name(Raise(retry, ErrorOf(c.kind), kRetry)), Name(c.retry)) << name;
    WaitScreensRuntime ignore;
    EXPECT_EQ(Name(Raise(ignore, ErrorOf(c.kind), kIgnore)), Name(c.ignore)) << name;
  }
}

TEST(Handlers, BoxShowsWhatTheHandlerReceived) {
  const struct {
    ErrorClass kind;
    const char* rows[5];  // Information, Code 1 to Code 4
  } kCases[] = {
      {ErrorClass::kExpr, {"type mismatch", "_1 + _2", "A", "         1", "<none>"}},
      {ErrorClass::kUndef, {"undefined identifier", "_1", "NAMEX", "<none>", "<none>"}},
      {ErrorClass::kOpen, {"open error", "USE", "CUST.DBF", "<none>", "<none>"}},
      {ErrorClass::kDb, {"database required", "<none>", "<none>", "<none>", "<none>"}},
      {ErrorClass::kMisc, {"RUN error", "RUN", "<none>", "<none>", "<none>"}},
      {ErrorClass::kPrint, {"<none>", "<none>", "<none>", "<none>", "<none>"}},
  };
  for (const auto& c : kCases) {
    WaitScreensRuntime t;
    Raise(t, ErrorOf(c.kind), {kEnter});
    const ScreenBuffer& s = t.backend->last_wait();
    EXPECT_EQ(TextAt(s, 5, 32, 10), "<startup> ");
    EXPECT_EQ(TextAt(s, 6, 32, 2), "0 ");
    for (int i = 0; i < 5; ++i) {
      // The added blank makes sure that the value ends there and is not the start of a longer one.
      std::string want = std::string(c.rows[i]) + " ";
      EXPECT_EQ(TextAt(s, 7 + i, 32, static_cast<int>(want.size())), want)
          << HandlerName(c.kind) << " row " << 7 + i;
    }
  }
}

TEST(Handlers, OutputGoesToTheScreenForTheBox) {
  WaitScreensRuntime t;
  t.rt.set.device = Device::kPrinter;
  Raise(t, ErrorOf(ErrorClass::kUndef), {kRight, kEnter});
  // The device is not switched back to the printer after the box.
  EXPECT_EQ(t.rt.set.device, Device::kScreen);
}

TEST(Handlers, LockedTableIsNotOpenedWithoutABox) {
  WaitScreensRuntime t;
  t.rt.files.set_neterr(true);
  // No keys are queued, since OPEN_ERROR must answer .F. before it gets to the box.
  EXPECT_EQ(Raise(t, ErrorOf(ErrorClass::kOpen), {}), Outcome::kGiveUp);
  EXPECT_TRUE(t.backend->waits().empty());

  RuntimeError other = ErrorOf(ErrorClass::kOpen);
  // The network error flag is still set, but with a model other than "USE" it no longer matters.
  other.model = "SET INDEX";
  EXPECT_EQ(Raise(t, other, {kRight, kEnter}), Outcome::kRetry);
  EXPECT_FALSE(t.backend->waits().empty());
}

TEST(Handlers, WatchedPrinterFaultSetsTheFlagWithoutABox) {
  WaitScreensRuntime t;
  // The handler sets L_PERR only if it exists. It is created outside the block so that it can
  // still be read once the caller has ended.
  t.rt.vars.Set("L_PERR", Value::Logical(false));
  {
    Runtime::Proc caller(t.rt, "REPORT");
    t.rt.vars.Set("L_LERR", Value::Logical(true));
    EXPECT_EQ(Raise(t, ErrorOf(ErrorClass::kPrint), {}), Outcome::kBreak);
  }
  EXPECT_TRUE(t.rt.vars.Get("L_PERR").logical());
  EXPECT_TRUE(t.backend->waits().empty());

  // Not watching (L_LERR gone, or .F.): the box comes up.
  for (bool define : {false, true}) {
    WaitScreensRuntime u;
    // The first round leaves L_LERR undefined and the second makes it .F.; the handler must treat
    // both as not watching.
    if (define) u.rt.vars.Set("L_LERR", Value::Logical(false));
    EXPECT_EQ(Raise(u, ErrorOf(ErrorClass::kPrint), {kRight, kEnter}), Outcome::kRetry);
    EXPECT_FALSE(u.backend->waits().empty());
  }
}

TEST(Handlers, RegisteredUnderTheirNames) {
  WaitScreensRuntime t;
  RegisterErrorHandlers(t.rt);
  for (const char* name :
       {"expr_error", "undef_error", "open_error", "db_error", "misc_error", "print_error"}) {
    // The lookup uses lower case and full names, while two handlers are registered as PRINT_ERRO
    // and UNDEF_ERRO, so it has to find them by their first ten letters.
    EXPECT_NE(t.rt.procs.Find(name), nullptr) << name;
  }
  EXPECT_EQ(ERRORSYS(t.rt, {}).text(), "");
}

}  // namespace
}  // namespace varno
