// Batch runs that keep the step history in the database: the start AUTO
// takes from it, the drift check of skipped steps, a run killed mid-step,
// and steps that connect to no database.

#include "AppliedTwiceCases.h"
#include "common/TempFolder.h"

#include <gmock/gmock.h>

using namespace krk_e2e;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char kProgram[] = KROKOWNIK_PROGRAM;
// Each row comes back as its fields joined by "|", so a history row reads like "A
// [1.0]|applied|0".
const char kHistory[] = "SELECT STEP_NAME, OUTCOME, EXIT_CODE FROM KROKOWNIK$HISTORY ORDER BY ID";
// Sorted by ID, a step run twice shows as a repeated value, e.g. {"1", "1", "2", "2"}.
const char kIds[] = "SELECT ID FROM T ORDER BY ID";

TStepLayout Insert(const std::string& name, const std::string& table, int id)
{
    return {name, "CONNECT 'baza.fdb';\r\nINSERT INTO " + table + " (ID) VALUES (" + std::to_string(id) +
                      ");\r\nCOMMIT;\r\n"};
}

// Step C writes to U: a database without U makes it fail.
TProjectLayout FourSteps()
{
    // A, B and D insert 1, 2 and 4 into T, and C inserts 3 into U. A run where all four succeed
    // leaves T with 1, 2 and 4, and U with 3.
    return {{Insert("A [1.0]", "T", 1), Insert("B [1.1]", "T", 2), Insert("C [1.2]", "U", 3), Insert("D [1.3]", "T", 4)}};
}

// Opens its own connection and transaction for one statement and commits before disconnecting. The
// change is therefore visible to the program run that follows.
void Execute(const std::string& path, const std::string& sql)
{
    krk::TFbConnection db;
    db.DatabaseName = path;
    db.Connect();
    krk::TFbTransaction tr(&db);
    tr.Start();
    krk::TFbStatement st(&db, &tr);
    st.NamedParams = false;
    st.SetSQL(sql);
    st.Execute();
    tr.Commit();
    db.Disconnect();
}

// A sandbox with the four steps' project and a database.
struct THistoryBox {
    // The box member is built before this body runs, so its paths are ready. InitSystemTools comes
    // before the project is built.
    THistoryBox()
    {
        krk::InitSystemTools();
        BuildProject(box.Data("p.upr"), FourSteps(), (box.Root() / "build").string());
        CreateDatabase(Db());
    }
    std::string Db() const { return box.Data("baza.fdb"); }
    // The extra switches go after the fixed ones. The result is whatever box.Run returns for the
    // program's exit.
    std::optional<int> RunProgram(std::vector<std::string> extra)
    {
        std::vector<std::string> args{"/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME", Db()};
        args.insert(args.end(), extra.begin(), extra.end());
        return box.Run(args);
    }
    // The log is written in Windows-1250, so it is converted to UTF-8 before Polish expectations
    // are compared with it.
    std::string Log() const { return krk::Cp1250ToUtf8(box.LogBytes()); }
    TSandbox box{kProgram};
};

// Each test gets a fresh sandbox, with box, Db, RunProgram and Log usable unqualified.
class HistoryRun : public ::testing::Test, protected THistoryBox {};

TEST(HistoryRunTwice, NoWayAppliesAStepTwiceOnTheEmbeddedEngine)
{
    krk::InitSystemTools();
    EnsureFirebirdLock();
    krk::test::TTempFolder folder{"krk-twice"};
    // Each target is a database file in the temporary folder, owned by SYSDBA. The init-captures
    // copy the path, so every callable keeps its own path after t is returned.
    auto target = [&](const std::string& name) {
        THistoryTarget t;
        t.Database = folder / name;
        t.OwnerLogin = "USER 'SYSDBA'";
        t.OwnerToolArgs = {"--user", "SYSDBA"};
        t.Create = [path = t.Database] {
            krk::TFbConnection db;
            db.DatabaseName = path;
            db.UserName = "SYSDBA";
            db.CreateDatabase("CREATE DATABASE '" + path + "' DEFAULT CHARACTER SET WIN1250");
            db.Disconnect();
        };
        t.Execute = [path = t.Database](const std::string& sql) { Execute(path, sql); };
        t.Query = [path = t.Database](const std::string& sql) { return QueryRows(path, sql); };
        return t;
    };
    // The embedded engine trusts the name it is given: KASIA has the rights
    // granted to her and no others.
    AppliedTwiceTable(target, "USER 'KASIA'");
}

TEST(HistoryRunAuto, AutoStartsAfterTheLastAppliedStepOrRefusesNamingTheSteps)
{
    // Each name in before is one earlier run and gets /HISTORY appended. The ids field holds T's
    // and U's IDs together, sorted.
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> before; // runs with the history on
        bool withU;
        std::string change; // SQL on the history after those runs
        int code;
        std::string logged;
        std::vector<std::string> ids;
    };
    // Traced: "contiguous" applies A and B, so AUTO starts at step 3 and adds 3 and 4. "gap"
    // starts its earlier run at index 1 and so applies only B, which leaves {"2"}. "failed" has no
    // U, so C ends with code 3 and D never runs.
    const std::vector<Case> cases = {
        {"no history of a database with its own tables", {}, true, "", 15, "krokownik-project baseline", {}},
        {"contiguous", {{"/STEPNAMESTOP", "[1.1]"}}, true, "", 0, "pierwszy krok \"3 C [1.2]\"", {"1", "2", "3", "4"}},
        {"all applied", {{}}, true, "", 8, "wszystkie kroki projektu są zastosowane", {"1", "2", "3", "4"}},
        {"gap", {{"/STEPSTART", "1", "/STEPNAMESTOP", "[1.1]"}}, true, "", 12,
         "Krok \"1 A [1.0]\": nie zastosowany, a późniejsze kroki tak", {"2"}},
        {"failed", {{}}, false, "", 12, "Krok \"3 C [1.2]\": nieudany (kod wyjścia 3", {"1", "2"}},
        {"interrupted", {{"/STEPNAMESTOP", "[1.1]"}}, true,
         "UPDATE KROKOWNIK$HISTORY SET OUTCOME = 'running' WHERE STEP_NAME STARTING 'B'", 12,
         "Krok \"2 B [1.1]\": przerwany", {"1", "2"}},
        {"drifted", {{"/STEPNAMESTOP", "[1.1]"}}, true,
         "UPDATE KROKOWNIK$HISTORY SET DIGEST = 'x' WHERE STEP_NAME STARTING 'A'", 12,
         "Krok \"1 A [1.0]\": zmieniony po zastosowaniu", {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THistoryBox h;
        auto& box = h.box;
        // These lambdas mirror the fixture's names so the body reads like the HistoryRun tests.
        auto Db = [&] { return h.Db(); };
        auto RunProgram = [&](std::vector<std::string> args) { return h.RunProgram(std::move(args)); };
        auto Log = [&] { return h.Log(); };
        if (c.withU)
            Execute(Db(), "CREATE TABLE U (ID INTEGER)");
        // args is a copy, so appending /HISTORY leaves the const case untouched.
        for (auto args : c.before) {
            args.push_back("/HISTORY");
            RunProgram(args);
        }
        if (!c.change.empty())
            Execute(Db(), c.change);
        // Only the log written after this point is searched, so lines from the earlier runs cannot
        // satisfy the check.
        const std::string before = box.LogBytes();
        EXPECT_EQ(RunProgram({"/STEPNAMESTART", "AUTO"}), c.code) << Log();
        EXPECT_THAT(krk::Cp1250ToUtf8(box.LogBytes().substr(before.size())), HasSubstr(c.logged));
        std::vector<std::string> ids = QueryRows(Db(), kIds);
        if (c.withU)
            for (const auto& id : QueryRows(Db(), "SELECT ID FROM U"))
                ids.push_back(id);
        // The sort is lexicographic on strings, which matches numeric order only because every ID
        // here is a single digit.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(HistoryRunAutoStart, AnEmptyOrMissingDatabaseStartsAtTheFirstStep)
{
    // The database is named only inside the scripts, by absolute path, with no /DATABASENAME. The
    // sandbox's baza.fdb is left unused.
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "empty database" : "missing database");
        THistoryBox h;
        const std::string db = h.box.Data(exists ? "pusta.fdb" : "nowa.fdb");
        if (exists) {
            krk::TFbConnection c;
            c.DatabaseName = db;
            c.CreateDatabase("CREATE DATABASE '" + db + "'");
            c.Disconnect();
        }
        // Step A connects to the empty database or creates the missing one. Either way AUTO picks
        // step 1, and B then inserts the only row, 2.
        const std::string start = exists ? "CONNECT '" + db + "';\r\n" : "CREATE DATABASE '" + db + "';\r\n";
        BuildProject(h.box.Data("p.upr"),
                     {{{"A [1.0]", start + "CREATE TABLE T (ID INTEGER);\r\nCOMMIT;\r\n"},
                       {"B [1.1]", "CONNECT '" + db + "';\r\nINSERT INTO T (ID) VALUES (2);\r\nCOMMIT;\r\n"}}},
                     (h.box.Root() / "build2").string());
        EXPECT_EQ(h.box.Run({"/AUTORUN", "/LOG", "/SCRIPTNAME", h.box.Data("p.upr"), "/STEPNAMESTART", "AUTO"}), 0)
            << h.Log();
        EXPECT_THAT(h.Log(), HasSubstr("pierwszy krok \"1 A [1.0]\""));
        EXPECT_EQ(QueryRows(db, kIds), std::vector<std::string>{"2"});
    }
}

TEST_F(HistoryRun, EveryStepRunLeavesARowAndAFailureKeepsItsExitCode)
{
    // C fails for lack of U, the run ends with C's code 3, and D gets no history row.
    EXPECT_EQ(RunProgram({"/HISTORY"}), 3);
    EXPECT_EQ(QueryRows(Db(), kHistory),
              (std::vector<std::string>{"A [1.0]|applied|0", "B [1.1]|applied|0", "C [1.2]|failed|3"}));
    // Fixed, the failed step runs again from its tag and AUTO goes on after it.
    Execute(Db(), "CREATE TABLE U (ID INTEGER)");
    // A /STEPNAMESTART tag begins after the step carrying it. Here the range is C alone, and AUTO
    // then runs only D, so T gains 4 but no second 2.
    EXPECT_EQ(RunProgram({"/HISTORY", "/STEPNAMESTART", "[1.1]", "/STEPNAMESTOP", "[1.2]"}), 0) << Log();
    EXPECT_EQ(RunProgram({"/STEPNAMESTART", "AUTO"}), 0) << Log();
    EXPECT_EQ(QueryRows(Db(), kIds), (std::vector<std::string>{"1", "2", "4"}));
    // A, B, the rerun C and D are the four applied rows. The earlier failed row of C is not
    // counted here.
    EXPECT_EQ(QueryRows(Db(), "SELECT COUNT(*) FROM KROKOWNIK$HISTORY WHERE OUTCOME = 'applied'"),
              std::vector<std::string>{"4"});
}

TEST_F(HistoryRun, ASkippedStepChangedSinceItWasAppliedIsLoggedAndStrictRefusesTheRun)
{
    Execute(Db(), "CREATE TABLE U (ID INTEGER)");
    ASSERT_EQ(RunProgram({"/HISTORY", "/STEPNAMESTOP", "[1.1]"}), 0);
    // The stored digest of A no longer matches the step, which is what the drift check looks for.
    Execute(Db(), "UPDATE KROKOWNIK$HISTORY SET DIGEST = 'x' WHERE STEP_NAME STARTING 'A'");

    std::string before = box.LogBytes();
    // The range is C and D. A lies before it yet is still checked, and /STRICT refuses with 12
    // before either step runs.
    EXPECT_EQ(RunProgram({"/HISTORY", "/STRICT", "/STEPNAMESTART", "[1.1]"}), 12);
    EXPECT_THAT(krk::Cp1250ToUtf8(box.LogBytes().substr(before.size())),
                HasSubstr("Krok \"1 A [1.0]\" zmieniony po zastosowaniu"));
    EXPECT_EQ(QueryRows(Db(), kIds), (std::vector<std::string>{"1", "2"})) << "no step ran";

    before = box.LogBytes();
    // Without /STRICT the drift is only logged, so C and D run and T gains 4.
    EXPECT_EQ(RunProgram({"/HISTORY", "/STEPNAMESTART", "[1.1]"}), 0);
    EXPECT_THAT(krk::Cp1250ToUtf8(box.LogBytes().substr(before.size())),
                HasSubstr("Krok \"1 A [1.0]\" zmieniony po zastosowaniu"));
    EXPECT_EQ(QueryRows(Db(), kIds), (std::vector<std::string>{"1", "2", "4"}));
}

TEST_F(HistoryRun, StepsWithoutADatabaseAreNotRecordedAndTheLogSaysSoOnce)
{
    // The two description steps run only SET AUTODDL OFF and connect to no database. Building into
    // build2 keeps the fixture's own build directory apart.
    BuildProject(box.Data("p.upr"),
                 {{{"Opis [1.0]", "SET AUTODDL OFF;\r\n"}, Insert("A [1.1]", "T", 1), {"Opis 2 [1.2]", "SET AUTODDL OFF;\r\n"}}},
                 (box.Root() / "build2").string());
    EXPECT_EQ(RunProgram({"/HISTORY"}), 0) << Log();
    EXPECT_EQ(QueryRows(Db(), kHistory), std::vector<std::string>{"A [1.1]|applied|0"});
    const std::string log = Log();
    const auto first = log.find("nie łączy się z żadną bazą");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again from just past the first match finds nothing, so the message was written
    // exactly once.
    EXPECT_EQ(log.find("nie łączy się z żadną bazą", first + 1), std::string::npos) << log;
}

TEST_F(HistoryRun, AProjectWithoutTheSettingRecordsNothing)
{
    Execute(Db(), "CREATE TABLE U (ID INTEGER)");
    EXPECT_EQ(RunProgram({}), 0);
    // RDB$RELATIONS lists the database's tables. No name starting KROKOWNIK$ means neither the
    // history table nor its lock table was created.
    EXPECT_EQ(QueryRows(Db(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'KROKOWNIK$'"),
              std::vector<std::string>{"0"});
}

// A step that commits line 3 and then works long while SLOW has a row;
// "fixing the database" empties SLOW.
TProjectLayout CommitThenLong()
{
    return {{Insert("A [1.0]", "T", 1),
             {"Długi [1.1]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (2);\r\nCOMMIT;\r\n"
                             "INSERT INTO T (ID) SELECT 3 FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, SLOW;\r\n"
                             "COMMIT;\r\n"}}};
}

// Killed or stopped after its first COMMIT, the step's row keeps that line,
// and AUTO and status say so; run again, the history is whole.
TEST(HistoryRunEnd, AStepEndedMidwayKeepsTheLineItCommittedToAndAutoRefusesUntilItIsRunAgain)
{
    struct Case {
        int signal;
        const char* outcome;
        const char* autoLine;
        const char* statusLine;
    };
    const Case cases[] = {
        {SIGKILL, "running", "Krok \"2 Długi [1.1]\": przerwany (zatwierdzony do linii 3)",
         "2 Długi [1.1]: interrupted (started"},
        {SIGTERM, "stopped", "Krok \"2 Długi [1.1]\": zatrzymany (zatwierdzony do linii 3)", "2 Długi [1.1]: stopped "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        THistoryBox h;
        auto& box = h.box;
        BuildProject(box.Data("p.upr"), CommitThenLong(), (box.Root() / "build2").string());
        Execute(h.Db(), "CREATE TABLE SLOW (ID INTEGER)");
        Execute(h.Db(), "INSERT INTO SLOW VALUES (1)");
        {
            TChild child;
            child.Start({box.Program(), "/AUTORUN", "/LOG", "/HISTORY", "/SCRIPTNAME", box.Data("p.upr"),
                         "/DATABASENAME", h.Db()},
                        TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
            // Polls for the start of Długi for up to 600 × 50 ms, which is 30 s.
            for (int i = 0; i < 600 && box.LogBytes().find(W("Wykonywanie skryptu \"Długi")) == std::string::npos; ++i)
                std::this_thread::sleep_for(50ms);
            // The pause gives the step time to pass its line-3 COMMIT and enter the long statement
            // before the signal arrives.
            std::this_thread::sleep_for(1500ms);
            child.Signal(c.signal);
            child.Wait(30s);
        }
        EXPECT_EQ(QueryRows(h.Db(), "SELECT STEP_NAME, OUTCOME, COMMITTED_LINE FROM KROKOWNIK$HISTORY ORDER BY ID"),
                  (std::vector<std::string>{"A [1.0]|applied|0", W("Długi [1.1]|") + c.outcome + "|3"}))
            << h.Log();
        // Until Długi is run again, AUTO refuses with 12 and logs the step together with its
        // committed line.
        EXPECT_EQ(h.RunProgram({"/STEPNAMESTART", "AUTO"}), 12);
        EXPECT_THAT(h.Log(), HasSubstr(c.autoLine));
        std::string out;
        // Stderr is merged into the captured output, so the status lines are seen wherever the
        // tool prints them.
        krk::test::RunShell(std::string(KROKOWNIK_PROJECT_TOOL) + " status '" + box.Data("p.upr") + "' --database '" +
                                h.Db() + "' 2>&1",
                            &out);
        EXPECT_THAT(out, HasSubstr(c.statusLine));
        EXPECT_THAT(out, HasSubstr("committed to line 3"));

        Execute(h.Db(), "DELETE FROM SLOW");
        EXPECT_EQ(h.RunProgram({"/HISTORY", "/STEPNAMESTART", "[1.0]"}), 0) << h.Log();
        EXPECT_EQ(h.RunProgram({"/STEPNAMESTART", "AUTO"}), 8) << h.Log();
        EXPECT_EQ(QueryRows(h.Db(), kIds), (std::vector<std::string>{"1", "2", "2"}));
    }
}

// A tag run with the history on names each step of its range the history
// records as applied before running it; /STRICT refuses before any step.
TEST_F(HistoryRun, ATagRunOverAppliedStepsSaysSoAndStrictRefusesIt)
{
    Execute(Db(), "CREATE TABLE U (ID INTEGER)");
    ASSERT_EQ(RunProgram({"/HISTORY", "/STEPNAMESTOP", "[1.1]"}), 0) << Log();

    std::string before = box.LogBytes();
    // Starting after [1.0] the range is B to D. Only B is applied, so only B is named, and /STRICT
    // refuses with 12.
    EXPECT_EQ(RunProgram({"/HISTORY", "/STRICT", "/STEPNAMESTART", "[1.0]"}), 12);
    std::string log = krk::Cp1250ToUtf8(box.LogBytes().substr(before.size()));
    EXPECT_THAT(log, HasSubstr("Krok \"2 B [1.1]\" jest już zastosowany"));
    EXPECT_THAT(log, Not(HasSubstr("Krok \"1 A [1.0]\" jest już")));
    EXPECT_THAT(log, HasSubstr("STRICT: kroki z zakresu są już zastosowane"));
    EXPECT_EQ(QueryRows(Db(), kIds), (std::vector<std::string>{"1", "2"})) << "no step ran";

    before = box.LogBytes();
    // /STEPSTART counts from 0, so this reruns A and B. Both are named as applied, yet without
    // /STRICT they run and double T's rows.
    EXPECT_EQ(RunProgram({"/HISTORY", "/STEPSTART", "0", "/STEPNAMESTOP", "[1.1]"}), 0);
    log = krk::Cp1250ToUtf8(box.LogBytes().substr(before.size()));
    EXPECT_THAT(log, HasSubstr("Krok \"1 A [1.0]\" jest już zastosowany"));
    EXPECT_THAT(log, HasSubstr("Krok \"2 B [1.1]\" jest już zastosowany"));
    EXPECT_EQ(QueryRows(Db(), kIds), (std::vector<std::string>{"1", "1", "2", "2"}));
}

// A history table an older program made, its text columns in CHARACTER SET
// NONE: the next run moves them to WIN1250 with their bytes, so a reader
// attached in UTF8 reads the Polish names right.
TEST_F(HistoryRun, AnOlderHistoryTableIsMigratedAndItsNamesReadRightInUtf8)
{
    Execute(Db(), "CREATE SEQUENCE KROKOWNIK$HISTORY_ID");
    // This is the older layout, with every text column in CHARACTER SET NONE, and the run lock
    // table has its single row with ID 1.
    Execute(Db(), "CREATE TABLE KROKOWNIK$HISTORY (ID BIGINT NOT NULL PRIMARY KEY,"
                  " PROJECT VARCHAR(255) CHARACTER SET NONE NOT NULL, STEP_KEY VARCHAR(31) CHARACTER SET NONE NOT NULL,"
                  " STEP_NAME VARCHAR(1024) CHARACTER SET NONE, VERSION_TAG VARCHAR(255) CHARACTER SET NONE,"
                  " DIGEST CHAR(64) CHARACTER SET NONE, STARTED TIMESTAMP, FINISHED TIMESTAMP,"
                  " OUTCOME VARCHAR(10) CHARACTER SET NONE NOT NULL, EXIT_CODE INTEGER, COMMITTED_LINE INTEGER,"
                  " PROGRAM_VERSION VARCHAR(63) CHARACTER SET NONE, OS_USER VARCHAR(255) CHARACTER SET NONE,"
                  " HOST_NAME VARCHAR(255) CHARACTER SET NONE)");
    Execute(Db(), "CREATE TABLE KROKOWNIK$RUN_LOCK (ID INTEGER NOT NULL PRIMARY KEY, HOLDER VARCHAR(255) CHARACTER SET NONE)");
    Execute(Db(), "INSERT INTO KROKOWNIK$RUN_LOCK (ID) VALUES (1)");
    // An older program's row, its text in Windows-1250 bytes.
    Execute(Db(), krk::Utf8ToCp1250("INSERT INTO KROKOWNIK$HISTORY (ID, PROJECT, STEP_KEY, STEP_NAME, OUTCOME, OS_USER) "
                                    "VALUES (NEXT VALUE FOR KROKOWNIK$HISTORY_ID, 'p', 'X', 'Zażółć gęślą [0.9]', "
                                    "'applied', 'Łucja')"));
    Execute(Db(), "CREATE TABLE U (ID INTEGER)");
    EXPECT_EQ(RunProgram({"/HISTORY", "/STEPNAMESTOP", "[1.0]"}), 0) << Log();

    krk::TFbConnection c;
    c.DatabaseName = Db();
    // Attached in UTF8, the server converts the migrated WIN1250 columns. The Polish names
    // therefore come back as correct UTF-8.
    c.CharSet = "UTF8";
    c.Connect();
    std::vector<std::string> rows;
    {
        krk::TFbTransaction tr(&c);
        tr.Start();
        krk::TFbStatement st(&c, &tr);
        st.SetSQL("SELECT STEP_NAME, OS_USER, OUTCOME FROM KROKOWNIK$HISTORY ORDER BY ID");
        st.Execute();
        while (st.Fetch())
            rows.push_back(st.Field(0).value_or("") + "|" + st.Field(1).value_or("") + "|" + st.Field(2).value_or(""));
        st.Close();
        tr.Commit();
    }
    c.Disconnect();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Zażółć gęślą [0.9]|Łucja|applied");
    // The second row is the one this run wrote for A. Only its start is fixed, because the
    // remaining fields are not pinned.
    EXPECT_THAT(rows[1], ::testing::StartsWith("A [1.0]|"));
}

} // namespace
