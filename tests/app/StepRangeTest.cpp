/*
 * Table-driven checks of ResolveStepRange, which turns run settings (a start index, or start and
 * stop tags) into a first and last step index plus an exit code, and of FindStartStep and
 * FindStopStep. Project builds steps from names whose bracketed suffix is the tag. Each TRangeCase
 * pairs step names and settings with the range and code expected. For any nonzero code, the test
 * also requires that the returned range selects no step.
 */
#include "app/StepRange.h"

#include <gtest/gtest.h>

using namespace krk;

namespace {

TUpdateProject Project(const std::vector<std::string>& names)
{
    TUpdateProject project;
    int number = 0;
    for (const auto& name : names)
        project.Steps.push_back(TUpdateStep{++number, name, "P" + std::to_string(number), {TCursor{}}});
    return project;
}

struct TRangeCase {
    const char* Name;
    std::vector<std::string> Steps;
    TRunSettings Settings;
    int First;
    int Last;
    int ExitCode;
};

// Lets gtest print a failing case by its Name.
void PrintTo(const TRangeCase& c, std::ostream* os)
{
    *os << c.Name;
}

TRunSettings Start(int index)
{
    TRunSettings s;
    s.StartIndex = index;
    return s;
}

TRunSettings Tags(const std::string& start, const std::string& stop)
{
    TRunSettings s;
    s.StartName = start;
    s.StopName = stop;
    return s;
}

const std::vector<std::string> kThree{"A [1.0]", "B [1.1]", "C [1.2]"};
const std::vector<std::string> kRepeatedLast{"A [1.0]", "B [1.2]", "C [1.2]"};
const std::vector<std::string> kFour{"A [1.0]", "B [1.1]", "C [1.1]", "D [1.2]"};

class StepRange : public ::testing::TestWithParam<TRangeCase> {};

TEST_P(StepRange, ResolvesAsTheStartUpDoes)
{
    const TRangeCase& c = GetParam();
    const TStepRange r = ResolveStepRange(Project(c.Steps), c.Settings);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    // First and Last are compared only for codes 0 and 8; other codes are checked only against the
    // no-step rule below.
    if (c.ExitCode == 0 || c.ExitCode == 8) {
        EXPECT_EQ(r.First, c.First);
        EXPECT_EQ(r.Last, c.Last);
    }
    // Whatever is refused or empty runs no step when run anyway.
    if (c.ExitCode != 0)
        EXPECT_TRUE(r.First < 0 || r.Last < r.First || r.First >= static_cast<int>(c.Steps.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StepRange,
    ::testing::Values(
        TRangeCase{"defaults_run_everything", kThree, {}, 0, 2, 0},
        TRangeCase{"start_index", kThree, Start(1), 1, 2, 0},
        TRangeCase{"start_index_not_a_number", kThree, Start(-1), 0, 0, 5},
        TRangeCase{"start_index_below_minus_one", kThree, Start(-5), 0, 0, 5},
        TRangeCase{"start_index_beyond_the_last_step", kThree, Start(7), 7, 2, 8},
        TRangeCase{"project_without_steps", {}, {}, 0, -1, 8},
        TRangeCase{"start_after_the_last_step_with_the_tag", kFour, Tags("[1.1]", ""), 3, 3, 0},
        TRangeCase{"start_tag_only_on_the_last_step", kThree, Tags("[1.2]", ""), 0, 0, 5},
        // The last step is applied: nothing is left, whatever earlier steps bear.
        TRangeCase{"start_tag_on_the_last_and_an_earlier_step", kRepeatedLast, Tags("[1.2]", ""), 0, 0, 5},
        TRangeCase{"start_tag_not_found", kThree, Tags("[9.9]", ""), 0, 0, 5},
        TRangeCase{"start_and_stop_tags", kFour, Tags("[1.0]", "[1.1]"), 1, 2, 0},
        TRangeCase{"stop_tag_on_the_last_step_with_it", kFour, Tags("", "[1.1]"), 0, 2, 0},
        TRangeCase{"stop_tag_on_the_first_step_only", kThree, Tags("", "[1.0]"), 0, 0, 0},
        TRangeCase{"stop_tag_not_found", kThree, Tags("", "[9.9]"), 0, 0, 6},
        TRangeCase{"stop_tag_before_the_start_tag", kFour, Tags("[1.1]", "[1.0]"), 3, 0, 8},
        TRangeCase{"stop_tag_at_the_first_step_and_a_later_start", kFour, Tags("[1.0]", "[1.0]"), 1, 0, 8},
        TRangeCase{"start_index_after_the_stop_tag", kThree, [] {
                       TRunSettings s = Tags("", "[1.1]");
                       s.StartIndex = 2;
                       return s;
                   }(), 2, 1, 8},
        TRangeCase{"tags_are_compared_with_case", {"A [1.0a]", "B [1.0A]"}, Tags("[1.0a]", ""), 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// FindStopStep returns the index of the step that bears the tag, and FindStartStep the index after
// it; an empty tag matches no step, so tagless steps never count.
TEST(StepLookups, TagsOfStepsWithoutOne)
{
    const TUpdateProject project = Project({"A", "B [1.0]", "C"});
    EXPECT_EQ(FindStopStep(project, "[1.0]"), 1);
    EXPECT_EQ(FindStartStep(project, "[1.0]"), 2);
    EXPECT_EQ(FindStopStep(project, ""), -1) << "a step without a tag matches nothing";
    EXPECT_EQ(FindStartStep(project, ""), -1);
}

} // namespace
