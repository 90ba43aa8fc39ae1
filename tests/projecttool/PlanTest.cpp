// plan: one table of step tags and options, run through plan, through the
// batch start-up's own range resolution, and (where the program is built)
// through the program itself, which runs the steps of a project whose
// steps do nothing. All three must agree; a few rows whose answer is
// settled also carry it.

#include "ToolTestSupport.h"

#include "app/StepRange.h"
#include "support/Text.h"

#include <gmock/gmock.h>

#include <optional>
#include <regex>

using namespace krk;
using namespace krk::tooltest;

namespace {

// One case: what labels the trace, names are the step names in order, options are flat option and
// value pairs; rows that leave code and steps empty are checked only for agreement among the three
// sources.
struct TPlanRow {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> options;
    std::optional<int> code = std::nullopt;                  // settled answers
    std::optional<std::vector<std::string>> steps = std::nullopt;
};

// Five steps: the tag [1.1] is borne by two of them (B and D), and C bears no tag.
const std::vector<std::string> kFive = {"A [1.0]", "B [1.1]", "C", "D [1.1]", "E [1.2]"};

// A project of empty steps, built from its folder.
void WritePlanProject(const std::string& dir, const std::string& upr, const std::vector<std::string>& names)
{
    // Step i gets an empty steps/P<i>.sql and the line "P<i>\t<name>" in steps.txt; for example,
    // names {"A [1.0]"} give "P1\tA [1.0]\n".
    std::string order;
    for (std::size_t i = 0; i < names.size(); ++i) {
        order += "P" + std::to_string(i + 1) + "\t" + names[i] + "\n";
        WriteBytes(dir + "/steps/P" + std::to_string(i + 1) + ".sql", "");
    }
    WriteBytes(dir + "/format.txt", std::string(projecttool::FormatLine) + "\n");
    WriteBytes(dir + "/steps.txt", order);
    // A failed ASSERT here returns from this function only, and the caller goes on.
    ASSERT_EQ(Tool({"import", dir, upr, "--force"}).Code, 0);
}

// The steps that ResolveStepRange and the runner's loop give: what the
// batch start-up decides, without running anything.
std::pair<int, std::vector<std::string>> StartUpRange(const std::string& upr, const std::vector<std::string>& options)
{
    projecttool::TOpenedProject p(upr);
    TRunSettings settings;
    // Options are read in pairs; --after and --to set names, and any other option is taken as the
    // start index, where a value that is no number becomes -1 (so "abc" gives -1). An unpaired
    // last option is ignored.
    for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
        if (options[i] == "--after")
            settings.StartName = options[i + 1];
        else if (options[i] == "--to")
            settings.StopName = options[i + 1];
        else
            settings.StartIndex = StrToIntDef(options[i + 1], -1);
    }
    const TStepRange r = ResolveStepRange(p.Project, settings);
    // A refused range yields its exit code and no steps.
    if (r.ExitCode != 0)
        return {r.ExitCode, {}};
    std::vector<std::string> steps;
    // Walks First to Last inclusive, naming steps as plan prints them; an index outside the
    // project stops the walk with code 4 and the steps gathered so far.
    for (int i = r.First; i <= r.Last; ++i) {
        if (i < 0 || i >= p.Project.StepCount())
            return {4, steps};
        steps.push_back(p.Project.Steps[static_cast<std::size_t>(i)].ItemText());
    }
    // A range that holds no step is reported as 8, not as success.
    return {steps.empty() ? 8 : 0, steps};
}

#ifdef KROKOWNIK_PROGRAM
// The program's batch run: its exit code and the steps its log names.
std::pair<int, std::vector<std::string>> BatchRun(const TTempFolder& t, const std::string& upr,
                                                  const std::vector<std::string>& names,
                                                  const std::vector<std::string>& options)
{
    // The program is copied into bin once, and the old log is removed so that only this run's
    // lines are read.
    const std::string bin = t / "bin";
    fs::create_directories(bin);
    if (!fs::exists(bin + "/krokownik"))
        fs::copy_file(KROKOWNIK_PROGRAM, bin + "/krokownik");
    fs::remove(bin + "/krokownik.log");
    // Maps plan's options to the program's switches; any other option makes at() throw.
    const std::map<std::string, std::string> switches = {
        {"--after", "/STEPNAMESTART"}, {"--to", "/STEPNAMESTOP"}, {"--start", "/STEPSTART"}};
    // The program runs offscreen, with no display, starting the project at once, silently, and
    // writing krokownik.log beside itself.
    std::string command = "env -u DISPLAY QT_QPA_PLATFORM=offscreen " + ShellQuote(bin + "/krokownik") +
                          " /AUTORUN /SILENT /LOG /SCRIPTNAME " + ShellQuote(upr);
    for (std::size_t i = 0; i + 1 < options.size(); i += 2)
        command += " " + switches.at(options[i]) + " " + ShellQuote(options[i + 1]);
    const int code = RunShell(command);
    std::vector<std::string> steps;
    // Every log line announcing a started step gives one entry, numbered by the step's first match
    // in names plus one, the way plan numbers it.
    const std::regex started("Wykonywanie skryptu \"(.*)\"$");
    for (const std::string& line : Lines(ReadBytes(bin + "/krokownik.log"))) {
        std::smatch m;
        // Trailing carriage returns are cut so that the $ in the pattern can match at the true
        // end.
        std::string l = line.substr(0, line.find_last_not_of('\r') + 1);
        if (std::regex_search(l, m, started)) {
            auto at = std::find(names.begin(), names.end(), m[1].str());
            steps.push_back(std::to_string(at - names.begin() + 1) + " " + m[1].str());
        }
    }
    return {code, steps};
}
#endif

TEST(Plan, AgreesWithTheBatchStartUp)
{
    const TPlanRow rows[] = {
        {"everything", kFive, {}, 0, {{"1 A [1.0]", "2 B [1.1]", "3 C", "4 D [1.1]", "5 E [1.2]"}}},
        {"after the first tag", kFive, {"--after", "[1.0]"}, 0, {{"2 B [1.1]", "3 C", "4 D [1.1]", "5 E [1.2]"}}},
        {"after a tag two steps bear", kFive, {"--after", "[1.1]"}, 0, {{"5 E [1.2]"}}},
        {"after the tag of the last step only", kFive, {"--after", "[1.2]"}, 5, {{}}},
        {"after an unknown tag", kFive, {"--after", "[9.9]"}, 5, {{}}},
        {"tags compare exactly", kFive, {"--after", "[1.00]"}, 5, {{}}},
        {"to a tag", kFive, {"--to", "[1.1]"}, 0, {{"1 A [1.0]", "2 B [1.1]", "3 C", "4 D [1.1]"}}},
        {"to an unknown tag", kFive, {"--to", "[9.9]"}, 6, {{}}},
        {"from and to the same tag", kFive, {"--after", "[1.1]", "--to", "[1.1]"}, 8, {{}}},
        {"to the tag of the first step", kFive, {"--to", "[1.0]"}},
        {"to a tag before the start", kFive, {"--after", "[1.1]", "--to", "[1.0]"}},
        {"from an index", kFive, {"--start", "2"}, 0, {{"3 C", "4 D [1.1]", "5 E [1.2]"}}},
        {"from an index beyond the last step", kFive, {"--start", "7"}, 8, {{}}},
        {"from a start that is no number", kFive, {"--start", "abc"}, 5, {{}}},
        {"from an index below -1", kFive, {"--start", "-3"}},
        {"a tag wins over an index", kFive, {"--start", "3", "--after", "[1.0]"}},
        {"a tag the last step bears too", {"A [1.0]", "B [1.2]", "C [1.2]"}, {"--after", "[1.2]"}},
        {"an empty project", {}, {}},
    };
    // Every row reuses p.upr; the folder is removed after import, so plan and the start-up read
    // only the .upr.
    TTempFolder t("krk-projecttool");
    for (const TPlanRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string upr = t / "p.upr";
        WritePlanProject(t / "folder", upr, row.names);
        fs::remove_all(t / "folder");

        std::vector<std::string> args = {"plan", upr};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const TToolResult plan = Tool(args);
        const std::vector<std::string> planned = Lines(plan.Out);
        // Standard error is empty exactly when plan succeeds.
        EXPECT_EQ(plan.Code == 0, plan.Err.empty()) << plan.Err;

        // plan and the start-up's own resolution must give the same exit code and the same lines.
        const auto [code, steps] = StartUpRange(upr, row.options);
        EXPECT_EQ(plan.Code, code);
        EXPECT_EQ(planned, steps);
        // Rows with a settled answer are also checked against it.
        if (row.code) {
            EXPECT_EQ(plan.Code, *row.code);
            EXPECT_EQ(planned, *row.steps);
        }
#ifdef KROKOWNIK_PROGRAM
        // Where the program is built, its exit code and the steps its log names must match plan as
        // well.
        const auto [batchCode, ran] = BatchRun(t, upr, row.names, row.options);
        EXPECT_EQ(plan.Code, batchCode);
        EXPECT_EQ(planned, ran);
#endif
    }
}

TEST(Plan, UsageAndMissingProject)
{
    TTempFolder t("krk-projecttool");
    // A project that does not exist gives 3 and is not created.
    EXPECT_EQ(Tool({"plan", t / "none.upr"}).Code, 3);
    EXPECT_FALSE(fs::exists(t / "none.upr"));
    WritePlanProject(t / "f", t / "p.upr", kFive);
    // A missing option value and an unknown option are both usage errors.
    EXPECT_EQ(Tool({"plan", t / "p.upr", "--after"}).Code, 2);
    EXPECT_EQ(Tool({"plan", t / "p.upr", "--from", "x"}).Code, 2);
    // The folder the project was built from plans the same as the .upr.
    EXPECT_EQ(Tool({"plan", t / "f", "--to", "[1.0]"}).Out, Tool({"plan", t / "p.upr", "--to", "[1.0]"}).Out);
}

} // namespace
