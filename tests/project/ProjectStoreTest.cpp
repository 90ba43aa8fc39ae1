/*
 * Tests TProjectStore, which keeps a project's step lists, scripts, descriptions and comments as
 * entries of a password-protected ZIP archive. The fixture builds projects through the store's own
 * save calls and reopens them with a second store to check entry contents and CRLF line ends.
 * Further cases cover which entries each save touches and how the list entries are parsed,
 * including value lists that are refused. They also cover the temporary project in the program
 * folder, backups made only by editor opens, buffered updates with cancel, write failures, Save As
 * and the password setting.
 */
#include "ArchiveTestSupport.h"

#include "project/ArchiveFileSource.h"

#include <algorithm>
#include <regex>
#include <sys/stat.h>

namespace krk::test {
namespace {

namespace fs = std::filesystem;

// One step for Build: its name, its key, and the lines of its three panes. Empty description or
// comment lists are not saved at all.
struct TStepFixture {
    std::string Name;
    std::string Key;
    std::vector<std::string> Script;
    std::vector<std::string> Description;
    std::vector<std::string> Comment;
};

class ProjectStoreTest : public ::testing::Test {
protected:
    // The temporary project and its checks use AppDir, so pointing it at the test folder keeps
    // every file inside it.
    ProjectStoreTest() { archive.AppDir = dir.Path(); }

    // A project written through the archive's own save operations.
    void Build(const std::string& path, const std::vector<TStepFixture>& steps)
    {
        // The path does not exist yet, and the saves below write the new project into it.
        archive.OpenProject(path);
        // All steps are listed first, each with number 0, so that the saves below write lists that
        // hold every step.
        for (const auto& s : steps)
            project.Steps.push_back(TUpdateStep{0, s.Name, s.Key, {}});
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Saves act on CurrentStep, so it is set to each step in turn before that step's panes
            // are written.
            project.CurrentStep = static_cast<int>(i);
            // The script is saved even when empty, which gives the third step a script entry with
            // no text.
            ASSERT_TRUE(archive.SaveScriptText(steps[i].Script));
            if (!steps[i].Description.empty())
                archive.SaveDescription(steps[i].Description);
            if (!steps[i].Comment.empty())
                archive.SaveComment(steps[i].Comment);
        }
    }

    std::vector<TStepFixture> ThreeSteps() const
    {
        // The first step has a tag and all three panes. The second has no tag, a two-line
        // description and no comment. The third has a tag with Polish letters converted by Cp, an
        // empty script and only a comment.
        return {{"Tabele [1.0]", "P100", {"CREATE TABLE A (X INTEGER);", "COMMIT;"}, {"Opis A"}, {"Uwagi A"}},
                {"Widoki", "P200", {"CREATE VIEW V AS SELECT 1 FROM RDB$DATABASE;"}, {"Opis B", "drugi"}, {}},
                {Cp("Poprawka łączy [1.2.1]"), "P300", {}, {}, {Cp("Źródło: żółw")}}};
    }

    TTempFolder dir{"krk-archive"};
    TUpdateProject project;
    TTestHost host;
    // Declared after the project and host it is given, so both are built before the store.
    TProjectStore archive{project, host};
};

TEST_F(ProjectStoreTest, SavedProjectReopensWithListsNumbersAndTexts)
{
    std::string path = dir / "projekt.upr";
    Build(path, ThreeSteps());
    // Saves report progress to the host. Only the form of the last message is checked: the word, a
    // bracketed number in plain or exponent notation, and a trailing space.
    ASSERT_FALSE(host.Progress.empty());
    EXPECT_TRUE(std::regex_match(host.Progress.back(), std::regex(R"(Uaktualnianie \[[0-9.e+-]+\] )")))
        << host.Progress.back();
    // A value other than 0 and 1 (7) must be stored and read back unchanged.
    project.ConditionalDefinitions = {{"DEMO", 1}, {"PL", 0}, {"ODD", 7}};
    project.TableNames = {"KLIENCI", "FAKTURY"};
    archive.SaveProject();
    archive.CloseArchive();

    // A second project and store read what the first one wrote, so nothing comes from memory.
    TUpdateProject reopened;
    TTestHost batch(false);
    TProjectStore reader(reopened, batch);
    reader.OpenProject(path);
    ASSERT_EQ(reopened.StepCount(), 3);
    // ItemText puts the step's number, counted from 1, before the name.
    EXPECT_EQ(reopened.Steps[0].ItemText(), "1 Tabele [1.0]");
    EXPECT_EQ(reopened.Steps[1].ItemText(), "2 Widoki");
    EXPECT_EQ(reopened.Steps[2].ItemText(), "3 " + Cp("Poprawka łączy [1.2.1]"));
    EXPECT_EQ(reopened.Steps[2].Key, "P300");
    // Each reopened step carries one cursor, on pane 0.
    ASSERT_EQ(reopened.Steps[0].Cursors.size(), 1u);
    EXPECT_EQ(reopened.Steps[0].Cursors[0].PaneId, 0);

    // Names and keys are kept as CRLF lists with one line per step in step order, and the
    // definition values are kept as a list of their own.
    EXPECT_EQ(*reader.ReadEntry("Nazwy.lst"), "Tabele [1.0]\r\nWidoki\r\n" + Cp("Poprawka łączy [1.2.1]") + "\r\n");
    EXPECT_EQ(*reader.ReadEntry("NazwyPlikow.lst"), "P100\r\nP200\r\nP300\r\n");
    EXPECT_EQ(*reader.ReadEntry("DefinicjeWarunkoweW.lst"), "1\r\n0\r\n7\r\n");

    TStepTexts first = reader.ReadStepTexts(0);
    // Every pane line, the last one too, is ended with CRLF when saved.
    EXPECT_EQ(first.Script, "CREATE TABLE A (X INTEGER);\r\nCOMMIT;\r\n");
    EXPECT_EQ(SplitLines(first.Description), std::vector<std::string>{"Opis A"});
    EXPECT_EQ(SplitLines(reader.ReadStepTexts(1).Description), (std::vector<std::string>{"Opis B", "drugi"}));
    TStepTexts third = reader.ReadStepTexts(2);
    // A saved empty script and a pane that was never saved both read back as an empty string.
    EXPECT_EQ(third.Script, "");
    EXPECT_EQ(third.Description, "");
    EXPECT_EQ(third.Comment, Cp("Źródło: żółw") + "\r\n");

    ASSERT_EQ(reopened.ConditionalDefinitions.size(), 3u);
    EXPECT_EQ(reopened.ConditionalDefinitions[2].Name, "ODD");
    EXPECT_EQ(reopened.ConditionalDefinitions[2].Enabled, 7);
    EXPECT_EQ(reopened.TableNames, (std::vector<std::string>{"KLIENCI", "FAKTURY"}));
}

TEST_F(ProjectStoreTest, SavingOnePaneRewritesOnlyItsEntry)
{
    std::string path = dir / "p.upr";
    Build(path, ThreeSteps());
    // Raw entries are taken per name so that data can be compared entry by entry after the save.
    auto before = RawEntries(path);
    project.CurrentStep = 1;
    ASSERT_TRUE(archive.SaveDescription({"Nowy opis"}));
    auto after = RawEntries(path);

    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, entry] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        // The description of the step with key P200 is the entry O200.sql, the only one expected
        // to change.
        if (name == "O200.sql")
            EXPECT_NE(after[name].Data, entry.Data);
        else
            EXPECT_EQ(after[name].Data, entry.Data) << name << " was rewritten";
    }
    EXPECT_EQ(*archive.ReadEntry("O200.sql"), "Nowy opis\r\n");
}

TEST_F(ProjectStoreTest, StepCommandsTouchOnlyTheirEntries)
{
    std::string path = dir / "p.upr";
    Build(path, ThreeSteps());
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Names are sorted because the order of EntryNames is not relied on.
    auto names = sorted(archive.EntryNames());

    // Renaming changes no entry name.
    project.Steps[1].Name = "Widoki [2.0]";
    project.CurrentStep = 1;
    archive.SaveScriptText({"SELECT 1 FROM RDB$DATABASE;"});
    EXPECT_EQ(sorted(archive.EntryNames()), names);
    EXPECT_EQ(*archive.ReadEntry("Nazwy.lst"), "Tabele [1.0]\r\nWidoki [2.0]\r\n" + Cp("Poprawka łączy [1.2.1]") + "\r\n");

    // Removing deletes the script entry only; description and comment stay.
    archive.RemoveStep(0);
    EXPECT_FALSE(archive.EntryExists("P100.sql"));
    EXPECT_TRUE(archive.EntryExists("O100.sql"));
    EXPECT_TRUE(archive.EntryExists("K100.sql"));
    EXPECT_EQ(*archive.ReadEntry("NazwyPlikow.lst"), "P200\r\nP300\r\n");
    ASSERT_EQ(project.StepCount(), 2);
    // The remaining step is renumbered to 1 and the key list shrinks to match.
    EXPECT_EQ(project.Steps[0].ItemText(), "1 Widoki [2.0]");
}

TEST_F(ProjectStoreTest, SavesWithoutCurrentStepWriteNothing)
{
    std::string path = dir / "p.upr";
    Build(path, ThreeSteps());
    auto before = ReadFileBytes(path);
    // -1 means no current step: each save returns false and the file keeps its bytes.
    project.CurrentStep = -1;
    EXPECT_FALSE(archive.SaveScriptText({"x"}));
    EXPECT_FALSE(archive.SaveDescription({"x"}));
    EXPECT_FALSE(archive.SaveComment({"x"}));
    EXPECT_EQ(ReadFileBytes(path), before);
}

// One table row: raw list entries written straight into the archive, definitions given as a
// command line, and the expected steps and definitions flattened into strings.
struct TListCase {
    const char* Name;
    std::map<std::string, std::string> Entries;
    std::vector<std::string> CommandLine;
    std::vector<std::string> ExpectedSteps; // "name|key"
    std::vector<std::string> ExpectedDefinitions; // "name=value"
};

// Gives gtest the case name to print instead of a dump of the struct.
void PrintTo(const TListCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ProjectListTest : public ProjectStoreTest, public ::testing::WithParamInterface<TListCase> {};

TEST_P(ProjectListTest, ListsReadAsTheProjectHoldsThem)
{
    const TListCase& c = GetParam();
    std::string path = dir / "lists.upr";
    // WriteEntry bypasses the project model, so a list entry can hold any content, including
    // malformed content.
    archive.OpenProject(path);
    for (const auto& [name, content] : c.Entries)
        archive.WriteEntry(name, content);
    archive.CloseArchive();

    // Acts as a marker: a project without TableNames.lst must leave the earlier names in place.
    project.TableNames = {"EARLIER"};
    archive.OpenProject(path, c.CommandLine);
    std::vector<std::string> steps, definitions;
    for (const auto& s : project.Steps)
        steps.push_back(s.Name + "|" + s.Key);
    for (const auto& d : project.ConditionalDefinitions)
        definitions.push_back(d.Name + "=" + std::to_string(d.Enabled));
    EXPECT_EQ(steps, c.ExpectedSteps);
    EXPECT_EQ(definitions, c.ExpectedDefinitions);
    if (!c.Entries.count("TableNames.lst")) {
        EXPECT_EQ(project.TableNames, std::vector<std::string>{"EARLIER"}) << "a missing list keeps the table names";
    }
}

// CRLF, LF and CR all end a line, and a last line with no end still counts. A step without a key
// gets an empty one. A missing values list turns every definition off, and a short one turns off
// the rest. Command-line definitions are merged, so x=0 updates X and NEW is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectListTest,
    ::testing::Values(
        TListCase{"EmptyProject", {}, {}, {}, {}},
        TListCase{"LineEndsOfEveryKind",
                  {{"Nazwy.lst", "A\r\nB\nC\rD"}, {"NazwyPlikow.lst", "P1\r\nP2\r\nP3\r\nP4\r\n"}},
                  {},
                  {"A|P1", "B|P2", "C|P3", "D|P4"},
                  {}},
        TListCase{"FewerKeysThanNames", {{"Nazwy.lst", "A\r\nB\r\n"}, {"NazwyPlikow.lst", "P1\r\n"}}, {}, {"A|P1", "B|"}, {}},
        TListCase{"NoValuesListMeansAllOff", {{"DefinicjeWarunkowe.lst", "X\r\nY\r\n"}}, {}, {}, {"X=0", "Y=0"}},
        TListCase{"FewerValuesThanDefinitions",
                  {{"DefinicjeWarunkowe.lst", "X\r\nY\r\n"}, {"DefinicjeWarunkoweW.lst", "1\r\n"}},
                  {},
                  {},
                  {"X=1", "Y=0"}},
        TListCase{"CommandLineDefinitionsMerged",
                  {{"DefinicjeWarunkowe.lst", "X\r\n"}, {"DefinicjeWarunkoweW.lst", "1\r\n"}},
                  {"x=0", "NEW=1", "X=1"},
                  {},
                  {"X=0", "NEW=1"}},
        TListCase{"TableNamesReplaced", {{"TableNames.lst", "T1\r\nT2\r\n"}}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A values list the store refuses to read; MessagePart is text the error message must contain.
struct TBadListCase {
    const char* Name;
    std::string Definitions;
    std::string Values;
    const char* MessagePart;
};

void PrintTo(const TBadListCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BadListTest : public ProjectStoreTest, public ::testing::WithParamInterface<TBadListCase> {};

TEST_P(BadListTest, RefusedWithClearErrorAndNothingChanged)
{
    const TBadListCase& c = GetParam();
    std::string path = dir / "bad.upr";
    archive.OpenProject(path);
    archive.WriteEntry("Nazwy.lst", "Krok\r\n");
    archive.WriteEntry("DefinicjeWarunkowe.lst", c.Definitions);
    archive.WriteEntry("DefinicjeWarunkoweW.lst", c.Values);
    archive.CloseArchive();
    auto bytes = ReadFileBytes(path);
    // The refused open must leave this earlier step untouched.
    project.Steps = {TUpdateStep{1, "Earlier", "P9", {}}};

    // The open is tried in both modes. In neither may it succeed, rewrite the file or leave the
    // archive open.
    for (bool editor : {false, true}) {
        host.Editor = editor;
        try {
            archive.OpenProject(path);
            FAIL() << "opened";
        } catch (const EArchiveError& e) {
            // The message quotes the offending value and names the values list.
            EXPECT_NE(std::string(e.what()).find(c.MessagePart), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("DefinicjeWarunkoweW.lst"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(ReadFileBytes(path), bytes);
        ASSERT_EQ(project.StepCount(), 1);
        EXPECT_EQ(project.Steps[0].Name, "Earlier");
    }
}

// The cases are a word where a number belongs, an empty line, and more values than definitions.
INSTANTIATE_TEST_SUITE_P(Cases, BadListTest,
                         ::testing::Values(TBadListCase{"NotANumber", "X\r\nY\r\n", "1\r\ntak\r\n", "\"tak\""},
                                           TBadListCase{"EmptyLine", "X\r\nY\r\n", "1\r\n\r\n", "\"\""},
                                           TBadListCase{"ValueWithoutDefinition", "X\r\n", "1\r\n0\r\n", "\"0\""}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProjectStoreTest, TemporaryProjectIsAnEmptyZipAndOnlyInTheProgramFolder)
{
    // The fixture's host starts in editor mode here, and NewProject writes undefined.upr in AppDir
    // as an empty ZIP.
    archive.NewProject();
    std::string temp = dir / "undefined.upr";
    EXPECT_EQ(project.FileName, temp);
    EXPECT_EQ(ReadFileBytes(temp), EmptyArchiveBytes());
    // The script's exit code is the entry count, so 0 means the file opens as a ZIP and holds
    // nothing.
    EXPECT_EQ(RunShell("python3 -c 'import sys, zipfile; sys.exit(len(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
                       ShellQuote(temp)),
              0);

    // Work in the temporary project. Opened by name (a user's choice, or
    // /SCRIPTNAME) it keeps its content in both modes; only starting anew
    // empties it.
    project.Steps.push_back(TUpdateStep{0, "A", "P1", {}});
    project.CurrentStep = 0;
    archive.SaveScriptText({"SELECT 1 FROM RDB$DATABASE;"});
    EXPECT_GT(archive.EntryCount(), 0);
    const std::string saved = ReadFileBytes(temp);
    // Reopening the temporary project by name keeps its content in both modes and does not rewrite
    // the file.
    for (bool editor : {false, true}) {
        host.Editor = editor;
        archive.OpenProject(temp);
        EXPECT_EQ(project.StepCount(), 1);
        EXPECT_EQ(archive.ReadStepTexts(0).Script, "SELECT 1 FROM RDB$DATABASE;\r\n");
        archive.CloseArchive();
        EXPECT_TRUE(ReadFileBytes(temp) == saved);
    }
    // The temporary project is never backed up, even by an editor open.
    EXPECT_FALSE(fs::exists(dir / "Backups"));
    archive.NewProject();
    EXPECT_EQ(project.StepCount(), 0);
    EXPECT_EQ(ReadFileBytes(temp), EmptyArchiveBytes());

    // A batch run without a project writes no temporary project at all.
    fs::remove(temp);
    host.Editor = false;
    archive.NewProject();
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_TRUE(archive.ReadOnly());
    EXPECT_EQ(archive.EntryCount(), 0);
    EXPECT_EQ(project.StepCount(), 0);
    EXPECT_FALSE(fs::exists(temp));
    host.Editor = true;

    // A file of the same name elsewhere is a project like any other.
    fs::create_directories(dir / "inny");
    // The same file name outside AppDir is an ordinary project, and the editor open backs it up
    // beside it.
    std::string other = dir / "inny/undefined.upr";
    Build(other, {{"Krok", "P5", {"x"}, {}, {}}});
    archive.OpenProject(other);
    EXPECT_EQ(project.StepCount(), 1);
    EXPECT_TRUE(fs::exists(dir / "inny/Backups"));
}

TEST_F(ProjectStoreTest, LastEntryRemovedLeavesAValidEmptyArchive)
{
    std::string path = dir / "p.upr";
    archive.OpenProject(path);
    // Deleting the only entry must still write a valid, empty ZIP.
    archive.WriteEntry("only.txt", "x");
    archive.DeleteEntries("only.txt");
    EXPECT_EQ(ReadFileBytes(path), EmptyArchiveBytes());
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_EQ(archive.EntryCount(), 0);
}

TEST_F(ProjectStoreTest, EditorOpenMakesOneBackupBatchOpenChangesNothing)
{
    std::string path = dir / "p.upr";
    // Entries from another tool keep their own attributes until the editor marks them.
    WriteBytes(dir / "Nazwy.lst", "A\r\n");
    ASSERT_EQ(RunShell("cd " + ShellQuote(dir.Path()) + " && zip -q -P " + DefaultArchivePassword + " p.upr Nazwy.lst"), 0);
    auto bytes = ReadFileBytes(path);
    struct stat before {};
    ::stat(path.c_str(), &before);

    // A batch open is read-only. Writes throw, and the file keeps its inode and modification time,
    // so it is neither rewritten nor replaced.
    host.Editor = false;
    archive.OpenProject(path);
    EXPECT_EQ(project.StepCount(), 1);
    EXPECT_TRUE(archive.ReadOnly());
    EXPECT_THROW(archive.WriteEntry("x", "y"), EArchiveError);
    archive.CloseArchive();
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(dir / "Backups"));

    host.Editor = true;
    // Exactly one copy goes into Backups beside the project. Its name is the file name, a
    // timestamp with milliseconds, and ".bak".
    archive.OpenProject(path);
    std::vector<std::string> backups;
    for (const auto& e : fs::directory_iterator(dir / "Backups"))
        backups.push_back(e.path().filename().string());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(p\.upr\.\d{8}\.\d{6}\.\d{3}\.bak)"))) << backups[0];
    EXPECT_EQ(ReadFileBytes(dir / ("Backups/" + backups[0])), bytes);
}

TEST_F(ProjectStoreTest, EntryTimeIsRedOnlyForEntriesWrittenAfterOpening)
{
    std::string path = dir / "p.upr";
    Build(path, {{"A", "P1", {"x"}, {}, {}}});
    archive.OpenProject(path);
    project.CurrentStep = 0;
    ASSERT_TRUE(archive.SaveScriptText({"y"}));
    // EntryTime gives day.month.year hours:minutes. Red marks an entry written after
    // project.OpenTime.
    auto written = archive.EntryTime("P1.sql");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->Red);
    EXPECT_TRUE(std::regex_match(written->Text, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)"))) << written->Text;

    // Moving the open time an hour ahead makes the same entry no longer count as new. An unknown
    // entry gives an empty result.
    project.OpenTime = std::chrono::system_clock::now() + std::chrono::hours(1);
    EXPECT_FALSE(archive.EntryTime("P1.sql")->Red);
    EXPECT_FALSE(archive.EntryTime("P404.sql"));
}

TEST_F(ProjectStoreTest, OpenUpdateReadsBackAndCancelKeepsOldContent)
{
    std::string path = dir / "p.upr";
    archive.OpenProject(path);
    archive.WriteEntry("a.txt", "old");
    auto bytes = ReadFileBytes(path);

    // Between BeginUpdate and EndUpdate, writes stay in memory and are readable (names ignore
    // case: "B.TXT" finds b.txt). The file changes only at EndUpdate, and CancelUpdate drops the
    // writes.
    archive.BeginUpdate();
    archive.WriteEntry("a.txt", "new");
    archive.WriteEntry("b.txt", "added");
    EXPECT_EQ(*archive.ReadEntry("a.txt"), "new");
    EXPECT_EQ(*archive.ReadEntry("B.TXT"), "added");
    EXPECT_EQ(ReadFileBytes(path), bytes) << "nothing is written before the update ends";
    archive.CancelUpdate();
    EXPECT_EQ(*archive.ReadEntry("a.txt"), "old");
    EXPECT_FALSE(archive.EntryExists("b.txt"));
    EXPECT_EQ(ReadFileBytes(path), bytes);

    archive.BeginUpdate();
    archive.WriteEntry("a.txt", "newer");
    archive.EndUpdate();
    EXPECT_EQ(*archive.ReadEntry("a.txt"), "newer");
    // b.txt from the cancelled update must not reappear.
    EXPECT_EQ(archive.EntryNames(), std::vector<std::string>{"a.txt"});
}

TEST_F(ProjectStoreTest, FailedWriteReachesTheCallerAndKeepsTheProject)
{
    std::string path = dir / "p.upr";
    archive.OpenProject(path);
    archive.WriteEntry("a.txt", "old");

    // A name that the ZIP format cannot hold fails inside the update.
    EXPECT_THROW(archive.WriteEntry(std::string(70000, 'n'), "x"), EArchiveError);
    EXPECT_FALSE(archive.InUpdate());
    EXPECT_EQ(*archive.ReadEntry("a.txt"), "old");

    // The folder went away: the save cannot write its new file.
    fs::create_directories(dir / "sub");
    std::string inner = dir / "sub/p.upr";
    TUpdateProject other;
    TProjectStore second(other, host);
    second.OpenProject(inner);
    second.WriteEntry("a.txt", "old");
    // Moving the folder makes the write fail. The file under its new name still holds the old
    // content.
    fs::rename(dir / "sub", dir / "moved");
    EXPECT_THROW(second.WriteEntry("a.txt", "new"), EArchiveError);
    TProjectStore check(other, host);
    check.OpenProject(dir / "moved/p.upr");
    EXPECT_EQ(*check.ReadEntry("a.txt"), "old");
}

TEST_F(ProjectStoreTest, SaveAsMovesTheTemporaryProjectAndTellsWhenItWouldReplace)
{
    archive.NewProject();
    project.Steps.push_back(TUpdateStep{0, "A", "P1", {}});
    project.CurrentStep = 0;
    archive.SaveScriptText({"x"});

    std::string target = dir / "nowy.upr";
    // SaveAsReplaces only reports whether the target is another file that already exists. It asks
    // nothing and writes nothing.
    EXPECT_FALSE(archive.SaveAsReplaces(target));
    archive.SaveAs(target);
    EXPECT_EQ(project.FileName, target);
    EXPECT_EQ(archive.FileName(), target);
    // Saving the temporary project under a name moves it, so undefined.upr is gone.
    EXPECT_FALSE(fs::exists(dir / "undefined.upr"));
    EXPECT_EQ(*archive.ReadEntry("P1.sql"), "x\r\n");

    // The question is the caller's: the archive only says it is needed.
    std::string existing = dir / "cudzy.upr";
    WriteBytes(existing, "somebody else's file");
    EXPECT_TRUE(archive.SaveAsReplaces(existing));
    EXPECT_EQ(ReadFileBytes(existing), "somebody else's file");

    archive.SaveAs(existing);
    EXPECT_EQ(*archive.ReadEntry("P1.sql"), "x\r\n");
    // Saving onto an existing file copies the project there, and the earlier target keeps its
    // entries.
    EXPECT_EQ(RawEntries(target).size(), RawEntries(existing).size()) << "a copy, the original stays";

    // Saving onto itself needs no question and must not truncate the project.
    EXPECT_FALSE(archive.SaveAsReplaces(existing));
    archive.SaveAs(existing);
    EXPECT_EQ(*archive.ReadEntry("P1.sql"), "x\r\n");
}

TEST_F(ProjectStoreTest, PasswordIsASetting)
{
    std::string path = dir / "p.upr";
    // A password set before opening applies to every write, as the zip tool's own unzip confirms.
    archive.Password = "inne-haslo";
    archive.OpenProject(path);
    archive.WriteEntry("Nazwy.lst", "A\r\n");
    std::string out;
    EXPECT_EQ(RunShell("unzip -P inne-haslo -p " + ShellQuote(path) + " Nazwy.lst", &out), 0);
    EXPECT_EQ(out, "A\r\n");

    TUpdateProject other;
    TProjectStore reader(other, host);
    // A new store starts with the default password and cannot open a file written with another
    // one.
    EXPECT_EQ(reader.Password, std::string("w5t7g4m7p1x6a7o5o3x7l"));
    EXPECT_THROW(reader.OpenProject(path), EArchiveError);
}

TEST(ProjectTextTest, LinesSplitAndJoinLikeTheEditorPanes)
{
    // An empty text gives no lines, and a single final line end adds no empty line. "\n\r" counts
    // as two line ends, and JoinLines ends every line with CRLF. Description and comment entries
    // replace the key's first letter with O or K and add ".sql".
    EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitLines("a\r\n"), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitLines("a\n\rb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(JoinLines({"a", ""}), "a\r\n\r\n");
    EXPECT_EQ(DescriptionEntryName("P1234"), "O1234.sql");
    EXPECT_EQ(CommentEntryName("P1234"), "K1234.sql");
}

} // namespace
} // namespace krk::test
