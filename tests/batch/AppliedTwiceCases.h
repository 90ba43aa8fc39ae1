#pragma once
// The ways a run with the step history could apply steps a second time and
// still end with 0, as one table that runs against any database: a local
// file through the embedded engine, or a database on a server. Each case
// checks what the database holds afterwards, not only the exit code.

#include "BatchSupport.h"
#include "common/Shell.h"

#include <gmock/gmock.h>

#include <functional>

namespace krk_e2e {

// Where the cases' database lives and how to reach it as its owner.
struct THistoryTarget {
    std::string Database;                           // for /DATABASENAME and --database
    std::string OwnerLogin;                         // USER ... PASSWORD ... of the owner, for CONNECT
    std::vector<std::string> OwnerToolArgs;         // --user ... --password ... for krokownik-project
    std::function<void()> Create;                   // an empty database
    std::function<void(const std::string&)> Execute; // SQL as the owner, committed
    std::function<std::vector<std::string>(const std::string&)> Query;
};

inline std::string ToolCommand(const THistoryTarget& t, const std::string& command, const std::string& project,
                               const std::vector<std::string>& extra)
{
    std::string line = std::string(KROKOWNIK_PROJECT_TOOL) + " " + command + " '" + project + "' --database '" +
                       t.Database + "'";
    for (const auto& a : t.OwnerToolArgs)
        line += " '" + a + "'";
    for (const auto& a : extra)
        line += " '" + a + "'";
    return line + " 2>&1";
}

// One case in its own program folders, with the project p.upr.
class TTwiceCase {
public:
    TTwiceCase(const THistoryTarget& t, const std::string& login, bool create = true) : t_(t), login_(login)
    {
        if (!create)
            return;
        t_.Create();
        t_.Execute("CREATE TABLE T (ID INTEGER)");
    }
    // A step that inserts id into T; the long one takes a few seconds.
    TStepLayout Insert(const std::string& name, int id, bool slow = false) const
    {
        const std::string where =
            slow ? " FROM RDB$DATABASE WHERE (SELECT COUNT(*) FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, (SELECT FIRST 4 1 AS X FROM RDB$TYPES) D) > 0"
                 : " FROM RDB$DATABASE";
        return {name, "CONNECT 'baza.fdb' " + login_ + ";\r\nINSERT INTO T (ID) SELECT " + std::to_string(id) + where +
                          ";\r\nCOMMIT;\r\n"};
    }
    void Build(TSandbox& box, bool slowSecond = false, bool olderProgram = false) const
    {
        TProjectLayout layout{{Insert("A [1.0]", 1), Insert("Długi [1.1]", 2, slowSecond), Insert("C [1.2]", 3),
                               Insert("D [1.3]", 4)}};
        layout.OlderProgram = olderProgram;
        BuildProject(box.Data("p.upr"), layout, (box.Root() / "build").string());
    }
    std::vector<std::string> Args(TSandbox& box, std::vector<std::string> extra, const std::string& project = "p.upr")
    {
        std::vector<std::string> args{"/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data(project), "/DATABASENAME", t_.Database};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::vector<std::string> Ids() const { return t_.Query("SELECT ID FROM T ORDER BY ID"); }
    int Tool(const std::string& command, const std::string& project, const std::vector<std::string>& extra,
             std::string* out) const
    {
        return krk::test::RunShell(ToolCommand(t_, command, project, extra), out);
    }
    const THistoryTarget& Target() const { return t_; }

private:
    THistoryTarget t_;
    std::string login_;
};

inline std::string Utf8Log(const TSandbox& box)
{
    return krk::Cp1250ToUtf8(box.LogBytes());
}

// Two AUTO runs at once: the second is refused with 11 while the first
// holds the database, and starts from the history the first left.
inline void RunsAtOnceAreKeptApart(const THistoryTarget& t)
{
    SCOPED_TRACE("two AUTO runs at once");
    TTwiceCase c(t, t.OwnerLogin);
    TSandbox first(KROKOWNIK_PROGRAM), second(KROKOWNIK_PROGRAM);
    c.Build(first, true);
    fs::copy_file(first.Data("p.upr"), second.Data("p.upr"));
    ASSERT_EQ(first.Run(c.Args(first, {"/HISTORY", "/STEPNAMESTOP", "[1.0]"})), 0) << Utf8Log(first);
    auto argv = [&](TSandbox& box) {
        std::vector<std::string> a{box.Program()};
        for (const auto& s : c.Args(box, {"/STEPNAMESTART", "AUTO"}))
            a.push_back(s);
        return a;
    };
    TChild a;
    a.Start(argv(first), TSandbox::BatchEnvironment(), first.Root().string(), (first.Root() / "stderr.txt").string(),
            false);
    const std::string before = first.LogBytes();
    for (int i = 0; i < 600 && first.LogBytes().find(W("Wykonywanie skryptu \"Długi"), before.size()) == std::string::npos;
         ++i)
        std::this_thread::sleep_for(50ms);
    TChild b;
    b.Start(argv(second), TSandbox::BatchEnvironment(), second.Root().string(),
            (second.Root() / "stderr.txt").string(), false);
    const auto secondCode = b.Wait(60s);
    const auto firstCode = a.Wait(120s);
    SCOPED_TRACE(Utf8Log(first) + "\n---\n" + Utf8Log(second));
    EXPECT_EQ(firstCode, std::optional<int>(0));
    EXPECT_EQ(secondCode, std::optional<int>(11));
    EXPECT_THAT(Utf8Log(second), ::testing::HasSubstr("stosuje kroki w bazie"));
    EXPECT_EQ(c.Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(second.Run(c.Args(second, {"/STEPNAMESTART", "AUTO"})), 8) << Utf8Log(second);
    EXPECT_EQ(c.Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A project renamed after a run goes on where it was: one with an identity
// by it, one without (as older programs wrote it) by its steps' keys and
// digests.
inline void RenamedProjectGoesOn(const std::function<THistoryTarget(const std::string&)>& target)
{
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "renamed project of an older program" : "renamed project");
        TTwiceCase c(target(older ? "nazwa-stara.fdb" : "nazwa.fdb"), target("").OwnerLogin);
        TSandbox box(KROKOWNIK_PROGRAM);
        c.Build(box, false, older);
        ASSERT_EQ(box.Run(c.Args(box, {"/HISTORY", "/STEPNAMESTOP", "[1.1]"})), 0) << Utf8Log(box);
        fs::rename(box.Data("p.upr"), box.Data("nowa-nazwa.upr"));
        EXPECT_EQ(box.Run(c.Args(box, {"/STEPNAMESTART", "AUTO"}, "nowa-nazwa.upr")), 0) << Utf8Log(box);
        EXPECT_THAT(Utf8Log(box), ::testing::HasSubstr("pierwszy krok \"3 C [1.2]\""));
        EXPECT_THAT(Utf8Log(box), ::testing::HasSubstr(older ? "rozpoznane po kluczach kroków" : "Historia kroków projektu"));
        EXPECT_EQ(c.Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
        std::string out;
        EXPECT_EQ(c.Tool("status", box.Data("nowa-nazwa.upr"), {}, &out), 0) << out;
        EXPECT_THAT(out, ::testing::HasSubstr("4 steps: 4 applied, 0 pending"));
    }
}

// A user without rights on the history tables: the run asked for the
// history refuses before its first step instead of applying unrecorded.
inline void UserWithoutRightsIsRefused(const THistoryTarget& t, const std::string& userLogin)
{
    SCOPED_TRACE("user without rights on the history");
    TTwiceCase owner(t, t.OwnerLogin);
    TSandbox box(KROKOWNIK_PROGRAM);
    owner.Build(box);
    ASSERT_EQ(box.Run(owner.Args(box, {"/HISTORY", "/STEPNAMESTOP", "[1.0]"})), 0) << Utf8Log(box);
    t.Execute("GRANT ALL ON T TO KASIA");
    TTwiceCase user(t, userLogin, false);
    TSandbox other(KROKOWNIK_PROGRAM);
    BuildProject(other.Data("p.upr"),
                 {{user.Insert("A [1.0]", 1), user.Insert("Długi [1.1]", 2), user.Insert("C [1.2]", 3)}},
                 (other.Root() / "build").string());
    EXPECT_EQ(other.Run(user.Args(other, {"/HISTORY", "/STEPNAMESTART", "[1.0]"})), 14) << Utf8Log(other);
    EXPECT_THAT(Utf8Log(other), ::testing::HasSubstr("żaden krok nie zostanie wykonany"));
    EXPECT_EQ(owner.Ids(), std::vector<std::string>{"1"});
}

// A database updated by tags, without a history: AUTO refuses and points
// at baseline; status says "no history"; the README's way then works.
inline void TagsToAutoGoesThroughBaseline(const THistoryTarget& t)
{
    SCOPED_TRACE("from tags to AUTO");
    TTwiceCase c(t, t.OwnerLogin);
    TSandbox box(KROKOWNIK_PROGRAM);
    c.Build(box);
    ASSERT_EQ(box.Run(c.Args(box, {"/STEPNAMESTOP", "[1.1]"})), 0) << Utf8Log(box);
    std::string out;
    EXPECT_EQ(c.Tool("status", box.Data("p.upr"), {}, &out), 5) << out;
    EXPECT_THAT(out, ::testing::HasSubstr("no history"));
    EXPECT_EQ(c.Tool("status", box.Data("p.upr"), {"--format", "json"}, &out), 5) << out;
    EXPECT_THAT(out, ::testing::HasSubstr("\"state\": \"no history\""));

    EXPECT_EQ(box.Run(c.Args(box, {"/STEPNAMESTART", "AUTO"})), 15) << Utf8Log(box);
    EXPECT_THAT(Utf8Log(box), ::testing::HasSubstr("krokownik-project baseline"));
    EXPECT_EQ(c.Ids(), (std::vector<std::string>{"1", "2"}));

    EXPECT_EQ(c.Tool("baseline", box.Data("p.upr"), {"--through", "[1.1]"}, &out), 0) << out;
    EXPECT_EQ(c.Tool("status", box.Data("p.upr"), {}, &out), 1) << out;
    EXPECT_THAT(out, ::testing::HasSubstr("(baseline)"));
    EXPECT_EQ(box.Run(c.Args(box, {"/STEPNAMESTART", "AUTO"})), 0) << Utf8Log(box);
    EXPECT_EQ(c.Ids(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(c.Tool("status", box.Data("p.upr"), {}, &out), 0) << out;
}

// target(name): a fresh database of that name. userLogin: the login of
// KASIA, a user with no rights but those granted here.
inline void AppliedTwiceTable(const std::function<THistoryTarget(const std::string&)>& target,
                              const std::string& userLogin)
{
    RunsAtOnceAreKeptApart(target("razem.fdb"));
    RenamedProjectGoesOn(target);
    UserWithoutRightsIsRefused(target("prawa.fdb"), userLogin);
    TagsToAutoGoesThroughBaseline(target("znaczniki.fdb"));
}

} // namespace krk_e2e
