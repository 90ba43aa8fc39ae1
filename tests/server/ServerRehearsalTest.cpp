// Rehearsals of batch runs against a private server: the copy is made by
// the server's backup and restore streamed through the client, lives beside
// the original in the server's folder, and goes when the rehearsal ends.

#include "FirebirdServer.h"

#include "common/DatabaseRows.h"
#include "script/FbServices.h"

#include <gmock/gmock.h>

using namespace krk_e2e;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Path of the program under test; each TSandbox runs it with the arguments a test passes.
const char kProgram[] = KROKOWNIK_PROGRAM;

// Each test gets a new database on the suite's one shared server, holding table T with one row,
// and keeps its Content in before so later checks can show the original was not touched.
class ServerRehearsal : public TServerSuite<::testing::Test> {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before the server is used.
        TServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // counter is static and only grows, so each test in the suite creates a new file (r1.fdb,
        // r2.fdb, ...) on the shared server, and copies left by one test never share a name prefix
        // with another's database.
        db = "r" + std::to_string(++counter) + ".fdb";
        Create(db);
        krk::test::ExecuteOn(server->Remote(db), {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40))",
                                                  "INSERT INTO T VALUES (1, 'przed')"},
                             "SYSDBA", TFirebirdServer::Password);
        before = Content(db);
    }

    void Create(const std::string& name)
    {
        krk::TFbConnection c;
        c.UserName = "SYSDBA";
        c.Password = TFirebirdServer::Password;
        c.CreateDatabase("CREATE DATABASE '" + server->Remote(name) + "' USER 'SYSDBA' PASSWORD '" +
                         TFirebirdServer::Password + "' DEFAULT CHARACTER SET WIN1250");
        c.Disconnect();
    }

    std::vector<std::string> Content(const std::string& name)
    {
        // Rows come back as "ID|TXT", for example "1|przed", followed by the names of user tables,
        // so a step that adds a table shows up as an extra name such as "U".
        auto rows = krk::test::DatabaseRows(server->Remote(name), "SELECT ID, TXT FROM T ORDER BY ID", "SYSDBA",
                                            TFirebirdServer::Password);
        auto tables = krk::test::DatabaseRows(server->Remote(name),
                                              "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                              "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
                                              "SYSDBA", TFirebirdServer::Password);
        rows.insert(rows.end(), tables.begin(), tables.end());
        return rows;
    }

    std::string Connect(const std::string& name)
    {
        // One CONNECT line with a CRLF ending, matching the line ends the step scripts below are
        // written with.
        return "CONNECT '" + server->Remote(name) + "' USER 'SYSDBA' PASSWORD '" + TFirebirdServer::Password +
               "';\r\n";
    }

    // 1 adds a row, 2 a table (in secondDatabase when given), 3 a row whose
    // key is taken when fail is set.
    std::optional<int> Run(TSandbox& box, bool fail, std::vector<std::string> switches,
                           const std::string& secondDatabase = {})
    {
        // Three steps. When fail is set, the third step inserts key 1, which SetUp already wrote,
        // so it fails on the primary key. The second step connects to secondDatabase when one is
        // given.
        BuildProject(box.Data("p.upr"),
                     {{{"Pierwszy [1.0]", Connect(db) + "INSERT INTO T VALUES (2, 'pierwszy');\r\nCOMMIT;\r\n"},
                       {"Drugi [1.1]", Connect(secondDatabase.empty() ? db : secondDatabase) +
                                           "CREATE TABLE U (A INTEGER);\r\nCOMMIT;\r\n"},
                       {"Trzeci [1.2]", Connect(db) + "INSERT INTO T VALUES (" + (fail ? "1" : "3") +
                                            ", 'trzeci');\r\nCOMMIT;\r\n"}}},
                     (box.Root() / "build").string());
        std::vector<std::string> args{"/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr")};
        args.insert(args.end(), switches.begin(), switches.end());
        // Empty when the sandbox got no exit code, which the tests catch with ASSERT_TRUE before
        // reading *code.
        return box.Run(args);
    }

    // Copies left in the server's folder.
    std::vector<std::string> Leftovers()
    {
        // Rehearsal copies lie in the same data folder as db and are named "<db without
        // .fdb>-proba-..."; rfind with position 0 is a prefix test.
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(fs::path(server->File(db)).parent_path()))
            if (e.path().filename().string().rfind(db.substr(0, db.size() - 4) + "-proba-", 0) == 0)
                found.push_back(e.path().filename().string());
        return found;
    }

    static inline int counter = 0;
    std::string db;
    std::vector<std::string> before;
};

// A backup streamed to a file in the sandbox and restored as kopia.fdb must hold the same content.
// A restore onto an existing database, and a backup with a wrong password, must throw
// EDatabaseError and leave the original as it was.
TEST_F(ServerRehearsal, ServicesCopyADatabaseThroughTheClient)
{
    krk::TFbServices services;
    const krk::TFbLogin login{"SYSDBA", TFirebirdServer::Password};
    TSandbox box(kProgram);
    services.Backup(server->Remote(db), box.Data("kopia.fbk"), login);
    services.Restore(box.Data("kopia.fbk"), server->Remote("kopia.fdb"), login);
    EXPECT_EQ(Content("kopia.fdb"), before);
    EXPECT_THROW(services.Restore(box.Data("kopia.fbk"), server->Remote(db), login), krk::EDatabaseError);
    EXPECT_THROW(services.Backup(server->Remote(db), box.Data("x.fbk"), {"SYSDBA", "zle-haslo"}),
                 krk::EDatabaseError);
    EXPECT_EQ(Content(db), before);
}

// Three runs: a succeeding rehearsal exits 0, and a failing rehearsal and a failing real run each
// exit 3. After each rehearsal the original is unchanged and no copy is left behind.
TEST_F(ServerRehearsal, SucceedingAndFailingRangesLeaveTheOriginalAsItWas)
{
    {
        TSandbox box(kProgram);
        auto code = Run(box, false, {"/REHEARSE"});
        const auto log = LogMessages(box.LogBytes());
        SCOPED_TRACE(::testing::PrintToString(log) + box.StderrText());
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0);
        EXPECT_THAT(log, Contains(HasSubstr(W("Próba: kopia localhost/"))));
        EXPECT_EQ(log.back(), "Exit code: 0");
    }
    EXPECT_EQ(Content(db), before);
    EXPECT_TRUE(Leftovers().empty());

    std::vector<std::string> rehearsal, real;
    {
        TSandbox box(kProgram);
        auto code = Run(box, true, {"/REHEARSE"});
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 3);
        rehearsal = LogMessages(box.LogBytes());
    }
    EXPECT_EQ(Content(db), before);
    EXPECT_TRUE(Leftovers().empty());
    {
        TSandbox box(kProgram);
        auto code = Run(box, true, {});
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 3);
        real = LogMessages(box.LogBytes());
    }
    SCOPED_TRACE(::testing::PrintToString(rehearsal) + ::testing::PrintToString(real));
    // The failing statement's line is the one the real run writes.
    auto error = std::find_if(real.begin(), real.end(), [](const std::string& m) { return m.find("PRIMARY") != m.npos; });
    ASSERT_NE(error, real.end());
    EXPECT_THAT(rehearsal, Contains(*error));
    EXPECT_EQ(rehearsal.back(), "Exit code: 3");
}

// After a failing rehearsal, /THENRUN does not run the steps for real, so the original keeps its
// content. After a succeeding rehearsal the real run adds rows 2 and 3 and table U.
TEST_F(ServerRehearsal, ThenRunFollowsOnlyASuccessfulRehearsal)
{
    {
        TSandbox box(kProgram);
        auto code = Run(box, true, {"/REHEARSE", "/THENRUN"});
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 3);
    }
    EXPECT_EQ(Content(db), before);
    {
        TSandbox box(kProgram);
        auto code = Run(box, false, {"/REHEARSE", "/THENRUN"});
        SCOPED_TRACE(krk::Cp1250ToUtf8(box.LogBytes()));
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0);
    }
    EXPECT_EQ(Content(db), (std::vector<std::string>{"1|przed", "2|pierwszy", "3|trzeci", "T", "U"}));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ServerRehearsal, StepConnectingToAnotherDatabaseIsNotRehearsed)
{
    // Uses the current counter, the same number SetUp just gave db, so the name is new on the
    // shared server.
    const std::string other = "inna" + std::to_string(counter) + ".fdb";
    Create(other);
    TSandbox box(kProgram);
    auto code = Run(box, false, {"/REHEARSE", "/KEEPREHEARSAL"}, other);
    const auto log = LogMessages(box.LogBytes());
    SCOPED_TRACE(::testing::PrintToString(log));
    ASSERT_TRUE(code);
    // The second step connects to a database the rehearsal did not copy, so the run stops before
    // that step with exit code 13 and its table never reaches the other database.
    EXPECT_EQ(*code, 13);
    EXPECT_THAT(log, Contains(W("Próba zatrzymana przed krokiem \"Drugi [1.1]\": krok łączy się z bazą danych ") +
                              server->Remote(other) + W(", której próba nie skopiowała")));
    EXPECT_EQ(Content(db), before);
    EXPECT_TRUE(krk::test::DatabaseRows(server->Remote(other), "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'",
                                        "SYSDBA", TFirebirdServer::Password)
                    .empty());
    // Kept: the copy holds the first step's row, its name is in the log.
    const auto kept = Leftovers();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Content(kept[0]), (std::vector<std::string>{"1|przed", "2|pierwszy", "T"}));
    EXPECT_THAT(log, Contains(W("Próba: kopia zachowana: ") + server->Remote(kept[0])));
}

} // namespace
