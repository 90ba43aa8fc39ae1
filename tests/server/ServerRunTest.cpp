// Batch runs against a real Firebird server, as installers update databases
// on servers through "host/port:path" names: a normal run, a wrong password,
// a server that is down when the run starts, a server that dies during a
// long step, and deleting a database the script created on the server.

#include "FirebirdServer.h"
#include "batch/AppliedTwiceCases.h"
#include "common/DatabaseRows.h"

#include "app/KrokownikMain.h"
#include "common/Shell.h"
#include "support/Ui.h"

#include <gmock/gmock.h>

using namespace krk_e2e;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// KROKOWNIK_PROGRAM is set at build time; every TSandbox below runs this program as a separate
// process.
const char kProgram[] = KROKOWNIK_PROGRAM;

// Builds the CONNECT line that each step script starts with, ending in CR LF like the other script
// lines. With no argument it uses the server's real password; the wrong-password test passes
// another one.
std::string Connect(const std::string& password = TFirebirdServer::Password)
{
    return "CONNECT 'baza.fdb' USER 'SYSDBA' PASSWORD '" + password + "';\r\n";
}

// TServerSuite's SetUp provides `server`, which is shared by all tests in the fixture. Each test
// therefore works in its own database on that server, named by SetUp.
class ServerRun : public TServerSuite<::testing::Test> {
protected:
    void SetUp() override
    {
        TServerSuite::SetUp();
        // When the base setup skipped the test or failed fatally, no database name is assigned.
        if (IsSkipped() || HasFatalFailure())
            return;
        // counter is shared by every test in the process, so names never repeat on the shared
        // server: the third test to run gets "t3.fdb".
        db = "t" + std::to_string(++counter) + ".fdb";
    }

    // A database on the server with the table the steps write to.
    void CreateServerDatabase()
    {
        krk::TFbConnection c;
        c.DatabaseName = server->Remote(db);
        c.UserName = "SYSDBA";
        c.Password = TFirebirdServer::Password;
        // The database is created through the same "host/port:path" name that the program is
        // given, in WIN1250, and then holds table T for the steps to insert into.
        c.CreateDatabase("CREATE DATABASE '" + server->Remote(db) + "' USER 'SYSDBA' PASSWORD '" +
                         TFirebirdServer::Password + "' DEFAULT CHARACTER SET WIN1250");
        krk::TFbTransaction tr(&c);
        tr.Start();
        krk::TFbStatement ddl(&c, &tr);
        ddl.NamedParams = false;
        ddl.SetSQL("CREATE TABLE T (ID INTEGER, TXT VARCHAR(100), B BLOB SUB_TYPE 0)");
        ddl.Execute();
        tr.Commit();
        c.Disconnect();
    }

    // Opens its own connection, so it sees only rows that a run committed. It returns the IDs of T
    // in ascending order as strings, with "<null>" for a NULL ID.
    std::vector<std::string> Ids()
    {
        std::vector<std::string> rows;
        krk::TFbConnection c;
        c.DatabaseName = server->Remote(db);
        c.UserName = "SYSDBA";
        c.Password = TFirebirdServer::Password;
        c.Connect();
        {
            krk::TFbTransaction tr(&c);
            tr.Start();
            krk::TFbStatement s(&c, &tr);
            s.SetSQL("SELECT ID FROM T ORDER BY ID");
            s.Execute();
            while (s.Fetch())
                rows.push_back(s.Field(0).value_or("<null>"));
            s.Close();
            tr.Commit();
        }
        c.Disconnect();
        return rows;
    }

    // Builds the batch command line: unattended run of the sandbox's p.upr against the given
    // database, with a log. Tests append their own options to it.
    std::vector<std::string> Args(TSandbox& box, const std::string& database)
    {
        return {"/AUTORUN", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME", database, "/LOG"};
    }

    // Runs one step on the server's database with every statement logged;
    // returns the exit code, the log in UTF-8 in log.
    std::optional<int> RunLoggingStatements(TSandbox& box, const std::vector<TStepLayout>& steps, std::string& log)
    {
        BuildProject(box.Data("p.upr"), {steps}, (box.Root() / "build").string());
        std::vector<std::string> args = Args(box, server->Remote(db));
        args.push_back("/LOGMAX");
        auto code = box.Run(args);
        // The log is converted from CP1250 to UTF-8 so that HasSubstr checks with UTF-8 literals
        // match it.
        log = krk::Cp1250ToUtf8(box.LogBytes());
        return code;
    }

    static inline int counter = 0;
    // Passed to the in-process TKrokownikMain in the editor test, which sets its Answer and reads
    // its LastText.
    krk::TQuietUi ui;
    std::string db;
};

TEST_F(ServerRun, StepsRunThroughTheServer)
{
    CreateServerDatabase();
    TSandbox box(kProgram);
    std::string log;
    auto code = RunLoggingStatements(box,
                                     {{"Pierwszy [1.0]", Connect() + "INSERT INTO T (ID) VALUES (1);\r\nCOMMIT;\r\n"},
                                      {"Drugi [1.1]", Connect() + "INSERT INTO T (ID) VALUES (2);\r\nCOMMIT;\r\n"}},
                                     log);
    SCOPED_TRACE(log + box.StderrText());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    // Both steps committed, in step order.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(LogMessages(box.LogBytes()).back(), "Exit code: 0");
    // Every statement is logged, the password of its CONNECT masked.
    EXPECT_THAT(log, HasSubstr("PASSWORD '***'"));
    // The real password appears nowhere in the log, including the masked CONNECT lines.
    EXPECT_THAT(log, Not(HasSubstr(TFirebirdServer::Password)));
}

TEST_F(ServerRun, WrongPasswordEndsWithExitCode3AndChangesNothing)
{
    CreateServerDatabase();
    TSandbox box(kProgram);
    std::string log;
    auto code = RunLoggingStatements(
        box, {{"Pierwszy [1.0]", Connect("zle-haslo") + "INSERT INTO T (ID) VALUES (1);\r\nCOMMIT;\r\n"}}, log);
    SCOPED_TRACE(log + box.StderrText());
    ASSERT_TRUE(code);
    // A failed login ends the run with exit code 3 instead of leaving it hanging at the first
    // step.
    EXPECT_EQ(*code, 3);
    EXPECT_THAT(log, HasSubstr("password"));
    // Even a wrong password is masked in the log.
    EXPECT_THAT(log, Not(HasSubstr("zle-haslo")));
    EXPECT_EQ(LogMessages(box.LogBytes()).back(), "Exit code: 3");
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ServerRun, ServerDownAtStartEndsWithExitCode3WithinSeconds)
{
    TSandbox box(kProgram);
    BuildProject(box.Data("p.upr"), {{{"Pierwszy [1.0]", Connect() + "INSERT INTO T (ID) VALUES (1);\r\nCOMMIT;\r\n"}}},
                 (box.Root() / "build").string());
    // No server listens on this port, so the connection is refused.
    const int deadPort = FreeLocalPort();
    const auto started = std::chrono::steady_clock::now();
    // The name points at the server's own path for db but on the dead port.
    auto code = box.Run(Args(box, "localhost/" + std::to_string(deadPort) + ":" + server->File(db)));
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string log = krk::Cp1250ToUtf8(box.LogBytes());
    SCOPED_TRACE(log + box.StderrText());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 3);
    // The 15 s bound checks that the program gives up on a refused connection instead of retrying
    // for a long time.
    EXPECT_LT(took, 15s);
    EXPECT_EQ(LogMessages(box.LogBytes()).back(), "Exit code: 3");
    EXPECT_FALSE(fs::exists(server->File(db)));
}

TEST_F(ServerRun, ServerKilledDuringALongStepEndsWithExitCode3)
{
    CreateServerDatabase();
    TSandbox box(kProgram);
    // A cross join of the system tables: far longer than the test waits.
    BuildProject(box.Data("p.upr"),
                 {{{"Pierwszy [1.0]", Connect() + "INSERT INTO T (ID) VALUES (1);\r\nCOMMIT;\r\n"},
                   {"Długi [1.1]", Connect() + "INSERT INTO T (ID) SELECT 2 FROM RDB$TYPES A, RDB$TYPES B, "
                                               "RDB$TYPES C, RDB$TYPES D;\r\nCOMMIT;\r\n"}}},
                 (box.Root() / "build").string());
    // The program runs as a background child so that the test can kill the server while the second
    // step executes.
    TChild child;
    std::vector<std::string> argv{box.Program()};
    for (const auto& a : Args(box, server->Remote(db)))
        argv.push_back(a);
    child.Start(argv, TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
    // Wait until the long step has begun.
    for (int i = 0; i < 300 && box.LogBytes().find(W("Długi")) == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    // The extra second lets the long statement reach the server before it is killed.
    std::this_thread::sleep_for(1s);
    server->Kill();
    const auto killed = std::chrono::steady_clock::now();
    auto code = child.Wait(60s);
    const auto took = std::chrono::steady_clock::now() - killed;
    const std::string log = krk::Cp1250ToUtf8(box.LogBytes());
    SCOPED_TRACE(log + box.StderrText());
    ASSERT_TRUE(code) << "the program hung after the server died";
    EXPECT_EQ(*code, 3);
    EXPECT_LT(took, 30s);
    auto messages = LogMessages(box.LogBytes());
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back(), "Exit code: 3");
    EXPECT_THAT(log, HasSubstr("Execute error"));
    // The server is restarted only so that Ids can read T. The first step's committed row must
    // remain and the killed step must have added nothing.
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(Ids(), std::vector<std::string>{"1"}) << "the killed step left nothing behind";
}

// The editor's "Usuń stworzoną bazę" after a step created a database on the
// server: the server drops it.
TEST_F(ServerRun, DeletingTheCreatedDatabaseAsksTheServerToDropIt)
{
    // The directory name includes the process id and is emptied first, so leftovers from an
    // earlier run cannot affect the checks.
    fs::path dir = fs::temp_directory_path() / ("krk-server-editor-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string project = (dir / "p.upr").string();
    BuildProject(project,
                 {{{"A", "CREATE DATABASE 'x.fdb' USER 'SYSDBA' PASSWORD '" + std::string(TFirebirdServer::Password) +
                             "';\r\nCREATE TABLE T (ID INTEGER);\r\nCOMMIT;\r\n"}}},
                 (dir / "work").string());
    {
        // Any question the UI asks during the run or the delete is answered yes.
        ui.Answer = krk::mrYes;
        krk::TKrokownikMain m(nullptr, &ui, dir.string() + "/");
        m.Zip().AppDir = dir.string() + "/";
        // /EDITORUNLOCKED starts the in-process program in editor mode, against the server's
        // database for db.
        m.Start({"krokownik", "/EDITORUNLOCKED", "/SCRIPTNAME", project, "/DATABASENAME", server->Remote(db)});
        ASSERT_TRUE(m.EditorMode());
        EXPECT_EQ(m.Runner().RunSteps(0, 0), 1);
        // The database that step A created is found at the server's file path for db, the name
        // given on the command line.
        ASSERT_TRUE(fs::exists(server->File(db)));
        ui.LastText.clear();
        // The menu command: a run that succeeded offers nothing by itself.
        m.Runner().DeleteDatabase(true);
        EXPECT_EQ(krk::Cp1250ToUtf8(ui.LastText), "Baza usunięta");
        EXPECT_FALSE(fs::exists(server->File(db)));
    }
    // Removed after the block so that m is destroyed first.
    fs::remove_all(dir);
}

// Two runs with AUTO against one database on the server: the second starts
// while the first applies its long step and is refused at once; nothing of
// it is applied. status reads the history through the server.
TEST_F(ServerRun, ASecondRunIsRefusedWhileTheFirstHoldsTheHistoryLock)
{
    CreateServerDatabase();
    TSandbox first(kProgram), second(kProgram);
    BuildProject(first.Data("p.upr"),
                 {{{"Pierwszy [1.0]", Connect() + "INSERT INTO T (ID) VALUES (1);\r\nCOMMIT;\r\n"},
                   {"Długi [1.1]", Connect() + "INSERT INTO T (ID) SELECT 2 FROM RDB$DATABASE WHERE (SELECT COUNT(*) "
                                               "FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, (SELECT FIRST 4 1 AS X FROM "
                                               "RDB$TYPES) D) > 0;\r\nCOMMIT;\r\n"},
                   {"Trzeci [1.2]", Connect() + "INSERT INTO T (ID) VALUES (3);\r\nCOMMIT;\r\n"}}},
                 (first.Root() / "build").string());
    // Both sandboxes hold the same project, so both runs apply the same steps to one database.
    fs::copy_file(first.Data("p.upr"), second.Data("p.upr"));
    // T is the database's own: AUTO needs a history to start from.
    std::vector<std::string> once = Args(first, server->Remote(db));
    once.insert(once.end(), {"/HISTORY", "/STEPNAMESTOP", "[1.0]"});
    ASSERT_EQ(first.Run(once), 0);
    // Builds the full argv for TChild with the program as its first element, plus AUTO as the
    // starting step.
    auto args = [&](TSandbox& box) {
        std::vector<std::string> argv{box.Program()};
        for (const auto& a : Args(box, server->Remote(db)))
            argv.push_back(a);
        argv.insert(argv.end(), {"/STEPNAMESTART", "AUTO"});
        return argv;
    };
    TChild a;
    a.Start(args(first), TSandbox::BatchEnvironment(), first.Root().string(), (first.Root() / "stderr.txt").string(),
            false);
    // The first sandbox's log already holds the earlier /HISTORY run, so the search starts after
    // those bytes.
    const std::size_t logged = first.LogBytes().size();
    // Waits up to 600 × 50 ms = 30 s for the first run to begin its long step.
    for (int i = 0; i < 600 && first.LogBytes().find(W("Wykonywanie skryptu \"Długi"), logged) == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    TChild b;
    b.Start(args(second), TSandbox::BatchEnvironment(), second.Root().string(),
            (second.Root() / "stderr.txt").string(), false);
    // The second run is waited for first. It must end with 11 while the first run is still busy,
    // and its log names the run that is applying steps.
    const auto secondCode = b.Wait(60s);
    const auto firstCode = a.Wait(120s);
    SCOPED_TRACE(krk::Cp1250ToUtf8(first.LogBytes() + "\n---\n" + second.LogBytes()));
    EXPECT_EQ(firstCode, std::optional<int>(0));
    EXPECT_EQ(secondCode, std::optional<int>(11));
    EXPECT_THAT(krk::Cp1250ToUtf8(second.LogBytes()), HasSubstr("stosuje kroki w bazie"));
    // All three steps come from the first run alone: step 1 from the /HISTORY run and steps 2 and
    // 3 from the AUTO run.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3"}));

    // Once the first has finished, a run with AUTO finds everything applied.
    const std::vector<std::string> again = args(second);
    // Run adds the program itself, so the first element of again is dropped. Exit code 8 is
    // expected here.
    EXPECT_EQ(second.Run(std::vector<std::string>(again.begin() + 1, again.end())), 8);
    std::string out;
    // The project tool reads the step history through the server with the owner's credentials.
    // 2>&1 puts its errors into out for the failure message.
    const int status = krk::test::RunShell(std::string(KROKOWNIK_PROJECT_TOOL) + " status " +
                                               ShellQuoted(first.Data("p.upr")) + " --database " +
                                               ShellQuoted(server->Remote(db)) + " --user SYSDBA --password " +
                                               TFirebirdServer::Password + " 2>&1",
                                           &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_THAT(out, HasSubstr("3 steps: 3 applied, 0 pending"));
}

// The table of ways to apply a step twice, on the server: its own lock,
// its own users and rights.
TEST_F(ServerRun, NoWayAppliesAStepTwiceOnTheServer)
{
    const std::string password = TFirebirdServer::Password;
    // Runs one statement in its own committed transaction on its own connection.
    auto execute = [&](const std::string& database, const std::string& sql) {
        krk::TFbConnection c;
        c.DatabaseName = database;
        c.UserName = "SYSDBA";
        c.Password = password;
        c.Connect();
        krk::TFbTransaction tr(&c);
        tr.Start();
        krk::TFbStatement st(&c, &tr);
        st.NamedParams = false;
        st.SetSQL(sql);
        st.Execute();
        tr.Commit();
        c.Disconnect();
    };
    // Gives each case of the table its own database, db plus "-" plus the case name, with SYSDBA
    // as the owner for both the script login and the tool options.
    auto target = [&](const std::string& name) {
        THistoryTarget t;
        t.Database = server->Remote(db + "-" + name);
        t.OwnerLogin = "USER 'SYSDBA' PASSWORD '" + password + "'";
        t.OwnerToolArgs = {"--user", "SYSDBA", "--password", password};
        // The lambdas capture the database name and password by value, so they remain usable after
        // target returns.
        t.Create = [database = t.Database, password] {
            krk::TFbConnection c;
            c.DatabaseName = database;
            c.UserName = "SYSDBA";
            c.Password = password;
            c.CreateDatabase("CREATE DATABASE '" + database + "' USER 'SYSDBA' PASSWORD '" + password +
                             "' DEFAULT CHARACTER SET WIN1250");
            c.Disconnect();
        };
        t.Execute = [database = t.Database, execute](const std::string& sql) { execute(database, sql); };
        t.Query = [database = t.Database, password](const std::string& sql) {
            return krk::test::DatabaseRows(database, sql, "SYSDBA", password);
        };
        return t;
    };
    CreateServerDatabase();
    // A second login, KASIA, used by AppliedTwiceTable as the non-owner user.
    execute(server->Remote(db), "CREATE OR ALTER USER KASIA PASSWORD 'kasia1' USING PLUGIN Srp");
    AppliedTwiceTable(target, "USER 'KASIA' PASSWORD 'kasia1'");
}

} // namespace
