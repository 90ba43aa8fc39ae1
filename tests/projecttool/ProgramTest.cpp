// The program itself: exit codes, the one-line message on standard error
// naming the file, the help text, output on standard output only.

#include "ToolTestSupport.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace krk::tooltest;
using ::testing::HasSubstr;

namespace {

const std::string kTool = KROKOWNIK_PROJECT_TOOL;
// Example project folder in the source tree, used as a known input.
const std::string kDemo = std::string(KROKOWNIK_SOURCE_DIR) + "/examples/demo";

struct TRun {
    int Code;
    std::string Out, Err;
};

// args is spliced into the shell command unquoted, so callers quote any paths; both output files
// are overwritten on each call.
TRun Program(const std::string& args, const TTempFolder& t)
{
    TRun r;
    r.Code = RunShell("(" + ShellQuote(kTool) + " " + args + " >" + ShellQuote(t / "out") + " 2>" + ShellQuote(t / "err") + ")");
    r.Out = ReadBytes(t / "out");
    r.Err = ReadBytes(t / "err");
    return r;
}

TEST(Program, ExitCodesAndMessages)
{
    TTempFolder t("krk-projecttool");
    auto help = Program("--help", t);
    EXPECT_EQ(help.Code, 0);
    EXPECT_THAT(help.Out, HasSubstr("krokownik-project plan PROJECT.upr|DIR [--after TAG] [--to TAG] [--start N]"));

    auto usage = Program("", t);
    EXPECT_EQ(usage.Code, 2);
    // With no command the tool exits 2, and the first line of standard error says so.
    EXPECT_EQ(Lines(usage.Err).front(), "krokownik-project: no command");

    // A valid project checks silently on both streams.
    auto check = Program("check " + ShellQuote(kDemo), t);
    EXPECT_EQ(check.Code, 0);
    EXPECT_EQ(check.Out + check.Err, "");

    ASSERT_EQ(Program("import " + ShellQuote(kDemo) + " " + ShellQuote(t / "d.upr"), t).Code, 0);
    // A second import onto an existing .upr without --force fails with 3 and one line that names
    // the file.
    auto exists = Program("import " + ShellQuote(kDemo) + " " + ShellQuote(t / "d.upr"), t);
    EXPECT_EQ(exists.Code, 3);
    EXPECT_THAT(exists.Err, HasSubstr(t / "d.upr"));
    EXPECT_EQ(Lines(exists.Err).size(), 1u);

    // After the demo's first tag, plan lists its second and third steps, each with its index.
    auto plan = Program("plan " + ShellQuote(t / "d.upr") + " --after '[1.0.0.1]'", t);
    EXPECT_EQ(plan.Code, 0);
    EXPECT_EQ(plan.Out, "2 Dane [1.0.0.2]\n3 Uwagi [1.0.0.3]\n");
    // An empty range gives 8, prints nothing on standard output and names the code on standard
    // error.
    auto nothing = Program("plan " + ShellQuote(t / "d.upr") + " --after '[1.0.0.2]' --to '[1.0.0.2]'", t);
    EXPECT_EQ(nothing.Code, 8);
    EXPECT_EQ(nothing.Out, "");
    EXPECT_THAT(nothing.Err, HasSubstr("exit code 8"));
}

// Every argument is either known or refused before anything is written.
TEST(Program, CommandLine)
{
    TTempFolder t("krk-projecttool");
    auto version = Program("--version", t);
    EXPECT_EQ(version.Code, 0);
    EXPECT_THAT(version.Out, ::testing::MatchesRegex("krokownik-project [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n"));

    // Each refused command line with the start of its message; DEMO and OUT are replaced by quoted
    // paths before the run.
    const struct {
        std::string args;
        std::string message;
    } refused[] = {
        {"import DEMO --forse", "import: unknown option --forse"},
        {"import DEMO OUT --forse", "import: unknown option --forse"},
        {"export DEMO OUT -f", "export: unknown option -f"},
        {"check DEMO --verbose", "check: unknown option --verbose"},
        {"plan DEMO --after", "plan: the option --after needs a value"},
        {"plan DEMO --to '[1]' --start", "plan: the option --start needs a value"},
        {"show", "show: missing PROJECT.upr|DIR"},
        {"show DEMO OUT", "show: unexpected argument"},
        {"frobnicate", "unknown command frobnicate"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        // Only the first DEMO and the first OUT are replaced, and each table entry holds at most
        // one of each.
        if (auto at = args.find("DEMO"); at != std::string::npos)
            args.replace(at, 4, ShellQuote(kDemo));
        if (auto at = args.find("OUT"); at != std::string::npos)
            args.replace(at, 3, ShellQuote(t / "target"));
        auto r = Program(args, t);
        EXPECT_EQ(r.Code, 2);
        EXPECT_THAT(Lines(r.Err).front(), ::testing::StartsWith("krokownik-project: " + c.message));
        EXPECT_THAT(r.Err, HasSubstr("krokownik-project "));
        // A refusal writes exactly two lines to standard error and nothing to standard output.
        EXPECT_EQ(Lines(r.Err).size(), 2u); // the message and the synopsis
        EXPECT_EQ(r.Out, "");
        // Nothing was written by a refused command: neither the export target nor a file named
        // after the misspelt option exists.
        EXPECT_FALSE(fs::exists(t / "target"));
        EXPECT_FALSE(fs::exists(t / "--forse"));
    }

    // Each command's --help exits 0 and starts with that command's usage line.
    for (const std::string command : {"export", "import", "show", "check", "plan"}) {
        auto help = Program(command + " --help", t);
        EXPECT_EQ(help.Code, 0);
        EXPECT_THAT(help.Out, ::testing::StartsWith("usage: krokownik-project " + command + " "));
    }
}

// The names in folder that a command writes only for a while.
std::vector<std::string> Temporaries(const std::string& folder)
{
    // Names a command writes only for a while are recognised by krksave or krkexport appearing in
    // them.
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find("krksave") != std::string::npos || name.find("krkexport") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

// A command cancelled as a CI job is (SIGTERM, SIGINT) removes what it was
// writing; whichever comes first, the end or the signal, nothing is left half.
TEST(Program, ACancelledCommandLeavesNothingBehind)
{
    TTempFolder t("krk-projecttool");
    WriteBytes(t / "d/format.txt", "krokownik-project folder 1\n");
    WriteBytes(t / "d/files.txt", "big.bin\n");
    fs::create_directories(t / "d/files");
    // A 24 MB random file keeps import and export busy long enough for a signal 0.4 s in to land
    // during the run, though either may finish first.
    ASSERT_EQ(RunShell("head -c 24000000 /dev/urandom > " + ShellQuote(t / "d/files/big.bin")), 0);
    ASSERT_EQ(Program("import " + ShellQuote(t / "d") + " " + ShellQuote(t / "whole.upr"), t).Code, 0);
    fs::create_directory(t / "here");
    const struct {
        const char* what;
        std::string command;
        std::string signal;
    } runs[] = {
        {"import", "import " + ShellQuote(t / "d") + " " + ShellQuote(t / "p.upr"), "TERM"},
        {"export", "export " + ShellQuote(t / "whole.upr") + " " + ShellQuote(t / "exported"), "INT"},
        {"export into the current folder", "export " + ShellQuote(t / "whole.upr") + " .", "TERM"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        // The tool runs in the background, is signalled after 0.4 s, and wait returns its status;
        // a process killed by a signal reports 128 plus its number, 143 for TERM and 130 for INT.
        const int code = RunShell("cd " + ShellQuote(t / "here") + " && (" + ShellQuote(kTool) + " " + run.command +
                                  " & pid=$!; sleep 0.4; kill -" + run.signal + " $pid; wait $pid)");
        EXPECT_TRUE(code == 0 || code == 128 + (run.signal == "TERM" ? 15 : 2)) << code;
        // Whether the run ended or was cut short, no temporary name is left in the temp folder or
        // in here.
        EXPECT_THAT(Temporaries(t.Path()), ::testing::IsEmpty());
        EXPECT_THAT(Temporaries(t / "here"), ::testing::IsEmpty());
        // When cut short, no target is left, not even a partial one, and the current folder stays
        // empty.
        if (code != 0) {
            EXPECT_FALSE(fs::exists(t / "p.upr"));
            EXPECT_FALSE(fs::exists(t / "exported"));
            EXPECT_TRUE(fs::is_empty(t / "here"));
        }
        // Targets are cleared so that each run starts from the same state.
        fs::remove_all(t / "exported");
        for (const auto& e : fs::directory_iterator(t / "here"))
            fs::remove_all(e.path());
    }
}

// An empty folder that exists is filled where it stands: a shell inside it
// stays in it.
TEST(Program, ExportIntoTheCurrentEmptyFolder)
{
    TTempFolder t("krk-projecttool");
    ASSERT_EQ(Program("import " + ShellQuote(kDemo) + " " + ShellQuote(t / "d.upr"), t).Code, 0);
    fs::create_directory(t / "here");
    // Equal inode numbers before and after show that the folder was filled in place, not replaced
    // by a new one.
    struct stat before {}, after {};
    ::stat((t / "here").c_str(), &before);
    // The same shell that entered here finds format.txt and steps.txt through "." only if the
    // folder it stands in was the one filled.
    ASSERT_EQ(RunShell("cd " + ShellQuote(t / "here") + " && " + ShellQuote(kTool) + " export " + ShellQuote(t / "d.upr") +
                       " . && test -f format.txt && ls -a . | grep -q steps.txt"),
              0);
    ::stat((t / "here").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(fs::exists(t / "here/steps/P1850512.sql"));
    // A failed export empties it again and leaves it there.
    fs::create_directory(t / "again");
    ::stat((t / "again").c_str(), &before);
    // Exporting a missing project into an existing empty folder fails with 3.
    EXPECT_EQ(Program("export " + ShellQuote(t / "missing.upr") + " " + ShellQuote(t / "again"), t).Code, 3);
    ::stat((t / "again").c_str(), &after);
    // The folder keeps its inode and is empty again after the failure.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(fs::is_empty(t / "again"));
}

} // namespace
