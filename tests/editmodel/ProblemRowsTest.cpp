#include "editmodel/ProblemRows.h"

#include "support/Messages.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace krk::test {
namespace {

TUpdateProject Project(const std::vector<std::pair<std::string, std::string>>& keyAndName)
{
    TUpdateProject p;
    for (const auto& [key, name] : keyAndName) {
        TUpdateStep s;
        s.Key = key;
        s.Name = name;
        p.Steps.push_back(s);
    }
    p.Renumber();
    return p;
}

TCheckFinding Finding(int step, int line, bool error, const std::string& text = "x")
{
    return {step, {}, line, error, text, text};
}

// Step number, name, line and key of every row, in the panel's order.
std::vector<std::tuple<int, std::string, int, std::string>> Shown(const TProblemRows& rows)
{
    std::vector<std::tuple<int, std::string, int, std::string>> out;
    for (const TProblemRow& r : rows.Rows())
        out.emplace_back(r.Finding.Step, r.Finding.StepName, r.Finding.Line, r.Key);
    return out;
}

using Rows = std::vector<std::tuple<int, std::string, int, std::string>>;

TEST(ProblemRows, MovesRenamesAndRemovalsReachTheRowsThroughTheirKeys)
{
    TUpdateProject p = Project({{"P1", "Tabele"}, {"P2", "Dane"}, {"P3", "Widoki"}});
    TProblemRows rows;
    std::vector<TCheckFinding> all = {Finding(1, 4, true), Finding(3, 2, false), Finding(0, 0, true)};
    all[0].StepName = "Tabele";
    all[1].StepName = "Widoki";
    rows.SetAll(all, p);
    EXPECT_EQ(Shown(rows), (Rows{{1, "Tabele", 4, "P1"}, {3, "Widoki", 2, "P3"}, {0, "", 0, ""}}));
    EXPECT_FALSE(rows.Renumber(p)) << "nothing moved";

    // Tabele moved to the end, Widoki renamed: numbers, names and order follow.
    std::swap(p.Steps[0], p.Steps[2]);
    p.Steps[0].Name = "Perspektywy";
    p.Renumber();
    EXPECT_TRUE(rows.Renumber(p));
    EXPECT_EQ(Shown(rows), (Rows{{1, "Perspektywy", 2, "P3"}, {3, "Tabele", 4, "P1"}, {0, "", 0, ""}}));

    // A removed step's rows go; the project's own stay.
    p.Steps.erase(p.Steps.begin() + 2);
    EXPECT_TRUE(rows.Renumber(p));
    EXPECT_EQ(Shown(rows), (Rows{{1, "Perspektywy", 2, "P3"}, {0, "", 0, ""}}));
}

// A live check started before its step moved names the step by its old
// number: its findings go to the step with its key, numbered as it stands
// now, and to no other step.
TEST(ProblemRows, LiveFindingsGoToTheStepOfTheirKeyWhereverItIsNow)
{
    TUpdateProject p = Project({{"P1", "A"}, {"P2", "B"}, {"P3", "C"}});
    TProblemRows rows;
    rows.SetAll({Finding(1, 1, true), Finding(2, 5, true)}, p);
    std::swap(p.Steps[0], p.Steps[1]); // A, checked as step 1, is now step 2
    p.Renumber();
    rows.Renumber(p);

    EXPECT_TRUE(rows.SetStep("P1", {Finding(1, 7, true), Finding(1, 9, false)}, p));
    EXPECT_EQ(Shown(rows), (Rows{{1, "B", 5, "P2"}, {2, "A", 7, "P1"}, {2, "A", 9, "P1"}}));
    EXPECT_FALSE(rows.SetStep("P1", {Finding(1, 7, true), Finding(1, 9, false)}, p)) << "the same findings again";
    EXPECT_FALSE(rows.SetStep("P9", {Finding(1, 1, true)}, p)) << "a step removed meanwhile";
    EXPECT_TRUE(rows.SetStep("P1", {}, p));
    EXPECT_EQ(Shown(rows), (Rows{{1, "B", 5, "P2"}}));
}

struct TQuestionCase {
    const char* Name;
    int First, Last;
    const char* Starts; // UTF-8; empty: no question
};

class RunQuestion : public ::testing::TestWithParam<TQuestionCase> {};

// Errors in steps 2 (lines 3 and 8) and 4 (no line); a warning in step 1.
TEST_P(RunQuestion, CountsTheErrorsOfTheStepsThatWouldRun)
{
    const TQuestionCase& c = GetParam();
    TUpdateProject p = Project({{"P1", "Jeden"}, {"P2", "Dwa"}, {"P3", "Trzy"}, {"P4", "Cztery"}});
    // Checked before Dwa and Trzy changed places: the rows follow the keys.
    std::swap(p.Steps[1], p.Steps[2]);
    p.Renumber();
    TProblemRows rows;
    std::vector<TCheckFinding> findings = {Finding(1, 1, false), Finding(3, 3, true), Finding(3, 8, true),
                                           Finding(4, 0, true)};
    findings[1].StepName = findings[2].StepName = "Dwa";
    findings[3].StepName = "Cztery";
    rows.SetAll(findings, p);
    rows.Renumber(p);
    const std::string question = rows.RunQuestion(c.First, c.Last);
    if (!*c.Starts) {
        EXPECT_EQ(question, "");
        return;
    }
    EXPECT_EQ(question.rfind(Utf8ToCp1250(c.Starts), 0), 0u) << question;
    EXPECT_NE(question.find(Message(TMessage::RunDespiteErrors)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RunQuestion,
    ::testing::Values(TQuestionCase{"OnlyAWarning", 0, 0, ""}, TQuestionCase{"MovedStepWithoutErrors", 1, 1, ""},
                      TQuestionCase{"MovedStepWithErrors", 2, 2, "Liczba błędów w kroku \"Dwa\": 2 (pierwszy w wierszu 3)."},
                      TQuestionCase{"ErrorWithoutLine", 3, 3, "Liczba błędów w kroku \"Cztery\": 1."},
                      TQuestionCase{"Everything", 0, 3,
                                    "Liczba błędów w uruchamianych krokach: 3 (kroki z błędami: 2, pierwszy w kroku "
                                    "\"Dwa\", wiersz 3)."}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace krk::test
