/*
 * Tests the project model on its own, with no archive involved. It covers version tags cut from
 * step names, the version range compared number by number, the merging of NAME=VALUE definitions,
 * what ClearProject resets and what it keeps, and the window caption.
 */
#include "project/UpdateProject.h"

#include <gtest/gtest.h>

using namespace krk;

namespace {
// Every step gets number 0 and key P1, and Renumber then assigns the step numbers.
TUpdateProject WithSteps(std::initializer_list<const char*> names)
{
    TUpdateProject p;
    for (const char* n : names)
        p.Steps.push_back(TUpdateStep{0, n, "P1", {}});
    p.Renumber();
    return p;
}
} // namespace

TEST(VersionTag, IsTheTextFromTheFirstOpeningToTheFirstClosingBracket)
{
    EXPECT_EQ(ExtractVersionTag("Nowe tabele [1.4.0.2] (poprawka)"), "[1.4.0.2]");
    // The first opening bracket sits after the first closing one, so no tag is found.
    EXPECT_EQ(ExtractVersionTag("]x["), "");
    EXPECT_EQ(ExtractVersionTag("a [1] b [2]"), "[1]");
    EXPECT_EQ(ExtractVersionTag("no tag"), "");
    EXPECT_EQ(ExtractVersionTag("[only open"), "");
    EXPECT_EQ(ExtractVersionTag("x[]"), "[]");
}

TEST(VersionRange, TakesSmallestAndLargestTagNumberByNumber)
{
    TUpdateProject p = WithSteps({"A [1.0]", "B", "C [1.2.1]", "D [0.9.9.9]"});
    p.ComputeVersionRange();
    // Steps without a tag (B) take no part, and missing parts count as zero: "[1.2.1]" gives
    // 1.2.1.0.
    EXPECT_EQ(VersionToText(p.MinVersion), "0.9.9.9");
    EXPECT_EQ(VersionToText(p.MaxVersion), "1.2.1.0");

    TUpdateProject none = WithSteps({"A", "B"});
    none.ComputeVersionRange();
    // With no tagged step at all, both ends of the range stay at zero.
    EXPECT_EQ(VersionToText(none.MinVersion), "0.0.0.0");
    EXPECT_EQ(VersionToText(none.MaxVersion), "0.0.0.0");

    // Only four parts are read: a part that is not a number ("x") counts as 0, and a fifth part is
    // dropped.
    EXPECT_EQ(VersionToText(ParseVersionTag("[2.x]")), "2.0.0.0");
    EXPECT_EQ(VersionToText(ParseVersionTag("[1.2.3.4.5]")), "1.2.3.4");
    EXPECT_EQ(VersionToText(ParseVersionTag("[]")), "0.0.0.0");
}

TEST(MergeDefinitions, FirstValueOfANameWinsAndNewNamesAreAppended)
{
    TUpdateProject p;
    p.ConditionalDefinitions = {{"Old", 1}, {"X", 1}};
    // Names match regardless of case and keep the stored spelling. OLD=2 updates Old to 0, because
    // only "1" enables. X takes 0 from the first of its two values, and NEW is appended with 1.
    p.MergeDefinitions({"X=0", "X=1", "NEW=1", "OLD=2"});
    ASSERT_EQ(p.ConditionalDefinitions.size(), 3u);
    EXPECT_EQ(p.ConditionalDefinitions[0].Name, "Old");
    EXPECT_EQ(p.ConditionalDefinitions[0].Enabled, 0); // only "1" enables
    EXPECT_EQ(p.ConditionalDefinitions[1].Enabled, 0); // X=0 came first
    EXPECT_EQ(p.ConditionalDefinitions[2].Name, "NEW");
    EXPECT_EQ(p.ConditionalDefinitions[2].Enabled, 1);
}

TEST(ClearProject, KeepsTableNamesCodeNameAndRange)
{
    TUpdateProject p = WithSteps({"A [1.0]"});
    p.TableNames = {"T1"};
    p.ApplicationCodeName = "APP";
    p.ConditionalDefinitions = {{"D", 1}};
    p.ComputeVersionRange();
    p.CurrentStep = 0;
    p.ClearProject();
    EXPECT_TRUE(p.Steps.empty());
    EXPECT_TRUE(p.ConditionalDefinitions.empty());
    EXPECT_EQ(p.CurrentStep, -1);
    EXPECT_EQ(p.TableNames, std::vector<std::string>{"T1"});
    EXPECT_EQ(p.ApplicationCodeName, "APP");
    // The version range computed before ClearProject is kept as well.
    EXPECT_EQ(VersionToText(p.MaxVersion), "1.0.0.0");
}

TEST(ProjectCaption, ShowsFileAndDatabase)
{
    TUpdateProject p;
    p.DatabaseName = "db.fdb";
    p.FileName = "/x/p.upr";
    EXPECT_EQ(p.Caption(), "Krokownik [/x/p.upr] [Baza : db.fdb]");
}
