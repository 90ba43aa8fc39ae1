// The program itself: exit codes, the one-line message on standard error
// naming the file, the help text, output on standard output only.

#include "ToolTestSupport.h"

#include <gmock/gmock.h>

using namespace krk::tooltest;
using ::testing::HasSubstr;

namespace {

const std::string kTool = KROKOWNIK_PROJECT_TOOL;
const std::string kDemo = std::string(KROKOWNIK_SOURCE_DIR) + "/examples/demo";

struct TRun {
    int Code;
    std::string Out, Err;
};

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
    EXPECT_EQ(Lines(usage.Err).front(), "krokownik-project: no command");

    auto check = Program("check " + ShellQuote(kDemo), t);
    EXPECT_EQ(check.Code, 0);
    EXPECT_EQ(check.Out + check.Err, "");

    ASSERT_EQ(Program("import " + ShellQuote(kDemo) + " " + ShellQuote(t / "d.upr"), t).Code, 0);
    auto exists = Program("import " + ShellQuote(kDemo) + " " + ShellQuote(t / "d.upr"), t);
    EXPECT_EQ(exists.Code, 3);
    EXPECT_THAT(exists.Err, HasSubstr(t / "d.upr"));
    EXPECT_EQ(Lines(exists.Err).size(), 1u);

    auto plan = Program("plan " + ShellQuote(t / "d.upr") + " --after '[1.0.0.1]'", t);
    EXPECT_EQ(plan.Code, 0);
    EXPECT_EQ(plan.Out, "2 Dane [1.0.0.2]\n3 Uwagi [1.0.0.3]\n");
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
        if (auto at = args.find("DEMO"); at != std::string::npos)
            args.replace(at, 4, ShellQuote(kDemo));
        if (auto at = args.find("OUT"); at != std::string::npos)
            args.replace(at, 3, ShellQuote(t / "target"));
        auto r = Program(args, t);
        EXPECT_EQ(r.Code, 2);
        EXPECT_THAT(Lines(r.Err).front(), ::testing::StartsWith("krokownik-project: " + c.message));
        EXPECT_THAT(r.Err, HasSubstr("krokownik-project "));
        EXPECT_EQ(Lines(r.Err).size(), 2u); // the message and the synopsis
        EXPECT_EQ(r.Out, "");
        EXPECT_FALSE(fs::exists(t / "target"));
        EXPECT_FALSE(fs::exists(t / "--forse"));
    }

    for (const std::string command : {"export", "import", "show", "check", "plan"}) {
        auto help = Program(command + " --help", t);
        EXPECT_EQ(help.Code, 0);
        EXPECT_THAT(help.Out, ::testing::StartsWith("usage: krokownik-project " + command + " "));
    }
}

} // namespace
