// Batch mode never invents, cuts or hides data: an empty value alone on its line, memo
// text too long to read whole, text from a query on standard error, a full disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
using testing::Outcome;

class BatchFaultsTest : public ::testing::Test {
 protected:
  BatchFaultsTest() {
    testing::RawMemo memo = testing::Dbase3Memo({std::string((1 << 20) + 10, 'x'), "short"});
    testing::RawDbf raw;
    raw.version = 0x83;
    raw.fields = {{"NAME", 'C', 4}, {"NOTES", 'M', 10}};
    raw.records = {" ED  " + std::string(10, ' '), "     " + std::string(10, ' '),
                   " BO  " + testing::MemoRef(memo.blocks[1]),
                   "     " + testing::MemoRef(memo.blocks[0])};
    dir.Write("t.dbf", raw.Bytes());
    dir.Write("t.dbt", memo.bytes);
  }
  int Shell(const std::string& script) {
    std::string command = "cd '" + dir.path() + "' && VARNO='" VARNO_BINARY "' && " + script;
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing::ScopedEnv unset_{"VARNO_CODEPAGE", nullptr};
  testing::TempDir dir;
};

// pandas skips blank lines: an empty value alone on its line is written "", a row.
TEST_F(BatchFaultsTest, AnEmptyValueAloneOnItsLineIsQuoted) {
  EXPECT_EQ(Batch({"--csv", "--fields", "NAME", ".T.", dir.File("t.dbf")}).out,
            "NAME\r\nED\r\n\"\"\r\nBO\r\n\"\"\r\n");
  EXPECT_EQ(Batch({"--csv", "--fields", "NOTES", "RECNO()<4", dir.File("t.dbf")}).out,
            "NOTES\r\n\"\"\r\n\"\"\r\nshort\r\n");
  EXPECT_EQ(Batch({"--csv", "--fields", "NAME,NOTES", "RECNO()=2", dir.File("t.dbf")}).out,
            "NAME,NOTES\r\n,\r\n");
}

// Memo text of a few MiB (past what the viewer and queries read of a memo) is written
// whole by every format that can hold it, in a dBASE III and a FoxPro memo file, each
// read back by its format's reader. A sheet's cell holds at most 32,767 characters: the
// spreadsheet export fails then, naming the field and record, and leaves no file.
TEST_F(BatchFaultsTest, MemoTextOfMegabytesIsWrittenWhole) {
  std::string text;
  for (int i = 0; text.size() < (3 << 20); ++i) {
    text += "line " + std::to_string(i) + " says \"caf\x82\", then,\r\n";
  }
  dir.Write("want.bin", text);
  for (bool fox : {false, true}) {
    SCOPED_TRACE(fox ? "fpt" : "dbt");
    testing::RawMemo memo =
        fox ? testing::FoxMemo({"short", text}) : testing::Dbase3Memo({"short", text});
    testing::RawDbf raw;
    raw.version = fox ? 0xF5 : 0x83;
    raw.fields = {{"NAME", 'C', 4}, {"NOTES", 'M', 10}};
    raw.records = {" ED  " + testing::MemoRef(memo.blocks[0]),
                   " BO  " + testing::MemoRef(memo.blocks[1])};
    dir.Write("long.dbf", raw.Bytes());
    dir.Write(fox ? "long.fpt" : "long.dbt", memo.bytes);
    std::remove(dir.File(fox ? "long.dbt" : "long.fpt").c_str());
    Outcome csv = Batch({"--csv", ".T.", dir.File("long.dbf")});
    Outcome jsonl = Batch({"--jsonl", ".T.", dir.File("long.dbf")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    dir.Write("out.csv", csv.out);
    dir.Write("out.jsonl", jsonl.out);
    for (const char* mode : {"--sqlite", "--dbf"}) {
      Outcome r =
          Batch({mode, dir.File(std::string("out.") + (mode + 2)), ".T.", dir.File("long.dbf")});
      ASSERT_EQ(r.status, 0) << mode << ": " << r.err;
    }
    EXPECT_EQ(testing::RunPython(dir, R"(import csv, json, os, sqlite3, sys
import dbfread
os.chdir(sys.argv[1])
want = open("want.bin", "rb").read().decode("cp437")
csv.field_size_limit(1 << 30)
rows = list(csv.reader(open("out.csv", newline="", encoding="utf-8")))
lines = [json.loads(l) for l in open("out.jsonl", encoding="utf-8")]
db = sqlite3.connect("out.sqlite").execute('select NOTES from long').fetchall()
copy = [r["NOTES"] for r in dbfread.DBF("out.dbf", encoding="cp437")]
for name, got in (("csv", [r[1] for r in rows[1:]]), ("jsonl", [l["NOTES"] for l in lines]),
                  ("sqlite", [r[0] for r in db]), ("dbf", copy)):
    print(name, got == ["short", want] or [len(g) for g in got])
)",
                                 dir.path()),
              "csv True\njsonl True\nsqlite True\ndbf True\n");
    Outcome sheet = Batch({"--xlsx", dir.File("out.xlsx"), ".T.", dir.File("long.dbf")});
    EXPECT_EQ(sheet.status, 2);
    EXPECT_EQ(sheet.err,
              "varno: cannot write " + dir.File("out.xlsx") +
                  ": NOTES of record 2 holds more text than a cell does (32,767 characters)\n");
    EXPECT_NE(access(dir.File("out.xlsx").c_str(), F_OK), 0) << "a file was left";
  }
}

// Text from the command line or a stored query reaches standard error as the screen
// shows it: no control character goes out, and a character is named whole.
TEST_F(BatchFaultsTest, ErrorLinesShowControlsAsGlyphsAndCharactersWhole) {
  Outcome osc = Batch({"--count", "\x1b]52;c;QUFB\x07", dir.File("t.dbf")});
  EXPECT_EQ(osc.status, 2);
  EXPECT_EQ(osc.err, "varno: bad expression: unexpected character '\xE2\x86\x90' at position 1\n");
  Outcome fields = Batch({"--csv", "--fields", "A\x1b[2J\xc2\x9b", ".T.", dir.File("t.dbf")});
  EXPECT_EQ(fields.err, "varno: unknown field in --fields: A\xE2\x86\x90[2J\xEF\xBF\xBD\n");
  Outcome accent = Batch({"--count", "NAME=\xC2\xA7", dir.File("t.dbf")});
  EXPECT_EQ(accent.err, "varno: bad expression: unexpected character '\xC2\xA7' at position 6\n");
}

// Output that cannot be written (a full disk) fails, for every request.
TEST_F(BatchFaultsTest, AFullDiskFailsEveryRequest) {
  for (const char* args : {"--help", "--version", "--info t.dbf", "--values NAME t.dbf",
                           "--count .T. t.dbf", "--jsonl .T. t.dbf", "--stats .T. t.dbf"}) {
    EXPECT_NE(Shell("\"$VARNO\" " + std::string(args) + " >/dev/full 2>/dev/null"), 0) << args;
  }
}

}  // namespace
}  // namespace varno
