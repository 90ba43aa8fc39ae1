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
    EXPECT_EQ(usage.Code, 3);
    EXPECT_EQ(Lines(usage.Err).size(), 1u);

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

} // namespace
