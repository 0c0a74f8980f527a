#include "runtime/dbf/ndx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "runtime/base/date.h"
#include "runtime/base/text.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/xbase/core.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_core.h"

namespace varno {
namespace {

using testing::ChangeDir;
using testing::TempDir;
using testing::TestCore;

// A deterministic name for record r: few distinct values, so keys repeat.
std::string NameOf(uint32_t r) {
  static const char* kNames[] = {"EDNA", "ALFRED", "ED", "ZOE", "BRIAN", "EDWARD", "CAROL"};
  return std::string(kNames[(r * 7919u) % 7]) + std::to_string(r * 31u % 97);
}

struct Fixture {
  TempDir dir;
  ChangeDir cd{dir.path()};
  TestCore t;
  std::string db_info;

  Fixture() {
    t.rt.procs.Add("DB_ERROR", [this](Core&, Args args) {
      db_info = args[2].text();
      return Value::Logical(false);
    });
  }
  WorkArea& area() { return t.rt.areas.current(); }

  // CUST.DBF with `n` records: NAME, AMOUNT (r * 37 % 101 - 50) and DAY.
  void MakeCustomers(uint32_t n) {
    ASSERT_TRUE(
        DbfTable::Create("cust.dbf", {{"NAME", 'C', 12}, {"AMOUNT", 'N', 6, 1}, {"DAY", 'D', 8}})
            .ok());
    ASSERT_TRUE(t.rt.areas.Use("cust"));
    for (uint32_t r = 1; r <= n; ++r) Append(r);
  }
  void Append(uint32_t r) {
    area().AppendBlank();
    area().Replace("NAME", Value::Char(NameOf(r)));
    area().Replace("AMOUNT", Value::Number(static_cast<double>(r * 37 % 101) - 50, 6, 1));
    area().Replace("DAY",
                   Value::Date(r % 10 == 0 ? kEmptyDate : DayNumber(1990, 1, 1) + r * 13 % 400));
  }
  // The record numbers in navigation order.
  std::vector<uint32_t> Forward() {
    std::vector<uint32_t> order;
    for (area().GoTop(); !area().eof(); area().Skip(1)) order.push_back(area().recno());
    return order;
  }
  std::vector<uint32_t> Backward() {
    std::vector<uint32_t> order;
    area().GoBottom();
    while (!area().bof() && !area().eof()) {
      order.push_back(area().recno());
      area().Skip(-1);
    }
    return order;
  }
  // The record numbers sorted by `key` as the index orders them (ties by record number).
  template <typename Key>
  std::vector<uint32_t> Expected(uint32_t n, Key key) {
    std::vector<uint32_t> r(n);
    for (uint32_t i = 0; i < n; ++i) r[i] = i + 1;
    std::stable_sort(r.begin(), r.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    return r;
  }
};

double AmountOf(uint32_t r) { return static_cast<double>(r * 37 % 101) - 50; }

TEST(Ndx, BuiltOnEachKeyTypeNavigatesInKeyOrderBothWays) {
  Fixture f;
  const uint32_t kN = 3000;  // deep enough for three levels of blocks
  f.MakeCustomers(kN);
  struct Case {
    const char* key;
    std::vector<uint32_t> expected;
  };
  std::vector<Case> cases = {
      {"NAME", f.Expected(kN,
                          [](uint32_t r) {
                            std::string s = NameOf(r);
                            s.resize(12, ' ');
                            return s;
                          })},
      {"AMOUNT", f.Expected(kN, AmountOf)},
      {"DAY", f.Expected(kN,
                         [](uint32_t r) {
                           return r % 10 == 0
                                      ? 0
                                      : DayNumber(1990, 1, 1) + static_cast<int32_t>(r * 13 % 400);
                         })},
      {"UPPER(NAME) + STR(AMOUNT, 6, 1)", f.Expected(kN,
                                                     [](uint32_t r) {
                                                       std::string s = NameOf(r);
                                                       s.resize(12, ' ');
                                                       char buf[16];
                                                       std::snprintf(buf, sizeof buf, "%6.1f",
                                                                     AmountOf(r));
                                                       return s + buf;
                                                     })},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(f.area().IndexOn(c.key, "by_key")) << c.key;
    EXPECT_EQ(f.area().IndexKey(1), c.key);
    EXPECT_EQ(f.Forward(), c.expected) << c.key;
    std::vector<uint32_t> back = c.expected;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(f.Backward(), back) << c.key;

    // Reopened in a fresh runtime, the file gives the same order.
    Fixture g;
    ASSERT_TRUE(g.t.rt.areas.Use(f.dir.File("cust.dbf")));
    ASSERT_TRUE(g.area().SetIndex({f.dir.File("BY_KEY")}));
    EXPECT_EQ(g.area().index_order(), 1);
    EXPECT_EQ(g.Forward(), c.expected) << c.key;
  }
}

TEST(Ndx, SeekWithAndWithoutSoftseek) {
  Fixture f;
  f.MakeCustomers(200);
  ASSERT_TRUE(f.area().IndexOn("NAME", "names"));
  WorkArea& a = f.area();

  std::map<std::string, uint32_t> first;  // the first record of each name in index order
  for (uint32_t r : f.Forward()) first.emplace(NameOf(r), r);

  const auto& [name, recno] = *std::next(first.begin(), 5);
  EXPECT_TRUE(a.Seek(Value::Char(name)));
  EXPECT_EQ(a.recno(), recno);
  EXPECT_TRUE(a.found);

  // A partial key finds the first name that begins with it.
  auto ed = first.lower_bound("ED");
  EXPECT_TRUE(a.Seek(Value::Char("ED")));
  EXPECT_EQ(a.recno(), ed->second);

  // Not found: the end, or with SOFTSEEK the next higher key.
  auto after = first.lower_bound("EDNA~");  // after every EDNA
  EXPECT_FALSE(a.Seek(Value::Char("EDNA~")));
  EXPECT_TRUE(a.eof());
  f.t.rt.set.Set(SetFlag::kSoftseek, true);
  EXPECT_FALSE(a.Seek(Value::Char("EDNA~")));
  EXPECT_FALSE(a.found);
  EXPECT_EQ(a.recno(), after->second);
  EXPECT_FALSE(a.Seek(Value::Char("ZZZ")));
  EXPECT_TRUE(a.eof());

  // Under SET EXACT a partial key no longer matches.
  f.t.rt.set.Set(SetFlag::kSoftseek, false);
  f.t.rt.set.Set(SetFlag::kExact, true);
  EXPECT_FALSE(a.Seek(Value::Char("ED")));
  f.t.rt.set.Set(SetFlag::kExact, false);

  // Numeric and date keys.
  ASSERT_TRUE(a.IndexOn("AMOUNT", "amounts"));
  EXPECT_TRUE(a.Seek(Value::Number(AmountOf(17))));
  EXPECT_EQ(a.cursor()->FieldValue(1).number(), AmountOf(17));
  EXPECT_FALSE(a.Seek(Value::Number(0.5)));
  ASSERT_TRUE(a.IndexOn("DAY", "days"));
  EXPECT_TRUE(a.Seek(Value::Date(DayNumber(1990, 1, 1) + 13 * 3)));
  EXPECT_EQ(a.recno(), 3u);
}

// Appends and replaces with two indexes open keep both in key order, through many
// splits of their blocks.
TEST(Ndx, OpenIndexesStayInStepWithAppendAndReplace) {
  Fixture f;
  f.MakeCustomers(0);
  ASSERT_TRUE(f.area().IndexOn("NAME", "names"));
  ASSERT_TRUE(f.area().IndexOn("AMOUNT", "amounts"));
  ASSERT_TRUE(f.area().SetIndex({"names", "amounts.ndx"}));
  const uint32_t kN = 1500;
  for (uint32_t r = 1; r <= kN; ++r) f.Append(r);
  // Change every third name and every fifth amount.
  std::map<uint32_t, std::string> names;
  std::map<uint32_t, double> amounts;
  for (uint32_t r = 1; r <= kN; ++r) {
    names[r] = NameOf(r);
    amounts[r] = AmountOf(r);
  }
  for (uint32_t r = 3; r <= kN; r += 3) {
    f.area().Goto(r);
    names[r] = NameOf(r * 11 + 5);
    f.area().Replace("NAME", Value::Char(names[r]));
  }
  f.area().SetOrder(2);
  for (uint32_t r = 5; r <= kN; r += 5) {
    f.area().Goto(r);
    amounts[r] = -amounts[r] + 0.5;
    f.area().Replace("AMOUNT", Value::Number(amounts[r], 6, 1));
  }
  auto by_name = f.Expected(kN, [&](uint32_t r) {
    std::string s = names[r];
    s.resize(12, ' ');
    return s;
  });
  auto by_amount = f.Expected(kN, [&](uint32_t r) { return amounts[r]; });

  EXPECT_EQ(f.Forward(), by_amount);
  f.area().SetOrder(1);
  EXPECT_EQ(f.Forward(), by_name);
  f.area().SetOrder(0);
  EXPECT_EQ(f.Forward().size(), kN);
  EXPECT_EQ(f.Forward().front(), 1u);

  Fixture g;
  ASSERT_TRUE(g.t.rt.areas.Use(f.dir.File("cust")));
  ASSERT_TRUE(g.area().SetIndex({f.dir.File("amounts"), f.dir.File("names")}));
  EXPECT_EQ(g.Forward(), by_amount);
  EXPECT_EQ(g.area().IndexKey(2), "NAME");
  EXPECT_EQ(g.area().IndexKey(0), "AMOUNT");
  EXPECT_EQ(g.area().IndexKey(3), "");
}

TEST(Ndx, IndexOrderHonoursSetDeletedAndSkipsFromAnyRecord) {
  Fixture f;
  f.MakeCustomers(50);
  ASSERT_TRUE(f.area().IndexOn("AMOUNT", "amounts"));
  std::vector<uint32_t> all = f.Forward();
  // Marked through a writer of their own: the area's cursor reads the marks.
  DbfCursor at(*f.area().table());
  DbfWriter writer(*f.area().table());
  for (uint32_t r : {all[0], all[1], all[10], all[49]}) {
    at.Goto(r);
    ASSERT_TRUE(writer.SetDeleted(at, true).ok());
  }
  f.t.rt.set.Set(SetFlag::kDeleted, true);
  std::vector<uint32_t> visible;
  for (size_t i = 0; i < all.size(); ++i) {
    if (i != 0 && i != 1 && i != 10 && i != 49) visible.push_back(all[i]);
  }
  EXPECT_EQ(f.Forward(), visible);
  std::vector<uint32_t> back(visible.rbegin(), visible.rend());
  EXPECT_EQ(f.Backward(), back);

  // SKIP after GOTO goes on from that record's place in the index.
  f.area().Goto(visible[20]);
  f.area().Skip(3);
  EXPECT_EQ(f.area().recno(), visible[23]);
  f.area().Skip(-30);
  EXPECT_TRUE(f.area().bof());
  EXPECT_EQ(f.area().recno(), visible[0]);
  f.area().GoBottom();
  f.area().Skip(1);
  EXPECT_TRUE(f.area().eof());
  f.area().Skip(-1);
  EXPECT_EQ(f.area().recno(), visible.back());
}

TEST(Ndx, KeyErrors) {
  Fixture f;
  f.MakeCustomers(3);
  std::string misc;
  f.t.rt.procs.Add("MISC_ERROR", [&](Core&, Args args) {
    misc = args[2].text();
    return Value::Logical(false);
  });
  EXPECT_THROW(f.area().IndexOn("TRIM(\"\")", "empty"), ProgramExit);
  EXPECT_EQ(f.db_info, "zero length index key");
  EXPECT_THROW(f.area().IndexOn("AMOUNT > 0", "logical"), ProgramExit);
  EXPECT_EQ(misc, "type mismatch");
  EXPECT_THROW(f.area().Seek(Value::Char("X")), ProgramExit);
  EXPECT_EQ(f.db_info, "database not indexed");
}

// Index keys stay in the table's code page bytes. A key an expression builds may hold a
// character the code page lacks: the index or the write that would need it is refused,
// and nothing is written.
TEST(Ndx, KeysTheCodePageCannotHoldAreRefusedBeforeAnythingIsWritten) {
  Fixture f;
  f.MakeCustomers(20);  // code page 437, which lacks €
  const std::string kKey = "IIF(EMPTY(NAME),\"€\",\"\")+NAME";
  const std::string kRefused =
      "index key: character € (U+20AC) cannot be stored in code page cp437";
  WorkArea& a = f.area();

  // Built over a record whose key would hold it: no index file.
  a.Goto(7);
  a.Replace("NAME", Value::Char(""));
  EXPECT_THROW(a.IndexOn(kKey, "tagged"), ProgramExit);
  EXPECT_EQ(f.db_info, kRefused);
  EXPECT_NE(access(f.dir.File("tagged.ndx").c_str(), F_OK), 0);

  a.Goto(7);
  a.Replace("NAME", Value::Char(NameOf(7)));
  ASSERT_TRUE(a.IndexOn(kKey, "tagged"));
  const std::vector<uint32_t> order = f.Forward();
  const std::string table = f.dir.Read("cust.dbf");
  // A REPLACE that would need such a key, and an APPEND BLANK (whose blank name would).
  a.Goto(7);
  f.db_info.clear();
  EXPECT_THROW(a.Replace("NAME", Value::Char("")), ProgramExit);
  EXPECT_EQ(f.db_info, kRefused);
  EXPECT_EQ(a.recno(), 7u);
  EXPECT_EQ(AllTrim(a.cursor()->FieldValue(0).text()), NameOf(7));
  f.db_info.clear();
  EXPECT_THROW(a.AppendBlank(), ProgramExit);
  EXPECT_EQ(f.db_info, kRefused);
  EXPECT_EQ(a.lastrec(), 20u);
  EXPECT_EQ(f.dir.Read("cust.dbf"), table);
  EXPECT_EQ(f.Forward(), order);
  EXPECT_TRUE(a.Seek(Value::Char(NameOf(7))));
  EXPECT_EQ(a.recno(), 7u);

  // A write whose key fits goes through, the key worked out on the record as written.
  a.Goto(7);
  a.Replace("NAME", Value::Char("AAA"));
  EXPECT_EQ(f.Forward().front(), 7u);
  EXPECT_TRUE(a.Seek(Value::Char("AAA")));
  EXPECT_EQ(a.recno(), 7u);

  // A search for such a character finds nothing, not a record holding a stand-in.
  a.Goto(5);
  a.Replace("NAME", Value::Char("?"));
  ASSERT_TRUE(a.IndexOn("NAME", "names"));
  EXPECT_FALSE(a.Seek(Value::Char("€")));
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.Seek(Value::Char("?")));
  EXPECT_EQ(a.recno(), 5u);
}

// Keys built on memo text see the text being written.
TEST(Ndx, AKeyOnAMemoFollowsItsNewText) {
  Fixture f;
  ASSERT_TRUE(DbfTable::Create("notes.dbf", {{"N", 'N', 3}, {"NOTE", 'M', 10}}).ok());
  ASSERT_TRUE(f.t.rt.areas.Use("notes"));
  WorkArea& a = f.area();
  for (int n : {1, 2, 3}) {
    a.AppendBlank();
    a.Replace("N", Value::Number(n));
    a.Replace("NOTE", Value::Memo(std::string(1, static_cast<char>('a' + n))));
  }
  ASSERT_TRUE(a.IndexOn("LEFT(NOTE,4)", "by_note"));
  a.Goto(3);
  a.Replace("NOTE", Value::Memo("aaaa, first now"));
  EXPECT_EQ(f.Forward(), (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_TRUE(a.Seek(Value::Char("aaaa")));
  EXPECT_EQ(a.recno(), 3u);
}

// A field's key is its bytes as they stand, even bytes its code page cannot read.
TEST(Ndx, FieldKeysAreTheFieldsBytes) {
  Fixture f;
  testing::RawDbf raw;
  raw.fields = {{"NAME", 'C', 6}};
  raw.records = {" B\xFF    ", " A\xC3\xA9   ", " ?     "};
  f.dir.Write("u.dbf", raw.Bytes());
  f.dir.Write("u.cpg", "UTF-8");
  ASSERT_TRUE(f.t.rt.areas.Use("u"));
  WorkArea& a = f.area();
  ASSERT_TRUE(a.IndexOn("NAME", "names"));
  EXPECT_EQ(f.Forward(), (std::vector<uint32_t>{3, 2, 1}));
  auto ndx = NdxIndex::Open(f.dir.File("names.ndx"), false);
  ASSERT_TRUE(ndx.ok());
  ASSERT_TRUE((*ndx)->Last());
  EXPECT_EQ((*ndx)->key(), "B\xFF    ");
  EXPECT_TRUE(a.Seek(Value::Char("Aé")));
  EXPECT_EQ(a.recno(), 2u);
  a.Goto(1);
  a.Replace("NAME", Value::Char("Cé"));
  EXPECT_EQ(f.Forward(), (std::vector<uint32_t>{3, 2, 1}));
}

// Damaged index files never crash: opening or reading them raises DB_ERROR "index file
// corrupted".
TEST(Ndx, DamagedFilesRaiseIndexFileCorrupted) {
  Fixture f;
  f.MakeCustomers(400);
  ASSERT_TRUE(f.area().IndexOn("NAME", "good"));
  std::string good = f.dir.Read("good.ndx");
  ASSERT_GT(good.size(), 4 * NdxIndex::kBlockSize);
  auto put32 = [](std::string s, size_t at, uint32_t v) {
    s.replace(at, 4, reinterpret_cast<const char*>(&v), 4);
    return s;
  };
  uint32_t root;
  std::memcpy(&root, &good[0], 4);
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"empty", ""},
      {"truncated header", good.substr(0, 100)},
      {"root past the end", put32(good, 0, 9999)},
      {"block count past the file", put32(good, 4, 9999)},
      {"key length 0", put32(good, 12, 0)},
      {"no expression", put32(put32(good, 24, 0), 28, 0)},
      {"root count too large", put32(good, root * 512, 500)},
      {"child pointing at itself", put32(good, root * 512 + 4, root)},
      {"last block cut off", good.substr(0, good.size() - 512)},
      {"record past the table", put32(good, 512 + 8, 9999)},
  };
  for (const auto& c : kCases) {
    f.dir.Write("bad.ndx", c.bytes);
    f.db_info.clear();
    EXPECT_THROW(
        {
          f.area().SetIndex({"bad"});
          for (int i = 0; i < 500 && !f.area().eof(); ++i) f.area().Skip(1);
        },
        ProgramExit)
        << c.what;
    EXPECT_EQ(f.db_info, "index file corrupted") << c.what;
  }
}

TEST(Ndx, RandomDamageNeverCrashes) {
  Fixture f;
  f.MakeCustomers(300);
  ASSERT_TRUE(f.area().IndexOn("NAME", "good"));
  const std::string good = f.dir.Read("good.ndx");
  uint32_t x = 11;
  auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    for (int k = 0; k < 1 + round % 4; ++k) {
      // Mostly the counts and block numbers at the start of blocks.
      size_t at = next() % (bytes.size() / 512) * 512 + next() % (round % 2 ? 16 : 512);
      bytes[at] = static_cast<char>(next());
    }
    f.dir.Write("bad.ndx", bytes);
    try {
      if (f.area().SetIndex({"bad"})) {
        for (int i = 0; i < 400 && !f.area().eof(); ++i) f.area().Skip(1);
        f.area().Seek(Value::Char("ED"));
        for (int i = 0; i < 400 && !f.area().bof(); ++i) f.area().Skip(-1);
      }
    } catch (const ProgramExit&) {
      EXPECT_EQ(f.db_info, "index file corrupted");
    }
  }
}

}  // namespace
}  // namespace varno
