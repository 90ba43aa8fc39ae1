// Starts in the environments installers meet on servers: no home folder, a
// program folder that cannot be written, a state folder that cannot be
// made, damaged side files, no display, a display that is gone, a Wayland
// variable without a compositor, and starts that would wait for a user who
// is not there. Each row ends with its documented exit code within seconds
// and leaves the project file byte for byte as it was.

#include "BatchSupport.h"

#include "support/CompressedIni.h"

#include <gmock/gmock.h>

using namespace krk_e2e;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char kProgram[] = KROKOWNIK_PROGRAM;

enum class TLogPlace { ProgramFolder, StateFolder, StandardError, None };

struct THostileCase {
    const char* Name;
    std::vector<std::string> Args;          // {project}, {db}, {data} expanded
    std::map<std::string, std::string> Set; // environment; "{root}" expanded
    std::set<std::string> Drop = {};
    std::function<void(TSandbox&)> Prepare = {};
    int ExitCode = 0;
    TLogPlace Log = TLogPlace::ProgramFolder;
    bool ReadOnlyProgramFolder = false;
    bool StepsRun = true;
    std::function<void(TSandbox&)> Verify = {};
};

// A row is shown by its name (in ctest's test names too), not as bytes.
void PrintTo(const THostileCase& row, std::ostream* os)
{
    *os << row.Name;
}

std::string Expand(const TSandbox& box, std::string s)
{
    s = Replace(s, "{project}", box.Data("p.upr"));
    s = Replace(s, "{db}", box.Data("baza.fdb"));
    s = Replace(s, "{data}", box.Data());
    return Replace(s, "{root}", box.Root().string());
}

const std::vector<std::string> kBatch = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"};

std::vector<THostileCase> Cases()
{
    const std::string marker(1, char(krk::CompressedIniMarker()));
    return {
        // Without HOME the state folder would be the account's home from
        // the password database (the real one here): it is made unusable.
        {.Name = "no_home_read_only_program_folder_and_no_state_folder",
         .Args = kBatch,
         .Set = {{"XDG_STATE_HOME", "/proc/self/krokownik-none"}},
         .Drop = {"HOME"},
         .Log = TLogPlace::StandardError,
         .ReadOnlyProgramFolder = true},
        {.Name = "read_only_program_folder_and_state_folder_elsewhere",
         .Args = kBatch,
         .Set = {{"XDG_STATE_HOME", "{root}/state"}},
         .Log = TLogPlace::StateFolder,
         .ReadOnlyProgramFolder = true,
         .Verify =
             [](TSandbox& box) {
                 // Whoever looks beside the program is told where the log went.
                 EXPECT_THAT(box.StderrText(),
                             HasSubstr("\"" + (box.Root() / "state/krokownik/krokownik.log").string() + "\""));
             }},
        // A home that does not exist is not made, not even by root.
        {.Name = "home_that_does_not_exist",
         .Args = kBatch,
         .Set = {{"HOME", "{root}/nie-ma-domu"}},
         .Drop = {"XDG_STATE_HOME"},
         .Log = TLogPlace::StandardError,
         .ReadOnlyProgramFolder = true,
         .Verify = [](TSandbox& box) { EXPECT_FALSE(fs::exists(box.Root() / "nie-ma-domu")); }},
        {.Name = "state_folder_is_a_file",
         .Args = kBatch,
         .Set = {{"XDG_STATE_HOME", "{root}/state"}},
         .Prepare = [](TSandbox& box) { krk::WriteFileAtomically((box.Root() / "state").string(), "x"); },
         .Log = TLogPlace::StandardError,
         .ReadOnlyProgramFolder = true},
        {.Name = "state_folder_in_proc",
         .Args = kBatch,
         .Set = {{"XDG_STATE_HOME", "/proc"}},
         .Log = TLogPlace::StandardError,
         .ReadOnlyProgramFolder = true},
        {.Name = "damaged_custom_language_file",
         .Args = kBatch,
         .Set = {},
         .Prepare = [marker](TSandbox& box) { krk::WriteFileAtomically(box.Bin("krokownik.CUS"), "B*" + marker); }},
        {.Name = "directory_in_place_of_the_custom_language_file",
         .Args = kBatch,
         .Set = {},
         .Prepare = [](TSandbox& box) { fs::create_directories(box.Bin("krokownik.CUS")); }},
        {.Name = "plain_language_file_beside_a_compressed_custom_one",
         .Args = kBatch,
         .Set = {},
         .Prepare =
             [](TSandbox& box) {
                 {
                     krk::RAduzOvudUvi cus(box.Bin("krokownik.CUS"), true);
                     cus.WriteString("S", "k", "v");
                 }
                 krk::WriteFileAtomically(box.Bin("krokownik.ENU"), "[S]\r\nk=plain\r\n");
             }},
        {.Name = "dead_display_with_xcb_forced",
         .Args = kBatch,
         .Set = {{"DISPLAY", ":97"}, {"QT_QPA_PLATFORM", "xcb"}}},
        {.Name = "wayland_variable_without_a_compositor",
         .Args = kBatch,
         .Set = {{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", "{root}"}}},
        {.Name = "no_display_refused_start",
         .Args = {"/SCRIPTNAME", "{project}", "/DATABASENAME", "{db}"},
         .Set = {},
         .ExitCode = 4,
         .StepsRun = false},
        {.Name = "no_display_missing_configuration_file",
         .Args = {"/INI", "{data}/nothere.ini", "/SCRIPTNAME", "{project}"},
         .Set = {},
         .ExitCode = 10,
         .StepsRun = false},
        {.Name = "no_display_invalid_start_step",
         .Args = {"/STEPSTART", "-1", "/SCRIPTNAME", "{project}", "/EDITORUNLOCKED"},
         .Set = {},
         .ExitCode = 5,
         .StepsRun = false},
        {.Name = "no_display_missing_project_with_editor_unlocked",
         .Args = {"/EDITORUNLOCKED", "/SILENT", "/SCRIPTNAME", "{data}/missing.upr"},
         .Set = {},
         .ExitCode = 4,
         .StepsRun = false},
        {.Name = "no_display_temporary_project_named_by_the_user",
         .Args = {"/AUTORUN", "/LOG", "/SCRIPTNAME", "{root}/bin/undefined.upr", "/DATABASENAME", "{db}"},
         .Set = {},
         .Prepare = [](TSandbox& box) { fs::copy_file(box.Data("p.upr"), box.Bin("undefined.upr")); },
         .Verify =
             [](TSandbox& box) {
                 EXPECT_TRUE(krk::ReadFileBytes(box.Bin("undefined.upr")) == krk::ReadFileBytes(box.Data("p.upr")))
                     << "the project the user named was emptied";
             }},
    };
}

// A read-only bind mount of a folder (root only; even root cannot write there).
class TReadOnlyMount {
public:
    explicit TReadOnlyMount(const std::string& folder) : folder_(folder)
    {
        const std::string q = "'" + folder + "'";
        mounted_ = ::geteuid() == 0 && std::system(("mount --bind " + q + " " + q + " 2>/dev/null").c_str()) == 0;
        if (mounted_ && std::system(("mount -o remount,ro,bind " + q + " 2>/dev/null").c_str()) != 0) {
            Release();
            mounted_ = false;
        }
    }
    ~TReadOnlyMount() { Release(); }
    bool Mounted() const { return mounted_; }

private:
    void Release()
    {
        if (mounted_)
            std::system(("umount '" + folder_ + "' 2>/dev/null").c_str());
        mounted_ = false;
    }
    std::string folder_;
    bool mounted_ = false;
};

// Two steps that add rows 1 and 2, and the database they write to.
void BuildTwoSteps(const TSandbox& box)
{
    BuildProject(box.Data("p.upr"),
                 {{{"Tabele [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (1);\r\nCOMMIT;"},
                   {"Dane [1.1]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (2);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));
}

class HostileEnvironment : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileEnvironment, DocumentedExitCodeWithinSecondsAndTheProjectUntouched)
{
    const THostileCase& c = GetParam();
    TSandbox box(kProgram);
    BuildTwoSteps(box);
    if (c.Prepare)
        c.Prepare(box);
    const std::string before = krk::ReadFileBytes(box.Data("p.upr"));

    std::unique_ptr<TReadOnlyMount> readOnly;
    if (c.ReadOnlyProgramFolder) {
        readOnly = std::make_unique<TReadOnlyMount>(box.Bin(""));
        if (!readOnly->Mounted()) {
            if (::geteuid() == 0)
                GTEST_SKIP() << "cannot mount the program folder read-only here";
            // An ordinary user cannot write a folder without the permission.
            fs::permissions(box.Bin(""), fs::perms::owner_read | fs::perms::owner_exec);
        }
    }

    std::vector<std::string> args;
    for (const auto& a : c.Args)
        args.push_back(Expand(box, a));
    std::map<std::string, std::string> set;
    for (const auto& [name, value] : c.Set)
        set[name] = Expand(box, value);
    std::map<std::string, std::string> all = {{"LC_ALL", "C.UTF-8"}};
    all.insert(set.begin(), set.end());
    std::set<std::string> drop = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KROKOWNIK_ALLOW_OFFSCREEN_EDITOR",
                                  "KROKOWNIK_ARCHIVE_PASSWORD", "LANG", "LANGUAGE"};
    drop.insert(c.Drop.begin(), c.Drop.end());

    const auto started = std::chrono::steady_clock::now();
    auto code = box.Run(args, ChildEnvironment(drop, all));
    const auto took = std::chrono::steady_clock::now() - started;
    readOnly.reset();
    fs::permissions(box.Bin(""), fs::perms::owner_all);

    const std::string stderrText = box.StderrText();
    const std::string stateLog = (box.Root() / "state/krokownik/krokownik.log").string();
    SCOPED_TRACE("program folder log:\n" + krk::Cp1250ToUtf8(box.LogBytes()) + "standard error:\n" + stderrText);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.ExitCode);
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(krk::ReadFileBytes(box.Data("p.upr")) == before) << "the project file changed";
    EXPECT_THAT(stderrText, Not(HasSubstr("Aborted"))) << "Qt or the program aborted";

    const std::string exitLine = "Exit code: " + std::to_string(c.ExitCode);
    switch (c.Log) {
    case TLogPlace::ProgramFolder: {
        auto messages = LogMessages(box.LogBytes());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), exitLine);
        break;
    }
    case TLogPlace::StateFolder: {
        EXPECT_FALSE(fs::exists(box.LogPath()));
        ASSERT_TRUE(fs::exists(stateLog));
        auto messages = LogMessages(krk::ReadFileBytes(stateLog));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), exitLine);
        break;
    }
    case TLogPlace::StandardError:
        EXPECT_FALSE(fs::exists(box.LogPath()));
        EXPECT_THAT(stderrText, HasSubstr(" " + exitLine + "\r\n"));
        break;
    case TLogPlace::None:
        break;
    }
    const auto rows = QueryRows(box.Data("baza.fdb"), "SELECT ID FROM T ORDER BY ID");
    const std::vector<std::string> expectedRows = c.StepsRun ? std::vector<std::string>{"1", "2"} : std::vector<std::string>{};
    EXPECT_EQ(rows, expectedRows);
    // A run leaves no file behind beside the project but the database.
    for (const auto& entry : fs::directory_iterator(box.Data()))
        EXPECT_THAT(entry.path().filename().string(), ::testing::AnyOf("p.upr", "baza.fdb", "Backups"));
    EXPECT_FALSE(fs::exists(box.Data("missing.upr")));
    if (c.Verify)
        c.Verify(box);
}

// With no folder for the log, its lines go to standard error; a standard
// error whose reader has gone never ends the run.
TEST(HostileEnvironmentPipe, ClosedStandardErrorNeverEndsTheRun)
{
    TSandbox box(kProgram);
    BuildTwoSteps(box);
    TReadOnlyMount readOnly(box.Bin(""));
    if (!readOnly.Mounted())
        GTEST_SKIP() << "cannot mount the program folder read-only here";
    // The reader of the pipe ends at once; the program's status is kept.
    const std::string script = "\"$@\" 2>&1 >/dev/null | true; exit ${PIPESTATUS[0]}";
    std::vector<std::string> argv = {"/bin/bash", "-c", script, "bash", box.Program()};
    for (const auto& a : kBatch)
        argv.push_back(Expand(box, a));
    TChild child;
    child.Start(argv, ChildEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "HOME"},
                                       {{"LC_ALL", "C.UTF-8"}, {"XDG_STATE_HOME", "/proc/self/krokownik-none"}}),
                box.Root().string(), (box.Root() / "stderr.txt").string(), false);
    auto code = child.Wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT ID FROM T ORDER BY ID"), (std::vector<std::string>{"1", "2"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileEnvironment, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
