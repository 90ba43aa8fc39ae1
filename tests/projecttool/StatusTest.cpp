// status: a project's steps against the step history of a database, for
// people and as JSON, with the exit code that tells CI what to do.

#include "ToolTestSupport.h"

#include "app/StepHistory.h"
#include "common/FirebirdLock.h"
#include "project/ProjectStore.h"

#include <gmock/gmock.h>

#include <functional>

using namespace krk;
using namespace krk::tooltest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each test gets a new temporary folder holding an empty Firebird database h.fdb. WriteProject
// imports a project into p.upr and keeps the digests of its steps; Record then writes history rows
// that carry those digests, unless a test passes another one.
class StatusTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureFirebirdLock();
        db = folder / "h.fdb";
        TFbConnection c;
        c.UserName = "SYSDBA";
        // The database is created with no history tables, and the connection is closed so that
        // only the tool opens it.
        c.CreateDatabase("CREATE DATABASE '" + db + "'");
        c.Disconnect();
    }

    // Steps P1..Pn whose scripts are their names; code: the project's code name.
    // scripts: the steps' own, else "-- name".
    void WriteProject(const std::vector<std::string>& names, const std::vector<std::string>& scripts = {})
    {
        // The source folder is rewritten on every call, and --force lets each import replace
        // p.upr.
        const std::string dir = folder / "src";
        std::string order;
        for (std::size_t i = 0; i < names.size(); ++i) {
            order += "P" + std::to_string(i + 1) + "\t" + names[i] + "\n";
            WriteBytes(dir + "/steps/P" + std::to_string(i + 1) + ".sql",
                       i < scripts.size() ? scripts[i] : "-- " + names[i] + "\n");
        }
        // Without format.txt the import refuses the folder.
        WriteBytes(dir + "/format.txt", std::string(projecttool::FormatLine) + "\n");
        WriteBytes(dir + "/steps.txt", order);
        ASSERT_EQ(Tool({"import", dir, upr, "--force"}).Code, 0);
        projecttool::TOpenedProject p(upr);
        // digests[n - 1] belongs to step Pn, so a row recorded with it matches the current script.
        digests = ProjectDigests(p.Project, *p.Archive);
    }

    // A history row of step Pn (1-based) as a run would leave it.
    void Record(int n, THistoryOutcome outcome, std::string digest = {})
    {
        TStepHistory h;
        // EnsureTables creates the history tables when the database has none yet.
        h.Open({db, "SYSDBA", "", ""});
        h.EnsureTables();
        // The row's first field "p" matches the --project p that later tests pass.
        const auto id = h.BeginStep({"p", "P" + std::to_string(n), "step " + std::to_string(n),
                                     digest.empty() ? digests[static_cast<std::size_t>(n - 1)] : digest});
        if (outcome != THistoryOutcome::Running)
            h.EndStep(id, outcome, outcome == THistoryOutcome::Failed ? 3 : 0, 0);
    }

    TToolResult Status(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"status", upr, "--database", db};
        args.insert(args.end(), extra.begin(), extra.end());
        return Tool(args);
    }

    // folder must be declared before upr, because upr is initialised from it.
    TTempFolder folder{"krk-status"};
    std::string db;
    std::string upr = folder / "p.upr";
    std::vector<std::string> digests;
};

TEST_F(StatusTool, ExitCodeSaysNothingPendingStepsPendingOrHistoryInDisagreement)
{
    WriteProject({"A [1.0]", "B [1.1]", "C [1.2]"});
    // A database that never had a history: everything pending, nothing created.
    auto r = Status();
    // Code 1 means steps are pending, 0 that every step is applied, and 2 that the history
    // disagrees with the project.
    EXPECT_EQ(r.Code, 1) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("3 steps: 0 applied, 3 pending"));

    Record(1, THistoryOutcome::Applied);
    r = Status();
    EXPECT_EQ(r.Code, 1);
    EXPECT_THAT(r.Out, HasSubstr("1 A [1.0]: applied "));
    EXPECT_THAT(r.Out, HasSubstr("2 B [1.1]: pending"));

    Record(2, THistoryOutcome::Applied);
    Record(3, THistoryOutcome::Applied);
    EXPECT_EQ(Status().Code, 0);

    // A later Failed row for step 2 outweighs its earlier Applied row.
    Record(2, THistoryOutcome::Failed);
    r = Status();
    EXPECT_EQ(r.Code, 2);
    EXPECT_THAT(r.Out, HasSubstr("2 B [1.1]: failed "));
    EXPECT_THAT(r.Out, HasSubstr("exit code 3, committed to line 0"));
}

TEST_F(StatusTool, EveryStateAndAStepNoLongerInTheProjectAreShownForPeopleAndAsJson)
{
    WriteProject({"A [1.0]", "B [1.1]", "C [1.2]", "D [1.3]", "E [1.4]"});
    // A digest that differs from the current script makes step 1 changed. Step 9 is not among the
    // five steps of the project.
    Record(1, THistoryOutcome::Applied, "old digest");
    Record(2, THistoryOutcome::Applied);
    Record(3, THistoryOutcome::Running);
    Record(4, THistoryOutcome::Stopped);
    Record(9, THistoryOutcome::Applied, "x");

    auto r = Status();
    EXPECT_EQ(r.Code, 2);
    EXPECT_THAT(r.Out, HasSubstr("1 A [1.0]: changed since applied"));
    EXPECT_THAT(r.Out, HasSubstr("3 C [1.2]: interrupted (started"));
    EXPECT_THAT(r.Out, HasSubstr("4 D [1.3]: stopped"));
    EXPECT_THAT(r.Out, HasSubstr("5 E [1.4]: pending"));
    EXPECT_THAT(r.Out, HasSubstr("- step 9 (P9): in the database but no longer in the project"));
    // The changed step is also reported on standard error, in the program's own words.
    EXPECT_THAT(r.Err, HasSubstr("zmieniony po zastosowaniu"));

    r = Status({"--format", "json"});
    EXPECT_EQ(r.Code, 2);
    WriteBytes(folder / "status.json", r.Out);
    // The output is JSON a standard parser reads, with the figures in it.
    std::string parsed;
    // The script prints summary.changed, summary.interrupted, the state of the third step (C), the
    // key of the first step not in the project, and exitCode.
    const int shell = RunShell("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                "print(d[\"summary\"][\"changed\"], d[\"summary\"][\"interrupted\"], "
                                "d[\"steps\"][2][\"state\"], d[\"notInProject\"][0][\"key\"], d[\"exitCode\"])' " +
                                ShellQuote(folder / "status.json"), &parsed);
    EXPECT_EQ(shell, 0);
    EXPECT_EQ(parsed, "1 1 interrupted P9 2\n") << r.Out;
}

TEST_F(StatusTool, BaselineRecordsTheStepsThroughATagOnce)
{
    WriteProject({"A [1.0]", "B [1.1]", "C [1.2]"});
    Record(1, THistoryOutcome::Applied);
    // --through picks step B by its tag. Step 1 is already applied, so only step 2 is recorded.
    auto r = Tool({"baseline", upr, "--database", db, "--through", "[1.1]"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "1 steps recorded as applied, through 2 B [1.1]\n");
    r = Status();
    EXPECT_EQ(r.Code, 1);
    EXPECT_THAT(r.Out, HasSubstr("3 steps: 2 applied, 1 pending"));
    // A second baseline finds nothing left to record.
    EXPECT_EQ(Tool({"baseline", upr, "--database", db, "--through", "[1.1]"}).Out,
              "0 steps recorded as applied, through 2 B [1.1]\n");
    // A tag no step has is a usage failure.
    EXPECT_EQ(Tool({"baseline", upr, "--database", db, "--through", "[9.9]"}).Code, 3);
}

TEST_F(StatusTool, UsageFailuresEndWithCode3)
{
    WriteProject({"A"});
    // --database is required, and a format other than text or json is refused.
    EXPECT_EQ(Tool({"status", upr}).Code, 3);
    EXPECT_EQ(Status({"--format", "xml"}).Code, 3);
}

// Every outcome of the database is a state of its own, in text and as one
// JSON document, and the message names the database.
TEST_F(StatusTool, ADatabaseThatCannotBeReadOrIsInUseHasItsOwnStateAndCode)
{
    WriteProject({"A [1.0]", "B [1.1]"});
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> args;
        int code;
        std::string state;
    };
    // The lock is taken in the third case only, and it is held until the test ends.
    TLocalRunLock held;
    const std::vector<Case> cases = {
        {"missing database", [&] { return std::vector<std::string>{"--database", folder / "none.fdb"}; }, 6,
         "unreachable"},
        // The embedded engine trusts the name: KASIA has no rights on the history.
        {"a user without rights on the history",
         [&] {
             Record(1, THistoryOutcome::Applied);
             return std::vector<std::string>{"--database", db, "--user", "KASIA"};
         },
         7, "no access"},
        {"a run holds the lock",
         [&] {
             EXPECT_TRUE(held.Acquire(db));
             return std::vector<std::string>{"--database", db};
         },
         4, "running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* format : {"text", "json"}) {
            std::vector<std::string> args{"status", upr};
            // c.args() runs once per format, so each case's setup happens twice, inside the loop.
            for (const auto& a : c.args())
                args.push_back(a);
            args.insert(args.end(), {"--format", format});
            const auto r = Tool(args);
            EXPECT_EQ(r.Code, c.code) << r.Out << r.Err;
            if (std::string(format) == "json")
                EXPECT_THAT(r.Out, HasSubstr("\"state\": \"" + c.state + "\"")) << r.Out;
            else
                EXPECT_THAT(r.Out, HasSubstr(c.state));
            // The missing case names none.fdb; every other case names h.fdb.
            EXPECT_THAT(r.Err, HasSubstr(c.code == 6 ? "none.fdb" : "h.fdb"));
        }
    }
}

TEST_F(StatusTool, BaselineNamesTheRowsItWouldOverwriteAndOverwritesThemOnlyWithForce)
{
    WriteProject({"A [1.0]", "B [1.1]", "C [1.2]"});
    // Step 1 is stopped and step 2 is applied with a digest that does not match, so a baseline
    // through [1.1] would overwrite both rows.
    Record(1, THistoryOutcome::Stopped);
    Record(2, THistoryOutcome::Applied, "x");
    auto r = Tool({"baseline", upr, "--database", db, "--through", "[1.1]", "--project", "p"});
    EXPECT_EQ(r.Code, 2);
    EXPECT_THAT(r.Err, HasSubstr("would overwrite 1 A [1.0]: stopped"));
    EXPECT_THAT(r.Err, HasSubstr("would overwrite 2 B [1.1]: changed since applied"));
    // Without --force, baseline lists what it would overwrite and writes nothing, so status still
    // disagrees.
    EXPECT_EQ(Status({"--project", "p"}).Code, 2) << "nothing recorded";
    r = Tool({"baseline", upr, "--database", db, "--through", "[1.1]", "--project", "p", "--force"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_THAT(r.Err, HasSubstr("overwrites 1 A [1.0]: stopped"));
    r = Status({"--project", "p"});
    // Code 1 remains only because step 3 is pending; the overwritten rows are marked (baseline).
    EXPECT_EQ(r.Code, 1) << r.Out;
    EXPECT_THAT(r.Out, HasSubstr("1 A [1.0]: applied"));
    EXPECT_THAT(r.Out, HasSubstr("(baseline)"));
}

// An edit of comments and white space is no change; a real one is, until
// repair records the step's current script, which it does only for steps
// that are changed.
TEST_F(StatusTool, OnlyARealEditChangesAnAppliedStepAndRepairRecordsIt)
{
    const std::string script = "INSERT INTO T (ID) VALUES (1);\n";
    WriteProject({"A [1.0]", "B [1.1]"}, {script, "COMMIT;\n"});
    Record(1, THistoryOutcome::Applied);
    Record(2, THistoryOutcome::Applied);
    // Comments, blank lines, extra spaces and a space before the semicolon do not change the
    // step's digest, so status exits with 0.
    WriteProject({"A [1.0]", "B [1.1]"}, {"/* wiersz pierwszy */\n\nINSERT INTO T (ID) -- jeden\n  VALUES (1) ;\n", "COMMIT;\n"});
    auto r = Status({"--project", "p"});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;

    // Changing the inserted value from 1 to 2 is a real edit.
    WriteProject({"A [1.0]", "B [1.1]"}, {"INSERT INTO T (ID) VALUES (2);\n", "COMMIT;\n"});
    r = Status({"--project", "p"});
    EXPECT_EQ(r.Code, 2);
    EXPECT_THAT(r.Out, HasSubstr("1 A [1.0]: changed since applied"));

    auto repair = [&](std::vector<std::string> steps) {
        std::vector<std::string> args{"repair", upr, "--database", db, "--project", "p"};
        for (const auto& step : steps)
            args.insert(args.end(), {"--step", step});
        return Tool(args);
    };
    // One unchanged step among those named makes the whole repair fail with code 2, and nothing is
    // recorded.
    r = repair({"[1.0]", "[1.1]"});
    EXPECT_EQ(r.Code, 2);
    EXPECT_THAT(r.Err, HasSubstr("2 B [1.1] is not changed since applied: applied"));
    EXPECT_EQ(Status({"--project", "p"}).Code, 2) << "nothing recorded";
    EXPECT_EQ(repair({"[9.9]"}).Code, 3);

    r = repair({"[1.0]"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("1 A [1.0]: its current script recorded as applied (repair)"));
    r = Status({"--project", "p"});
    EXPECT_EQ(r.Code, 0) << r.Out;
    EXPECT_THAT(r.Out, HasSubstr("1 A [1.0]: applied"));
    EXPECT_THAT(r.Out, HasSubstr("(repair)"));
    // After the repair the step is no longer changed, so repairing it again is refused.
    EXPECT_EQ(repair({"[1.0]"}).Code, 2) << "repaired once";
}

} // namespace
