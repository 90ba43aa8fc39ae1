// Batch runs end to end: real projects run by the program itself, started
// as an installer starts it on a server (no display), against the embedded
// engine. Each case checks the exit code, the run log line by line and what
// the database holds afterwards; every case also checks that the project
// file is byte for byte what it was.

#include "BatchSupport.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace krk_e2e;
using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Runs the built program as a batch job in a fresh sandbox and checks four things: its exit code,
// its run log, the database rows afterwards, and that nothing beside the project changed. Each
// TBatchCase describes one run: a project built from steps, arguments and an optional
// configuration file with {project}, {db} and {data} placeholders, an optional locale, and the
// expected outcome. Four case lists (Cases, NoLongerZero, LocaleCases, Mended) feed one
// parameterized test. That test prepares the sandbox, runs the program, strips the run's naming
// and database lines from the log and compares what remains. Three plain tests cover what needs
// more than one run: two runs appending to one log, two runs writing it at once, and a log file
// named per run.
const char kProgram[] = KROKOWNIK_PROGRAM;

// A step of the test projects: connects (the name is replaced by
// /DATABASENAME) and runs body.
TStepLayout Step(std::string name, std::string body, std::string description = {})
{
    return {std::move(name), "CONNECT 'baza.fdb';\r\n" + body, std::move(description)};
}

std::string Insert(int id)
{
    // Each statement ends with CRLF, so it fills exactly one line of a step and the line numbers
    // in expected messages can be counted by hand.
    return "INSERT INTO T (ID) VALUES (" + std::to_string(id) + ");\r\n";
}

TProjectLayout ThreeSteps()
{
    // The three tags are distinct, so the step switches pick one step each. /STEPSTART counts from
    // 0, so the value 2 runs only the step inserting 3. A run of all three steps leaves the ids 1,
    // 2 and 3.
    return {{Step("Tabele [1.0]", Insert(1) + "COMMIT;"), Step("Dane [1.1]", Insert(2) + "COMMIT;"),
             Step("Indeksy [1.2]", Insert(3) + "COMMIT;")}};
}

// The second of three steps replaced.
TProjectLayout ThreeStepsWithSecond(const std::string& body)
{
    // The name and tag stay "Dane [1.1]", so expected messages can name the step. Steps 0 and 2
    // are unchanged, so a failure in this body leaves row 1 from the first step and shows that the
    // third step never ran.
    TProjectLayout p = ThreeSteps();
    p.Steps[1] = Step("Dane [1.1]", body);
    return p;
}

TProjectLayout TaggedSteps()
{
    // The tag [1.1] sits on two steps, and the cases resolve it by its last occurrence.
    // /STEPNAMESTART [1.1] begins after Trzeci and runs only Czwarty (row 4). /STEPNAMESTOP [1.1]
    // ends at Trzeci (rows 1 to 3).
    return {{Step("Pierwszy [1.0]", Insert(1) + "COMMIT;"), Step("Drugi [1.1]", Insert(2) + "COMMIT;"),
             Step("Trzeci [1.1]", Insert(3) + "COMMIT;"), Step("Czwarty [1.2]", Insert(4) + "COMMIT;")}};
}

TProjectLayout Definitions()
{
    // With the project's own PELNE=0 and DEMO=1, only 11 and 12 are inserted. A value of 0 counts
    // as not defined, an unknown name such as Obce is not defined, and the nested pair needs PELNE
    // defined and DEMO not. With pelne=1, Demo=0 and obce=1 from the command line the rows become
    // 10, 13 and 14, so names match without regard to case.
    return {{Step("Warunki [2.0]", "$IFDEF PELNE;\r\n" + Insert(10) + "$ENDIF;\r\n"
                                   "$IFNDEF PELNE;\r\n" + Insert(11) + "$ENDIF;\r\n"
                                   "$IFDEF DEMO;\r\n" + Insert(12) + "$ENDIF;\r\n"
                                   "$IFDEF Obce;\r\n" + Insert(13) + "$ENDIF;\r\n"
                                   "$IFDEF PELNE;\r\n$IFNDEF DEMO;\r\n" + Insert(14) + "$ENDIF;\r\n$ENDIF;\r\n"
                                   "COMMIT;")},
            {"PELNE=0", "DEMO=1"}};
}

TProjectLayout Parameters()
{
    // :ID and :TXT are bound from /PARAM or the configuration file, and a parameter not given
    // binds as null. The step then inserts 41 when WERSJA equals '2', or 42 when it does not. So
    // wersja=2 gives rows 40 and 41, and no WERSJA gives 40 and 42.
    return {{Step("Parametry [2.1]", "INSERT INTO T (ID, TXT) VALUES (:ID, :TXT);\r\n"
                                     "$IFCHECK PARAM WERSJA = '2';\r\n" + Insert(41) + "$ENDIF;\r\n"
                                     "$IFNCHECK PARAM WERSJA = '2';\r\n" + Insert(42) + "$ENDIF;\r\n"
                                     "COMMIT;")}};
}

// Checks whose values differ from the given one only in case hold.
TProjectLayout ParamCheck()
{
    // With WERSJA set to a, the rows are 1 and 3. The first check matches its quoted 'a' and the
    // second fails. The third matches an unquoted A under a lowercase parameter name.
    return {{Step("Parametry [2.1]", "$IFCHECK PARAM WERSJA = 'a';\r\n" + Insert(1) + "$ENDIF;\r\n"
                                     "$IFCHECK PARAM WERSJA = 'b';\r\n" + Insert(2) + "$ENDIF;\r\n"
                                     "$IFCHECK PARAM wersja = A ;\r\n" + Insert(3) + "$ENDIF;\r\n"
                                     "COMMIT;")}};
}

// QueryRows results are compared as strings. The expected rows join columns with '|' and write
// null as <null>; for example, "30|100000" is an id and a blob length.
const char kIds[] = "SELECT ID FROM T ORDER BY ID";
const char kIdsAndTexts[] = "SELECT ID, TXT FROM T ORDER BY ID";
const char kIdsAndBlobSizes[] = "SELECT ID, OCTET_LENGTH(B) FROM T ORDER BY ID";

std::string Running(const std::string& name)
{
    // Matches the line a /LOG run writes before each step, with the step name quoted exactly as it
    // stands in the project.
    return W("Wykonywanie skryptu \"" + name + "\"");
}

std::string Completed(const std::string& name)
{
    // Paired with Running: every step that succeeds under /LOG adds these two lines, in this
    // order.
    return W("Wykonywanie skryptu \"" + name + "\" ukończone pomyślnie");
}

// A message that is an error's text, not a line of the program's own.
Matcher<const std::string&> ErrorText()
{
    // Accepts any non-empty line other than the exit-code line and the step lines. It is used
    // where the case does not fix the error's wording, so only the line's position in the log is
    // checked.
    return AllOf(Not(IsEmpty()), Not(StartsWith("Exit code")), Not(StartsWith("Wykonywanie")));
}

// 100 000 bytes of every value, zeros included.
std::string ExternalFileContent()
{
    // For example, index 0 gives 0, index 1 gives 7 and index 251 gives (1757 + 1) & 0xFF = 222.
    // The i / 251 term shifts the pattern, so it does not simply repeat every 256 bytes. The
    // content is deterministic, so Verify can rebuild it to compare with the blob.
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// One batch run: how to prepare the sandbox, what to start the program with, and what it must
// leave behind. Fields left at their defaults mean: no configuration file, a database created
// beforehand, no backup expected, no time limit, no extra hooks, and the default batch
// environment.
struct TBatchCase {
    // Also used as the gtest test name, so it must be a valid identifier and unique within its
    // instantiation.
    const char* Name;
    TProjectLayout Project; // built as data/p.upr when it has steps
    // "{project}", "{db}" and "{data}" stand for data/p.upr, data/baza.fdb and data/.
    std::vector<std::string> Args;
    // Compared exactly with the process exit code; a run that gives no exit code stops the case.
    int ExitCode;
    // Matched one to one and in order, after the run's naming line and, when steps are logged, its
    // database line have been removed.
    std::vector<Matcher<const std::string&>> Log;
    std::vector<std::string> Rows; // of Query, afterwards
    // Run against data/baza.fdb. With CreateDb false and Rows empty, no query is made at all.
    std::string Query = kIds;
    std::string Ini = {};   // written to data/run.ini, placeholders replaced
    // When false, a script must create the database itself with CREATE DATABASE, otherwise Rows
    // has to stay empty.
    bool CreateDb = true;   // the database exists before the run
    // True where the program opens the project for its editor. Then data/Backups must hold exactly
    // one p.upr.*.bak equal to the project. False demands that no Backups folder exists.
    bool ExpectBackup = false;
    // Whole seconds, truncated: a run of 10.9 s counts as 10 and fails a limit of 10.
    int MaxSeconds = 0; // when not 0, the run must end sooner
    // Runs first, before the project is built, the configuration written and the database created.
    // A case with no steps may write p.upr itself here.
    std::function<void(const TSandbox&)> Prepare = {};
    // Runs last, after every standard check, for what only a particular case can inspect.
    std::function<void(const TSandbox&)> Verify = {};
    // The locale of the run: variables set ("" drops one); LC_ALL=C.UTF-8 when empty.
    std::map<std::string, std::string> Locale = {};
};

// Lets gtest print a parameter as its name in failure messages instead of dumping the structure.
void PrintTo(const TBatchCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::string Expand(const TSandbox& box, const std::string& text)
{
    // Placeholders are replaced in turn: {project} with the project path, {db} with the database
    // path, and {data} with the data folder. For example, "{data}/run.ini" becomes the
    // configuration file in the data folder.
    std::string s = Replace(text, "{project}", box.Data("p.upr"));
    s = Replace(s, "{db}", box.Data("baza.fdb"));
    return Replace(s, "{data}", box.Data());
}

std::vector<std::string> Ids(std::initializer_list<int> ids)
{
    // One string per id, the form QueryRows gives for a one-column query; Ids({2, 3}) is {"2",
    // "3"}.
    std::vector<std::string> rows;
    for (int id : ids)
        rows.push_back(std::to_string(id));
    return rows;
}

// Expects an empty result. With CreateDb false and no rows expected, the query is skipped
// entirely.
const std::vector<std::string> kNoRows;

// The names in a folder, less the database and the backup folder.
std::set<std::string> OtherFiles(const std::string& folder)
{
    // Two calls, before and after a run, show any file the run created or deleted beside the
    // project. Erasing an absent name changes nothing, so a folder without the database works too.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    names.erase("baza.fdb");
    names.erase("Backups");
    return names;
}

const std::vector<TBatchCase>& Cases()
{
    // Exit codes as these cases fix them: 0 success, 2 parse error, 3 execute or unexpected error,
    // 4 refused start or unreadable project, 5 invalid start step, 6 invalid stop step, 7 missing
    // project, 8 empty step range, 9 missing external file, 10 missing configuration file. Sizes:
    // the entry-limit case wraps 3 << 20 = 3145728 bytes of comment against a limit of 1048576.
    static const std::vector<TBatchCase> cases = {
        {.Name = "success_without_log",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 2, 3})},
        {.Name = "success_with_log_silent",
         .Project = ThreeSteps(),
         .Args = {"/autorun", "/Log", "/SILENT", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"), Running("Dane [1.1]"), Completed("Dane [1.1]"),
                 Running("Indeksy [1.2]"), Completed("Indeksy [1.2]"), "Exit code: 0"},
         .Rows = Ids({1, 2, 3})},
        // Without a display the host messages go nowhere, at once.
        {.Name = "host_window_without_a_display",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/HWND", "4194305", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 2, 3}),
         .MaxSeconds = 10},
        {.Name = "logmax_done_and_skipped_statements",
         .Project = {{Step("Warunki [2.0]", "$IFDEF PELNE;\r\n" + Insert(10) + "$ENDIF;\r\n"
                                            "$IFCHECK PARAM WERSJA = '2';\r\n" + Insert(11) + "$ENDIF;\r\n"
                                            "$IFCHECK SEL SELECT 1 FROM RDB$DATABASE;\r\n" + Insert(12) + "$ENDIF;\r\n"
                                            "COMMIT;")}},
         .Args = {"/AUTORUN", "/LOGMAX", "/PARAM", "wersja=2", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         // The directive that opens a false block is itself reported while skipping.
         .Log = {" Done : CONNECT 'baza.fdb'", " Skipped : $IFDEF PELNE", " Skipped : INSERT INTO T (ID) VALUES (10)",
                 " Done : $ENDIF", "ParamString (Name, Value) WERSJA, 2", " Done : $IFCHECK PARAM WERSJA = '2'",
                 " Done : INSERT INTO T (ID) VALUES (11)", " Done : $ENDIF",
                 "CheckString : SELECT 1 FROM RDB$DATABASE ", " Done : $IFCHECK SEL SELECT 1 FROM RDB$DATABASE",
                 " Done : INSERT INTO T (ID) VALUES (12)", " Done : $ENDIF", " Done : COMMIT", "Exit code: 0"},
         .Rows = Ids({11, 12})},
        {.Name = "script_creates_the_database_named_on_the_command_line",
         .Project = {{{"Baza [1.0]", "CREATE DATABASE 'inna.fdb' DEFAULT CHARACTER SET WIN1250;\r\n"
                                     "CREATE TABLE T (ID INTEGER, TXT VARCHAR(100), B BLOB SUB_TYPE 0);\r\n"
                                     "COMMIT;"},
                      Step("Dane [1.1]", "INSERT INTO T (ID, TXT) VALUES (1, 'Łódź');\r\nCOMMIT;")}},
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {Running("Baza [1.0]"), Completed("Baza [1.0]"), Running("Dane [1.1]"), Completed("Dane [1.1]"),
                 "Exit code: 0"},
         .Rows = {W("1|Łódź")},
         .Query = kIdsAndTexts,
         .CreateDb = false,
         .Verify =
             [](const TSandbox& box) {
                 // The script asks for inna.fdb, but the database must go to the file named by
                 // /DATABASENAME. So no inna.fdb may appear in the data folder, the sandbox root
                 // or the program folder.
                 EXPECT_FALSE(fs::exists(box.Data("inna.fdb")));
                 EXPECT_FALSE(fs::exists(box.Root() / "inna.fdb"));
                 EXPECT_FALSE(fs::exists(box.Bin("inna.fdb")));
             }},
        {.Name = "execute_error_in_second_of_three_steps",
         .Project = ThreeStepsWithSecond(Insert(2) + "INSERT INTO BRAK (ID) VALUES (2);\r\n" + Insert(22) + "COMMIT;"),
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"), Running("Dane [1.1]"),
                 AllOf(StartsWith("Execute error w linii 3 (nic nie zatwierdzono, zmiany kroku wycofane)\r\nError : \r\n\""), HasSubstr("BRAK"),
                       EndsWith("\"\r\nSQL : \r\n\"INSERT INTO BRAK (ID) VALUES (2)\"")),
                 "Exit code: 3"},
         // The first step's commit stays; the failed step's work is rolled back.
         .Rows = Ids({1})},
        // A failure in the last step keeps its code: the run's end does not turn it into 0.
        {.Name = "execute_error_in_the_last_step",
         .Project = {{Step("Tabele [1.0]", Insert(1) + "COMMIT;"),
                      Step("Dane [1.1]", Insert(2) + "COMMIT;\r\nDELETE FROM BRAK;\r\n")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {AllOf(StartsWith("Execute error w linii 4 (zatwierdzone do linii 3, reszta zmian kroku wycofana)\r\n"), EndsWith("SQL : \r\n\"DELETE FROM BRAK\"")),
                 "Exit code: 3"},
         .Rows = Ids({1, 2})},
        {.Name = "parse_error_in_second_of_three_steps",
         .Project = ThreeStepsWithSecond(Insert(2) + "WSTAW 2;\r\n" + Insert(22) + "COMMIT;"),
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 2,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"), Running("Dane [1.1]"),
                 "Parse error w linii 3 (nic nie zatwierdzono, zmiany kroku wycofane)\r\nError : \r\n\"Invalid statement\"\r\nSQL : \r\n\"WSTAW 2\"",
                 "Exit code: 2"},
         .Rows = Ids({1})},
        {.Name = "endif_without_block_is_a_parse_error",
         .Project = ThreeStepsWithSecond(Insert(2) + "COMMIT;\r\n$ENDIF;\r\n" + Insert(22) + "COMMIT;"),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 2,
         .Log = {W("Parse error w linii 4 (zatwierdzone do linii 3, reszta zmian kroku wycofana)\r\nError : \r\n\"błędne zakończenie definicji warunkowej lub ifchecka - "
                   "brak instrukcji otwierającej dla $ENDIF\"\r\nSQL : \r\n\"\""),
                 "Exit code: 2"},
         // What the failing step committed before the error stays.
         .Rows = Ids({1, 2})},
        {.Name = "unexpected_error_in_a_step",
         .Project = ThreeStepsWithSecond("SET SQL DIALECT abc;\r\n" + Insert(2) + "COMMIT;"),
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"), Running("Dane [1.1]"), ErrorText(),
                 "Exit code: 3"},
         .Rows = Ids({1})},
        // A step that unpacks past the configured limit (a zip bomb in
        // small): refused by name, nothing of it runs.
        {.Name = "step_larger_than_the_entry_limit",
         .Project = ThreeStepsWithSecond("/*" + std::string(3 << 20, 'x') + "*/\r\n" + Insert(2) + "COMMIT;"),
         .Args = {"/AUTORUN", "/LOG", "/INI", "{data}/run.ini", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"),
                 AllOf(HasSubstr("p.upr"), HasSubstr(".sql\""), HasSubstr("ponad 1048576 bajt")), "Exit code: 4"},
         .Rows = Ids({1}),
         .Ini = "[SETUP]\r\nSCRIPTNAME={project}\r\nMAXENTRYSIZE=1048576\r\n"},
        // The statement that needs the file is not executed and the step
        // stops there, its work rolled back; the run stops before the third.
        {.Name = "missing_external_file",
         .Project = ThreeStepsWithSecond(
             Insert(2) + "INSERT INTO T (ID, B) VALUES (20, :BLOB \"0123456789ABCDEF0123456789ABCDEF\");\r\nCOMMIT;"),
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 9,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"), Running("Dane [1.1]"),
                 W("Plik zewnętrzny o nazwie 0123456789ABCDEF0123456789ABCDEF nie istnieje! Krok \"Dane [1.1]\" (nic nie zatwierdzono, zmiany kroku wycofane)"),
                 "Exit code: 9"},
         .Rows = {"1|<null>"},
         .Query = kIdsAndBlobSizes},
        {.Name = "stored_external_file_loaded_into_a_blob",
         .Project = {{Step("Pliki [3.0]", "INSERT INTO T (ID, B) VALUES (30, :BLOB \"%FILE0%\");\r\nCOMMIT;")},
                     {},
                     {"{data}/plik.bin"}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"30|100000"},
         .Query = kIdsAndBlobSizes,
         .Prepare = [](const TSandbox& box) { krk::WriteFileAtomically(box.Data("plik.bin"), ExternalFileContent()); },
         .Verify =
             [](const TSandbox& box) {
                 // Rows already checks the length of 100000. This compares the bytes themselves,
                 // which would catch a blob of the right size with other contents.
                 auto rows = QueryRows(box.Data("baza.fdb"), "SELECT B FROM T WHERE ID = 30");
                 ASSERT_EQ(rows.size(), 1u);
                 EXPECT_TRUE(rows[0] == ExternalFileContent()) << "the blob differs from the stored file";
             }},
        {.Name = "nothing_run",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/STEPSTART", "2", "/STEPNAMESTOP", "[1.1]", "/SCRIPTNAME", "{project}",
                  "/DATABASENAME", "{db}"},
         .ExitCode = 8,
         .Log = {"Exit code: 8"},
         .Rows = kNoRows},
        {.Name = "start_step_not_a_number",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}", "/STEPSTART", "abc"},
         .ExitCode = 5,
         .Log = {W("Nieprawidłowy początkowy krok aktualizacji"), "Exit code: 5"},
         .Rows = kNoRows},
        {.Name = "start_tag_only_on_the_last_step",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}", "/STEPNAMESTART", "[1.2]"},
         .ExitCode = 5,
         .Log = {W("Nieprawidłowy początkowy krok aktualizacji"), "Exit code: 5"},
         .Rows = kNoRows},
        {.Name = "stop_tag_not_found",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}", "/STEPNAMESTOP", "[9.9]"},
         .ExitCode = 6,
         .Log = {W("Nieprawidłowy końcowy krok aktualizacji"), "Exit code: 6"},
         .Rows = kNoRows},
        // The range 7..2 is empty: nothing runs.
        {.Name = "start_index_beyond_the_last_step",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}", "/STEPSTART", "7"},
         .ExitCode = 8,
         .Log = {"Exit code: 8"},
         .Rows = kNoRows},
        {.Name = "start_index_below_minus_one",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}", "/STEPSTART", "-5"},
         .ExitCode = 5,
         .Log = {W("Nieprawidłowy początkowy krok aktualizacji"), "Exit code: 5"},
         .Rows = kNoRows},
        {.Name = "project_without_steps",
         .Project = {},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 8,
         .Log = {"Exit code: 8"},
         .Rows = kNoRows,
         .Prepare = [](const TSandbox& box) { BuildProject(box.Data("p.upr"), {}, (box.Root() / "build").string()); }},
        {.Name = "step_without_its_sql_entry",
         .Project = {{Step("Tabele [1.0]", Insert(1) + "COMMIT;"), {"Pusty [1.1]", "", "", false},
                      Step("Indeksy [1.2]", Insert(3) + "COMMIT;")}},
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {Running("Tabele [1.0]"), Completed("Tabele [1.0]"), ErrorText(), "Exit code: 4"},
         .Rows = Ids({1})},
        {.Name = "missing_project",
         .Project = {},
         .Args = {"/SCRIPTNAME", "{data}/brak.upr", "/AUTORUN", "/DATABASENAME", "{db}"},
         .ExitCode = 7,
         .Log = {"Exit code: 7"},
         .Rows = kNoRows,
         .Verify =
             [](const TSandbox& box) {
                 // The run must not create the named project, nor the temporary undefined.upr in
                 // the program folder.
                 EXPECT_FALSE(fs::exists(box.Data("brak.upr")));
                 EXPECT_FALSE(fs::exists(box.Bin("undefined.upr")));
             }},
        {.Name = "missing_configuration_file",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/INI", "{data}/brak.ini", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 10,
         .Log = {"Exit code: 10"},
         .Rows = kNoRows,
         .Verify = [](const TSandbox& box) { EXPECT_FALSE(fs::exists(box.Bin("undefined.upr"))); }},
        {.Name = "neither_batch_nor_editor",
         .Project = ThreeSteps(),
         .Args = {"/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {"Exit code: 4"},
         .Rows = kNoRows,
         .ExpectBackup = true},
        {.Name = "no_arguments",
         .Project = {},
         .Args = {},
         .ExitCode = 4,
         .Log = {"Exit code: 4"},
         .Rows = kNoRows,
         // A refused start writes no temporary project.
         .Verify = [](const TSandbox& box) { EXPECT_FALSE(fs::exists(box.Bin("undefined.upr"))); }},
        {.Name = "file_that_is_not_a_project",
         .Project = {},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {ErrorText(), "Exit code: 4"},
         .Rows = kNoRows,
         .Prepare =
             [](const TSandbox& box) {
                 // This file is written directly and the case has no steps, so nothing rebuilds
                 // p.upr over it. The run must end with 4 after one error line.
                 krk::WriteFileAtomically(box.Data("p.upr"), "To nie jest projekt.\r\nPK\x03\x04 ale tylko tyle.\r\n");
             }},
        {.Name = "project_with_another_password",
         .Project = {ThreeSteps().Steps, {}, {}, "inne haslo"},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {ErrorText(), "Exit code: 4"},
         .Rows = kNoRows},
        {.Name = "archive_password_from_the_configuration_file",
         .Project = {ThreeSteps().Steps, {}, {}, "inne haslo"},
         .Args = {"/INI", "{data}/run.ini"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 2, 3}),
         .Ini = "[SETUP]\r\nAUTORUN=1\r\nARCHIVEPASSWORD=inne haslo\r\nSCRIPTNAME={project}\r\nDATABASENAME={db}\r\n"},
        {.Name = "stepnamestart_starts_after_the_last_step_with_the_tag",
         .Project = TaggedSteps(),
         .Args = {"/AUTORUN", "/LOG", "/STEPNAMESTART", "[1.1]", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {Running("Czwarty [1.2]"), Completed("Czwarty [1.2]"), "Exit code: 0"},
         .Rows = Ids({4})},
        {.Name = "stepnamestart_and_stepnamestop",
         .Project = TaggedSteps(),
         .Args = {"/AUTORUN", "/STEPNAMESTART", "[1.0]", "/STEPNAMESTOP", "[1.1]", "/SCRIPTNAME", "{project}",
                  "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({2, 3})},
        {.Name = "stepnamestop_ends_at_the_last_step_with_the_tag",
         .Project = TaggedSteps(),
         .Args = {"/AUTORUN", "/STEPNAMESTOP", "[1.1]", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 2, 3})},
        {.Name = "definitions_of_the_project",
         .Project = Definitions(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({11, 12})},
        {.Name = "definitions_from_the_command_line",
         .Project = Definitions(),
         .Args = {"/AUTORUN", "/DEFINE", "pelne=1", "/DEFINE", "Demo=0", "/DEFINE", "obce=1", "/SCRIPTNAME",
                  "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({10, 13, 14})},
        {.Name = "parameters_bound_and_checked",
         .Project = Parameters(),
         .Args = {"/AUTORUN", "/PARAM", "id=40", "/PARAM", "txt=Ala", "/PARAM", "wersja=2", "/SCRIPTNAME",
                  "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"40|ALA", "41|<null>"},
         .Query = kIdsAndTexts},
        {.Name = "parameters_not_given_are_null",
         .Project = Parameters(),
         .Args = {"/AUTORUN", "/PARAM", "id=40", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"40|<null>", "42|<null>"},
         .Query = kIdsAndTexts},
        // Whether a table exists is asked of the system tables: a query of
        // a missing table fails the step (see failing_check_query_...).
        {.Name = "sel_checks_on_a_missing_table",
         .Project = {{Step("Sprawdzenia [2.2]",
                           "$IFCHECK SEL SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T';\r\n" +
                               Insert(52) + "$ENDIF;\r\n"
                           "$IFCHECK SEL SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'BRAK';\r\n" +
                               Insert(53) + "$ENDIF;\r\n"
                           "COMMIT;")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({52})},
        {.Name = "configuration_file_setup_params_defines",
         .Project = {{Step("Warunki [2.0]", "INSERT INTO T (ID, TXT) VALUES (:ID, :TXT);\r\n"
                                            "$IFDEF PELNE;\r\n" + Insert(10) + "$ENDIF;\r\n"
                                            "$IFCHECK PARAM WERSJA = '2';\r\n" + Insert(41) + "$ENDIF;\r\n"
                                            "COMMIT;")},
                     {"PELNE=0"}},
         .Args = {"/INI", "{data}/run.ini"},
         .ExitCode = 0,
         .Log = {Running("Warunki [2.0]"), Completed("Warunki [2.0]"), "Exit code: 0"},
         // Values from the file keep their case.
         .Rows = {"10|<null>", "40|Ala ma kota", "41|<null>"},
         .Query = kIdsAndTexts,
         .Ini = "[SETUP]\r\nAUTORUN=1\r\nLOG=1\r\nSCRIPTNAME={project}\r\nDATABASENAME={db}\r\n"
                "[PARAMS]\r\nid=40\r\ntxt=Ala ma kota\r\nwersja=2\r\n[DEFINES]\r\npelne=1\r\n"},
        {.Name = "configuration_file_params_replace_earlier_switches",
         .Project = Parameters(),
         .Args = {"/PARAM", "wersja=2", "/INI", "{data}/run.ini"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"40|<null>", "42|<null>"},
         .Query = kIdsAndTexts,
         .Ini = "[SETUP]\r\nAUTORUN=1\r\nSCRIPTNAME={project}\r\nDATABASENAME={db}\r\n[PARAMS]\r\nID=40\r\n"},
        {.Name = "switches_after_the_configuration_file_override_it",
         .Project = ThreeSteps(),
         .Args = {"/STEPSTART", "0", "/INI", "{data}/run.ini", "/STEPSTART", "2"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({3}),
         .Ini = "[Setup]\r\nAutoRun=1\r\nStepStart=1\r\nScriptName={project}\r\nDatabaseName={db}\r\n"},
        {.Name = "configuration_file_autorun_yes_is_no_batch",
         .Project = ThreeSteps(),
         .Args = {"/INI", "{data}/run.ini"},
         .ExitCode = 4,
         .Log = {"Exit code: 4"},
         .Rows = kNoRows,
         .Ini = "[SETUP]\r\nAUTORUN=yes\r\nSCRIPTNAME={project}\r\nDATABASENAME={db}\r\n",
         .ExpectBackup = true},
    };
    // Configuration-file precedence as these cases fix it. A switch after /INI overrides the file:
    // /STEPSTART 0, then the file's StepStart=1, then /STEPSTART 2 runs only row 3. A [PARAMS]
    // section replaces /PARAM values given before /INI, so wersja=2 is lost and row 42 appears.
    // Section and key names match without regard to case.
    return cases;
}

// One row per fault mended in the script language and the step range: each
// ran "successfully" before while losing or repeating work.
const std::vector<TBatchCase>& Mended()
{
    static const std::vector<TBatchCase> cases = {
        // A new connection drops the work before it: said as at the end of a step.
        {.Name = "new_connection_after_uncommitted_work_is_logged",
         .Project = ThreeStepsWithSecond(Insert(2) + "SET NAMES WIN1250;\r\n" + Insert(22) + "COMMIT;"),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {W("Krok \"Dane [1.1]\": SET NAMES WIN1250 w linii 3 otwiera nowe połączenie bez COMMIT: "
                   "niezatwierdzone zmiany zostały wycofane"),
                 "Exit code: 0"},
         .Rows = Ids({1, 3, 22})},
        {.Name = "new_connection_and_the_end_of_the_step_both_logged",
         .Project = ThreeStepsWithSecond(Insert(2) + "CONNECT 'baza.fdb';\r\n" + Insert(22)),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {W("Krok \"Dane [1.1]\": CONNECT 'baza.fdb' w linii 3 otwiera nowe połączenie bez COMMIT: "
                   "niezatwierdzone zmiany zostały wycofane"),
                 W("Krok \"Dane [1.1]\" zakończył się bez COMMIT: niezatwierdzone zmiany zostały wycofane"),
                 "Exit code: 0"},
         .Rows = Ids({1, 3})},
        // The error comes while the query's row is fetched; what the step
        // committed before it stays, and the log says up to where.
        {.Name = "partial_step_says_what_was_committed",
         .Project = ThreeStepsWithSecond(Insert(2) + "COMMIT;\r\n" + Insert(22) +
                                         "SELECT 1/0 FROM RDB$DATABASE;\r\nCOMMIT;"),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {AllOf(StartsWith("Execute error w linii 5 (zatwierdzone do linii 3, reszta zmian kroku wycofana)\r\n"),
                       HasSubstr("divide"), EndsWith("\"SELECT 1/0 FROM RDB$DATABASE\"")),
                 "Exit code: 3"},
         .Rows = Ids({1, 2})},
        // The server would read the statement up to the NUL byte and delete every row.
        {.Name = "statement_with_a_nul_byte_is_refused",
         .Project = ThreeStepsWithSecond(Insert(2) + "COMMIT;\r\nDELETE FROM T" + std::string(1, '\0') +
                                         " WHERE ID = 2;\r\nCOMMIT;"),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 2,
         .Log = {"Parse error w linii 4 (zatwierdzone do linii 3, reszta zmian kroku wycofana)\r\nError : \r\n\"Invalid statement: it holds a NUL byte\"\r\nSQL : \r\n"
                 "\"DELETE FROM T<NUL> WHERE ID = 2\"",
                 "Exit code: 2"},
         .Rows = Ids({1, 2})},
        {.Name = "blob_marker_inside_a_literal_is_text",
         .Project = {{Step("Teksty [1.0]", "INSERT INTO T (ID, TXT) VALUES (1, 'see :BLOB \"x\" here');\r\nCOMMIT;")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"1|see :BLOB \"x\" here"},
         .Query = kIdsAndTexts},
        // Relative INPUT names are taken from the program's current folder.
        {.Name = "input_inside_an_input_file_resumes_it",
         .Project = {{Step("Pliki [1.0]", "INPUT 'a.sql';\r\n" + Insert(4) + "COMMIT;")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 2, 3, 4}),
         .Prepare =
             [](const TSandbox& box) {
                 // a.sql inserts 1, includes b.sql (which inserts 2), then goes on to insert 3.
                 // After the whole INPUT the step inserts 4. Rows 1 to 4 in order show that the
                 // outer file resumed after the inner one.
                 krk::WriteFileAtomically((box.Root() / "a.sql").string(),
                                          Insert(1) + "INPUT 'b.sql';\r\n" + Insert(3));
                 krk::WriteFileAtomically((box.Root() / "b.sql").string(), Insert(2));
             }},
        {.Name = "sel_check_query_keeps_its_line_breaks",
         .Project = {{Step("Sprawdzenia [1.0]", "$IFCHECK SEL SELECT 1 FROM RDB$DATABASE -- note\r\nWHERE 1 = 0;\r\n" +
                                                   Insert(1) + "$ENDIF;\r\n" + Insert(2) + "COMMIT;")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({2})},
        // Step 2 relies on AUTODDL, the terminator and no open block: none of
        // what step 1 set for itself reaches it.
        {.Name = "settings_of_a_step_do_not_reach_the_next",
         .Project = {{Step("Ustawienia [1.0]", "SET AUTODDL OFF;\r\n" + Insert(1) +
                                                    "COMMIT;\r\nSET TERM ^ ;\r\n$IFDEF BRAK^"),
                      Step("Tabela [1.1]", "CREATE TABLE U (ID INTEGER);")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"1", "U"},
         .Query = "SELECT CAST(ID AS VARCHAR(31)) FROM T UNION ALL "
                  "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'"},
        {.Name = "start_tag_on_the_last_and_an_earlier_step",
         .Project = {{Step("Pierwszy [1.0]", Insert(1) + "COMMIT;"), Step("Drugi [1.2]", Insert(2) + "COMMIT;"),
                      Step("Trzeci [1.2]", Insert(3) + "COMMIT;")}},
         .Args = {"/AUTORUN", "/STEPNAMESTART", "[1.2]", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 5,
         .Log = {W("Nieprawidłowy początkowy krok aktualizacji"), "Exit code: 5"},
         .Rows = kNoRows},
        {.Name = "stop_tag_only_on_the_first_step",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/STEPNAMESTOP", "[1.0]", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1})},
        {.Name = "stop_tag_before_the_start_tag",
         .Project = TaggedSteps(),
         .Args = {"/AUTORUN", "/STEPNAMESTART", "[1.1]", "/STEPNAMESTOP", "[1.0]", "/SCRIPTNAME", "{project}",
                  "/DATABASENAME", "{db}"},
         .ExitCode = 8,
         .Log = {"Exit code: 8"},
         .Rows = kNoRows},
        {.Name = "table_dropped_after_an_insert_and_commit",
         .Project = {{Step("Tabela [1.0]", "CREATE TABLE U (ID INTEGER);\r\nINSERT INTO U VALUES (1);\r\nCOMMIT;\r\n"
                                           "DROP TABLE U;\r\n" + Insert(10) + "COMMIT;")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({10})},
        {.Name = "create_database_options_as_written",
         .Project = {{{"Baza [1.0]", "CREATE DATABASE 'inna.fdb' PAGE_SIZE = 8192 DEFAULT CHARACTER SET WIN1250;\r\n"
                                     "CREATE TABLE T (ID INTEGER, TXT VARCHAR(100), B BLOB SUB_TYPE 0);\r\n"}}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = {"8192"},
         .Query = "SELECT MON$PAGE_SIZE FROM MON$DATABASE",
         .CreateDb = false},
        // Logged with or without /LOG; the step still counts as completed.
        {.Name = "uncommitted_work_at_the_end_of_a_step_is_logged",
         .Project = ThreeStepsWithSecond(Insert(2) + "COMMIT;\r\n" + Insert(22)),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {W("Krok \"Dane [1.1]\" zakończył się bez COMMIT: niezatwierdzone zmiany zostały wycofane"),
                 "Exit code: 0"},
         .Rows = Ids({1, 2, 3})},
        // A PARAM check compares values without regard to case: /PARAM
        // upper-cases its value, the configuration file keeps it as written.
        {.Name = "param_check_value_from_the_command_line",
         .Project = ParamCheck(),
         .Args = {"/AUTORUN", "/PARAM", "wersja=a", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 3})},
        {.Name = "param_check_value_from_the_configuration_file",
         .Project = ParamCheck(),
         .Args = {"/INI", "{data}/run.ini"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({1, 3}),
         .Ini = "[SETUP]\r\nAUTORUN=1\r\nSCRIPTNAME={project}\r\nDATABASENAME={db}\r\n[PARAMS]\r\nwersja=a\r\n"},
        {.Name = "repeated_setup_keys_the_last_value_wins",
         .Project = ThreeSteps(),
         .Args = {"/INI", "{data}/run.ini"},
         .ExitCode = 0,
         .Log = {"Exit code: 0"},
         .Rows = Ids({3}),
         .Ini = "[SETUP]\r\nAUTORUN=1\r\nDATABASENAME={data}/inna.fdb\r\nSCRIPTNAME={project}\r\nSTEPSTART=0\r\n"
                "DATABASENAME={db}\r\n[SETUP]\r\nSTEPSTART=2\r\n"},
        {.Name = "error_line_is_the_line_of_the_first_word",
         .Project = {{Step("Dane [1.0]", Insert(1) + "COMMIT;  \r\n/* note */\r\n\r\nINSERT INTO BRAK (ID) VALUES (2);")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {AllOf(StartsWith("Execute error w linii 6 (zatwierdzone do linii 3, reszta zmian kroku wycofana)\r\n"), EndsWith("\"INSERT INTO BRAK (ID) VALUES (2)\"")),
                 "Exit code: 3"},
         .Rows = Ids({1})},
    };
    return cases;
}

// The parameterized fixture shared by the Paths, NoLongerZero, Locale and Mended instantiations;
// every case runs the same single test below.
class BatchRun : public ::testing::TestWithParam<TBatchCase> {
protected:
    // Runs before the suite's cases. The plain BatchRunLog tests have no fixture and call
    // InitSystemTools themselves.
    static void SetUpTestSuite() { krk::InitSystemTools(); }
};

// The steps run in a fixed order: prepare the sandbox, take snapshots, run the program with
// expanded arguments and environment, then check the exit code, the log, the unchanged files, the
// backups, the rows and finally Verify.
TEST_P(BatchRun, ExitCodeLogAndDatabase)
{
    const TBatchCase& c = GetParam();
    // A fresh sandbox per case, so no case sees another's project, database or log.
    TSandbox box(kProgram);
    // Prepare runs before anything is built, so files it writes can be replaced only by a project
    // the case itself defines.
    if (c.Prepare)
        c.Prepare(box);
    // A case with no steps builds nothing, leaving either no p.upr or the file its Prepare wrote.
    if (!c.Project.Steps.empty()) {
        TProjectLayout layout = c.Project;
        // Only external file paths are expanded. Step bodies go into the project exactly as
        // written.
        for (auto& f : layout.ExternalFiles)
            f = Expand(box, f);
        BuildProject(box.Data("p.upr"), layout, (box.Root() / "build").string());
    }
    // The configuration file is written only when the case gives one, so a missing-file case can
    // point /INI at a name that does not exist.
    if (!c.Ini.empty())
        krk::WriteFileAtomically(box.Data("run.ini"), Expand(box, c.Ini));
    // Created before the snapshot, so the database file and its presence are not counted as the
    // run's doing.
    if (c.CreateDb)
        CreateDatabase(box.Data("baza.fdb"));
    // Taken after all preparation, so only what the run itself adds or removes beside the project
    // shows up.
    const std::set<std::string> filesBefore = OtherFiles(box.Data());
    const bool hasProject = fs::exists(box.Data("p.upr"));
    // Empty when there is no project; hasProject then skips the comparison after the run.
    const std::string projectBefore = hasProject ? krk::ReadFileBytes(box.Data("p.upr")) : std::string();

    std::vector<std::string> args;
    // Every argument is expanded independently, so a placeholder may stand alone or inside a
    // longer value such as "{data}/run.ini".
    for (const auto& a : c.Args)
        args.push_back(Expand(box, a));
    // The default batch environment is used unless the case names its own locale.
    std::vector<std::string> env = TSandbox::BatchEnvironment();
    if (!c.Locale.empty()) {
        // All four locale variables are dropped first, and only those the case gives a non-empty
        // value are set again. For example, no_locale_at_all ({"LC_ALL", ""}) ends with none of
        // them.
        std::set<std::string> drop = {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"};
        std::map<std::string, std::string> set;
        for (const auto& [name, value] : c.Locale)
            if (!value.empty())
                set[name] = value;
        env = ChildEnvironment(drop, set);
        // Removes any DISPLAY entry, so a run under a chosen locale still starts without a
        // display.
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; }),
                  env.end());
    }
    // Measured around the whole run, program start and exit included, for the MaxSeconds check.
    const auto started = std::chrono::steady_clock::now();
    auto code = box.Run(args, env);
    // duration_cast truncates toward zero, so the limit compares whole elapsed seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (c.MaxSeconds) {
        EXPECT_LT(seconds.count(), c.MaxSeconds);
    }

    // Read before any assertion, so the trace below shows the log even when the run gave no exit
    // code.
    const std::string log = box.LogBytes();
    // The log bytes are passed through Cp1250ToUtf8 for readable failure output. Every failure
    // from here on prints the log and standard error.
    SCOPED_TRACE("run log:\n" + krk::Cp1250ToUtf8(log) + "standard error:\n" + box.StderrText());
    // Stops the case when Run returned no exit code, since every later check assumes the run
    // ended.
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.ExitCode);
    // The last line must be terminated with CRLF.
    EXPECT_THAT(log, EndsWith("\r\n"));
    // Splits the log into messages; the comparisons from here on work on these messages.
    std::vector<std::string> messages = LogMessages(log);
    // A run that logs its steps first names itself, then the database it was told to use.
    const bool logsSteps = std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind(W("Wykonywanie skryptu"), 0) == 0;
    });
    // The naming line is optional for a run that logs no steps, but if present it must come first
    // and is removed before the comparison.
    const bool named = !messages.empty() && messages.front().rfind("Uruchomienie (PID ", 0) == 0;
    EXPECT_TRUE(named || !logsSteps) << "the run log does not name the run first";
    if (named) {
        // The naming line must quote the program path followed by a space, which is where its
        // arguments begin.
        EXPECT_THAT(messages.front(), HasSubstr("): " + box.Program() + " "));
        messages.erase(messages.begin());
    }
    // The database line is searched for anywhere among the messages and removed, so the cases' Log
    // lists never include it.
    if (logsSteps) {
        const auto line = std::find_if(messages.begin(), messages.end(),
                                       [](const std::string& m) { return m.rfind("Baza danych: ", 0) == 0; });
        ASSERT_NE(line, messages.end()) << "the run log does not name the database";
        // Accepted when it names the sandbox database, or when it is the fixed message used by
        // runs whose scripts name their own databases.
        EXPECT_TRUE(line->find(box.Data("baza.fdb")) != std::string::npos ||
                    *line == W("Baza danych: nazwy z poleceń CONNECT i CREATE DATABASE skryptów"))
            << *line;
        messages.erase(line);
    }
    // After the two removals, the messages must match the case's list exactly, in count and order.
    EXPECT_THAT(messages, ElementsAreArray(c.Log));

    // The project file must still exist and must keep every byte, on success and on failure alike.
    if (hasProject) {
        ASSERT_TRUE(fs::exists(box.Data("p.upr")));
        EXPECT_TRUE(krk::ReadFileBytes(box.Data("p.upr")) == projectBefore) << "the project file changed";
    }
    // Compared without the database and Backups, so a run may change the database, while backups
    // are checked separately below.
    EXPECT_EQ(OtherFiles(box.Data()), filesBefore) << "files appeared or vanished beside the project";
    const fs::path backups = box.Data("Backups");
    if (c.ExpectBackup) {
        // Opening for the editor backs the project up, even when the editor is refused.
        ASSERT_TRUE(fs::is_directory(backups));
        // Exactly one file, named from the project with a .bak ending, and with the project's
        // bytes from before the run.
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(backups))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_THAT(files[0].filename().string(), AllOf(StartsWith("p.upr."), EndsWith(".bak")));
        EXPECT_TRUE(krk::ReadFileBytes(files[0].string()) == projectBefore);
    } else {
        // Any run not expected to back up must leave no Backups folder at all, not even an empty
        // one.
        EXPECT_FALSE(fs::exists(backups)) << "a batch run made a backup";
    }

    // Skipped only when the database was not created beforehand and no rows are expected, since
    // then no database file may exist to query.
    if (c.CreateDb || !c.Rows.empty()) {
        EXPECT_EQ(QueryRows(box.Data("baza.fdb"), c.Query), c.Rows);
    }
    // Verify runs last, so its checks see the sandbox exactly as the standard checks left it.
    if (c.Verify)
        c.Verify(box);
}

// The case's Name becomes the test name under the Paths prefix.
INSTANTIATE_TEST_SUITE_P(Paths, BatchRun, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });
// Refused or failed where a run once went on and ended with 0.
const std::vector<TBatchCase>& NoLongerZero()
{
    // Each case here must end non-zero. A switch with no value after it, or a /PARAM without '=',
    // refuses the run with 4 before any step, leaving no rows. Each bad /HWND value is logged on
    // its own line before the refusal. A check query on a missing table fails the step with 3.
    static const std::vector<TBatchCase> cases = {
        {.Name = "switch_without_its_value_at_the_end",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/DATABASENAME", "{db}", "/SCRIPTNAME"},
         .ExitCode = 4,
         .Log = {W("Przełącznik wiersza poleceń /SCRIPTNAME wymaga wartości"), "Exit code: 4"},
         .Rows = kNoRows},
        {.Name = "param_without_its_value_at_the_end",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}", "/PARAM"},
         .ExitCode = 4,
         .Log = {W("Przełącznik wiersza poleceń /PARAM wymaga wartości"), "Exit code: 4"},
         .Rows = kNoRows},
        {.Name = "param_without_equals_sign",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/PARAM", "FIRMA", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {W("Niepoprawna wartość przełącznika wiersza poleceń /PARAM: FIRMA"), "Exit code: 4"},
         .Rows = kNoRows},
        {.Name = "host_window_that_is_no_decimal_number",
         .Project = ThreeSteps(),
         .Args = {"/AUTORUN", "/HWND", "abc", "/HWND", "0x1234", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 4,
         .Log = {W("Niepoprawna wartość przełącznika wiersza poleceń /HWND: abc"),
                 W("Niepoprawna wartość przełącznika wiersza poleceń /HWND: 0x1234"), "Exit code: 4"},
         .Rows = kNoRows},
        {.Name = "failing_check_query_is_an_execution_error",
         .Project = {{Step("Sprawdzenia [1.0]", "$IFNCHECK SEL SELECT 1 FROM BRAK_TABELI;\r\n" + Insert(1) +
                                                   "$ENDIF;\r\n" + Insert(2) + "COMMIT;")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {StartsWith(W("Błąd CheckString : ")),
                 AllOf(StartsWith("Execute error w linii 2 (nic nie zatwierdzono, zmiany kroku wycofane)\r\n"),
                       HasSubstr("BRAK_TABELI")),
                 "Exit code: 3"},
         .Rows = kNoRows},
        {.Name = "committed_line_inside_an_input_file",
         .Project = {{Step("Pliki [1.0]", "INPUT 'a.sql';\r\nINSERT INTO BRAK (ID) VALUES (9);")}},
         .Args = {"/AUTORUN", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .ExitCode = 3,
         .Log = {AllOf(StartsWith("Execute error w linii 3 (zatwierdzone do linii 2 (INPUT "),
                       HasSubstr("a.sql, linia 3), reszta zmian kroku wycofana)")),
                 "Exit code: 3"},
         .Rows = Ids({1}),
         .Prepare =
             [](const TSandbox& box) {
                 krk::WriteFileAtomically((box.Root() / "a.sql").string(), Insert(1) + "\r\nCOMMIT;\r\n" + Insert(2));
             }},
    };
    return cases;
}

// A value with letters beyond ASCII where the locale names no encoding: read
// as UTF-8 when it is valid UTF-8, else as Windows-1250 bytes, and said once.
std::vector<TBatchCase> LocaleCases()
{
    // A one-step project that binds :FIRMA into TXT, so the row shows how the command-line value
    // was read.
    const TProjectLayout project = {{Step("Firma [1.0]", "INSERT INTO T (ID, TXT) VALUES (1, :FIRMA);\r\nCOMMIT;")}};
    // The same stored row is expected from every case below, whichever encoding the value arrived
    // in.
    const std::vector<std::string> stored = {W("1|ŻÓŁW")};
    // Builds the arguments around one /PARAM value, so the cases differ only in that value and the
    // environment.
    auto args = [](const std::string& value) {
        return std::vector<std::string>{"/AUTORUN", "/PARAM", "FIRMA=" + value, "/SCRIPTNAME", "{project}",
                                        "/DATABASENAME", "{db}"};
    };
    // Raw bytes, so the value reaches the program identically regardless of this source file's
    // encoding.
    const std::string utf8 = "\xC5\xBC\xC3\xB3\xC5\x82w";
    // The message expected once per run when the locale gives no encoding and the value reads as
    // UTF-8.
    const std::string readAsUtf8 = W("Ustawienia regionalne nie podają kodowania: wartości wiersza poleceń "
                                     "odczytano jako UTF-8 (przełącznik /ARGENCODING podaje je wprost)");
    // Built on each call rather than kept static; ValuesIn copies the cases at instantiation.
    std::vector<TBatchCase> cases;
    // Three environments that name no encoding: locale variables dropped, the C locale, and a
    // locale that is not installed. All three must read the UTF-8 bytes and log the message once.
    for (const auto& [name, locale] : std::vector<std::pair<const char*, std::map<std::string, std::string>>>{
             {"no_locale_at_all", {{"LC_ALL", ""}}},
             {"c_locale", {{"LC_ALL", "C"}}},
             {"locale_not_installed", {{"LC_ALL", "xx_YY.UTF-8"}}}})
        cases.push_back({.Name = name, .Project = project, .Args = args(utf8), .ExitCode = 0,
                         .Log = {readAsUtf8, "Exit code: 0"}, .Rows = stored, .Query = kIdsAndTexts,
                         .Locale = locale});
    // The same word given through W in the C locale; the log must report the Windows-1250 reading
    // instead.
    cases.push_back({.Name = "windows_1250_bytes_in_the_c_locale", .Project = project, .Args = args(W("żółw")),
                     .ExitCode = 0,
                     .Log = {W("Ustawienia regionalne nie podają kodowania: wartości wiersza poleceń odczytano jako "
                               "Windows-1250 (przełącznik /ARGENCODING podaje je wprost)"),
                             "Exit code: 0"},
                     .Rows = stored, .Query = kIdsAndTexts, .Locale = {{"LC_ALL", "C"}}});
    // With /ARGENCODING the encoding is given outright, so no reading message may appear, only the
    // exit line.
    TBatchCase named{.Name = "encoding_named_outright", .Project = project, .Args = args(utf8), .ExitCode = 0,
                     .Log = {"Exit code: 0"}, .Rows = stored, .Query = kIdsAndTexts, .Locale = {{"LC_ALL", "C"}}};
    // Inserted before /AUTORUN, at the front of the arguments.
    named.Args.insert(named.Args.begin(), {"/ARGENCODING", "UTF-8"});
    cases.push_back(named);
    return cases;
}

// Three more instantiations of the same test. Names need to be unique only within each prefix.
INSTANTIATE_TEST_SUITE_P(NoLongerZero, BatchRun, ::testing::ValuesIn(NoLongerZero()),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Locale, BatchRun, ::testing::ValuesIn(LocaleCases()),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Mended, BatchRun, ::testing::ValuesIn(Mended()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Runs the same arguments twice against one sandbox and checks that the shared log only grows,
// naming each run separately.
TEST(BatchRunLog, TwoRunsAppendToOneLog)
{
    // No fixture here, so the test initializes the system tools itself.
    krk::InitSystemTools();
    TSandbox box(kProgram);
    BuildProject(box.Data("p.upr"), ThreeSteps(), (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));
    const std::string before = krk::ReadFileBytes(box.Data("p.upr"));
    // /STEPNAMESTART [1.0] runs the steps after the last [1.0], Dane and Indeksy. Each run inserts
    // 2 and 3, so after two runs the rows are 2, 2, 3, 3.
    const std::vector<std::string> args{"/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                                        box.Data("baza.fdb"), "/STEPNAMESTART", "[1.0]"};

    // Both runs must end with 0 before the log is compared.
    ASSERT_EQ(box.Run(args), std::optional<int>(0));
    // The log as the first run left it, used to show the second run only appended.
    const std::string first = box.LogBytes();
    ASSERT_EQ(box.Run(args), std::optional<int>(0));
    const std::string both = box.LogBytes();

    // The first run's bytes must stay an unchanged prefix of the combined log.
    ASSERT_GE(both.size(), first.size());
    EXPECT_EQ(both.substr(0, first.size()), first) << "the second run rewrote the first run's lines";
    std::vector<std::string> stamps;
    // Expected messages of one run. The database line is kept here, since this test removes only
    // the naming lines.
    const std::vector<std::string> one{"Baza danych: " + box.Data("baza.fdb"), Running("Dane [1.1]"),
                                       Completed("Dane [1.1]"), Running("Indeksy [1.2]"), Completed("Indeksy [1.2]"),
                                       "Exit code: 0"};
    std::vector<std::string> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    // Each run's first line names it: the two are told apart by their process ids.
    std::vector<std::string> messages = LogMessages(both, &stamps);
    std::vector<std::string> names;
    // Naming lines are removed wherever they stand and collected, so each run's remaining messages
    // can be compared as a block.
    for (auto it = messages.begin(); it != messages.end();)
        if (it->rfind("Uruchomienie (PID ", 0) == 0) {
            names.push_back(*it);
            it = messages.erase(it);
        } else
            ++it;
    // Two runs give exactly two naming lines. They differ in their process ids, and each ends with
    // the last argument.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_THAT(names[0], EndsWith("/STEPNAMESTART [1.0]"));
    EXPECT_EQ(messages, expected);
    // One stamp per message, the two naming lines included.
    EXPECT_EQ(stamps.size(), expected.size() + 2);
    // The project bytes are also compared, so neither run changed the project.
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), kIds), Ids({2, 2, 3, 3}));
    EXPECT_TRUE(krk::ReadFileBytes(box.Data("p.upr")) == before);
}

// Two runs at once on two databases share the program folder's log: from
// the moment both write it, each line names its process, so every step line
// and "Exit code" line is the run's that wrote it.
TEST(BatchRunLog, RunsAtOnceMarkEveryLineWithTheirProcess)
{
    // No fixture here either, so the test initializes the system tools itself.
    krk::InitSystemTools();
    TSandbox box(kProgram);
    // The COUNT over a cross join of RDB$TYPES is there to make step 2 take long enough for the
    // second run to start during it. Its WHERE still inserts 9.
    const std::string slow = "INSERT INTO T (ID) SELECT 9 FROM RDB$DATABASE WHERE (SELECT COUNT(*) FROM RDB$TYPES A, "
                             "RDB$TYPES B, RDB$TYPES C, (SELECT FIRST 2 1 AS X FROM RDB$TYPES) D) > 0;\r\n";
    BuildProject(box.Data("p.upr"), {{Step("Tabele [1.0]", Insert(1) + "COMMIT;"), Step("Długi [1.1]", slow + "COMMIT;"),
                                      Step("Indeksy [1.2]", Insert(3) + "COMMIT;")}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("a.fdb"));
    CreateDatabase(box.Data("b.fdb"));
    // TChild needs the program path itself as the first element, unlike box.Run.
    auto argv = [&](const std::string& db) {
        return std::vector<std::string>{box.Program(), "/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr"),
                                        "/DATABASENAME", box.Data(db)};
    };
    TChild a, b;
    // A starts first, in the sandbox root, with its own output file.
    a.Start(argv("a.fdb"), TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "a.txt").string(), false);
    // Polls every 50 ms, up to 600 times (30 s), until A has logged the start of its slow step. If
    // the line never appears, B starts anyway and the checks below decide.
    for (int i = 0; i < 600 && box.LogBytes().find(W("Wykonywanie skryptu \"Długi")) == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    b.Start(argv("b.fdb"), TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "b.txt").string(), false);
    // The prefixes that mark a line as A's or B's while both write the log.
    const std::string pa = "[PID " + std::to_string(a.Pid()) + "] ", pb = "[PID " + std::to_string(b.Pid()) + "] ";
    // B is waited for first because it started last; each wait allows 120 s.
    EXPECT_EQ(b.Wait(120s), std::optional<int>(0));
    EXPECT_EQ(a.Wait(120s), std::optional<int>(0));
    // Converted once, so every line check below works on UTF-8 text.
    const std::string log = krk::Cp1250ToUtf8(box.LogBytes());
    std::vector<std::string> lines;
    // Splits on CRLF. A log ending in CRLF yields no empty last line, because from then equals the
    // size and the loop stops.
    for (std::size_t from = 0; from < log.size();) {
        const std::size_t end = log.find("\r\n", from);
        lines.push_back(log.substr(from, end - from));
        from = end == std::string::npos ? log.size() : end + 2;
    }
    // Returns a predicate that tests whether a line starts with the given prefix.
    auto by = [](const std::string& pid) { return [pid](const std::string& l) { return l.rfind(pid, 0) == 0; }; };
    // B began while A wrote the log: each of B's lines names it, and while
    // B ran every line names its run. A line without a name was written by
    // a run alone (A, before B began and after it ended).
    const auto bFirst = std::find_if(lines.begin(), lines.end(), by(pb));
    // The reverse search's base() points one past the match, so subtracting 1 gives B's last line.
    const auto bLast = std::find_if(lines.rbegin(), lines.rend(), by(pb)).base() - 1;
    ASSERT_NE(bFirst, lines.end()) << log;
    // B's first line must be its naming line, and its last line its exit line.
    EXPECT_THAT(*bFirst, HasSubstr("Uruchomienie (PID "));
    EXPECT_THAT(*bLast, HasSubstr("Exit code: 0"));
    // Before B began, A wrote alone and left its lines unmarked.
    for (auto it = lines.begin(); it != bFirst; ++it)
        EXPECT_THAT(*it, Not(StartsWith("[PID"))) << log;
    // Every line from B's first up to B's last belongs to one of the two runs. bLast itself is
    // already known to be B's.
    for (auto it = bFirst; it != bLast; ++it)
        EXPECT_TRUE(by(pa)(*it) || by(pb)(*it)) << *it;
    // After B's last line, only A's lines may follow.
    for (auto it = bLast + 1; it != lines.end(); ++it)
        EXPECT_FALSE(by(pb)(*it)) << *it;
    // Each run writes exactly one exit line: two in all, whatever their prefixes.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("Exit code: 0") != std::string::npos; }),
              2);
}

// /LOGFILE: the run's own log, made when missing; a single run's lines as
// always; a folder for a file refuses the run.
TEST(BatchRunLog, ARunWritesItsOwnLogFileWhenOneIsNamed)
{
    krk::InitSystemTools();
    TSandbox box(kProgram);
    BuildProject(box.Data("p.upr"), ThreeSteps(), (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));
    // A name with a letter outside ASCII, in the data folder, which does not exist before the run.
    const std::string own = box.Data("własny.log");
    EXPECT_EQ(box.Run({"/AUTORUN", "/LOG", "/LOGFILE", own, "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                       box.Data("baza.fdb")}),
              std::optional<int>(0));
    // With /LOGFILE the shared log in the program folder stays empty.
    EXPECT_EQ(box.LogBytes(), "");
    // The named file holds a whole run's log: the naming line first and the exit line last.
    const std::vector<std::string> messages = LogMessages(krk::ReadFileBytes(own));
    ASSERT_FALSE(messages.empty());
    EXPECT_THAT(messages.front(), StartsWith("Uruchomienie (PID "));
    EXPECT_EQ(messages.back(), "Exit code: 0");

    // A folder given as the log file refuses the run with 4.
    EXPECT_EQ(box.Run({"/AUTORUN", "/LOGFILE", box.Data(), "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                       box.Data("baza.fdb")}),
              std::optional<int>(4));
    // The refusal names the switch on standard error, which the sandbox writes to stderr.txt.
    EXPECT_THAT(krk::ReadFileBytes((box.Root() / "stderr.txt").string()), HasSubstr("/LOGFILE"));
    // Only the first run's rows are present, so the refused run executed no step.
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), kIds), Ids({1, 2, 3}));
}

} // namespace
