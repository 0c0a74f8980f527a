#include "query/stored.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <string>
#include <vector>

#include "errors/handlers.h"
#include "query/qlike.h"
#include "query/query.h"
#include "query/test_session.h"
#include "runtime/base/codepage.h"
#include "runtime/base/text.h"
#include "runtime/dbf/dbf_cursor.h"
#include "runtime/dbf/dbf_table.h"
#include "runtime/dbf/dbf_writer.h"
#include "runtime/base/unique_fd.h"
#include "runtime/display/key_codes.h"
#include "screen/popups.h"
#include "tests/testing/raw_dbf.h"
#include "tests/testing/scoped_env.h"

namespace varno {
namespace {

using testing::MakeTable;
using testing::QuerySession;
using testing::TextAt;

std::string Trim(std::string s) {
  // For an empty or all-blank string the search gives npos, and npos + 1 wraps to 0, so everything
  // is erased. Leading blanks stay, which lets the tests see that Save stores a query such as "
  // (NAME=..." unaltered.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The table CUSTOMER, with the pick list's user function registered as the program has it.
void OpenCustomer(QuerySession& s) {
  RegisterPopups(s.rt());
  s.Open("customer", {{"NAME", 'C', 10}, {"AGE", 'N', 3}},
         {{Value::Char("ED"), Value::Number(30)}});
}

// The records of QUERIES.DBF as "DBF|DES|FQUERY", trailing blanks trimmed.
std::vector<std::string> Stored(QuerySession& s) {
  auto t = DbfTable::Open(s.dir().File("queries.dbf"), DbfTable::Mode::kReadOnly);
  EXPECT_TRUE(t.ok()) << t.status().message();
  std::vector<std::string> rows;
  if (!t.ok()) return rows;
  DbfCursor at(**t);
  for (uint32_t n = 1; n <= (*t)->record_count(); ++n) {
    at.Goto(n);
    rows.push_back(Trim(at.FieldValue(0).text()) + "|" + Trim(at.FieldValue(1).text()) + "|" +
                   Trim(at.FieldValue(2).text()));
  }
  return rows;
}

// Appends a stored query to QUERIES.DBF the way another run (or table) left it.
void AddStored(QuerySession& s, const char* dbf, const char* des, const char* query) {
  auto t = DbfTable::Open(s.dir().File("queries.dbf"));
  ASSERT_TRUE(t.ok()) << t.status().message();
  DbfCursor at(**t);
  DbfWriter w(**t);
  ASSERT_TRUE(w.AppendBlank(at).ok());
  ASSERT_TRUE(w.Replace(at, 0, Value::Char(dbf)).ok());
  ASSERT_TRUE(w.Replace(at, 1, Value::Char(des)).ok());
  ASSERT_TRUE(w.Replace(at, 2, Value::Char(query)).ok());
}

void Save(QuerySession& s, const char* typed) {
  // The typed text must carry its own closing key, "\r" or "\x1b", since nothing is added to it
  // here.
  s.keys().PushTextOnWait(typed);
  SaveChoice(s.rt());
}

// The choices leave the stored-query table closed and the user's table selected.
void ExpectOnlyTheUsersTable(QuerySession& s) {
  // The alias lookup covers the case where the stored-query table stays open in an area that is
  // not selected, which the current area number alone would not reveal.
  EXPECT_EQ(s.rt().areas.Find("QUERIES"), nullptr);
  EXPECT_EQ(s.rt().areas.current_number(), 1);
  EXPECT_EQ(s.rt().areas.Alias(1), "CUSTOMER");
}

bool Shows(const ScreenBuffer& screen, int row, const std::string& text) {
  return screen.RowText(row).find(text) != std::string::npos;
}

TEST(Stored, SaveTwiceThenRestoreOffersThisTablesQueriesOldestFirst) {
  QuerySession s;
  OpenCustomer(s);
  // The two leading blanks must survive into the file, while the description typed as "same" is
  // stored in upper case.
  s.set_query("  (NAME=\"ED\")");
  Save(s, "same\r");
  const ScreenBuffer& asked = s.last_wait();
  EXPECT_EQ(TextAt(asked, 11, 20, 2), "┌─");
  EXPECT_EQ(TextAt(asked, 12, 22, 38), "Enter a description for this query    ");
  EXPECT_EQ(asked.CharAt(15, 61), U'┘');
  ExpectOnlyTheUsersTable(s);
  // Queries of other tables, one whose name begins with this alias.
  AddStored(s, "CUSTOMERS", "PLURAL", "AGE>1");
  AddStored(s, "ORDERS", "OTHER", "AGE>2");
  // This record must be offered although its alias is in lower case with a leading blank, whereas
  // CUSTOMERS above must not match as a mere prefix. The list is then records 1, 4 and 5: SAME,
  // SPACED, SAME.
  AddStored(s, " customer", "SPACED", "AGE>3");
  s.set_query("AGE>40");
  Save(s, "same\r");
  EXPECT_EQ(Stored(s),
            (std::vector<std::string>{"CUSTOMER|SAME|  (NAME=\"ED\")", "CUSTOMERS|PLURAL|AGE>1",
                                      "ORDERS|OTHER|AGE>2", " customer|SPACED|AGE>3",
                                      "CUSTOMER|SAME|AGE>40"}));
  EXPECT_EQ(s.query(), "AGE>40");

  s.set_query("AGE>5");
  // Two steps down from the first entry reach the third, the newer SAME, which tells the two equal
  // descriptions apart by their queries.
  s.keys().PushKeysOnWait({kDown, kDown, kEnter});
  RestoreChoice(s.rt());

  // Three keys were queued for Restore, so the third wait from the end shows the list before any
  // key has moved the bar.
  const ScreenBuffer& list = s.wait(s.keys().waits().size() - 3);
  EXPECT_EQ(TextAt(list, 7, 20, 16), "┌[Select Query]─");
  EXPECT_EQ(TextAt(list, 8, 21, 6), "SAME  ");
  EXPECT_EQ(TextAt(list, 9, 21, 6), "SPACED");
  EXPECT_EQ(TextAt(list, 10, 21, 6), "SAME  ");
  // The bottom border directly under rows 8 to 10 shows that the list holds three entries and no
  // more.
  EXPECT_EQ(list.CharAt(11, 20), U'└');
  EXPECT_EQ(s.query(), "AGE>40");
  // The pick is a position among the offered queries, not a record number: entry 3 here is record
  // 5.
  EXPECT_EQ(s.rt().vars.Get("PICK_QUERY").number(), 3);
  EXPECT_EQ(s.rt().vars.Get("KOUNTER").number(), 5);
  ExpectOnlyTheUsersTable(s);
}

TEST(Stored, SaveWithoutADescriptionStoresNothing) {
  // The three ways to give no description: Enter at once, Escape after typing something, and
  // blanks alone.
  for (const char* typed : {"\r", "abc\x1b", "   \r"}) {
    QuerySession s;
    OpenCustomer(s);
    s.set_query("AGE>1");
    Save(s, typed);
    // The table itself is there although nothing was saved: it is made before the description is
    // settled, and Stored would report a failure if it could not be opened.
    EXPECT_TRUE(Stored(s).empty()) << typed;
    EXPECT_EQ(s.query(), "AGE>1");
    ExpectOnlyTheUsersTable(s);
  }
}

TEST(Stored, RestoreWithNothingToOfferSaysSo) {
  const struct {
    bool file;
    const char* message;
  } kCases[] = {{false, "No saved queries found - (file QUERIES.DBF)"},
                {true, "No stored queries match this database"}};
  for (const auto& c : kCases) {
    QuerySession s;
    OpenCustomer(s);
    if (c.file) {
      // Escaping the description leaves an empty QUERIES.DBF behind, which AddStored needs. The
      // record added then belongs to another table, so the file exists but has nothing to offer.
      s.keys().PushTextOnWait("\x1b");
      SaveChoice(s.rt());
      AddStored(s, "CUSTOMERS", "PLURAL", "AGE>1");
    }
    s.set_query("AGE>1");
    s.keys().PushTextOnWait("x");
    RestoreChoice(s.rt());
    EXPECT_TRUE(Shows(s.last_wait(), 9, c.message)) << c.message;
    // The queued "x" must have been used up by the message, which shows that it waited for a key.
    EXPECT_EQ(s.keys().pending(), 0u);
    EXPECT_EQ(s.query(), "AGE>1");
    ExpectOnlyTheUsersTable(s);
  }
}

TEST(Stored, RestoreEscapedOrRefusedKeepsTheQuery) {
  QuerySession s;
  OpenCustomer(s);
  s.keys().PushTextOnWait("\x1b");
  SaveChoice(s.rt());
  // The alias matches, so the query is offered, but CUSTOMER has no field SALARY. The refusal can
  // thus come only after the pick.
  AddStored(s, "CUSTOMER", "GONE FIELD", "SALARY>10");
  s.set_query("AGE>1");

  s.keys().PushKeysOnWait({kEsc});
  RestoreChoice(s.rt());
  EXPECT_EQ(s.query(), "AGE>1");
  ExpectOnlyTheUsersTable(s);

  s.keys().PushKeysOnWait({kEnter, 'x'});
  RestoreChoice(s.rt());
  EXPECT_TRUE(Shows(s.last_wait(), 9, "That query doesn't seem to match this database"));
  // Restore shows just the first line of the message; the second line belongs to Edit.
  EXPECT_FALSE(Shows(s.last_wait(), 10, "Or an invalid"));
  EXPECT_EQ(s.query(), "AGE>1");
  ExpectOnlyTheUsersTable(s);
}

// A query naming a field outside ASCII is restored after F7 read the table in another
// code page: the field keeps the name the query was saved under.
TEST(Stored, RestoreFindsAFieldNamedOutsideAsciiAfterAnotherCodePage) {
  QuerySession s;
  RegisterPopups(s.rt());
  testing::RawDbf t;
  t.driver = 0x03;  // cp1252
  t.fields = {{"CAF\xC9", 'C', 4}};
  t.records = {" a   "};
  s.dir().Write("cafe.dbf", t.Bytes());
  s.Use("cafe");
  s.set_query("CAFÉ=\"a\"");
  Save(s, "cafe\r");
  s.rt().areas.current().table()->ChooseCodePage(CodePage::Cp437());
  s.set_query("CAFÉ=\"b\"");

  s.keys().PushKeysOnWait({kEnter, 'x'});
  RestoreChoice(s.rt());
  EXPECT_EQ(s.query(), "CAFÉ=\"a\"");
  EXPECT_EQ(s.keys().pending(), 1u) << "a message took a key";
}

TEST(Stored, EditShowsTheWholeQueryInAScrollingField) {
  QuerySession s;
  OpenCustomer(s);
  s.set_query("");
  // The whole screen is kept so that the comparison at the end catches anything the edit box or
  // the question fails to put back.
  const std::string before = s.rt().screen.SaveAll();
  s.keys().PushKeysOnWait({kEnter, 'N'});
  EditChoice(s.rt());

  const ScreenBuffer& edit = s.wait(0);
  EXPECT_EQ(TextAt(edit, 13, 1, 14), "┌[Edit Query]─");
  EXPECT_EQ(TextAt(edit, 15, 2, 7), "Query: ");
  EXPECT_EQ(TextAt(edit, 15, 9, 65), std::string(65, ' '));
  // The field is recognised by its colour: it starts at column 9 and is 65 wide, so column 73 is
  // its last and columns 8 and 74 have the surrounding colour.
  EXPECT_NE(edit.AttrAt(15, 9), edit.AttrAt(15, 8));
  EXPECT_EQ(edit.AttrAt(15, 73), edit.AttrAt(15, 9));
  EXPECT_EQ(edit.AttrAt(15, 74), edit.AttrAt(15, 8));
  EXPECT_TRUE(Shows(s.wait(1), 13, "Save ?"));
  EXPECT_EQ(s.rt().screen.SaveAll(), before);
  EXPECT_EQ(s.rt().vars.Get("QUERY_DESC").text(), "");
}

// A refused text gets the reason and position below the two lines, then Edit opens
// again on it; answering NO there leaves the query as it was.
TEST(Stored, EditTakesTextsTheTableCanTypeAndRefusesTheRest) {
  const struct {
    const char* typed;
    const char* reason;  // nullptr: taken
  } kCases[] = {
      {"  AGE>30  ", nullptr},
      {"NAME", nullptr},                // character, not logical
      {"QLIKE(NAME,\"ED\")", nullptr},  // a user function
      // The program's own procedures are no functions of a query.
      {"DB_ERROR(\"VARNO\",1,\"Table damaged\").OR..T.", "unknown function DB_ERROR"},
      {"ERRORSYS().OR..T.", "unknown function ERRORSYS"},
      {"Q_CTL_()", "unknown function Q_CTL_"},
      {"SALARY>10", "undefined identifier SALARY"},
      {"AGE>", "unexpected end of expression at position 5"},
      {"  (NAME=\"x\") AND (AGE>1)", "unexpected 'AND' at position 14"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    QuerySession s;
    RegisterQlike(s.rt());
    RegisterErrorHandlers(s.rt());
    RegisterQueryProcedures(s.rt());
    OpenCustomer(s);
    s.set_query("AGE>1");
    s.keys().PushKeysOnWait({kCtrlY});
    s.keys().PushTextOnWait(c.typed);
    s.keys().PushKeysOnWait({kEnter, 'Y', 'x'});
    if (c.reason) s.keys().PushKeysOnWait({kEnter, 'N'});
    EditChoice(s.rt());
    std::string trimmed = c.typed;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    EXPECT_EQ(s.query(), c.reason ? "AGE>1" : Trim(trimmed));
    if (!c.reason) {
      EXPECT_EQ(s.keys().waits().size(), 2u + std::string(c.typed).size() + 1);
      continue;
    }
    const int message = static_cast<int>(s.keys().waits().size()) - 3;
    const ScreenBuffer& said = s.wait(message);
    EXPECT_TRUE(Shows(said, 9, "That query doesn't seem to match this database"));
    EXPECT_TRUE(Shows(said, 10, "Or an invalid expression has been used"));
    EXPECT_TRUE(Shows(said, 11, c.reason)) << said.RowText(11);
    // Edit again, on the text as it was typed.
    const ScreenBuffer& again = s.wait(message + 1);
    EXPECT_EQ(TextAt(again, 13, 1, 14), "┌[Edit Query]─");
    EXPECT_EQ(TextAt(again, 15, 9, static_cast<int>(std::string(c.typed).size())), c.typed);
  }
}

TEST(Stored, EditAnsweredNoChangesNothing) {
  QuerySession s;
  OpenCustomer(s);
  s.set_query("AGE>1");
  s.keys().PushKeysOnWait({kCtrlY});
  s.keys().PushTextOnWait("AGE>2\r");
  s.keys().PushKeysOnWait({'N'});
  EditChoice(s.rt());
  EXPECT_EQ(s.query(), "AGE>1");
  EXPECT_EQ(s.keys().pending(), 0u);
}

}  // namespace
}  // namespace varno

namespace varno {
namespace {

// In the form Stored returns, with the description in upper case as Save leaves it.
constexpr const char* kSavedQuery = "CUSTOMER|FIRST|AGE>1";

// QUERIES.DBF with one stored query of CUSTOMER, made by Save.
void SaveOne(QuerySession& s) {
  s.set_query("AGE>1");
  Save(s, "first\r");
  // The exact comparison requires that no stored query was there before the call.
  ASSERT_EQ(Stored(s), std::vector<std::string>{kSavedQuery});
}

// Runs a choice answering its message box with a key; the message box's two lines.
template <typename Choice>
std::string MessageOf(QuerySession& s, Choice choice, const char* typed) {
  // If the choice asks for a description before its message, `typed` must hold that answer too, as
  // in "€\rx". A lone "x" therefore also shows that the refusal came before the question.
  s.keys().PushTextOnWait(typed);
  choice(s.rt());
  EXPECT_EQ(s.keys().pending(), 0u) << "the message box took a key";
  auto inside = [&](int row) {
    // Positions here are in bytes, and the border character takes several in UTF-8, so its full
    // size is skipped after the left side.
    const std::string text = s.last_wait().RowText(row);
    constexpr std::string_view kSide = "│";
    const size_t left = text.find(kSide), right = text.rfind(kSide);
    // Equal positions mean either no border at all, both being npos, or a single one; neither
    // encloses a text.
    if (left == right) return std::string("no box");
    return AllTrim(text.substr(left + kSide.size(), right - left - kSide.size()));
  };
  return inside(9) + "|" + inside(10);
}

std::string Message(const std::string& first, const std::string& second) {
  return first + "|" + second;
}

bool Contains(const std::string& box, const std::string& text) {
  return box.find(text) != std::string::npos;
}

TEST(StoredTable, SaveAndRestoreSayWhenAnotherProgramHoldsALock) {
  QuerySession s;
  OpenCustomer(s);
  RegisterErrorHandlers(s.rt());
  SaveOne(s);
  {
    // A flock lock belongs to the open file description, so this separate open conflicts with the
    // choices' own opens just as another process would. The descriptor closes with the block and
    // releases the lock.
    UniqueFd lock(open(s.dir().File("queries.dbf").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(lock.get(), LOCK_EX), 0);
    s.set_query("AGE>2");
    const std::string saved = MessageOf(s, SaveChoice, "x");
    EXPECT_TRUE(Contains(saved, "QUERIES.DBF is locked by another program")) << saved;
    EXPECT_TRUE(Contains(saved, "The query was not saved")) << saved;
    ExpectOnlyTheUsersTable(s);
    const std::string restored = MessageOf(s, RestoreChoice, "x");
    EXPECT_TRUE(Contains(restored, "QUERIES.DBF is locked by another program")) << restored;
    EXPECT_TRUE(Contains(restored, "Try again when it is free")) << restored;
    EXPECT_EQ(s.query(), "AGE>2");
    ExpectOnlyTheUsersTable(s);
  }
  // Read only after the lock is gone; the refused AGE>2 must not have been added.
  EXPECT_EQ(Stored(s), std::vector<std::string>{kSavedQuery});
}

// A QUERIES.DBF of other fields: both choices refuse it with a message, and Save writes
// nothing to it.
TEST(StoredTable, AnotherStructureIsRefusedBeforeAnythingIsWritten) {
  // In turn: a field missing, a wrong type for DBF, a memo for DES, FQUERY too short, the right
  // fields in another order, and an extra field after the right ones.
  const std::vector<FieldSpec> kStructures[] = {
      {{"DBF", 'C', 12}, {"DES", 'C', 30}},
      {{"DBF", 'N', 12}, {"DES", 'C', 30}, {"FQUERY", 'C', 220}},
      {{"DBF", 'C', 12}, {"DES", 'M', 10}, {"FQUERY", 'C', 220}},
      {{"DBF", 'C', 12}, {"DES", 'C', 30}, {"FQUERY", 'C', 200}},
      {{"DBF", 'C', 12}, {"FQUERY", 'C', 220}, {"DES", 'C', 30}},
      {{"DBF", 'C', 12}, {"DES", 'C', 30}, {"FQUERY", 'C', 220}, {"OWNER", 'C', 8}},
  };
  for (const auto& fields : kStructures) {
    QuerySession s;
    OpenCustomer(s);
    std::vector<Value> row;
    for (const FieldSpec& f : fields) {
      // The one record gets a value each field type accepts. Its alias matches where the DBF field
      // is text, so only the structure can be the reason for refusing Restore.
      row.push_back(f.type == 'N' ? Value::Number(1) : Value::Char("CUSTOMER"));
    }
    MakeTable(s.dir().File("queries.dbf"), fields, {row});
    const std::string before = s.dir().Read("queries.dbf");
    const std::string refused = Message("QUERIES.DBF is not a table of stored queries",
                                        "(its fields must be DBF C 12, DES C 30 and FQUERY C 220)");
    s.set_query("AGE>1");
    EXPECT_EQ(MessageOf(s, SaveChoice, "x"), refused) << fields.size();
    EXPECT_EQ(s.dir().Read("queries.dbf"), before) << "nothing written";
    ExpectOnlyTheUsersTable(s);
    EXPECT_EQ(MessageOf(s, RestoreChoice, "x"), refused);
    EXPECT_EQ(s.query(), "AGE>1");
    ExpectOnlyTheUsersTable(s);
  }
}

// A table of another dialect opens read-only: Save says so; Restore reads it.
TEST(StoredTable, AReadOnlyTableIsRefusedBySaveAndRestoredFrom) {
  QuerySession s;
  OpenCustomer(s);
  SaveOne(s);
  std::string bytes = s.dir().Read("queries.dbf");
  // Only the header's first byte, which identifies the dialect, is changed; the fields and the
  // saved record stay readable.
  bytes[0] = '\x04';  // dBASE IV
  s.dir().Write("queries.dbf", bytes);
  s.set_query("AGE>2");
  EXPECT_EQ(MessageOf(s, SaveChoice, "x"),
            Message("QUERIES.DBF is read-only", "The query was not saved"));
  EXPECT_EQ(s.dir().Read("queries.dbf"), bytes);
  ExpectOnlyTheUsersTable(s);
  s.keys().PushKeysOnWait({kEnter});
  RestoreChoice(s.rt());
  EXPECT_EQ(s.query(), "AGE>1");
  ExpectOnlyTheUsersTable(s);
}

std::string Repeat(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// The structure Save accepts. Tables the tests build from it have no .cpg beside them and are
// taken as code page 437.
const std::vector<FieldSpec> kQueriesFields = {
    {"DBF", 'C', 12}, {"DES", 'C', 30}, {"FQUERY", 'C', 220}};

// A new QUERIES.DBF is UTF-8, declared by a .cpg beside it (its driver byte, 0, declares
// nothing), and gives back every character saved in it.
TEST(StoredTable, ANewTableIsUtf8AndKeepsEveryCharacter) {
  QuerySession s;
  OpenCustomer(s);
  const std::string query = "  (NAME=\"Žluť€中\")";
  s.set_query(query);
  Save(s, "čaj\r");
  EXPECT_EQ(s.dir().Read("queries.cpg"), "UTF-8\n");
  const std::string file = s.dir().Read("queries.dbf");
  // Byte 29 of a DBF header is the code page's driver byte.
  EXPECT_EQ(file[29], '\0');
  EXPECT_NE(file.find(query), std::string::npos) << "stored as UTF-8";
  EXPECT_EQ(Stored(s), std::vector<std::string>{"CUSTOMER|ČAJ|" + query});
  s.set_query("AGE>5");
  s.keys().PushKeysOnWait({kEnter});
  RestoreChoice(s.rt());
  // The file keeps the query's leading blanks, but Restore hands it back without them.
  EXPECT_EQ(s.query(), AllTrim(query));
  ExpectOnlyTheUsersTable(s);
}

// A description that DES cannot hold whole in QUERIES.DBF's code page is said, and asked
// again with what fits: what is stored is what the user last saw and took.
TEST(StoredTable, ADescriptionLongerThanItsBytesIsSaidAndAskedAgain) {
  QuerySession s;
  OpenCustomer(s);
  s.set_query("AGE>1");
  const std::string typed = "ОЧЕНЬ ДЛИННОЕ ОПИСАНИЕ";  // 22 characters, 42 bytes in UTF-8
  const std::string fits = "ОЧЕНЬ ДЛИННОЕ ОП";     // 16 characters, 30 bytes
  Save(s, (typed + "\rx\r").c_str());
  EXPECT_EQ(Stored(s), std::vector<std::string>{"CUSTOMER|" + fits + "|AGE>1"});
  const int said = [&] {
    for (size_t i = 0; i < s.keys().waits().size(); ++i) {
      if (Shows(s.wait(i), 9, "The description takes 42 bytes in QUERIES.DBF (UTF-8), more than its 30") &&
          Shows(s.wait(i), 10, "It holds the first 16 characters: Enter saves them, or mend them")) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }();
  ASSERT_GE(said, 0);
  // Asked again, showing what fits.
  EXPECT_EQ(TextAt(s.wait(static_cast<size_t>(said) + 1), 13, 22, 16), fits);
}

// While a stored query is picked, the query box shows the highlighted one's text; after
// Esc it shows the query again.
TEST(Stored, RestoreShowsTheHighlightedQuerysText) {
  QuerySession s;
  OpenCustomer(s);
  s.set_query("AGE<20");
  Save(s, "young\r");
  AddStored(s, "CUSTOMER", "OLD", "AGE>60");
  s.set_query("AGE>5");
  Q_SAY_CON(s.rt(), {});
  const std::string panel = s.rt().screen.SaveScreen(18, 1, 23, 78);
  const size_t before = s.keys().waits().size();
  s.keys().PushKeysOnWait({kDown, kEsc});
  RestoreChoice(s.rt());
  ASSERT_EQ(s.keys().waits().size(), before + 2);
  EXPECT_EQ(TextAt(s.wait(before), 18, 2, 15), "[Stored query:]");
  EXPECT_EQ(TextAt(s.wait(before), 19, 3, 6), "AGE<20");
  EXPECT_EQ(TextAt(s.wait(before + 1), 19, 3, 6), "AGE>60");
  EXPECT_EQ(s.query(), "AGE>5");
  EXPECT_EQ(s.rt().screen.SaveScreen(18, 1, 23, 78), panel);
}

// Made while VARNO_CODEPAGE is set, a new QUERIES.DBF is written in that code page, and
// its .cpg says so: without the setting it reads back the same.
TEST(StoredTable, ANewTableMadeUnderASettingIsDeclaredInItsCodePage) {
  QuerySession s;
  const std::string query = "  (NAME=\"Café €5\")";
  {
    testing::ScopedEnv env("VARNO_CODEPAGE", "cp1252");
    OpenCustomer(s);
    s.set_query("  (NAME=\"Łódź\")");
    // The first character that does not fit is named: Ł, although ź would fail as well. The single
    // key shows that no description was asked for.
    EXPECT_EQ(MessageOf(s, SaveChoice, "x"),
              Message("QUERIES.DBF: character Ł (U+0141) cannot be stored in code page cp1252",
                      "The query was not saved"));
    EXPECT_FALSE(s.rt().files.Exists("queries.dbf"));
    s.set_query(query);
    Save(s, "élan\r");
    EXPECT_EQ(s.dir().Read("queries.cpg"), "cp1252\n");
    // In cp1252 é is E9 and € is 80. The literal is split because a hex escape takes every hex
    // digit that follows, so the 5 would otherwise become part of it.
    EXPECT_NE(s.dir()
                  .Read("queries.dbf")
                  .find("Caf\xE9 \x80"
                        "5"),
              std::string::npos);
  }
  // With the variable removed, the .cpg is what remains to say how the bytes are to be read.
  testing::ScopedEnv unset("VARNO_CODEPAGE", nullptr);
  EXPECT_EQ(Stored(s), std::vector<std::string>{"CUSTOMER|ÉLAN|" + query});
}

// A table there keeps its code page: a query or description holding a character it lacks
// is refused with the reason, and nothing is written; what it holds goes in its bytes.
TEST(StoredTable, ATableKeepsItsCodePage) {
  QuerySession s;
  OpenCustomer(s);
  MakeTable(s.dir().File("queries.dbf"), kQueriesFields, {});
  const std::string before = s.dir().Read("queries.dbf");
  const std::string refused =
      Message("QUERIES.DBF: character € (U+20AC) cannot be stored in code page cp437",
              "The query was not saved");
  s.set_query("  (NAME=\"€5\")");
  EXPECT_EQ(MessageOf(s, SaveChoice, "x"), refused);
  s.set_query("  (NAME=\"é\")");
  // This query fits the code page, so Save goes on to ask for the description and refuses that
  // instead; hence the extra keys before the x.
  EXPECT_EQ(MessageOf(s, SaveChoice, "€\rx"), refused) << "the description";
  EXPECT_EQ(s.dir().Read("queries.dbf"), before);
  ExpectOnlyTheUsersTable(s);
  Save(s, "cafe\r");
  // The byte 82 is é in code page 437; in UTF-8 it would have been two bytes.
  EXPECT_NE(s.dir().Read("queries.dbf").find("(NAME=\"\x82\")"), std::string::npos);
  EXPECT_EQ(Stored(s), std::vector<std::string>{"CUSTOMER|CAFE|  (NAME=\"é\")"});
  // Saving into an existing table does not add a declaration beside it.
  EXPECT_FALSE(s.rt().files.Exists("queries.cpg"));
}

// Save never cuts a query: one that takes more than FQUERY's 220 bytes in the table's code
// page is refused before anything is made, though its 121 characters would fit.
TEST(StoredTable, AQueryTooLongInBytesIsRefused) {
  QuerySession s;
  OpenCustomer(s);
  // There are 9 characters before the repeated é and 2 after it: 9 + 110 + 2 = 121 characters, but
  // 9 + 220 + 2 = 231 bytes in UTF-8, where é takes two.
  const std::string query = "  (NAME=\"" + Repeat("é", 110) + "\")";
  s.set_query(query);
  EXPECT_EQ(MessageOf(s, SaveChoice, "x"),
            Message("The query takes 231 bytes in QUERIES.DBF, more than its 220",
                    "The query was not saved"));
  // The length is checked against the UTF-8 of a table that does not exist yet, so a refusal must
  // leave neither file behind.
  EXPECT_FALSE(s.rt().files.Exists("queries.dbf"));
  EXPECT_FALSE(s.rt().files.Exists("queries.cpg"));
  ExpectOnlyTheUsersTable(s);
  // In code page 437 it takes 121 bytes.
  MakeTable(s.dir().File("queries.dbf"), kQueriesFields, {});
  Save(s, "x\r");
  EXPECT_EQ(Stored(s), std::vector<std::string>{"CUSTOMER|X|" + query});
}

}  // namespace
}  // namespace varno
