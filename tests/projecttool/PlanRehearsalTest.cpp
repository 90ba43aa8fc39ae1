// plan --rehearse: the program itself, without a display, rehearses the
// range on a copy of the database and lists each step's outcome.

#include "ToolTestSupport.h"

#include "common/DatabaseRows.h"
#include "common/FirebirdLock.h"
#include "common/ProjectBuilder.h"

#include <gmock/gmock.h>

using namespace krk::tooltest;
using ::testing::HasSubstr;

namespace {

// Path of the project tool under test, taken from a build-time macro and quoted into each shell
// command.
const std::string kTool = KROKOWNIK_PROJECT_TOOL;

// One run of the tool: its exit status and everything it wrote to standard output and standard
// error.
struct TPlanRun {
    int Code;
    std::string Out, Err;
};

TEST(PlanRehearsal, ListsEachStepsOutcomeOnTheCopyAndLeavesTheOriginal)
{
    krk::test::EnsureFirebirdLock();
    TTempFolder t("krk-plan-rehearsal");
    const std::string db = t / "baza.fdb", other = t / "inna.fdb";
    // Two databases: db gets table T with the single row 1, while other stays empty so that a step
    // connecting to it can show where that step really ran.
    for (const auto& name : {db, other}) {
        krk::TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + name + "'");
        c.Disconnect();
    }
    krk::test::ExecuteOn(db, {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)", "INSERT INTO T VALUES (1)"});
    // Each call rebuilds p.upr with three steps that all CONNECT to 'x.fdb', so only --database
    // decides where they run; step 1 inserts 2, step 2 is given whole, step 3 wraps the given
    // statement in a connect and a commit.
    auto run = [&](const std::string& second, const std::string& third, const std::string& options) {
        krk::test::BuildProject(t / "p.upr",
                                {{{"Pierwszy [1.0]", "CONNECT 'x.fdb';\r\nINSERT INTO T VALUES (2);\r\nCOMMIT;\r\n"},
                                  {"Drugi [1.1]", second},
                                  {"Trzeci [1.2]", "CONNECT 'x.fdb';\r\n" + third + "\r\nCOMMIT;\r\n"}}},
                                t / "work");
        TPlanRun r;
        // Unsetting DISPLAY checks that rehearsal needs no display; both streams go to files in
        // the temp folder, overwritten on every call.
        r.Code = RunShell("(env -u DISPLAY " + ShellQuote(kTool) + " plan " + ShellQuote(t / "p.upr") + " --rehearse " +
                          options + " >" + ShellQuote(t / "out") + " 2>" + ShellQuote(t / "err") + ")");
        r.Out = ReadBytes(t / "out");
        r.Err = ReadBytes(t / "err");
        return r;
    };
    const std::string database = "--database " + ShellQuote(db);

    // On the copy T already holds 1, so step 3 inserting 1 breaks the primary key: steps 1 and 2
    // are ok, step 3 fails with 3, and 3 is the overall exit code.
    auto failing = run("COMMIT;", "INSERT INTO T VALUES (1);", database);
    SCOPED_TRACE(failing.Out + failing.Err);
    EXPECT_EQ(failing.Code, 3);
    auto lines = Lines(failing.Out);
    // ASSERT ends the test before lines[0] to lines[2] are read from output that is too short.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1 Pierwszy [1.0]  ok");
    EXPECT_EQ(lines[1], "2 Drugi [1.1]  ok");
    EXPECT_EQ(lines[2], "3 Trzeci [1.2]  failed (exit code 3)");
    EXPECT_THAT(failing.Out, HasSubstr("PRIMARY or UNIQUE KEY"));
    EXPECT_EQ(lines.back(), "Exit code: 3");

    // --after '[1.0]' skips step 1, so the second output line is step 3; inserting 3 collides with
    // nothing on the copy.
    auto passing = run("COMMIT;", "INSERT INTO T VALUES (3);", database + " --after '[1.0]'");
    EXPECT_EQ(passing.Code, 0) << passing.Out << passing.Err;
    EXPECT_EQ(Lines(passing.Out)[1], "3 Trzeci [1.2]  ok");

    // --database replaces every name the steps give, the other database's too.
    auto replaced = run("CONNECT '" + other + "';\r\nCREATE TABLE U (A INTEGER);\r\nCOMMIT;",
                        "INSERT INTO T VALUES (3);", database + " --to '[1.1]'");
    EXPECT_EQ(replaced.Code, 0) << replaced.Out;
    EXPECT_EQ(Lines(replaced.Out)[1], "2 Drugi [1.1]  ok");
    // U is absent from the other database, so step 2's CONNECT was turned to the copy.
    EXPECT_TRUE(krk::test::DatabaseRows(other, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'").empty());
    // Without --database the run is refused before any step.
    auto noDatabase = run("COMMIT;", "COMMIT;", "");
    EXPECT_EQ(noDatabase.Code, 2); // a usage error
    EXPECT_THAT(noDatabase.Err, HasSubstr("--database"));

    // Rows 2 and 3 were inserted by every rehearsal, yet the original still holds only 1: each
    // rehearsal worked on a copy.
    EXPECT_EQ(krk::test::DatabaseRows(db, "SELECT ID FROM T ORDER BY ID"), (std::vector<std::string>{"1"}));
}

} // namespace
