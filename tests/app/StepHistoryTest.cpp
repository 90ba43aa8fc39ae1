// The step history: its tables on a real database, the run lock between two
// attachments, and the reading of a history against a project.

#include "app/StepHistory.h"

#include "common/FirebirdLock.h"
#include "common/TempFolder.h"
#include "support/SystemTools.h"

#include <gmock/gmock.h>

using namespace krk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Fixture that gives each test a newly created, empty database in its own temporary folder, plus
// the THistoryDatabase naming it; only Name and User are filled, so password and role keep their
// defaults.
class StepHistoryDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureFirebirdLock();
        db.Name = folder / "h.fdb";
        db.User = "SYSDBA";
        TFbConnection c;
        c.UserName = "SYSDBA";
        // The database gets UTF8 as its default character set, and the connection is closed
        // straight away so that only the TStepHistory attachments of the test remain on it.
        c.CreateDatabase("CREATE DATABASE '" + db.Name + "' DEFAULT CHARACTER SET UTF8");
        c.Disconnect();
    }
    test::TTempFolder folder{"krk-history"};
    THistoryDatabase db;
};

// Walks one history through its whole life: the tables are missing, then created, rows are begun,
// then ended, and finally read back through a second attachment.
TEST_F(StepHistoryDb, RowsGoFromRunningToTheirOutcomeAndAreReadBackPerProject)
{
    TStepHistory h;
    h.Open(db);
    // Reading creates nothing.
    EXPECT_THAT(h.Rows("APP"), IsEmpty());
    EXPECT_FALSE(h.TablesExist());
    // EnsureTables is called twice on purpose: the second call, on tables that now exist, must be
    // a no-op and must not fail.
    h.EnsureTables();
    h.EnsureTables();
    // BeginStep takes the project, step key, step name and digest, records the OS user itself, and
    // returns the row id that EndStep later needs to give the row its outcome.
    const std::int64_t a = h.BeginStep({"APP", "P1", "Tabele [1.0.0.1]", std::string(64, 'a')});
    const std::int64_t b = h.BeginStep({"APP", "P2", "Zmiana \xB3\xF3" "d\x9F [1.0.0.2]", std::string(64, 'b')});
    // This row belongs to another project, so Rows("APP") must leave it out; it is never ended.
    h.BeginStep({"OTHER", "P1", "x", std::string(64, 'c')});
    h.EndStep(a, THistoryOutcome::Applied, 0, 0);
    h.EndStep(b, THistoryOutcome::Failed, 3, 17);

    // A separate TStepHistory on its own attachment does the reading, so the checks below pass
    // only if the writer's rows are visible outside its attachment.
    TStepHistory reader;
    reader.Open(db);
    const auto rows = reader.Rows("APP");
    // Two rows for APP, in the order they were begun.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].StepKey, "P1");
    EXPECT_EQ(rows[0].Outcome, "applied");
    EXPECT_EQ(rows[0].VersionTag, "[1.0.0.1]");
    EXPECT_FALSE(rows[0].Finished.empty());
    EXPECT_EQ(rows[1].StepName, "Zmiana \xB3\xF3" "d\x9F [1.0.0.2]"); // the bytes as written, UTF8 database or not
    EXPECT_EQ(rows[1].Outcome, "failed");
    EXPECT_EQ(rows[1].ExitCode, 3);
    EXPECT_EQ(rows[1].CommittedLine, 17);
    EXPECT_EQ(rows[1].OsUser, OsUserName());
    EXPECT_EQ(rows[1].Digest, std::string(64, 'b'));
}

// Two TStepHistory objects on separate attachments compete for the run lock; Lock refuses rather
// than waits, and Close hands the lock over.
TEST_F(StepHistoryDb, OneRunHoldsTheLockUntilItCloses)
{
    TStepHistory first, second;
    first.Open(db);
    first.EnsureTables();
    second.Open(db);
    second.EnsureTables();
    ASSERT_TRUE(first.Lock());
    EXPECT_FALSE(second.Lock());
    // The holder still writes its rows while it holds the lock.
    first.EndStep(first.BeginStep({"APP", "P1", "a", ""}), THistoryOutcome::Applied, 0, 0);
    // Close ends the first holder's claim; without it, the second Lock below would still return
    // false.
    first.Close();
    EXPECT_TRUE(second.Lock());
}

// Builds a project whose steps are numbered from 1, named "Krok i" and keyed "Pi"; ProjectOf(2)
// gives keys P1 and P2.
TUpdateProject ProjectOf(int steps)
{
    TUpdateProject p;
    p.ApplicationCodeName = "APP";
    for (int i = 1; i <= steps; ++i)
        p.Steps.push_back({i, "Krok " + std::to_string(i), "P" + std::to_string(i), {}});
    return p;
}

// Each failed row gets exit code 3, the number the "failed" case expects to find in its problem
// text; other outcomes get no exit code.
THistoryRow Row(const std::string& key, const std::string& outcome, const std::string& digest = "d")
{
    THistoryRow r;
    r.StepKey = key;
    r.Outcome = outcome;
    r.Digest = digest;
    r.ExitCode = outcome == "failed" ? std::optional<int>(3) : std::nullopt;
    return r;
}

TEST(StepHistoryReading, AutoStartFollowsTheLastAppliedStepOnlyWhenNothingBeforeItIsAmiss)
{
    struct Case {
        const char* what;
        std::vector<THistoryRow> rows;
        // The expected 0-based index of the first step to run. Contiguous P1 and P2 give 2, all
        // four applied give 4 (past the last step), and the gap P1, P3 gives 3, one past the last
        // applied step, together with a problem for step 2.
        int first;
        // Substrings that the problems must contain, in order; the number of problems must match
        // exactly.
        std::vector<std::string> problemsContain;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0, {}},
        {"contiguous", {Row("P1", "applied"), Row("P2", "applied")}, 2, {}},
        {"all applied", {Row("P1", "applied"), Row("P2", "applied"), Row("P3", "applied"), Row("P4", "applied")}, 4, {}},
        {"re-run after a failure", {Row("P1", "applied"), Row("P2", "failed"), Row("P2", "applied")}, 2, {}},
        {"gap", {Row("P1", "applied"), Row("P3", "applied")}, 3, {"Krok \"2 Krok 2\": nie zastosowany"}},
        {"failed", {Row("P1", "applied"), Row("P2", "failed")}, 1, {"\"2 Krok 2\": nieudany (kod wyj\x9C" "cia 3"}},
        {"interrupted", {Row("P1", "applied"), Row("P2", "running")}, 1, {"\"2 Krok 2\": przerwany"}},
        {"stopped", {Row("P1", "stopped")}, 0, {"\"1 Krok 1\": zatrzymany"}},
        {"drifted", {Row("P1", "applied", "old"), Row("P2", "applied")}, 2, {"\"1 Krok 1\": zmieniony po zastosowaniu"}},
    };
    const TUpdateProject project = ProjectOf(4);
    // Every current digest is "d", the default digest Row uses, so only the drifted case's "old"
    // differs.
    const std::vector<std::string> digests(4, "d");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CompareHistory maps the rows onto the project's steps, and ChooseAutoStart then picks
        // First and collects the problems.
        const TAutoStart start = ChooseAutoStart(project, CompareHistory(project, digests, c.rows));
        EXPECT_EQ(start.First, c.first);
        ASSERT_EQ(start.Problems.size(), c.problemsContain.size());
        for (std::size_t i = 0; i < c.problemsContain.size(); ++i)
            EXPECT_THAT(start.Problems[i], HasSubstr(c.problemsContain[i]));
    }
}

// P9 is no longer in the project and appears twice, yet it is reported once, carrying its last row
// (applied) rather than the earlier failed one.
TEST(StepHistoryReading, KeysTheProjectNoLongerHasAreReportedOnceWithTheirLastRow)
{
    const TUpdateProject project = ProjectOf(1);
    const auto report = CompareHistory(project, {"d"},
                                       {Row("P9", "failed"), Row("P1", "applied"), Row("P9", "applied")});
    ASSERT_EQ(report.NotInProject.size(), 1u);
    EXPECT_EQ(report.NotInProject[0].StepKey, "P9");
    EXPECT_EQ(report.NotInProject[0].Outcome, "applied");
    EXPECT_EQ(report.Steps[0].State, TStepState::Applied);
}

TEST(StepHistoryReading, TheDigestCoversTheScriptAndTheExternalFilesItNames)
{
    // The second :BLOB sits in a line comment, so it is not a file that the script names.
    const std::string script = "INSERT INTO T (B) VALUES (:BLOB \"logo.png\");\r\n-- :BLOB \"ignored.bin\"\r\n";
    EXPECT_THAT(ExternalFileNames(script), ElementsAre("logo.png"));
    std::string logo = "PNG1";
    // File lookup for the digest: it returns a file's bytes by name, or nullopt for a name it does
    // not know.
    auto files = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "logo.png")
            return logo;
        return std::nullopt;
    };
    const std::string before = StepDigest(script, files);
    EXPECT_EQ(before.size(), 64u);
    EXPECT_EQ(StepDigest(script, files), before);
    logo = "PNG2";
    // Only the named file's bytes changed, not the script, and the digest still moves.
    EXPECT_NE(StepDigest(script, files), before);
    EXPECT_NE(StepDigest(script, nullptr), before); // the file missing
}

// The digest is taken over what the executor runs: comments and white space
// alone change nothing, anything the server or the executor sees does.
TEST(StepHistoryReading, OnlyAChangeOfWhatRunsChangesTheDigest)
{
    const std::string script = "CREATE TABLE T (ID INTEGER, N VARCHAR(10));\r\n"
                               "INSERT INTO T (ID, N) VALUES (1, 'a  b');\r\n"
                               "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN EXIT; END^\r\nSET TERM ; ^\r\nCOMMIT;\r\n";
    const std::string digest = StepDigest(script, nullptr);
    // Returns the script with the first occurrence of from replaced by to; the EXPECT_NE names any
    // from that is not in the script.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = script;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string changed;
        // Whether the changed script must give the same digest as the original.
        bool same;
    };
    const std::vector<Case> cases = {
        {"a comment line", "/* Tabela T */\r\n" + script, true},
        {"a line comment at the end of a statement", replaced("VARCHAR(10));", "VARCHAR(10)) -- nazwa\r\n;"), true},
        // The executor reads "--" as the first word of a statement it refuses.
        {"a line comment where a statement begins", "-- Tabela T\r\n" + script, false},
        {"a block comment inside a statement", replaced("(ID INTEGER,", "(ID /* klucz */ INTEGER,"), true},
        {"a comment inside a procedure", replaced("BEGIN EXIT;", "BEGIN -- nic\r\n EXIT;"), true},
        {"blanks and line breaks", replaced("(ID INTEGER, N", "(\r\n  ID   INTEGER ,\r\n\tN"), true},
        {"line endings", ReplaceAll(script, "\r\n", "\n"), true},
        {"trailing blank lines", script + "\r\n\r\n", true},
        {"a word", replaced("ID INTEGER", "ID BIGINT"), false},
        {"blanks inside a string", replaced("'a  b'", "'a b'"), false},
        {"words joined", replaced("CREATE TABLE", "CREATETABLE"), false},
        {"a terminator in a line comment ends a statement", "-- a; b\r\n" + script, false},
        {"a comment before a statement", replaced("INSERT INTO", "/* wiersz */ INSERT INTO"), true},
        {"a statement commented out", replaced("INSERT INTO T (ID, N) VALUES (1, 'a  b');", "/* INSERT INTO T (ID, N) VALUES (1, 'a  b'); */"), false},
        {"a statement removed", replaced("COMMIT;", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On a mismatch, ExecutedText shows the text the digest was actually taken over.
        EXPECT_EQ(StepDigest(c.changed, nullptr) == digest, c.same) << ExecutedText(c.changed);
    }
    // Blanks between two signs keep them apart: "| |" is not "||".
    EXPECT_NE(StepDigest("SELECT 'a' | | 'b' FROM R;", nullptr), StepDigest("SELECT 'a' || 'b' FROM R;", nullptr));
    // Blanks beside a sign that stays a token of its own do not matter: 'a'||'b' and 'a' || 'b'
    // digest alike.
    EXPECT_EQ(StepDigest("SELECT 'a'||'b' FROM R;", nullptr), StepDigest("SELECT 'a' || 'b' FROM R;", nullptr));
}

// Rows older programs wrote hold the digest of the script's bytes: the step
// is still applied while those bytes are unchanged.
TEST(StepHistoryReading, ARowWithTheDigestOfTheBytesStillMatches)
{
    const TUpdateProject project = ProjectOf(2);
    const std::string script = "INSERT INTO T VALUES (1);\r\n";
    // Per step, Current holds the digest of what runs and Bytes holds the digest of the raw bytes;
    // step 2's "x" and "y" match nothing.
    const TProjectDigests digests{{StepDigest(script, nullptr), "x"}, {StepBytesDigest(script, nullptr), "y"}};
    EXPECT_NE(digests.Current[0], digests.Bytes[0]);
    const auto report = CompareHistory(
        project, digests, {Row("P1", "applied", digests.Bytes[0]), Row("P2", "applied", StepBytesDigest(script, nullptr))});
    EXPECT_EQ(report.Steps[0].State, TStepState::Applied);
    EXPECT_EQ(report.Steps[1].State, TStepState::Changed);
}

TEST(StepHistoryReading, TheFirstDatabaseAScriptNamesComesWithItsCredentials)
{
    struct Case {
        std::string script;
        std::optional<THistoryDatabase> expected;
    };
    const std::vector<Case> cases = {
        {"CONNECT 'a.fdb' USER 'SYSDBA' PASSWORD 'pw';\r\nCONNECT 'b.fdb';", THistoryDatabase{"a.fdb", "SYSDBA", "pw", ""}},
        {"/* CONNECT 'x.fdb'; */ -- CONNECT 'y.fdb';\r\nconnect \"srv:/d/b.fdb\" user sysdba password \"p;w\" role r;",
         THistoryDatabase{"srv:/d/b.fdb", "sysdba", "p;w", "r"}},
        {"CREATE DATABASE 'n.fdb' USER 'SYSDBA' PASSWORD 'k' PAGE_SIZE 8192;", THistoryDatabase{"n.fdb", "SYSDBA", "k", ""}},
        {"INSERT INTO T VALUES ('CONNECT ''z.fdb''');\r\nCOMMIT;", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(FirstDatabaseOf(c.script), c.expected);
    }
}

// HistoryProjectName falls back to the project file's stem when there is no code name; once
// ApplicationCodeName is set, it wins.
TEST(StepHistoryReading, AProjectWithoutACodeNameIsKeptUnderItsFileName)
{
    TUpdateProject p;
    p.FileName = "/opt/app/Aktualizacja.upr";
    EXPECT_EQ(HistoryProjectName(p), "Aktualizacja");
    p.ApplicationCodeName = "KADRY";
    EXPECT_EQ(HistoryProjectName(p), "KADRY");
}

} // namespace
