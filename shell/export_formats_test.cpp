// Every export format read back by its own reader (json, sqlite3, openpyxl, dbfread),
// value for value against dbfread's reading of the same table: every type, blanks, memo
// text, non-ASCII text in a single-byte and a UTF-8 table, deleted records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shell/test_batch.h"
#include "tests/testing/python_script.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"
#include "tests/testing/temp_dir.h"

namespace varno {
namespace {

using testing::Batch;
using testing::Left;
using testing::Outcome;
using testing::Pad;

// Reads the table with dbfread (deleted records left out), then each export, and says
// "same" when every value agrees. The xlsx reader leaves the sheet's _xHHHH_ escapes of
// control characters as they are: they are undone as a spreadsheet would.
constexpr const char* kReadBack = R"(import datetime, json, sqlite3, sys
import dbfread, openpyxl
from openpyxl.utils.escape import unescape
table, encoding, jsonl, db, xlsx, dbf = sys.argv[1:7]
source = dbfread.DBF(table, encoding=encoding, char_decode_errors="strict")
names = source.field_names
expected = [[r[n] for n in names] for r in source]
def norm(v):
    if isinstance(v, str):
        return v.rstrip(" ") or None
    if isinstance(v, datetime.datetime):
        return v.date()
    return v
want = [[norm(v) for v in r] for r in expected]
def same(what, rows):
    rows = [[norm(v) for v in r] for r in rows]
    if rows != want:
        print(what, "differs:", rows, "wanted", want)
        sys.exit(1)
def iso(v, t):
    return datetime.date.fromisoformat(v) if t == "D" and v is not None else v
types = {f.name: f.type for f in source.fields}
with open(jsonl, encoding="utf-8") as f:
    objects = [json.loads(line) for line in f]
assert all(list(o) == names for o in objects), objects
same("jsonl", [[iso(o[n], types[n]) for n in names] for o in objects])
con = sqlite3.connect(db)
tname = con.execute("select name from sqlite_master").fetchone()[0]
cols = [(c[1], c[2]) for c in con.execute(f'pragma table_info("{tname}")')]
assert [c[0] for c in cols] == names, cols
for name, t in cols:
    assert t == {"C": "TEXT", "M": "TEXT", "D": "TEXT", "L": "INTEGER", "F": "REAL"}.get(
        types[name], t), (name, t)
rows = con.execute(f'select * from "{tname}"').fetchall()
same("sqlite", [[bool(v) if types[n] == "L" and v is not None else iso(v, types[n])
                 for n, v in zip(names, r)] for r in rows])
sheet = openpyxl.load_workbook(xlsx).active
assert sheet.freeze_panes == "A2", sheet.freeze_panes
cells = list(sheet.iter_rows(values_only=True))
assert list(cells[0]) == names, cells[0]
# Dates before March 1900 and numbers of more than 15 digits are text in a sheet.
def sheet_value(v, n):
    if not isinstance(v, str):
        return v
    if types[n] == "D":
        return datetime.date.fromisoformat(v)
    if types[n] in "NF":
        return int(v) if v.lstrip("-").isdigit() else float(v)
    return unescape(v)
same("xlsx", [[sheet_value(v, n) for n, v in zip(names, r)] for r in cells[1:]])
# A single-byte code page goes in the copy's driver byte, which dbfread reads by itself.
if encoding != "utf-8":
    assert dbfread.DBF(dbf).encoding == encoding, dbfread.DBF(dbf).encoding
same("dbf", [[r[n] for n in names] for r in dbfread.DBF(dbf, encoding=encoding)])
assert len(dbfread.DBF(dbf).deleted) == len(source.deleted)
print("same")
)";

class ExportFormatsTest : public ::testing::Test {
 protected:
  // Exports `table` (deleted records too, except for JSON Lines: dbfread leaves them out)
  // to every format and reads each back.
  std::string ExportAndReadBack(const std::string& table, const std::string& encoding) {
    Outcome j = Batch({"--jsonl", "--skip-deleted", ".T.", dir.File(table)});
    EXPECT_EQ(j.status, 0) << j.err;
    dir.Write("out.jsonl", j.out);
    for (auto [mode, file] : {std::pair{"--sqlite", "out.db"}, {"--xlsx", "out.xlsx"}}) {
      Outcome r = Batch({mode, dir.File(file), "--skip-deleted", ".T.", dir.File(table)});
      EXPECT_EQ(r.status, 0) << r.err;
    }
    Outcome d = Batch({"--dbf", dir.File("out.dbf"), ".T.", dir.File(table)});
    EXPECT_EQ(d.status, 0) << d.err;
    return testing::RunPython(dir, kReadBack,
                              dir.File(table) + " " + encoding + " " + dir.File("out.jsonl") + " " +
                                  dir.File("out.db") + " " + dir.File("out.xlsx") + " " +
                                  dir.File("out.dbf"));
  }

  testing::ScopedEnv unset_{"VARNO_CODEPAGE", nullptr};
  testing::TempDir dir;
};

// Code page 1252 by its driver byte: every type, a record of blanks, a deleted record,
// memo text with line breaks and quotes, and digits a double would not keep.
void WriteSingleByteTable(const testing::TempDir& dir) {
  testing::RawMemo memo = testing::Dbase3Memo({"caf\xE9\r\nsaid \"hi\"", "a,b\x01"});
  testing::RawDbf raw;
  raw.version = 0x83;
  raw.driver = 0x03;
  raw.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}, {"PRICE", 'N', 8, 2}, {"RATE", 'F', 10, 4},
                {"BORN", 'D', 8},  {"OK", 'L', 1},  {"NOTES", 'M', 10},   {"BIG", 'N', 18}};
  raw.records = {
      " " + Left("Zo\xEB \"x\",", 10) + Pad("12", 5) + Pad("3.50", 8) + Pad("0.1250", 10) +
          "20230501" + "T" + testing::MemoRef(memo.blocks[0]) + Pad("123456789012345678", 18),
      "*Gone      " + Pad("1", 5) + Pad("1.00", 8) + Pad("1.0000", 10) + "20000101" + "F" +
          std::string(10, ' ') + Pad("1", 18),
      " " + std::string(10, ' ') + std::string(5, ' ') + std::string(8, ' ') +
          std::string(10, ' ') + std::string(8, ' ') + "?" + std::string(10, ' ') +
          std::string(18, ' '),
      " " + Left("  lead", 10) + Pad("-7", 5) + Pad("-0.50", 8) + Pad("-2.0000", 10) + "18991230" +
          "f" + testing::MemoRef(memo.blocks[1]) + Pad("-99", 18),
  };
  dir.Write("every.dbf", raw.Bytes());
  dir.Write("every.dbt", memo.bytes);
}

TEST_F(ExportFormatsTest, EveryFormatReadsBackTheSingleByteTable) {
  WriteSingleByteTable(dir);
  EXPECT_EQ(ExportAndReadBack("every.dbf", "cp1252"), "same\n");
  // Numbers keep their stored digits in JSON; logicals and blanks keep their types.
  std::string jsonl = Batch({"--jsonl", ".T.", dir.File("every.dbf")}).out;
  EXPECT_NE(jsonl.find("\"PRICE\":3.50,\"RATE\":0.1250,\"BORN\":\"2023-05-01\",\"OK\":true"),
            std::string::npos)
      << jsonl;
  EXPECT_NE(jsonl.find("\"BIG\":123456789012345678}"), std::string::npos) << jsonl;
  EXPECT_NE(jsonl.find("{\"NAME\":\"\",\"QTY\":null,\"PRICE\":null,\"RATE\":null,\"BORN\":null,"
                       "\"OK\":null,\"NOTES\":\"\",\"BIG\":null}"),
            std::string::npos)
      << jsonl;
}

TEST_F(ExportFormatsTest, EveryFormatReadsBackTheUtf8Table) {
  testing::RawMemo memo = testing::Dbase3Memo({"\xE6\x97\xA5\xE6\x9C\xAC text"});
  testing::RawDbf raw;
  raw.version = 0x83;
  raw.fields = {{"NAME", 'C', 12}, {"NOTES", 'M', 10}};
  raw.records = {" " + Left("C\xC3\xB3rdoba", 12) + testing::MemoRef(memo.blocks[0]),
                 " " + Left("\xE5\x8C\x97\xE4\xBA\xAC", 12) + std::string(10, ' ')};
  dir.Write("u.dbf", raw.Bytes());
  dir.Write("u.dbt", memo.bytes);
  dir.Write("u.cpg", "UTF-8");
  EXPECT_EQ(ExportAndReadBack("u.dbf", "utf-8"), "same\n");
  // The copy says its code page, and this program reads it back the same.
  EXPECT_EQ(dir.Read("out.cpg"), "UTF-8");
  EXPECT_EQ(Batch({"--csv", ".T.", dir.File("out.dbf")}).out,
            Batch({"--csv", ".T.", dir.File("u.dbf")}).out);
}

// ASCII text goes into JSON strings as it stands, and only as far as it needs no escape.
TEST_F(ExportFormatsTest, JsonLinesEscapesWhatTextNeedsAndNoMore) {
  testing::RawDbf raw;
  raw.fields = {{"T", 'C', 12}};
  for (std::string v : {"plain", "say \"hi\"", "back\\slash", "tab\there", "\x01" "ctl", "del\x7F",
                        "twelve bytes"}) {
    raw.records.push_back(" " + Left(v, 12));
  }
  dir.Write("a.dbf", raw.Bytes());
  Outcome j = Batch({"--jsonl", ".T.", dir.File("a.dbf")});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out,
            "{\"T\":\"plain\"}\n{\"T\":\"say \\\"hi\\\"\"}\n{\"T\":\"back\\\\slash\"}\n"
            "{\"T\":\"tab\\there\"}\n{\"T\":\"\\u0001ctl\"}\n{\"T\":\"del\\u007f\"}\n"
            "{\"T\":\"twelve bytes\"}\n");
}

// SQL names are quoted as identifiers: a table whose file name holds a quote is still
// one table under that name.
TEST_F(ExportFormatsTest, SqliteQuotesTheTableName) {
  WriteSingleByteTable(dir);
  std::string odd = dir.File("a\"b; drop.dbf");
  ASSERT_EQ(std::rename(dir.File("every.dbf").c_str(), odd.c_str()), 0);
  ASSERT_EQ(std::rename(dir.File("every.dbt").c_str(), dir.File("a\"b; drop.dbt").c_str()), 0);
  Outcome r = Batch({"--sqlite", dir.File("q.db"), "--fields", "NAME,QTY", ".T.", odd});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::RunPython(dir, R"(import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
print(con.execute("select name from sqlite_master").fetchall(),
      con.execute('select count(*), sum(QTY) from "a""b; drop"').fetchone())
)",
                               dir.File("q.db")),
            "[('a\"b; drop',)] (4, 6)\n");
}

// An export that fails leaves no file, or the one it would have replaced as it was.
TEST_F(ExportFormatsTest, AFailedExportLeavesNoFileOrTheOldOne) {
  WriteSingleByteTable(dir);
  for (const char* mode : {"--sqlite", "--xlsx", "--dbf"}) {
    SCOPED_TRACE(mode);
    std::string file = dir.File("out");
    // Record 4 fails: 1/(QTY+7) divides by zero there.
    Outcome r = Batch({mode, file, "1/(QTY+7)<>0", dir.File("every.dbf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "varno: zero divide in 1 / 0 at record 4\n");
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0) << "a file was left";
    dir.Write("out", "old");
    EXPECT_EQ(Batch({mode, file, "1/(QTY+7)<>0", dir.File("every.dbf")}).status, 2);
    EXPECT_EQ(dir.Read("out"), "old");
    // Nothing else is left beside it either.
    EXPECT_EQ(testing::RunPython(dir, "import os,sys\nprint(sorted(os.listdir(sys.argv[1])))",
                                 dir.path()),
              "['check.py', 'every.dbf', 'every.dbt', 'out']\n");
    std::remove(file.c_str());
  }
  Outcome self = Batch({"--dbf", dir.File("every.dbf"), ".T.", dir.File("every.dbf")});
  EXPECT_EQ(self.status, 2);
  EXPECT_EQ(self.err, "varno: " + dir.File("every.dbf") + " is the table being read\n");
  Outcome nowhere = Batch({"--sqlite", dir.File("no/such/x.db"), ".T.", dir.File("every.dbf")});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_NE(nowhere.err.find("cannot create"), std::string::npos) << nowhere.err;
}

// A Visual FoxPro table: a varchar, nullable number and date (NULL by _NullFlags), a
// datetime and a double. NULL is null in JSON and SQLite, a blank field in the dBASE III
// copy, where the varchar becomes text, the datetime its ISO text and the double a number.
TEST_F(ExportFormatsTest, NullsAndOtherDialectsTypesReachEveryFormat) {
  dir.Write("fox.dbf", testing::FoxNullTable().Bytes());
  const std::string table = dir.File("fox.dbf");
  Outcome j = Batch({"--jsonl", ".T.", table});
  ASSERT_EQ(j.status, 0) << j.err;
  dir.Write("fox.jsonl", j.out);
  ASSERT_EQ(Batch({"--sqlite", dir.File("fox.db"), ".T.", table}).status, 0);
  Outcome d = Batch({"--dbf", dir.File("copy.dbf"), ".T.", table});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(testing::RunPython(
                dir, R"(import json, sqlite3, sys
import dbfread
for line in open(sys.argv[1], encoding="utf-8"):
    print(json.loads(line))
con = sqlite3.connect(sys.argv[2])
print(con.execute("select * from fox").fetchall())
print([list(r.values()) for r in dbfread.DBF(sys.argv[3])])
)",
                dir.File("fox.jsonl") + " " + dir.File("fox.db") + " " + dir.File("copy.dbf")),
            "{'KMMC': 'TEST', 'AMT': 1.5, 'ADDED': '2024-01-01', 'SEEN': '2024-03-05T13:35:39.120',"
            " 'RATE': 0.5}\n"
            "{'KMMC': 'AB\xC3\x89', 'AMT': 0.0, 'ADDED': None, 'SEEN': None, 'RATE': 0.5}\n"
            "{'KMMC': 'ABCDEFGHIJ', 'AMT': None, 'ADDED': '2024-01-02', "
            "'SEEN': '2024-03-05T13:35:39.120', 'RATE': 0.5}\n"
            "[('TEST', 1.5, '2024-01-01', '2024-03-05T13:35:39.120', 0.5), "
            "('AB\xC3\x89', 0.0, None, None, 0.5), "
            "('ABCDEFGHIJ', None, '2024-01-02', '2024-03-05T13:35:39.120', 0.5)]\n"
            "[['TEST', 1.5, datetime.date(2024, 1, 1), '2024-03-05T13:35:39.120', 0.5], "
            "['AB\xC3\x89', 0.0, None, '', 0.5], "
            "['ABCDEFGHIJ', None, datetime.date(2024, 1, 2), '2024-03-05T13:35:39.120', 0.5]]\n");
}

}  // namespace
}  // namespace varno
