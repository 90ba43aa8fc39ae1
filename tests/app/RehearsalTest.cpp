// Rehearsals on the embedded engine: the steps run on a copy made by backup
// and restore, the original is only read, and the exit code is what the run
// gives on the copy.

#include "app/KrokownikMain.h"
#include "app/Rehearsal.h"
#include "common/DatabaseRows.h"
#include "common/FirebirdLock.h"
#include "common/ProjectBuilder.h"
#include "common/TempFolder.h"
#include "support/Stream.h"
#include "support/SystemTools.h"

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <gmock/gmock.h>

using namespace krk;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh WIN1250 database in its own temp folder, holding table T with one row.
// Its content is recorded in before, so tests can prove that the original was only read.
class Rehearsal : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureFirebirdLock();
        InitSystemTools();
        TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + db + "' DEFAULT CHARACTER SET WIN1250");
        c.Disconnect();
        test::ExecuteOn(db, {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40))",
                             "INSERT INTO T VALUES (1, 'przed')"});
        // The snapshot the tests compare against: the row 1|przed followed by the table name T.
        before = Content(db);
    }

    // Returns the rows of T as "ID|TXT" strings, followed by the names of the user tables. One
    // comparison therefore catches both a changed row and an added table such as U.
    std::vector<std::string> Content(const std::string& database)
    {
        auto rows = test::DatabaseRows(database, "SELECT ID, TXT FROM T ORDER BY ID");
        auto tables = test::DatabaseRows(database, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                                   "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1");
        rows.insert(rows.end(), tables.begin(), tables.end());
        return rows;
    }

    // With no argument the step connects to the fixture's database. The second step can be pointed
    // at another database to make the rehearsal stop before it.
    std::string Connect(const std::string& database = {}) { return "CONNECT '" + (database.empty() ? db : database) + "';\r\n"; }

    // Steps: 1 adds a row, 2 a table, 3 a row whose key is taken (fails
    // when fail is set), each committing.
    void Build(bool fail, const std::string& secondDatabase = {})
    {
        // When fail is set the third step inserts key 1, which SetUp already used. That INSERT
        // breaks the primary key after the first two steps have committed.
        test::BuildProject(project,
                           {{{"Pierwszy [1.0]", Connect() + "INSERT INTO T VALUES (2, 'pierwszy');\r\nCOMMIT;\r\n"},
                             {"Drugi [1.1]", Connect(secondDatabase) + "CREATE TABLE U (A INTEGER);\r\nCOMMIT;\r\n"},
                             {"Trzeci [1.2]", Connect() + "INSERT INTO T VALUES (" + (fail ? "1" : "3") +
                                                  ", 'trzeci');\r\nCOMMIT;\r\n"}}},
                           dir.File("work"));
    }

    // Runs the program's batch start-up in this process; returns the exit code.
    int Run(std::vector<std::string> switches)
    {
        // Every run is unattended, logged and on the fixture's project; each test's own switches
        // are appended after these.
        std::vector<std::string> args{"krokownik", "/AUTORUN", "/LOG", "/SCRIPTNAME", project};
        args.insert(args.end(), switches.begin(), switches.end());
        TKrokownikMain m(nullptr, &ui, logs.Folder());
        m.Zip().AppDir = dir.Folder();
        m.Start(args);
        m.Finish();
        return m.ExitCode();
    }

    // The log's messages (the date and time cut off), and the log emptied.
    std::vector<std::string> TakeLog()
    {
        const std::string path = logs.File("krokownik.log");
        std::vector<std::string> messages;
        if (!fs::exists(path))
            return messages;
        // The log is read as CP1250 and converted, so assertions can use UTF-8 literals with
        // Polish letters. The file is then deleted, so the next Run starts a new log.
        const std::string text = Cp1250ToUtf8(ReadFileBytes(path));
        fs::remove(path);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 2;
            std::size_t first = line.find(' ');
            std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            // A line whose third character is '/' opens a message, and the text after its second
            // space is kept, so a date, a time and "Exit code: 0" give "Exit code: 0". Any other
            // line continues a multi-line message and is joined to it with CRLF. Such a line
            // before the first message is dropped.
            if (second != std::string::npos && line.size() > 2 && line[2] == '/')
                messages.push_back(line.substr(second + 1));
            else if (!messages.empty())
                messages.back() += "\r\n" + line;
        }
        return messages;
    }

    // Databases in the folder other than the ones the test made.
    std::vector<std::string> Leftovers(const std::string& folder)
    {
        std::vector<std::string> found;
        // Matches any name containing "-proba-", the marker that copy names carry. The fixture's
        // own baza.fdb and p.upr never match.
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find("-proba-") != std::string::npos)
                found.push_back(e.path().string());
        return found;
    }

    static std::vector<std::string> Without(std::vector<std::string> messages, std::vector<std::string> prefixes)
    {
        // rfind at position 0 is a starts-with test, so a message is dropped when it begins with
        // any of the prefixes.
        std::erase_if(messages, [&](const std::string& m) {
            for (const auto& p : prefixes)
                if (m.rfind(p, 0) == 0)
                    return true;
            return false;
        });
        return messages;
    }

    // dir holds the database, the project, the work folder and any copies placed beside the
    // database. logs is a separate folder, so krokownik.log lives apart from them.
    test::TTempFolder dir;
    test::TTempFolder logs;
    std::string db = dir.File("baza.fdb");
    std::string project = dir.File("p.upr");
    std::vector<std::string> before;
    TQuietUi ui;
};

TEST_F(Rehearsal, SucceedingRangeEndsWith0AndLeavesTheOriginalAsItWas)
{
    Build(false);
    EXPECT_EQ(Run({"/REHEARSE"}), 0);
    EXPECT_EQ(Content(db), before);
    EXPECT_TRUE(Leftovers(dir.Path()).empty()) << "the copy is dropped";

    auto log = TakeLog();
    SCOPED_TRACE(::testing::PrintToString(log));
    // The section begins after the start-up's own line.
    log = Without(log, {"Uruchomienie"});
    // At least the opening line, the copy timing, the removal line and the exit line must be
    // present. Indices 0 and 1 only work because the start-up line was filtered out first.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "Próba na kopii bazy danych " + db);
    EXPECT_THAT(log[1], ::testing::MatchesRegex("Próba: kopia .*baza-proba-.*\\.fdb, kopia zapasowa [0-9.]+ s, "
                                                "odtworzenie [0-9.]+ s"));
    EXPECT_THAT(log, ::testing::Contains("Wykonywanie skryptu \"Trzeci [1.2]\" ukończone pomyślnie"));
    // The copy is dropped before the exit code is logged, so its message comes second to last.
    EXPECT_EQ(log[log.size() - 2], "Próba: kopia usunięta");
    EXPECT_EQ(log.back(), "Exit code: 0");
}

TEST_F(Rehearsal, FailingThirdStepEndsWith3AndLogsWhatTheRealRunLogs)
{
    Build(true);
    // The rehearsal ends with 3, the code a failing third step gives, even though the first two
    // steps committed on the copy.
    EXPECT_EQ(Run({"/REHEARSE"}), 3);
    EXPECT_EQ(Content(db), before);
    EXPECT_TRUE(Leftovers(dir.Path()).empty());
    const auto rehearsal = TakeLog();

    // The same project run for real, with no rehearsal switch, gives the same exit code.
    EXPECT_EQ(Run({}), 3);
    const auto real = TakeLog();
    SCOPED_TRACE(::testing::PrintToString(rehearsal) + ::testing::PrintToString(real));
    // The run's own lines, the failing statement's error among them, are
    // the real run's; only the rehearsal's section lines and the first line
    // naming the database differ.
    EXPECT_EQ(Without(rehearsal, {"Próba", "Exit code", "Uruchomienie"}),
              Without(real, {"Baza danych", "Exit code", "Uruchomienie"}));
    EXPECT_THAT(real, ::testing::Contains(HasSubstr("PRIMARY or UNIQUE KEY")));
    EXPECT_EQ(rehearsal.back(), "Exit code: 3");
}

TEST_F(Rehearsal, ThenRunAppliesTheStepsOnlyAfterASuccessfulRehearsal)
{
    Build(true);
    // A rehearsal that fails returns its own code 3 and the real run never starts.
    EXPECT_EQ(Run({"/REHEARSE", "/THENRUN"}), 3);
    EXPECT_EQ(Content(db), before) << "a failed rehearsal runs nothing for real";
    auto log = TakeLog();
    EXPECT_THAT(log, ::testing::Not(::testing::Contains(HasSubstr("aktualizacja bazy danych"))));

    // The rebuilt project succeeds, so the real run follows on the original: T gains rows 2 and 3,
    // and table U appears.
    Build(false);
    EXPECT_EQ(Run({"/REHEARSE", "/THENRUN"}), 0);
    EXPECT_EQ(Content(db), (std::vector<std::string>{"1|przed", "2|pierwszy", "3|trzeci", "T", "U"}));
    log = TakeLog();
    SCOPED_TRACE(::testing::PrintToString(log));
    EXPECT_THAT(log, ::testing::Contains("Próba: kod wyjścia 0"));
    EXPECT_THAT(log, ::testing::Contains("Próba zakończona pomyślnie: aktualizacja bazy danych " + db));
    // Twice: once on the copy during the rehearsal and once in the real run.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Wykonywanie skryptu \"Trzeci [1.2]\" ukończone pomyślnie"), 2);
    EXPECT_EQ(log.back(), "Exit code: 0");
    EXPECT_TRUE(Leftovers(dir.Path()).empty());
}

TEST_F(Rehearsal, StepConnectingToAnotherDatabaseStopsTheRehearsalBeforeIt)
{
    const std::string other = dir.File("inna.fdb");
    {
        TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + other + "'");
        c.Disconnect();
    }
    Build(false, other);
    // 13 is the code expected when a step connects to a database the rehearsal did not copy. The
    // first step has already run on the copy, and /THENRUN does not go on to a real run.
    EXPECT_EQ(Run({"/REHEARSE", "/THENRUN"}), 13);
    EXPECT_EQ(Content(db), before);
    // Table U is absent from the other database, so the second step was stopped rather than run
    // against it.
    EXPECT_TRUE(test::DatabaseRows(other, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'").empty());
    const auto log = TakeLog();
    SCOPED_TRACE(::testing::PrintToString(log));
    EXPECT_THAT(log, ::testing::Contains("Wykonywanie skryptu \"Pierwszy [1.0]\" ukończone pomyślnie"));
    EXPECT_THAT(log, ::testing::Contains("Próba zatrzymana przed krokiem \"Drugi [1.1]\": krok łączy się z bazą danych " +
                                         other + ", której próba nie skopiowała"));
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("Wykonywanie skryptu \"Drugi [1.1]\"")));
    EXPECT_EQ(log.back(), "Exit code: 13");
    EXPECT_TRUE(Leftovers(dir.Path()).empty());
}

TEST_F(Rehearsal, NamedDatabaseFromTheConfigurationKeptInTheGivenFolder)
{
    // The steps name a database that is not there: /DATABASENAME replaces it.
    test::BuildProject(project, {{{"Pierwszy [1.0]", "CONNECT 'gdzie-indziej.fdb';\r\nINSERT INTO T VALUES (2, 'x');\r\nCOMMIT;\r\n"}}},
                       dir.File("work"));
    test::TTempFolder copies;
    const std::string ini = dir.File("k.ini");
    // The SETUP section turns rehearsal on, keeps the copy and places it in copies, all without
    // command-line switches.
    WriteFileAtomically(ini, "[SETUP]\r\nREHEARSE=1\r\nKEEPREHEARSAL=1\r\nREHEARSALDIR=" + copies.Path() + "\r\n");
    EXPECT_EQ(Run({"/INI", ini, "/DATABASENAME", db}), 0);
    EXPECT_EQ(Content(db), before);
    const auto kept = Leftovers(copies.Path());
    ASSERT_EQ(kept.size(), 1u);
    // The step ran on the kept copy, which holds the new row 2|x, while db still equals before.
    EXPECT_EQ(Content(kept[0]), (std::vector<std::string>{"1|przed", "2|x", "T"}));
    EXPECT_THAT(TakeLog(), ::testing::Contains("Próba: kopia zachowana: " + kept[0]));
}

// Copy names keep any server prefix and the original extension, or use .fdb when there is none.
// The base name gets -proba-, then two digit groups and a number. A given folder replaces the
// database's own folder.
TEST(RehearsalCopyName, BesideTheOriginalOrInTheFolderOnTheSameServer)
{
    struct TCase {
        const char* database;
        const char* folder;
        const char* pattern;
    } cases[] = {
        {"/data/baza.fdb", "", "/data/baza-proba-[0-9]{8}-[0-9]{6}-[0-9]+\\.fdb"},
        {"srv/3051:/data/baza.gdb", "", "srv/3051:/data/baza-proba-.*\\.gdb"},
        {"srv:/data/baza.fdb", "/tmp/kopie", "srv:/tmp/kopie/baza-proba-.*\\.fdb"},
        {"baza", "", "baza-proba-.*\\.fdb"},
        {"srv:C:\\Dane\\baza.fdb", "", "srv:C:\\\\Dane\\\\baza-proba-.*\\.fdb"},
    };
    // The pattern is anchored with ^ and $, so the whole name must match and not just part of it.
    for (const auto& c : cases)
        EXPECT_THAT(RehearsalCopyName(c.database, c.folder), ::testing::ContainsRegex(std::string("^") + c.pattern + "$"))
            << c.database;
}

// What killed rehearsals left: backups go, a copy cut short in its restore
// (its backup beside it) goes, a whole copy is only named; files of running
// processes and of other databases stay.
TEST(RehearsalLeftovers, KilledRehearsalsFilesAreRemovedOrNamed)
{
    test::TTempFolder dir{"krk-leftovers"};
    // A child that exits and is reaped leaves a PID whose process is gone. The parent's PID from
    // getppid belongs to a process that is still running.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    // The files named with the dead PID are a partial copy (its .fbk is written beside it), a
    // whole copy with no backup, and a lone backup. There is also one backup with a live PID, one
    // of another database, and a server-side backup in the temp directory.
    const std::string partial = dir / ("baza-proba-20261213-100000-" + dead + ".fdb");
    const std::string whole = dir / ("baza-proba-20261213-110000-" + dead + ".fdb");
    const std::string backupOnly = dir / ("baza-proba-20261213-120000-" + dead + ".fdb.fbk");
    const std::string running = dir / ("baza-proba-20261213-130000-" + alive + ".fdb.fbk");
    const std::string other = dir / ("inna-proba-20261213-100000-" + dead + ".fdb.fbk");
    const std::string server = (fs::temp_directory_path() / ("krokownik-proba-" + dead + ".fbk")).string();
    for (const std::string& f : {partial, partial + ".fbk", whole, backupOnly, running, other, server})
        WriteFileAtomically(f, "x");

    // An empty folder argument means the copies are looked for beside the database.
    const TLeftovers left = RemoveRehearsalLeftovers(dir / "baza.fdb", "");
    std::vector<std::string> removed = left.Removed;
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected{server, partial, partial + ".fbk", backupOnly};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    // A whole copy is reported in Whole but stays on disk.
    EXPECT_EQ(left.Whole, std::vector<std::string>{whole});
    EXPECT_TRUE(left.NotRemoved.empty());
    for (const std::string& f : {whole, running, other})
        EXPECT_TRUE(fs::exists(f)) << f;
    for (const std::string& f : expected)
        EXPECT_FALSE(fs::exists(f)) << f;
    // The copies of a folder named by /REHEARSALDIR are looked for there.
    fs::create_directories(dir / "kopie");
    WriteFileAtomically(dir / ("kopie/baza-proba-20261213-100000-" + dead + ".fdb.fbk"), "x");
    // The database path does not exist; only the backup in the named folder is found and removed.
    EXPECT_EQ(RemoveRehearsalLeftovers("/nie/ma/baza.fdb", dir / "kopie").Removed.size(), 1u);
}

} // namespace
