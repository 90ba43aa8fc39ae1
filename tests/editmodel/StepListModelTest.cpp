/*
 * Drives the step list model through TModelFixture, whose fake view records pane texts, flags,
 * selection and caret, and checks what reaches the project file by reopening it read-only with
 * TSavedProject. Pane edits reach the file when a pane is left (ScriptExit, DescriptionExit,
 * CommentExit) or when another step is selected, while reordering changes only the rows until
 * Save. Entries are named from each step's key, so keys must stay put across renames and moves and
 * must never land on another step's leftover entries.
 */
#include "EditModelSupport.h"

#include "support/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace krk::test {
namespace {

class TBatchHost : public TArchiveHost {
public:
    // TSavedProject uses this host to open the file outside editor mode.
    bool EditorMode() const override { return false; }
};

// What another program sees in the project file: opened read-only, as a
// batch run opens it.
struct TSavedProject {
    explicit TSavedProject(const std::string& path)
    {
        archive.OpenProject(path);
        for (const auto& s : project.Steps) {
            names.push_back(s.Name);
            keys.push_back(s.Key);
        }
    }
    std::optional<std::string> Entry(const std::string& name) { return archive.ReadEntry(name); }

    // project and host are declared before archive, so both exist when archive is built bound to
    // them.
    TUpdateProject project;
    TBatchHost host;
    TProjectStore archive{project, host};
    std::vector<std::string> names, keys;
};

struct TAddCase {
    const char* Name;
    int Steps;       // steps before adding
    int Selected;    // -1: none
    int Expected;    // position of the new step
};

void PrintTo(const TAddCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AddStepPosition : public ::testing::TestWithParam<TAddCase> {};

TEST_P(AddStepPosition, NewStepLandsAfterTheSelectedOne)
{
    const TAddCase& c = GetParam();
    TModelFixture f;
    // Three steps with step 1 selected put the new one at 2; with none selected it goes last, at
    // 3.
    for (int i = 0; i < c.Steps; ++i)
        f.Add("S" + std::to_string(i));
    f.Model.Select(c.Selected);
    int at = f.Model.AddStep("Nowy", "SELECT 1;\r\n");
    EXPECT_EQ(at, c.Expected);
    EXPECT_EQ(f.Model.Selected(), c.Expected);
    EXPECT_EQ(f.View.SelectedRow, c.Expected);
    EXPECT_EQ(f.Project.Steps[static_cast<std::size_t>(at)].Name, "Nowy");
    // The new row shows its place at once, before the list is saved.
    EXPECT_EQ(f.Model.ItemText(at), std::to_string(at + 1) + " Nowy");
    for (int i = 0; i < f.Model.Count(); ++i)
        EXPECT_EQ(f.Model.Step(i).Number, i + 1) << i;
    // The view is not left suspended, and the new script sits in the pane marked modified, so
    // nothing is written until the pane is left.
    EXPECT_FALSE(f.View.Suspended);
    EXPECT_EQ(f.View.PaneText(TPane::Script), "SELECT 1;\r\n");
    EXPECT_TRUE(f.View.PaneModified(TPane::Script));

    // Leaving the pane writes the step: entry, lists, renumbered rows.
    f.Model.ScriptExit();
    EXPECT_FALSE(f.View.PaneModified(TPane::Script));
    EXPECT_EQ(f.Model.ItemText(at), std::to_string(at + 1) + " Nowy");
    TSavedProject saved(f.Path());
    ASSERT_EQ(saved.names.size(), static_cast<std::size_t>(c.Steps + 1));
    EXPECT_EQ(saved.names[static_cast<std::size_t>(at)], "Nowy");
    // The script entry is named from the step's key plus .sql, and the saved text keeps its CRLF.
    EXPECT_EQ(saved.Entry(saved.keys[static_cast<std::size_t>(at)] + ".sql"), "SELECT 1;\r\n");
}

INSTANTIATE_TEST_SUITE_P(Positions, AddStepPosition,
                         ::testing::Values(TAddCase{"EmptyProject", 0, -1, 0}, TAddCase{"NoneSelectedGoesLast", 3, -1, 3},
                                           TAddCase{"FirstSelected", 3, 0, 1}, TAddCase{"MiddleSelected", 3, 1, 2},
                                           TAddCase{"LastSelectedStaysLast", 3, 2, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StepListModel, NewKeyIsTickCountAndNeverReusesAnotherStepsEntries)
{
    TModelFixture f;
    // A fixed tick makes every key collide. A gets P4242 and B gets P4243. After A is removed, its
    // description entry still holds P4242, so C skips to P4244 instead of taking A's leftover
    // text.
    f.Model.Ticks = [] { return 4242u; };
    f.Add("A");
    EXPECT_EQ(f.Project.Steps[0].Key, "P4242");
    // A removed step leaves its description behind; the same tick must not
    // give a new step that description.
    f.Model.Select(0);
    f.View.Type(TPane::Description, "opis A");
    f.Model.DescriptionExit();
    f.Add("B");
    EXPECT_EQ(f.Project.Steps[1].Key, "P4243");
    f.Model.Select(0);
    ASSERT_TRUE(f.Model.RemoveStep());
    f.Model.Select(-1);
    f.Add("C");
    EXPECT_EQ(f.Project.Steps[1].Key, "P4244");
    EXPECT_EQ(f.View.PaneText(TPane::Description), "");
}

// Item is the expected list row; Taken is what RenameStep returns.
struct TRenameCase {
    const char* Name;
    std::string NewName;
    std::string Item;
    bool Taken = true;
};

void PrintTo(const TRenameCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RenameStep : public ::testing::TestWithParam<TRenameCase> {};

// A name is taken as typed; a blank one is refused and the old name (with
// its version tag) stays.
TEST_P(RenameStep, NameIsTakenAsTypedUnlessBlank)
{
    const TRenameCase& c = GetParam();
    TModelFixture f;
    f.Add("A");
    f.Add("B [1.1]");
    f.Model.Select(1);
    EXPECT_EQ(f.Model.RenameStep(c.NewName), c.Taken);
    const std::string name = c.Taken ? c.NewName : "B [1.1]";
    EXPECT_EQ(f.Model.ItemText(1), c.Item);
    if (c.Taken)
        EXPECT_EQ(f.View.StepName, "Skrypt aktualizacyjny \"" + name + "\"");
    TSavedProject saved(f.Path());
    EXPECT_EQ(saved.names, (std::vector<std::string>{"A", name}));
    // Renaming changes no entry name.
    EXPECT_EQ(saved.keys[1], f.Project.Steps[1].Key);
}

// Blanks inside or before a name are kept, so " x" shows as "2  x" with two spaces; empty and
// whitespace-only names are refused.
INSTANTIATE_TEST_SUITE_P(Names, RenameStep,
                         ::testing::Values(TRenameCase{"Empty", "", "2 B [1.1]", false},
                                           TRenameCase{"OnlyBlanks", " \t ", "2 B [1.1]", false},
                                           TRenameCase{"Blanks", "nowe  tabele [1.2]", "2 nowe  tabele [1.2]"},
                                           TRenameCase{"LeadingBlank", " x", "2  x"},
                                           TRenameCase{"PolishLetters", "\xA3\xF3" "d\xBF", "2 \xA3\xF3" "d\xBF"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StepListModel, MoveAtTheEndsDoesNothingAndNumbersFollowAtOnce)
{
    TModelFixture f;
    for (const char* n : {"A", "B", "C"})
        f.Add(n);
    f.Model.Select(2);
    // MoveDown on the last row and MoveUp on the first leave the order unchanged.
    f.Model.MoveDown();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"A", "B", "C"}));
    f.Model.Select(0);
    f.Model.MoveUp();
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"A", "B", "C"}));

    // Two moves down carry A from first to last, and the selection and the numbered rows follow at
    // once.
    f.Model.MoveDown();
    f.Model.MoveDown();
    EXPECT_EQ(f.Model.Selected(), 2);
    EXPECT_EQ(f.View.SelectedRow, 2);
    EXPECT_EQ(f.Items(), (std::vector<std::string>{"1 B", "2 C", "3 A"}));
    // Nothing written yet: the file keeps the old order.
    EXPECT_EQ(TSavedProject(f.Path()).names, (std::vector<std::string>{"A", "B", "C"}));

    f.Model.Save();
    EXPECT_EQ(f.Items(), (std::vector<std::string>{"1 B", "2 C", "3 A"}));
    TSavedProject saved(f.Path());
    EXPECT_EQ(saved.names, (std::vector<std::string>{"B", "C", "A"}));
    // The key moves with its step, so A's entries still belong to it after the new order is saved.
    EXPECT_EQ(saved.keys[2], f.Project.Steps[2].Key);
}

TEST(StepListModel, ExchangeKeepsTheSelectionOnItsItem)
{
    TModelFixture f;
    for (const char* n : {"A", "B", "C"})
        f.Add(n);
    f.Model.Select(0);
    // The selection stays on A: C B A puts it at 2, C A B puts it at 1, and swapping 0 and 2
    // leaves it at 1.
    f.Model.ExchangeSteps(2, 0);
    EXPECT_EQ(f.Model.Selected(), 2);
    f.Model.ExchangeSteps(2, 1);
    EXPECT_EQ(f.Model.Selected(), 1);
    f.Model.ExchangeSteps(0, 2);
    EXPECT_EQ(f.Model.Selected(), 1);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"B", "A", "C"}));
}

TEST(StepListModel, RemovalKeepsDescriptionAndCommentEntries)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    f.Add("B");
    f.Model.Select(0);
    f.View.Type(TPane::Description, "opis");
    f.Model.DescriptionExit();
    f.View.Type(TPane::Comment, "komentarz");
    f.Model.CommentExit();
    std::string key = f.Project.Steps[0].Key;

    // Removing deletes only the script entry. The description and comment stay in the file, which
    // is why new keys must avoid them.
    ASSERT_TRUE(f.Model.RemoveStep());
    EXPECT_EQ(f.Model.Selected(), -1);
    EXPECT_EQ(f.View.SelectedRow, -1);
    EXPECT_FALSE(f.View.ScriptEnabled);
    for (TPane pane : {TPane::Script, TPane::Description, TPane::Comment}) {
        EXPECT_EQ(f.View.PaneText(pane), "");
        EXPECT_FALSE(f.View.PaneModified(pane));
    }
    EXPECT_EQ(f.Items(), (std::vector<std::string>{"1 B"}));
    EXPECT_FALSE(f.Model.RemoveStep()); // nothing selected

    TSavedProject saved(f.Path());
    EXPECT_EQ(saved.names, (std::vector<std::string>{"B"}));
    EXPECT_FALSE(saved.Entry(ScriptEntryName(key)));
    EXPECT_EQ(saved.Entry(DescriptionEntryName(key)), "opis\r\n");
    EXPECT_EQ(saved.Entry(CommentEntryName(key)), "komentarz\r\n");
}

TEST(StepListModel, ShowingAStepLoadsItsEntriesAndRestoresTheCaret)
{
    TModelFixture f;
    f.Add("A", "CREATE TABLE Klienci (ID INTEGER);\r\nSELECT 1;\r\n");
    f.Add("B", "SELECT 2;");
    f.Model.Select(0);
    f.View.Type(TPane::Comment, "k1\nk2");
    f.Model.CommentExit();
    f.View.Caret = {5, 2};
    f.Model.ScriptExit();

    f.Model.Select(1);
    EXPECT_EQ(f.View.PaneText(TPane::Script), "SELECT 2;\r\n");
    EXPECT_EQ(f.View.PaneText(TPane::Comment), "");
    f.Model.Select(0);
    EXPECT_EQ(f.View.PaneText(TPane::Script), "CREATE TABLE Klienci (ID INTEGER);\r\nSELECT 1;\r\n");
    // The comment typed with LF comes back with CRLF between its lines.
    EXPECT_EQ(f.View.PaneText(TPane::Comment), "k1\r\nk2");
    EXPECT_EQ(f.View.Hint, CommentEntryName(f.Project.Steps[0].Key));
    EXPECT_EQ(f.View.StepName, "Skrypt aktualizacyjny \"A\"");
    EXPECT_EQ(f.View.Restored.back().Column, 5);
    EXPECT_EQ(f.View.Restored.back().Line, 2);
    EXPECT_FALSE(f.View.ReadOnly);
    EXPECT_TRUE(f.View.ScriptEnabled);
    EXPECT_TRUE(f.View.TimeRed);
    // The CREATE scan found the table once, however often the step is shown.
    EXPECT_EQ(std::count(f.Project.TableNames.begin(), f.Project.TableNames.end(), "Klienci"), 1);
}

TEST(StepListModel, CaretIsNotRememberedWhileASearchMovesOn)
{
    TModelFixture f;
    f.Add("A", "x");
    f.Model.Select(0);
    f.View.Caret = {3, 1};
    f.Model.ScriptExit();
    // While FindContinuation is set, ScriptExit leaves the stored caret alone, so the second
    // caret, 9,9, is not kept.
    f.Model.FindContinuation = true;
    f.View.Caret = {9, 9};
    f.Model.ScriptExit();
    f.Model.FindContinuation = false;
    EXPECT_EQ(f.Project.Steps[0].FindCursor(0)->Column, 3);
}

TEST(StepListModel, ChangedPaneIsWrittenBeforeAnotherStepIsShown)
{
    // A keyboard shortcut can change the step without the pane losing the
    // focus first; the edit must reach the project anyway.
    TModelFixture f;
    f.Add("A");
    f.Add("B");
    f.Model.Select(0);
    f.View.Type(TPane::Script, "zmiana \xB3\xF3" "d\xBC");
    f.View.Type(TPane::Description, "opis");
    // Selecting another step writes both modified panes of the old step before loading the new
    // one.
    f.Model.Select(1);
    TSavedProject saved(f.Path());
    EXPECT_EQ(saved.Entry(ScriptEntryName(f.Project.Steps[0].Key)), "zmiana \xB3\xF3" "d\xBC\r\n");
    EXPECT_EQ(saved.Entry(DescriptionEntryName(f.Project.Steps[0].Key)), "opis\r\n");
}

TEST(StepListModel, DescriptionExitWritesOnlyItsEntryOncePerChange)
{
    TModelFixture f;
    f.Add("A");
    f.Model.Select(0);
    f.View.Type(TPane::Description, "opis");
    f.Model.DescriptionExit();
    EXPECT_FALSE(f.View.PaneModified(TPane::Description));
    TSavedProject saved(f.Path());
    EXPECT_EQ(saved.Entry(DescriptionEntryName(f.Project.Steps[0].Key)), "opis\r\n");
    // Leaving the description pane writes no comment entry.
    EXPECT_FALSE(saved.Entry(CommentEntryName(f.Project.Steps[0].Key)));
}

TEST(StepListModel, NewProjectClearsAndSaveAsMovesTheTemporaryFile)
{
    TModelFixture f;
    // A new project is temporary and empty, and the view is read-only.
    f.Model.NewProject();
    EXPECT_TRUE(f.Model.IsTemporaryProject());
    EXPECT_EQ(f.Model.Count(), 0);
    EXPECT_TRUE(f.View.ReadOnly);
    f.Add("A", "SELECT 1;");
    std::string target = f.Dir / "nowy.upr";
    f.Model.SaveAs(target);
    EXPECT_FALSE(f.Model.IsTemporaryProject());
    EXPECT_EQ(f.Project.FileName, target);
    // SaveAs moves the temporary file, so no file named undefined.upr remains in the directory.
    EXPECT_FALSE(std::filesystem::exists(f.Dir / "undefined.upr"));
    TSavedProject saved(target);
    EXPECT_EQ(saved.names, (std::vector<std::string>{"A"}));
    EXPECT_EQ(saved.Entry(ScriptEntryName(saved.keys[0])), "SELECT 1;\r\n");
}

// The store only says why; the model tells the person, on every opening.
TEST(StepListModel, ProjectOpenedReadOnlyIsExplainedInABox)
{
    TModelFixture f;
    f.Add("A", "SELECT 1;");
    EXPECT_EQ(f.Ui.Count, 0);
    ::chmod(f.Path().c_str(), 0444);
    // With the file at mode 0444, opening shows the store's ReadOnlyReason in one box and the
    // project needs a name.
    f.Model.OpenProject(f.Path());
    EXPECT_EQ(f.Ui.Count, 1);
    EXPECT_EQ(f.Ui.LastText, f.Archive.ReadOnlyReason());
    EXPECT_NE(f.Ui.LastText.find("tylko do odczytu"), std::string::npos) << f.Ui.LastText;
    EXPECT_TRUE(f.Model.NeedsName());
    // Each reload of the read-only file shows the box again. After mode 0644 it opens writable, no
    // box appears and no name is needed.
    f.Model.ReloadProject();
    EXPECT_EQ(f.Ui.Count, 2);
    ::chmod(f.Path().c_str(), 0644);
    f.Model.ReloadProject();
    EXPECT_EQ(f.Ui.Count, 2);
    EXPECT_FALSE(f.Model.NeedsName());
}

TEST(StepListModel, SaveAsReplaceQuestionNamesTheFile)
{
    // The question quotes the target path in full.
    EXPECT_EQ(SaveAsReplaceQuestion("/dane/cudzy.upr"),
              Utf8ToCp1250("Plik \"/dane/cudzy.upr\" już istnieje. Czy zastąpić go bieżącym projektem?"));
}

TEST(StepListModel, OpenProjectShowsTheFirstStep)
{
    TModelFixture f;
    f.Add("A", "SELECT 'a';");
    f.Add("B", "SELECT 'b';");
    // Even with no selection before, opening selects the first step and loads its script.
    f.Model.Select(-1);
    f.Model.OpenProject(f.Path());
    EXPECT_EQ(f.Model.Selected(), 0);
    EXPECT_EQ(f.Items(), (std::vector<std::string>{"1 A", "2 B"}));
    EXPECT_EQ(f.View.PaneText(TPane::Script), "SELECT 'a';\r\n");
}

} // namespace
} // namespace krk::test
