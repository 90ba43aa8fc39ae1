// Export then import gives back every entry byte for byte (names, contents,
// comments) and the step order: the demo, a project written by Info-ZIP
// with every kind of entry, an irregular one, and empty projects. The
// comparison is made by Python's ZIP reader. Also: what export and import
// refuse, and that a refused import leaves the project file as it was.

#include "ToolTestSupport.h"

#include "project/ArchiveFileSource.h"
#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Ui.h"

#include <gmock/gmock.h>

#include <functional>

using namespace krk;
using namespace krk::tooltest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The demo project folder in the source tree; the export of its imported project must match these
// files byte for byte.
const std::string kDemo = std::string(KROKOWNIK_SOURCE_DIR) + "/examples/demo";

// Turns a UTF-8 literal into Windows-1250 bytes, the form the tests give names and texts inside
// the archive.
std::string Cp(const char* utf8)
{
    return Utf8ToCp1250(utf8);
}

// The files of a folder, by path relative to it, with their bytes.
std::map<std::string, std::string> FolderFiles(const std::string& dir)
{
    // A std::map is sorted by path, so two folders compare equal only with the same set of paths
    // and the same bytes in each, whatever order the directory walk takes.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = ReadBytes(e.path().string());
    return files;
}

// 40 rounds of 256 bytes give 10240 bytes; the char cast keeps i * 7 + round modulo 256, e.g.
// round 1, i = 37 gives 260, stored as 4. The result is the same on each call, so its Md5Key is
// the same too.
std::string BinaryBytes()
{
    std::string s;
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 256; ++i)
            s.push_back(static_cast<char>(i * 7 + round));
    return s;
}

// Each entry is name, data and archive comment. Together they hold a step name with a trailing
// space, scripts with and without a final line end, mixed LF and CR line ends, bytes with no text
// form, an empty script, an external .HASH file whose comment is its file name, a description of
// no step, and a non-ASCII entry name.
std::vector<TZipEntry> EveryKindOfEntry()
{
    return {
        {"Nazwy.lst", Cp("Tabele [1.0]\r\nDane Łódź [1.1]\r\nKońcowy \r\n"), ""},
        {"NazwyPlikow.lst", "P100\r\nP200\r\nP300\r\n", ""},
        {"DefinicjeWarunkowe.lst", "PELNE\r\nDEMO\r\n", ""},
        {"DefinicjeWarunkoweW.lst", "1\r\n0\r\n", ""},
        {"TableNames.lst", "KLIENCI\r\nFAKTURY\r\n", ""},
        {"P100.sql", "CREATE TABLE T (A INTEGER);\r\nCOMMIT;", ""},
        {"O100.sql", Cp("Opis: zażółć gęślą jaźń\r\n"), ""},
        {"K100.sql", "komentarz\n z LF\r\ni CR\r", ""},
        {"P200.sql", "INSERT INTO T VALUES ('\x81\x98');\r\n\tCOMMIT;\r\n\r\n", ""},
        {"P300.sql", "", ""},
        {Md5Key(BinaryBytes()) + ".HASH", BinaryBytes(), Cp("logo zespołu.png")},
        {"O999.sql", "opis usuni\xEAtego kroku\r\n", "stary opis"},
        {Cp("Żółw.txt"), "x", ""},
    };
}

TEST(RoundTrip, DemoFolderAndProjectComeBackExactly)
{
    TTempFolder t("krk-projecttool");
    ASSERT_EQ(Tool({"import", kDemo, t / "a.upr"}).Code, 0);
    {
        // The block ends the opened project's lifetime before the tool works on the same file
        // again.
        projecttool::TOpenedProject p(t / "a.upr");
        ASSERT_EQ(p.Project.StepCount(), 3);
        EXPECT_EQ(p.Project.Steps[1].Name, "Dane [1.0.0.2]");
        // Inside the archive the script keeps its CRLF line ends, and the blank line between
        // statements stays.
        EXPECT_THAT(p.Archive->ReadStepTexts(0).Script, ::testing::StartsWith("CREATE DATABASE 'demo.fdb'"));
        EXPECT_THAT(p.Archive->ReadStepTexts(0).Script, HasSubstr(";\r\n\r\nCREATE TABLE"));
    }
    auto r = Tool({"export", t / "a.upr", t / "folder"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    // The exported folder is the demo folder again; b.upr, imported from that export, must then
    // hold the entries of a.upr.
    EXPECT_EQ(FolderFiles(t / "folder"), FolderFiles(kDemo));
    ASSERT_EQ(Tool({"import", t / "folder", t / "b.upr"}).Code, 0);
    ExpectSameEntries(t / "a.upr", t / "b.upr");
}

TEST(RoundTrip, InfoZipProjectWithEveryKindOfEntry)
{
    TTempFolder t("krk-projecttool");
    WriteInfoZipProject(t / "zip.upr", EveryKindOfEntry());
    auto r = Tool({"export", t / "zip.upr", t / "folder"});
    ASSERT_EQ(r.Code, 0) << r.Err;

    // The readable layout: the order file, the texts, the rest as bytes.
    const std::string L = "\xE2\x9F\xA8", R = "\xE2\x9F\xA9";
    // Each key of NazwyPlikow.lst is paired by line with a name of Nazwy.lst as KEY TAB NAME, and
    // CRLF becomes LF. The trailing space of the third name is written as 20 between the markers,
    // so it survives editors that strip spaces.
    EXPECT_EQ(ReadBytes(t / "folder/steps.txt"),
              "P100\tTabele [1.0]\nP200\tDane \xC5\x81\xC3\xB3" "d\xC5\xBA [1.1]\nP300\tKo\xC5\x84" "cowy" + L + "20" + R + "\n");
    // P100.sql ends without a line end in the archive, so the export adds the "-" marker and then
    // a real LF.
    EXPECT_EQ(ReadBytes(t / "folder/steps/P100.sql"), "CREATE TABLE T (A INTEGER);\nCOMMIT;" + L + "-" + R + "\n");
    // The bytes 81 and 98 have no text form in the conversion, so each comes out as its hex
    // between the markers, while the tab and the blank line stay as they are.
    EXPECT_EQ(ReadBytes(t / "folder/steps/P200.sql"), "INSERT INTO T VALUES ('" + L + "81" + R + L + "98" + R + "');\n\tCOMMIT;\n\n");
    EXPECT_EQ(ReadBytes(t / "folder/steps/P300.sql"), "");
    // The definition names and their values, two lists paired by line, become NAME=value lines.
    EXPECT_EQ(ReadBytes(t / "folder/definitions.txt"), "PELNE=1\nDEMO=0\n");
    EXPECT_EQ(ReadBytes(t / "folder/tables.txt"), "KLIENCI\nFAKTURY\n");
    // Entries that are neither lists nor texts of a step go to files.txt as the entry name, then
    // TAB and the archive comment when there is one. O999.sql is here because no step has the key
    // 999.
    EXPECT_THAT(Lines(ReadBytes(t / "folder/files.txt")),
                ElementsAre(Md5Key(BinaryBytes()) + ".HASH\tlogo zespo\xC5\x82u.png", "O999.sql\tstary opis",
                            "\xC5\xBB\xC3\xB3\xC5\x82w.txt"));
    // External files are copied under files/ as raw bytes, with no conversion.
    EXPECT_EQ(ReadBytes(t / ("folder/files/" + Md5Key(BinaryBytes()) + ".HASH")), BinaryBytes());

    ASSERT_EQ(Tool({"import", t / "folder", t / "back.upr"}).Code, 0);
    ExpectSameEntries(t / "zip.upr", t / "back.upr");
    // A second round changes nothing in the folder.
    ASSERT_EQ(Tool({"export", t / "back.upr", t / "again"}).Code, 0);
    // Exporting the re-imported project gives the same folder, so a second round trip adds no
    // diff.
    EXPECT_EQ(FolderFiles(t / "again"), FolderFiles(t / "folder"));
}

TEST(RoundTrip, IrregularListsAndNamesAreKeptAsBytes)
{
    TTempFolder t("krk-projecttool");
    // Each entry breaks the plain layout one way: LF line ends with no final one, fewer keys than
    // names, a comment on a step's script, a name with a folder, a name that clashes with one the
    // export makes itself, a commented list, and an unreadable definition value.
    WriteInfoZipProject(t / "zip.upr", {
                                           {"Nazwy.lst", "A\nB", ""},        // LF, no last line end
                                           {"NazwyPlikow.lst", "P1\r\n", ""}, // fewer keys than names
                                           {"DefinicjeWarunkowe.lst", "X\r\n", ""},
                                           {"P1.sql", "COMMIT;\r\n", "a comment on a step entry"},
                                           {"sub/inner.txt", "in a folder", ""},
                                           {"entry-1", "a name the export also makes", ""},
                                           {"TableNames.lst", "T\r\n", "commented list"},
                                           // a value the program cannot read: export keeps it to be mended
                                           {"DefinicjeWarunkoweW.lst", "tak\r\n1\r\n", ""},
                                       });
    // check reports the unreadable definition value with exit code 2, yet export still goes ahead.
    EXPECT_EQ(Tool({"check", t / "zip.upr"}).Code, 2);
    ASSERT_EQ(Tool({"export", t / "zip.upr", t / "folder"}).Code, 0);
    EXPECT_FALSE(fs::exists(t / "folder/steps.txt"));
    EXPECT_FALSE(fs::exists(t / "folder/tables.txt"));
    ASSERT_EQ(Tool({"import", t / "folder", t / "back.upr"}).Code, 0);
    ExpectSameEntries(t / "zip.upr", t / "back.upr");
}

// The editor's archive host: only the editor writes a new project.
class TEditorHost : public projecttool::TQuietArchiveHost {
public:
    bool EditorMode() const override { return true; }
};

// A new project written by the program's own archive, as the editor starts
// one: the temporary project in folder.
struct TNewProject {
    // AppDir must be set before NewProject; the saved project then appears as undefined.upr in
    // that folder, which the tests rename. The members are declared project, host, zip, so project
    // and host are built before zip receives them.
    explicit TNewProject(const fs::path& folder)
    {
        zip.AppDir = folder.string();
        zip.NewProject();
    }
    TUpdateProject project;
    TEditorHost host;
    TProjectStore zip{project, host};
};

TEST(RoundTrip, EmptyProjects)
{
    TTempFolder t("krk-projecttool");
    // No entry at all, as a new project starts; and the lists of a saved one.
    WriteEmptyArchive(t / "none.upr");
    {
        TNewProject made(t.Path());
        TProjectStore& zip = made.zip;
        zip.SaveProject();
        zip.CloseArchive();
        fs::rename(t / "undefined.upr", t / "lists.upr");
    }
    // The archive with no entries and the one with only empty lists must each survive export and
    // import unchanged.
    for (const std::string name : {"none", "lists"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Tool({"export", t / (name + ".upr"), t / name}).Code, 0);
        ASSERT_EQ(Tool({"import", t / name, t / (name + "-back.upr")}).Code, 0);
        ExpectSameEntries(t / (name + ".upr"), t / (name + "-back.upr"));
    }
    EXPECT_EQ(FolderFiles(t / "none").size(), 2u); // format.txt, .gitattributes
    EXPECT_EQ(ReadBytes(t / "lists/steps.txt"), "");
    // The re-imported empty project shows every section heading with nothing under it.
    EXPECT_EQ(Tool({"show", t / "none-back.upr"}).Out, "Steps: 0\n\nDefinitions:\n\nTable names:\n\nExternal files:\n");
}

TEST(RoundTrip, ProjectWrittenByTheProgram)
{
    TTempFolder t("krk-projecttool");
    WriteBytes(t / "logo.png", BinaryBytes());
    {
        TNewProject made(t.Path());
        TUpdateProject& project = made.project;
        TProjectStore& zip = made.zip;
        for (int i = 0; i < 3; ++i) {
            // Three steps with the keys P500, P501 and P502, whose names carry the tags [1.0],
            // [1.1] and [1.2].
            project.Steps.push_back(TUpdateStep{0, Cp("Krok łódź ") + std::to_string(i) + " [1." + std::to_string(i) + "]",
                                                "P" + std::to_string(500 + i), {TCursor{}}});
            // The Save calls take no step, so CurrentStep selects the step whose script,
            // description and comment they write.
            project.CurrentStep = i;
            zip.SaveScriptText({"CONNECT 'baza.fdb';", "INSERT INTO T VALUES (" + std::to_string(i) + ");", "COMMIT;"});
            zip.SaveDescription({Cp("Opis kroku ż"), ""});
            zip.SaveComment({"uwaga"});
        }
        project.ConditionalDefinitions = {{"PELNE", 1}, {"DEMO", 0}};
        project.TableNames = {"KLIENCI"};
        // The assertion treats a non-empty result as the logo having been taken into the project.
        ASSERT_FALSE(TExternalFiles(zip).Add(t / "logo.png").empty());
        zip.RemoveStep(1); // leaves its description and comment behind
        zip.SaveProject();
        zip.CloseArchive();
        fs::rename(t / "undefined.upr", t / "program.upr");
    }
    ASSERT_EQ(Tool({"export", t / "program.upr", t / "folder"}).Code, 0);
    // Only P500 and P502 remain after RemoveStep(1).
    EXPECT_EQ(Lines(ReadBytes(t / "folder/steps.txt")).size(), 2u);
    // logo, O501.sql, K501.sql, and the settings that hold the project's identity
    EXPECT_EQ(Lines(ReadBytes(t / "folder/files.txt")).size(), 4u);
    ASSERT_EQ(Tool({"import", t / "folder", t / "back.upr"}).Code, 0);
    ExpectSameEntries(t / "program.upr", t / "back.upr");
}

TEST(RoundTrip, ExportNeedsAnEmptyOrAbsentFolder)
{
    TTempFolder t("krk-projecttool");
    ASSERT_EQ(Tool({"import", kDemo, t / "a.upr"}).Code, 0);
    WriteBytes(t / "full/keep.txt", "mine");
    auto r = Tool({"export", t / "a.upr", t / "full"});
    // Exit code 3 refuses the call itself, and keep.txt is still the only file there.
    EXPECT_EQ(r.Code, 3);
    EXPECT_THAT(r.Err, HasSubstr("is not empty"));
    EXPECT_EQ(FolderFiles(t / "full"), (std::map<std::string, std::string>{{"keep.txt", "mine"}}));
    // A target that is a file is refused in the same way.
    EXPECT_EQ(Tool({"export", t / "a.upr", t / "full/keep.txt"}).Code, 3);

    fs::create_directory(t / "empty");
    EXPECT_EQ(Tool({"export", t / "a.upr", t / "empty"}).Code, 0);
    EXPECT_EQ(FolderFiles(t / "empty"), FolderFiles(kDemo));
    // A project that does not exist gives code 3 with its path in the message, and neither the
    // output folder nor the project file is created.
    auto missing = Tool({"export", t / "missing.upr", t / "x"});
    EXPECT_EQ(missing.Code, 3);
    EXPECT_THAT(missing.Err, HasSubstr("missing.upr"));
    EXPECT_FALSE(fs::exists(t / "x"));
    EXPECT_FALSE(fs::exists(t / "missing.upr"));
}

TEST(RoundTrip, ImportReplacesAProjectOnlyWithForce)
{
    TTempFolder t("krk-projecttool");
    // Any existing file counts, even one that is not a project.
    WriteBytes(t / "p.upr", "not yet a project");
    auto r = Tool({"import", kDemo, t / "p.upr"});
    EXPECT_EQ(r.Code, 3);
    EXPECT_THAT(r.Err, HasSubstr("--force"));
    EXPECT_EQ(ReadBytes(t / "p.upr"), "not yet a project");
    // With --force the file is replaced by the same project a fresh import makes.
    EXPECT_EQ(Tool({"import", "--force", kDemo, t / "p.upr"}).Code, 0);
    ASSERT_EQ(Tool({"import", kDemo, t / "demo.upr"}).Code, 0);
    ExpectSameEntries(t / "p.upr", t / "demo.upr");
}

TEST(RoundTrip, AFailedWriteLeavesTheOldProject)
{
    TTempFolder t("krk-projecttool");
    WriteBytes(t / "p.upr", "the old project");
    fs::create_directory(t / "not-a-file");
    // The entry's data cannot be read when the archive is written.
    std::vector<projecttool::TRawEntry> entries = {{"P1.sql", {}, "COMMIT;\r\n", {}},
                                                   {"A.HASH", {}, {}, t / "not-a-file"}};
    EXPECT_THROW(projecttool::WriteProjectFile(entries, t / "p.upr", true), projecttool::EToolError);
    EXPECT_EQ(ReadBytes(t / "p.upr"), "the old project");
    // p.upr is the only file left, so no temporary file remains beside it.
    EXPECT_EQ(FolderFiles(t.Path()).size(), 1u) << "a leftover";
    // A trailing slash names the same folder.
    ASSERT_EQ(Tool({"import", kDemo + "/", t / "demo.upr"}).Code, 0);
    ASSERT_EQ(Tool({"export", t / "demo.upr", t / "out/"}).Code, 0);
    EXPECT_EQ(FolderFiles(t / "out"), FolderFiles(kDemo));
    // The exported folder is readable by others, so export does not create it with a tighter mode.
    EXPECT_EQ(fs::status(t / "out").permissions() & fs::perms::others_read, fs::perms::others_read);
}

// Each case spoils a good folder one way; import refuses it with exit
// code 2, and the project it was to replace stays as it was.
TEST(RoundTrip, ImportRefusesFoldersThatTrickOrLose)
{
    TTempFolder t("krk-projecttool");
    WriteInfoZipProject(t / "zip.upr", EveryKindOfEntry());
    ASSERT_EQ(Tool({"export", t / "zip.upr", t / "good"}).Code, 0);
    // The good files.txt; each case appends its own lines to it.
    const std::string files = ReadBytes(t / "good/files.txt");
    // One more file, listed under the entry name given.
    auto listAs = [&](const std::string& d, const std::string& entryName) {
        WriteBytes(d + "/files/extra.bin", "x");
        WriteBytes(d + "/files.txt", files + "extra.bin\tc\t" + entryName + "\n");
    };
    const std::string steps = ReadBytes(t / "good/steps.txt");
    const std::string L = "\xE2\x9F\xA8", R = "\xE2\x9F\xA9";
    struct TCase {
        std::string what;
        std::function<void(const std::string&)> spoil;
        std::string message;
    };
    std::vector<TCase> cases = {
        {"a file outside the folder", [&](const std::string& d) { WriteBytes(d + "/files.txt", files + "../zip.upr\t\n"); },
         "is not a plain file name"},
        {"an entry name leading out",
         [&](const std::string& d) { listAs(d, "../../etc/passwd"); },
         "leads out of its folder"},
        {"an absolute entry name",
         [&](const std::string& d) { listAs(d, "/etc/passwd"); },
         "is absolute"},
        {"a drive letter", [&](const std::string& d) { listAs(d, "C:x"); },
         "is absolute"},
        {"a link", [&](const std::string& d) { fs::create_symlink("/etc/hostname", d + "/files/link"); }, "links"},
        {"a step file of no step", [&](const std::string& d) { WriteBytes(d + "/steps/P999.sql", "x\n"); },
         "no step of steps.txt"},
        {"an unknown file", [&](const std::string& d) { WriteBytes(d + "/README.md", "x\n"); }, "not part of"},
        {"no format file", [&](const std::string& d) { fs::remove(d + "/format.txt"); }, "format.txt"},
        {"a listed file that is missing", [&](const std::string& d) { fs::remove(d + "/files/O999.sql"); },
         "does not exist"},
        {"a file nobody lists", [&](const std::string& d) { WriteBytes(d + "/files/extra.bin", "x"); },
         "not listed in files.txt"},
        {"one entry twice", [&](const std::string& d) { listAs(d, "P100.sql"); },
         "also comes from"},
        {"a broken text", [&](const std::string& d) { WriteBytes(d + "/steps/P100.sql", "a\n\xE2\x82\xBD\n"); },
         "steps/P100.sql: line 2: the character U+20BD"},
        {"a step line with two TABs", [&](const std::string& d) { WriteBytes(d + "/steps.txt", "P100\tTabele\tx\n"); },
         "steps.txt: line 1"},
        {"a blank line in the step list", [&](const std::string& d) { WriteBytes(d + "/steps.txt", steps + "\n"); },
         "steps.txt: line 4: expected KEY TAB NAME"},
        {"a conflict left by git",
         [&](const std::string& d) {
             // Git's conflict markers, caught on the first line they appear.
             WriteBytes(d + "/steps.txt", "<<<<<<< HEAD\n" + steps + "=======\nP100\tX\n>>>>>>> other\n");
         },
         "steps.txt: line 1: a git conflict marker"},
        {"a key listed twice", [&](const std::string& d) { WriteBytes(d + "/steps.txt", steps + "P100\tAgain\n"); },
         "steps.txt: line 4: the key \"P100\" is also the key of line 1"},
        {"a key without its script", [&](const std::string& d) { WriteBytes(d + "/steps.txt", steps + "P400\tNew\n"); },
         "steps.txt: line 4: no script for the key \"P400\""},
        {"a line break in a step name",
         [&](const std::string& d) { WriteBytes(d + "/steps.txt", "P100\tA" + L + "0A" + R + "B\nP200\tx\nP300\ty\n"); },
         "steps.txt: line 1: a value holds a line break"},
        {"a line break in a definition",
         [&](const std::string& d) { WriteBytes(d + "/definitions.txt", "PELNE=1" + L + "0D" + R + "\nDEMO=0\n"); },
         "definitions.txt: line 1: a value holds a line break"},
        {"a definition value the program refuses",
         [&](const std::string& d) { WriteBytes(d + "/definitions.txt", "PELNE=yes\nDEMO=0\n"); },
         "definitions.txt: line 1: the value \"yes\" is not a whole number"},
        {"a line break in a table name",
         [&](const std::string& d) { WriteBytes(d + "/tables.txt", "KLIENCI" + L + "0A" + R + "X\n"); },
         "tables.txt: a table name holds a line break"},
        {"a zero byte in an entry name", [&](const std::string& d) { listAs(d, "a" + L + "00" + R + "b"); },
         "holds the byte 00"},
    };
    // Reserved device names, the characters ? * | and a trailing dot. The lambda copies name
    // because it runs after the loop variable is gone.
    for (const std::string name : {"CON", "aux.txt", "x?", "a*b", "trail.", "with|pipe"})
        cases.push_back({"a name Windows cannot hold",
                         [&, name](const std::string& d) {
                             WriteBytes(d + "/files/" + name, "x");
                             WriteBytes(d + "/files.txt", files + name + "\n");
                         },
                         "Windows cannot hold"});
    // The project that a refused import must leave untouched.
    WriteBytes(t / "p.upr", "the old project");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the good folder, so one case's damage never
        // reaches the next.
        const std::string dir = t / "case";
        fs::remove_all(dir);
        fs::copy(t / "good", dir, fs::copy_options::recursive);
        c.spoil(dir);
        // With --force the import would replace p.upr, so each refusal has to come before anything
        // is written.
        auto r = Tool({"import", dir, t / "p.upr", "--force"});
        EXPECT_EQ(r.Code, 2) << r.Err;
        EXPECT_THAT(r.Err, HasSubstr(c.message));
        // The whole error is exactly one line.
        EXPECT_EQ(Lines(r.Err).size(), 1u);
        EXPECT_EQ(ReadBytes(t / "p.upr"), "the old project");
    }
    // No save leftover whose name holds "krksave" may remain after the refusals.
    EXPECT_EQ(FolderFiles(t.Path()).count("p.upr"), 1u);
    for (const auto& e : fs::directory_iterator(t.Path()))
        EXPECT_THAT(e.path().filename().string(), ::testing::Not(HasSubstr("krksave"))) << "a leftover";
}

// What import leaves alone, and where it never writes.
TEST(RoundTrip, ImportIgnoresDotFilesAndKeepsOffItsInput)
{
    TTempFolder t("krk-projecttool");
    WriteInfoZipProject(t / "zip.upr", EveryKindOfEntry());
    ASSERT_EQ(Tool({"export", t / "zip.upr", t / "d"}).Code, 0);
    // Dot files at the top and inside steps/ and files/ count neither as unknown nor as unlisted
    // files.
    for (const std::string dot : {".DS_Store", "steps/.P100.sql.swp", "files/.DS_Store"})
        WriteBytes(t / ("d/" + dot), "x");
    ASSERT_EQ(Tool({"import", t / "d", t / "back.upr"}).Code, 0);
    ExpectSameEntries(t / "zip.upr", t / "back.upr");

    // Never over a file of the folder being read.
    const std::string hash = Md5Key(BinaryBytes()) + ".HASH";
    // Each target lies inside the folder being read, "steps/../x.upr" too once the path is
    // resolved, so each is refused with code 3 even with --force.
    for (const std::string& inside : {"files/" + hash, std::string("new.upr"), std::string("steps/../x.upr")}) {
        SCOPED_TRACE(inside);
        auto r = Tool({"import", t / "d", t / ("d/" + inside), "--force"});
        EXPECT_EQ(r.Code, 3);
        EXPECT_THAT(r.Err, HasSubstr("inside the folder"));
    }
    // The refused targets are untouched: the listed file keeps its bytes and new.upr is never
    // made.
    EXPECT_EQ(ReadBytes(t / ("d/files/" + hash)), BinaryBytes());
    EXPECT_FALSE(fs::exists(t / "d/new.upr"));

    // --force on a link replaces the file it points to; the link stays.
    WriteBytes(t / "real.upr", "old");
    fs::create_symlink(t / "real.upr", t / "link.upr");
    // Without --force the existing link counts as an existing project.
    EXPECT_EQ(Tool({"import", t / "d", t / "link.upr"}).Code, 3);
    ASSERT_EQ(Tool({"import", t / "d", t / "link.upr", "--force"}).Code, 0);
    EXPECT_TRUE(fs::is_symlink(t / "link.upr"));
    ExpectSameEntries(t / "zip.upr", t / "real.upr");
}

} // namespace
