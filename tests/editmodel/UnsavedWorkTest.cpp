// What the editor knows about work that has not reached the project file:
// the caption's marker and the closing question follow it, a failed save
// keeps it, and the file is checked before every save.

#include "EditModelSupport.h"

#include "project/ProjectFileGuard.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace krk::test {
namespace {

namespace fs = std::filesystem;

// One row of the table. Act runs on a fixture holding steps A, B and C with B shown. Modified is
// the expected answer of Model.Modified() afterwards.
struct TUnsavedCase {
    const char* Name;
    std::function<void(TModelFixture&)> Act;
    bool Modified;
    bool Asks; // the closing question is "Zapisać zmiany ...?"
};

// Makes gtest print a failing case by its Name instead of by its bytes.
void PrintTo(const TUnsavedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class UnsavedWork : public ::testing::TestWithParam<TUnsavedCase> {};

TEST_P(UnsavedWork, MarkerAndClosingQuestionFollowWhatIsNotWritten)
{
    const TUnsavedCase& c = GetParam();
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    f.Add("B", "SELECT 2;");
    f.Add("C", "SELECT 3;");
    // The middle step is shown so that MoveUp and MoveDown both have room, and so that Select(0)
    // is a real change of step.
    f.Model.Select(1);
    // Precondition: the steps added by the fixture count as saved.
    ASSERT_FALSE(f.Model.Modified());
    c.Act(f);
    EXPECT_EQ(f.Model.Modified(), c.Modified);
    const std::string question = f.Model.CloseQuestion();
    // The expected question names the project's file, so it changes with FileName.
    if (c.Asks)
        EXPECT_EQ(question, "Zapisa\xE6 zmiany w projekcie " + f.Project.FileName + "?");
    else
        EXPECT_EQ(question, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsavedWork,
    ::testing::Values(
        TUnsavedCase{"Nothing", [](TModelFixture&) {}, false, false},
        TUnsavedCase{"ScriptTyped", [](TModelFixture& f) { f.View.Type(TPane::Script, "X"); }, true, true},
        TUnsavedCase{"CommentTyped", [](TModelFixture& f) { f.View.Type(TPane::Comment, "X"); }, true, true},
        TUnsavedCase{"MovedDown", [](TModelFixture& f) { f.Model.MoveDown(); }, true, true},
        TUnsavedCase{"MovedThereAndBack",
                     [](TModelFixture& f) {
                         f.Model.MoveDown();
                         // Moving back restores the saved order, and Modified then reads false.
                         // This shows the order is compared with what is saved, not kept as a flag
                         // set by any move.
                         f.Model.MoveUp();
                     },
                     false, false},
        TUnsavedCase{"MovedThenSaved",
                     [](TModelFixture& f) {
                         f.Model.MoveUp();
                         f.Model.Save();
                     },
                     false, false},
        TUnsavedCase{"TypedThenOtherStepShown",
                     [](TModelFixture& f) {
                         f.View.Type(TPane::Script, "X");
                         // Showing another step takes the typed text out of the unsaved state, so
                         // Modified is false afterwards.
                         f.Model.Select(0);
                     },
                     false, false},
        TUnsavedCase{"Removed", [](TModelFixture& f) { f.Model.RemoveStep(); }, false, false},
        TUnsavedCase{"TemporaryProjectWithSteps",
                     [](TModelFixture& f) {
                         // The new temporary project with a step is not Modified, yet closing
                         // still asks. An empty temporary project asks nothing.
                         f.Model.NewProject();
                         f.Add("T", "SELECT 4;");
                     },
                     false, true},
        TUnsavedCase{"EmptyTemporaryProject", [](TModelFixture& f) { f.Model.NewProject(); }, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A host that reports it is not in editor mode and drops log lines, so SavedNames opens the file
// as a batch run does.
class TBatchHost : public TArchiveHost {
public:
    bool EditorMode() const override { return false; }
    void WriteLog(const std::string&) override {}
};

// The step names in the file, read as a batch run reads them.
std::vector<std::string> SavedNames(const std::string& path)
{
    // The file is read into a fresh project, not the fixture's, so the names show only what is on
    // disk.
    TUpdateProject project;
    TBatchHost host;
    TQuietUi ui;
    TProjectArchive archive(project, host, ui);
    archive.OpenProject(path);
    std::vector<std::string> names;
    for (const auto& s : project.Steps)
        names.push_back(s.Name);
    return names;
}

// The file replaced behind the editor's back (another editor, an import).
void ReplaceBehindTheBack(const std::string& path)
{
    TUpdateProject other;
    TRecordingHost host;
    TQuietUi ui;
    TProjectArchive archive(other, host, ui);
    archive.OpenProject(path);
    // Appends step "Obcy" with key "P9" and makes it current, so SaveScriptText writes its script
    // and rewrites the file under the fixture's editor.
    other.Steps.push_back(TUpdateStep{0, "Obcy", "P9", {}});
    other.CurrentStep = static_cast<int>(other.Steps.size()) - 1;
    archive.SaveScriptText({"SELECT 9;"});
}

TEST(UnsavedWork, ChangedFileIsAskedAboutAndARefusedSaveStaysMarked)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    int asked = 0;
    TChangedFileAnswer answer = TChangedFileAnswer::Cancel;
    // Counts each time a save asks about the changed file and returns whatever answer the test has
    // set at that moment.
    f.Archive.OnFileChanged = [&] {
        ++asked;
        return answer;
    };
    // Saves of this editor alone never ask.
    f.View.Type(TPane::Script, "SELECT 11;");
    f.Model.Save();
    EXPECT_EQ(asked, 0);

    ReplaceBehindTheBack(f.Path());
    f.View.Type(TPane::Script, "SELECT 12;");
    // With Cancel, Save throws EProjectChanged. The pane and the model stay modified, and the file
    // keeps the other writer's steps.
    EXPECT_THROW(f.Model.Save(), EProjectChanged);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f.View.Pane(TPane::Script).Modified);
    EXPECT_TRUE(f.Model.Modified());
    EXPECT_EQ(SavedNames(f.Path()), (std::vector<std::string>{"A", "Obcy"}));

    // Overwrite: this editor's copy replaces the other one.
    answer = TChangedFileAnswer::Overwrite;
    // Overwrite writes the editor's copy, so "Obcy" disappears from the file.
    f.Model.Save();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f.Model.Modified());
    EXPECT_EQ(SavedNames(f.Path()), (std::vector<std::string>{"A"}));
}

TEST(UnsavedWork, SaveAsAfterAChangeOnDiskWritesThisEditorsCopy)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    f.Add("B", "SELECT 2;");
    ReplaceBehindTheBack(f.Path());
    f.View.Type(TPane::Script, "SELECT 22;");
    const std::string target = f.Dir / "moja.upr";
    // SaveAs makes the target the project's file and writes the editor's steps, including the text
    // typed into the shown step B.
    f.Model.SaveAs(target);
    EXPECT_EQ(f.Project.FileName, target);
    EXPECT_EQ(SavedNames(target), (std::vector<std::string>{"A", "B"}));
    TUpdateProject p;
    TRecordingHost host;
    TQuietUi ui;
    TProjectArchive copy(p, host, ui);
    copy.OpenProject(target);
    // The stored script text ends with CRLF even though the step was added without one.
    EXPECT_EQ(copy.ReadStepTexts(0).Script, "SELECT 1;\r\n");
    EXPECT_EQ(copy.ReadStepTexts(1).Script, "SELECT 22;\r\n");
    // The other program's project stays as it wrote it.
    EXPECT_EQ(SavedNames(f.Path()), (std::vector<std::string>{"A", "B", "Obcy"}));
}

TEST(UnsavedWork, ReloadDropsThisEditorsChanges)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    ReplaceBehindTheBack(f.Path());
    f.View.Type(TPane::Script, "SELECT 99;");
    // Reload reads the file again. The typed text is discarded, "Obcy" appears, and the pane shows
    // A's stored script.
    f.Model.ReloadProject();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"A", "Obcy"}));
    EXPECT_EQ(f.View.Pane(TPane::Script).Text, "SELECT 1;\r\n");
    EXPECT_FALSE(f.Model.Modified());
}

TEST(UnsavedWork, ProjectThatCannotBeOpenedLeavesThePreviousOneOpen)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    f.Add("B", "SELECT 2;");
    // MoveUp leaves the order B, A unsaved, and that order must survive the failed open.
    f.Model.MoveUp();
    const std::string notAProject = f.Dir / "tekst.upr";
    std::ofstream(notAProject) << "to nie jest projekt";
    // Opening a file that is not a project throws EArchiveError. FileName, step order and Modified
    // stay as they were, and a later Save still writes B, A to the original path.
    EXPECT_THROW(f.Model.OpenProject(notAProject), EArchiveError);
    EXPECT_EQ(f.Project.FileName, f.Path());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(f.Model.Modified());
    f.Model.Save();
    EXPECT_EQ(SavedNames(f.Path()), (std::vector<std::string>{"B", "A"}));
}

TEST(UnsavedWork, StepOverTheSizeLimitKeepsThePreviousStepInThePanes)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    f.Add("B", std::string(4000, 'x'));
    // The limit is below the 4000 bytes of B's script, so reading B fails.
    f.Archive.MaxEntrySize = 1000;
    f.Model.Select(0);
    // The failed Select leaves the model's selection, the list row and the pane all on A.
    EXPECT_THROW(f.Model.Select(1), EArchiveError);
    EXPECT_EQ(f.Model.Selected(), 0);
    EXPECT_EQ(f.View.SelectedRow, 0);
    EXPECT_EQ(f.View.Pane(TPane::Script).Text, "SELECT 1;\r\n");
}

} // namespace
} // namespace krk::test
