/*
 * Tests aliases, moves, writes and error handling of the work areas, mostly on real table files in
 * a temporary directory. MakeTable writes a file whose field N holds each record's own number. A
 * TestCore then opens it through areas.Use, and the test drives the area and checks where it
 * stands. To catch raised errors, procedures named DB_ERROR, MISC_ERROR or OPEN_ERROR are added to
 * the core; they record what they were told, and the answer of OPEN_ERROR decides whether Use
 * tries again.
 */
#include "runtime/xbase/workareas.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/base/text.h"
#include "runtime/base/unique_fd.h"
#include "runtime/xbase/core.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::ChangeDir;
using testing::TempDir;
using testing::TestCore;

// A table of `n` records with field N = record number; the records in `deleted` deleted.
void MakeTable(const std::string& path, int n, std::initializer_list<int> deleted = {}) {
  // A failed ASSERT_TRUE in a helper returns from the helper only; the test that called it goes
  // on.
  ASSERT_TRUE(DbfTable::Create(path, {{"N", 'N', 5}, {"NAME", 'C', 8}}).ok());
  auto t = DbfTable::Open(path);
  ASSERT_TRUE(t.ok());
  DbfCursor at(**t);
  DbfWriter w(**t);
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(w.AppendBlank(at).ok());
    ASSERT_TRUE(w.Replace(at, 0, Value::Number(i)).ok());
  }
  for (int d : deleted) {
    at.Goto(static_cast<uint32_t>(d));
    ASSERT_TRUE(w.SetDeleted(at, true).ok());
  }
}

double N(WorkArea& a) { return a.cursor()->FieldValue(0).number(); }

// The procedure captures `this`, so a Handlers object must stay in place while the core can still
// raise errors. `opens`, `model` and `file` are filled by the OPEN_ERROR procedure of the one test
// that needs them.
struct Handlers {
  explicit Handlers(Core& rt) {
    rt.procs.Add("DB_ERROR", [this](Core&, Args args) {
      db_info = args[2].text();
      return Value::Logical(true);
    });
  }
  int opens = 0;
  std::string model, file, db_info;
};

TEST(WorkAreas, UseSelectAndAliases) {
  TempDir dir;
  ChangeDir cd(dir.path());
  MakeTable("cust.dbf", 3);
  MakeTable("2nd-table.dbf", 1);
  TestCore t;
  WorkAreas& areas = t.rt.areas;
  ASSERT_TRUE(areas.Use("CUST"));  // found ignoring case, .DBF added
  EXPECT_EQ(areas.current().alias(), "CUST");
  EXPECT_EQ(areas.current().lastrec(), 3u);
  EXPECT_EQ(areas.current().recno(), 1u);

  ASSERT_TRUE(areas.Select(0));
  EXPECT_EQ(areas.current_number(), 2);
  ASSERT_TRUE(areas.Use("2nd-table.dbf"));
  EXPECT_EQ(areas.current().alias(), "_2ND_TABLE");
  ASSERT_TRUE(areas.Select(0));
  EXPECT_EQ(areas.current_number(), 3);

  EXPECT_TRUE(areas.SelectAlias("cust "));
  EXPECT_EQ(areas.current_number(), 1);
  // No table has the alias B, so the letter stands for area 2.
  EXPECT_TRUE(areas.SelectAlias("b"));
  EXPECT_EQ(areas.current_number(), 2);
  EXPECT_TRUE(areas.SelectAlias("7"));
  EXPECT_EQ(areas.current_number(), 7);
  EXPECT_FALSE(areas.SelectAlias("NOSUCH"));
  EXPECT_EQ(areas.current_number(), 7);
  EXPECT_FALSE(areas.Select(251));

  EXPECT_EQ(areas.Alias(1), "CUST");
  EXPECT_EQ(areas.Alias(7), "");
  ASSERT_NE(areas.Find("Cust"), nullptr);
  EXPECT_EQ(areas.Find("Cust")->number(), 1);

  areas.Select(1);
  areas.Close();
  EXPECT_EQ(areas.Alias(1), "");
  EXPECT_EQ(areas.current().recno(), 0u);
  EXPECT_TRUE(areas.current().eof());
  // Area 2 still holds its table; area 1, just closed, is again the lowest free one.
  ASSERT_TRUE(areas.Select(0));
  EXPECT_EQ(areas.current_number(), 1);
}

TEST(WorkAreas, AliasFromAnyFileName) {
  const struct {
    const char* path;
    const char* alias;
  } kCases[] = {
      {"customers.dbf", "CUSTOMERS"},
      {"my table.dbf", "MY_TABLE"},
      {"9lives.dbf", "_9LIVES"},
      {"noext", "NOEXT"},
      {"TENLETTERS.DBF", "TENLETTERS"},
      {"1234567890.dbf", "_123456789"},
      // Longer names: 7 characters, "_" and two base-36 digits of the name's FNV-1a hash.
      {"dir/Very_Long_Name.DBF", "VERY_LO_P6"},
      {"very_long_name.dbf", "VERY_LO_P6"},
      {"12345678901.dbf", "_123456_Y7"},
      {"ne_110m_rivers_lake_centerlines.dbf", "NE_110M_DV"},
      {"ne_10m_admin_1_states_provinces_lines.dbf", "NE_10M__SO"},
      {"LAZARUS-SRC-2.2-a.dbf", "LAZARUS_3H"},
      {"LAZARUS-SRC-2.2-b.dbf", "LAZARUS_0K"},
  };
  // The two spellings of the first long name agree because the hash takes upper-cased characters.
  // The last two names differ only in the letter before the extension, far past the seven
  // characters kept, so only the hash digits tell them apart.
  for (const auto& c : kCases) EXPECT_EQ(WorkAreas::AliasFor(c.path), c.alias) << c.path;
}

TEST(WorkAreas, NavigationHonoursSetDeleted) {
  TempDir dir;
  MakeTable(dir.File("t.dbf"), 6, {1, 3, 4, 6});
  TestCore t;
  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  WorkArea& a = t.rt.areas.current();

  // Off: every record is visited.
  a.GoTop();
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_TRUE(a.deleted());
  a.Skip(5);
  EXPECT_EQ(a.recno(), 6u);
  a.Skip(1);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 7u);
  EXPECT_EQ(N(a), 0);  // blank record at the end
  a.Skip(-1);
  EXPECT_EQ(a.recno(), 6u);
  a.Skip(-10);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 1u);

  // The area reads the setting at each move, so it takes effect without a new USE. Only records 2
  // and 5 are visible from here on.
  t.rt.set.Set(SetFlag::kDeleted, true);
  a.GoTop();
  EXPECT_EQ(a.recno(), 2u);
  a.Skip();
  EXPECT_EQ(a.recno(), 5u);
  a.Skip();
  EXPECT_TRUE(a.eof());
  a.GoBottom();
  EXPECT_EQ(a.recno(), 5u);
  // From 5 this passes over hidden 4 and 3 and stops at 2. The next SKIP -1 finds only hidden
  // record 1, so it returns to 2 with BOF() true.
  a.Skip(-1);
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_FALSE(a.bof());
  a.Skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 2u);
  a.Goto(3);  // GOTO reaches deleted records
  EXPECT_EQ(a.recno(), 3u);
  a.Goto(99);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 7u);
}

TEST(WorkAreas, AllRecordsHiddenOrEmptyTable) {
  TempDir dir;
  MakeTable(dir.File("gone.dbf"), 2, {1, 2});
  MakeTable(dir.File("empty.dbf"), 0);
  TestCore t;
  t.rt.set.Set(SetFlag::kDeleted, true);
  for (const char* name : {"gone.dbf", "empty.dbf"}) {
    ASSERT_TRUE(t.rt.areas.Use(dir.File(name)));
    WorkArea& a = t.rt.areas.current();
    for (int move = 0; move < 3; ++move) {
      if (move == 0) a.GoTop();
      if (move == 1) a.GoBottom();
      // In gone.dbf this starts at 3, passes hidden 2 and 1, and GoTop runs to the end again. In
      // empty.dbf RECNO() is 1 at the end, so SkipSlow goes to GoTop at once.
      if (move == 2) a.Skip(-1);
      EXPECT_TRUE(a.eof()) << name << move;
      EXPECT_TRUE(a.bof()) << name << move;
      EXPECT_EQ(a.recno(), a.lastrec() + 1) << name << move;
    }
  }
}

TEST(WorkAreas, OpenFailureGoesThroughOpenError) {
  TempDir dir;
  TestCore t;
  Handlers h(t.rt);
  // The handler asks for a retry once, and the file appears in between.
  t.rt.procs.Add("OPEN_ERROR", [&](Core&, Args args) {
    ++h.opens;
    h.model = args[3].text();
    h.file = args[4].text();
    // The file is made inside the handler, so only a second resolve and open can find it; the true
    // answer asks for that. Later calls answer false.
    if (h.opens == 1) MakeTable(dir.File("late.dbf"), 1);
    return Value::Logical(h.opens == 1);
  });
  EXPECT_TRUE(t.rt.areas.Use(dir.File("late")));
  EXPECT_EQ(h.opens, 1);
  EXPECT_EQ(h.model, "USE");
  EXPECT_EQ(h.file, dir.File("late.dbf"));  // the extension follows the name's case

  EXPECT_FALSE(t.rt.areas.Use(dir.File("missing.dbf")));
  EXPECT_EQ(h.opens, 2);  // given up at once
  EXPECT_FALSE(t.rt.areas.current().in_use());
  EXPECT_EQ(t.rt.files.dos_error(), 2);
  EXPECT_FALSE(t.rt.files.neterr());

  MakeTable(dir.File("held.dbf"), 1);
  {
    UniqueFd holder(open(dir.File("held.dbf").c_str(), O_RDONLY));
    // A flock lock belongs to the open file, not to the process, so this one conflicts with an
    // open made by the same test. The descriptor closes at the end of the block, and the next Use
    // succeeds and clears neterr.
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
    EXPECT_FALSE(t.rt.areas.Use(dir.File("held.dbf")));
    EXPECT_TRUE(t.rt.files.neterr());
    EXPECT_EQ(t.rt.files.dos_error(), 32);
  }
  EXPECT_TRUE(t.rt.areas.Use(dir.File("held.dbf")));
  EXPECT_FALSE(t.rt.files.neterr());

  dir.Write("bad.dbf", "not a table at all, but long enough to have a header");
  EXPECT_FALSE(t.rt.areas.Use(dir.File("bad.dbf")));
  EXPECT_EQ(t.rt.files.dos_error(), 11);
  EXPECT_FALSE(t.rt.areas.last_open_error().empty());
}

TEST(WorkAreas, CommandsWithoutATableRaiseDatabaseRequired) {
  TestCore t;
  Handlers h(t.rt);
  const std::function<void(WorkArea&)> kCommands[] = {
      [](WorkArea& a) { a.GoTop(); },
      [](WorkArea& a) { a.Skip(1); },
      [](WorkArea& a) { a.AppendBlank(); },
      [](WorkArea& a) { a.Replace(0, Value::Number(1)); },
  };
  for (const auto& command : kCommands) {
    // Cleared so that a text left by the command before cannot pass for this one's.
    h.db_info.clear();
    EXPECT_THROW(command(t.rt.areas.current()), ProgramExit);
    EXPECT_EQ(h.db_info, "database required");
  }
}

TEST(WorkAreas, ReplaceErrors) {
  TempDir dir;
  MakeTable(dir.File("t.dbf"), 1);
  TestCore t;
  Handlers h(t.rt);
  std::string misc;
  t.rt.procs.Add("MISC_ERROR", [&](Core&, Args args) {
    misc = args[2].text();
    return Value::Logical(false);
  });
  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  WorkArea& a = t.rt.areas.current();
  a.Replace("name", Value::Char("ED"));
  EXPECT_EQ(a.cursor()->FieldValue(1).text(), "ED      ");
  // Six digits do not fit the five of N. Nothing is written, and the field still holds 1.
  EXPECT_THROW(a.Replace("N", Value::Number(123456)), ProgramExit);
  EXPECT_EQ(h.db_info, "field numeric overflow");
  EXPECT_EQ(N(a), 1);
  // The type is tested before the writer is called, and the error goes to MISC_ERROR rather than
  // DB_ERROR.
  EXPECT_THROW(a.Replace("N", Value::Char("x")), ProgramExit);
  EXPECT_EQ(misc, "type mismatch");
}

TEST(WorkAreas, DeleteAndRecallAndTheWritesOfATableOpenedReadOnly) {
  TempDir dir;
  MakeTable(dir.File("t.dbf"), 2);
  TestCore t;
  Handlers h(t.rt);
  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf")));
  WorkArea& a = t.rt.areas.current();
  a.Goto(2);
  a.SetDeleted(true);
  EXPECT_TRUE(a.deleted());
  a.SetDeleted(false);
  EXPECT_FALSE(a.deleted());
  a.SetDeleted(true);

  ASSERT_TRUE(t.rt.areas.Use(dir.File("t.dbf"), "", DbfTable::Mode::kReadOnly));
  // Use keeps the current number, so `r` is the same area as `a`, now without a writer.
  WorkArea& r = t.rt.areas.current();
  r.Goto(2);
  EXPECT_TRUE(r.deleted());  // as the writable area left it in the file
  const std::string why = "table is read-only: opened for reading";
  // Each write method refuses on its own when there is no writer, so all four are tried.
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { r.Replace("NAME", Value::Char("X")); }, [&] { r.SetDeleted(false); },
           [&] { r.AppendBlank(); }, [&] { r.Append(std::vector<Value>{Value::Number(3)}); }}) {
    h.db_info.clear();
    EXPECT_THROW(write(), ProgramExit);
    EXPECT_EQ(h.db_info, why);
  }
  // The refused writes left the record count, the deletion mark and the blank NAME as they were.
  EXPECT_EQ(r.lastrec(), 2u);
  EXPECT_TRUE(r.deleted());
  EXPECT_EQ(AllTrim(r.cursor()->FieldValue(1).text()), "");
}

}  // namespace
}  // namespace varno
