#include "runtime/dbf/dbf_cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/base/text.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "tests/testing/make_table.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::TempDir;

// A table of `n` records: ID = record number, NAME = "R<number>", NOTE a memo.
std::unique_ptr<DbfTable> Numbered(const TempDir& dir, uint32_t n,
                                   DbfTable::Mode mode = DbfTable::Mode::kReadWrite) {
  std::vector<std::vector<Value>> rows;
  for (uint32_t i = 1; i <= n; ++i) {
    rows.push_back({Value::Number(i), Value::Char("R" + std::to_string(i)),
                    Value::Memo("note " + std::to_string(i))});
  }
  testing::MakeTable(dir.File("t.dbf"), {{"ID", 'N', 7}, {"NAME", 'C', 8}, {"NOTE", 'M', 10}},
                     rows);
  auto t = DbfTable::Open(dir.File("t.dbf"), mode);
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? std::move(*t) : nullptr;
}

double Id(const DbfCursor& at) { return at.FieldValue(0).number(); }
std::string Name(const DbfCursor& at) { return AllTrim(at.FieldValue(1).text()); }

// Far enough apart that the cursors' windows never share a record, and near enough that
// each walks across its window's edges.
constexpr uint32_t kRecords = 20000;

TEST(DbfCursor, CursorsOverOneTableMoveAndReadApart) {
  TempDir dir;
  auto t = Numbered(dir, kRecords);
  ASSERT_TRUE(t);
  DbfCursor a(*t), b(*t);
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_EQ(b.recno(), 1u);
  // One walks forward from the start, the other back from the end: each Goto moves only
  // its own cursor, and each reads its own record's bytes.
  for (uint32_t n = 1; n <= kRecords; ++n) {
    a.Goto(n);
    b.Goto(kRecords + 1 - n);
    ASSERT_EQ(Id(a), n);
    ASSERT_EQ(Id(b), kRecords + 1 - n);
    ASSERT_EQ(a.recno(), n);
    ASSERT_EQ(b.recno(), kRecords + 1 - n);
  }
  a.Goto(17);
  b.Goto(kRecords - 3);
  const std::string bytes_a(a.FieldBytes(1)), bytes_b(b.FieldBytes(1));
  EXPECT_EQ(AllTrim(bytes_a), "R17");
  EXPECT_EQ(AllTrim(bytes_b), "R" + std::to_string(kRecords - 3));
  EXPECT_EQ(a.FieldValue(2).text(), "note 17");
  EXPECT_TRUE(a.HasMemo(2));
  // Past the end: blanks, no memo, while the other stays where it is.
  b.Goto(kRecords + 5);
  EXPECT_TRUE(b.at_end());
  EXPECT_EQ(b.recno(), kRecords + 1);
  EXPECT_EQ(Name(b), "");
  EXPECT_FALSE(b.HasMemo(2));
  EXPECT_FALSE(a.at_end());
  EXPECT_EQ(Id(a), 17);
}

TEST(DbfCursor, EveryCursorReadsWhatTheWriterWrote) {
  TempDir dir;
  auto t = Numbered(dir, 50);
  ASSERT_TRUE(t);
  DbfWriter writer(*t);
  DbfCursor writing(*t), standing(*t), window(*t), at_end(*t);
  standing.Goto(10);
  window.Goto(2);  // the next record: the block from 2 on is read, record 10 with it
  at_end.Goto(51);

  writing.Goto(10);
  ASSERT_TRUE(writer.Replace(writing, 1, Value::Char("TEN")).ok());
  EXPECT_EQ(Name(writing), "TEN");
  EXPECT_EQ(Name(standing), "TEN");  // stands on the written record
  window.Goto(10);
  EXPECT_EQ(Name(window), "TEN");  // moved within a window read before the write
  EXPECT_EQ(window.recno(), 10u);

  ASSERT_TRUE(writer.SetDeleted(writing, true).ok());
  EXPECT_TRUE(standing.deleted());
  ASSERT_TRUE(writer.Replace(writing, 2, Value::Memo("new note")).ok());
  EXPECT_EQ(standing.FieldValue(2).text(), "new note");

  // An append: a cursor past the end stays past the end, now after the new record.
  ASSERT_TRUE(writer.Append(writing, std::vector<Value>{Value::Number(51), Value::Char("NEW")}).ok());
  EXPECT_EQ(writing.recno(), 51u);
  EXPECT_EQ(Name(writing), "NEW");
  EXPECT_TRUE(at_end.at_end());
  EXPECT_EQ(at_end.recno(), 52u);
  at_end.Goto(51);
  EXPECT_EQ(Name(at_end), "NEW");
  ASSERT_TRUE(writer.AppendBlank(standing).ok());
  EXPECT_EQ(standing.recno(), 52u);
  EXPECT_EQ(Name(standing), "");
  EXPECT_EQ(t->record_count(), 52u);

  // And what they read is what the file holds.
  auto again = DbfTable::Open(dir.File("t.dbf"), DbfTable::Mode::kReadOnly);
  ASSERT_TRUE(again.ok());
  DbfCursor check(**again);
  check.Goto(10);
  EXPECT_EQ(Name(check), "TEN");
  EXPECT_TRUE(check.deleted());
  EXPECT_EQ(check.FieldValue(2).text(), "new note");
  check.Goto(51);
  EXPECT_EQ(Id(check), 51);
}

TEST(DbfCursor, TheCheckOfAReplaceSeesTheNewValueOnTheWritingCursorAlone) {
  TempDir dir;
  auto t = Numbered(dir, 5);
  ASSERT_TRUE(t);
  DbfWriter writer(*t);
  DbfCursor writing(*t), other(*t);
  writing.Goto(2);
  other.Goto(2);
  struct Case {
    int field;
    Value v;
    std::string shown;  // the field's text on the writing cursor while the check runs
  };
  const std::vector<Case> cases = {{1, Value::Char("TWO"), "TWO"},
                                   {2, Value::Memo("checked note"), "checked note"}};
  for (const Case& c : cases) {
    const std::string before = AllTrim(other.FieldValue(c.field).text());
    std::string seen, seen_elsewhere;
    Status refused = writer.Replace(writing, c.field, c.v, [&] {
      seen = AllTrim(writing.FieldValue(c.field).text());
      seen_elsewhere = AllTrim(other.FieldValue(c.field).text());
      return Status::Error("refused");
    });
    EXPECT_EQ(refused.message(), "refused");
    EXPECT_EQ(seen, c.shown) << c.field;
    EXPECT_EQ(seen_elsewhere, before) << c.field;
    // Refused: nothing changed, on either cursor.
    EXPECT_EQ(AllTrim(writing.FieldValue(c.field).text()), before) << c.field;
    EXPECT_EQ(AllTrim(other.FieldValue(c.field).text()), before) << c.field;
    ASSERT_TRUE(writer.Replace(writing, c.field, c.v, [] { return Status(); }).ok());
    EXPECT_EQ(AllTrim(other.FieldValue(c.field).text()), c.shown) << c.field;
  }
}

TEST(DbfCursor, AWriterOfATableOpenedReadOnlyRefusesEveryWrite) {
  TempDir dir;
  auto t = Numbered(dir, 3, DbfTable::Mode::kReadOnly);
  ASSERT_TRUE(t);
  DbfWriter writer(*t);
  DbfCursor at(*t);
  const std::string why = "table is read-only: opened for reading";
  EXPECT_EQ(DbfWriter::Refusal(*t).message(), why);
  EXPECT_EQ(writer.AppendBlank(at).message(), why);
  EXPECT_EQ(writer.Append(at, std::vector<Value>{Value::Number(4)}).message(), why);
  EXPECT_EQ(writer.Replace(at, 1, Value::Char("X")).message(), why);
  EXPECT_EQ(writer.SetDeleted(at, true).message(), why);
  EXPECT_EQ(t->record_count(), 3u);
  EXPECT_EQ(Name(at), "R1");
  EXPECT_FALSE(at.deleted());
}

}  // namespace
}  // namespace varno
