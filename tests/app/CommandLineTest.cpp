/*
 * Tests how TKrokownikMain reads its command line and configuration files: switch parsing, value
 * conversion from the locale, batch-run refusals, exit codes and the log. Each fixture test works
 * in its own temporary folder holding a project file. It reads arguments through Read with a
 * TQuietUi that records any message box, then inspects the settings, the exit code and the
 * krokownik.log written into that folder. A batch run shows as ui.Count staying 0, because such
 * runs log instead of showing boxes.
 */
#include "app/KrokownikMain.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <gtest/gtest.h>

using namespace krk;
namespace fs = std::filesystem;

namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // InitSystemTools creates the shared instance only the first time, so every test may call
        // it.
        InitSystemTools();
        // The folder name joins the process id and the test name, so parallel test processes and
        // separate tests never share files; remove_all first clears anything an aborted run left.
        dir = fs::temp_directory_path() /
              ("krk-cmd-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        project = (dir / "p.upr").string();
        // An existing project file for the switches that need one.
        WriteFileAtomically(project, "x");
    }
    void TearDown() override
    {
        fs::remove_all(dir);
    }
    // Prepends the program name as the first argument, as a real command line has it; the ui is
    // the fixture's, so Count and LastText accumulate over every Read within one test.
    std::unique_ptr<TKrokownikMain> Read(std::vector<std::string> args)
    {
        args.insert(args.begin(), "krokownik");
        auto m = std::make_unique<TKrokownikMain>(nullptr, &ui, dir.string() + "/");
        m->ReadCommandLine(args);
        return m;
    }
    std::string Ini(const std::string& text)
    {
        std::string path = (dir / "a.ini").string();
        WriteFileAtomically(path, text);
        return path;
    }
    std::string LogText()
    {
        std::string path = (dir / "krokownik.log").string();
        // Empty when no log was written; tests delete the file between runs to see one run's lines
        // alone.
        return FileExists(path) ? ReadFileBytes(path) : std::string();
    }
    fs::path dir;
    std::string project;
    TQuietUi ui;
};

} // namespace

TEST_F(CommandLine, SwitchesIgnoreCaseAndValuesKeepIt)
{
    // Switch names match in any case, while values such as the database name and step names keep
    // theirs.
    auto m = Read({"/stepstart", "3", "/ScriptName", project, "/databasename", "Host:/Db.FDB", "/log", "/LogMax",
                   "/autorun", "/Silent", "/hwnd", "123", "/EditorUnlocked", "/STEPNAMESTART", "[1.0]",
                   "/stepnamestop", "[2.0]"});
    EXPECT_EQ(m->Settings().StartIndex, 3);
    EXPECT_EQ(m->Settings().ProjectFileName, project);
    EXPECT_EQ(m->Settings().DatabaseName, "Host:/Db.FDB");
    EXPECT_TRUE(m->Settings().LogSteps);
    EXPECT_TRUE(m->Settings().LogStatements);
    EXPECT_TRUE(m->Settings().Batch);
    EXPECT_TRUE(m->Settings().Silent);
    EXPECT_TRUE(m->Settings().EditorUnlocked);
    EXPECT_EQ(m->Settings().HostWindow, 123u);
    EXPECT_EQ(m->Settings().StartName, "[1.0]");
    EXPECT_EQ(m->Settings().StopName, "[2.0]");
    // The caption joins the project path and the database name in this fixed format.
    EXPECT_EQ(m->Project().Caption(), "Krokownik [" + project + "] [Baza : Host:/Db.FDB]");
}

// One parameterised case: the arguments plus the expected start index and host window.
struct ValueCase {
    const char* name;
    std::vector<std::string> args;
    std::int32_t startIndex;
    std::uint32_t hostWindow;
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineValues : public CommandLine, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(CommandLineValues, ReadsNumbers)
{
    auto m = Read(GetParam().args);
    EXPECT_EQ(m->Settings().StartIndex, GetParam().startIndex);
    EXPECT_EQ(m->Settings().HostWindow, GetParam().hostWindow);
}

// An unreadable number gives StartIndex -1 but HostWindow 0, a switch with no value acts like one
// with a bad value, a later switch overrides, and the window takes hexadecimal. In the last case
// /HWND takes "/STEPSTART" as its value, so "4" never becomes a start index. Each case's name
// becomes the test name, which googletest requires to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineValues,
    ::testing::Values(ValueCase{"defaults", {}, 0, 0},
                      ValueCase{"stepstart_not_a_number", {"/STEPSTART", "abc"}, -1, 0},
                      ValueCase{"stepstart_last_without_value", {"/STEPSTART"}, -1, 0},
                      ValueCase{"later_switch_overrides", {"/STEPSTART", "1", "/STEPSTART", "2"}, 2, 0},
                      ValueCase{"hwnd_not_a_number", {"/HWND", "x1"}, 0, 0},
                      ValueCase{"hwnd_hex", {"/HWND", "0x20"}, 0, 32},
                      ValueCase{"value_switch_swallows_next_switch", {"/HWND", "/STEPSTART", "4"}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, DefinitionsAndParametersAreUpperCasedWithoutDuplicates)
{
    // Entries are upper-cased whole before duplicates are dropped: "x=1" and "X=1" are one entry,
    // "x=2" differs in value and is kept, and "p=a" and "P=A" both become "P=A".
    auto m = Read({"/DEFINE", "x=1", "/DEFINE", "X=1", "/DEFINE", "x=2", "/PARAM", "p=a", "/PARAM", "P=A"});
    EXPECT_EQ(m->Settings().Definitions, (std::vector<std::string>{"X=1", "X=2"}));
    EXPECT_EQ(m->Settings().Parameters, (std::vector<std::string>{"P=A"}));
}

TEST_F(CommandLine, ConfigurationFileAppliesAtItsPosition)
{
    // Section names match in any case, and the [other] section's AUTORUN=1 changes nothing; unlike
    // /PARAM, a file parameter has only its name upper-cased.
    std::string ini = Ini("[setup]\r\nAUTORUN=0\r\nSTEPSTART=7\r\nDatabaseName=fromfile\r\nhwnd=0x10\r\n"
                          "[Params]\r\nx=Mixed Case\r\n[DEFINES]\r\nd=1\r\n[other]\r\nAUTORUN=1\r\n");
    auto before = Read({"/AUTORUN", "/PARAM", "lost=1", "/STEPSTART", "1", "/INI", ini});
    EXPECT_FALSE(before->Settings().Batch); // the file overrides earlier switches
    EXPECT_EQ(before->Settings().StartIndex, 7);
    EXPECT_EQ(before->Settings().DatabaseName, "fromfile");
    EXPECT_EQ(before->Settings().HostWindow, 16u);
    // The file's parameters replace those given before /INI, so "lost=1" is gone.
    EXPECT_EQ(before->Settings().Parameters, (std::vector<std::string>{"X=Mixed Case"}));
    EXPECT_EQ(before->Settings().Definitions, (std::vector<std::string>{"D=1"}));

    auto after = Read({"/INI", ini, "/AUTORUN", "/STEPSTART", "2"});
    EXPECT_TRUE(after->Settings().Batch); // later switches override the file
    EXPECT_EQ(after->Settings().StartIndex, 2);
}

TEST_F(CommandLine, EachSettingOnlyWhereItMayBeGiven)
{
    // The password is a file setting only; a switch of that name is unknown
    // and skipped alone, so its "value" is skipped as one more unknown word.
    auto m = Read({"/ARCHIVEPASSWORD", "/LOG", "/INI", Ini("[SETUP]\r\nARCHIVEPASSWORD=z pliku\r\nPARAM=A=1\r\n"
                                                           "DEFINE=B=1\r\nINI=nie-ma.ini\r\n")});
    EXPECT_TRUE(m->Settings().LogSteps);
    EXPECT_EQ(m->Settings().ArchivePassword, "z pliku");
    // PARAM, DEFINE and INI are switches only: the file's keys of those
    // names change nothing (and name no file to read).
    EXPECT_TRUE(m->Settings().Parameters.empty());
    EXPECT_TRUE(m->Settings().Definitions.empty());
    EXPECT_FALSE(m->Ending());
}

TEST_F(CommandLine, ConfigurationBooleansAreIntegers)
{
    // Each flag is read as an integer, nonzero meaning on: "yes" is no number and leaves AUTORUN
    // off, "2" and "0x1" turn flags on, and an unreadable STEPSTART gives -1 as on the command
    // line.
    auto m = Read({"/INI", Ini("[SETUP]\r\nAUTORUN=yes\r\nLOG=2\r\nSILENT=0x1\r\nSTEPSTART=x\r\n")});
    EXPECT_FALSE(m->Settings().Batch);
    EXPECT_TRUE(m->Settings().LogSteps);
    EXPECT_TRUE(m->Settings().Silent);
    EXPECT_EQ(m->Settings().StartIndex, -1);
}

TEST_F(CommandLine, MissingConfigurationFileEndsWithCode10)
{
    // Reading stops at the missing file, so the later /STEPSTART 5 is never applied and StartIndex
    // keeps its default 0.
    auto m = Read({"/AUTORUN", "/INI", (dir / "missing.ini").string(), "/STEPSTART", "5"});
    EXPECT_TRUE(m->Ending());
    EXPECT_EQ(m->ExitCode(), 10);
    EXPECT_EQ(m->Settings().StartIndex, 0); // the rest was not read
    EXPECT_EQ(ui.Count, 0);               // batch: no message box
    EXPECT_NE(LogText().find("Exit code: 10\r\n"), std::string::npos);

    // Without /AUTORUN the same failure shows a message box instead and still sets code 10.
    auto editor = Read({"/INI", (dir / "missing.ini").string()});
    EXPECT_EQ(editor->ExitCode(), 10);
    EXPECT_EQ(ui.LastText, "Plik konfiguracyjny .ini \"" + (dir / "missing.ini").string() + "\" nie istnieje");
}

TEST_F(CommandLine, MissingProjectEndsBatchWithCode7)
{
    std::string missing = (dir / "missing.upr").string();
    // A batch run ends with code 7 and does not create the missing project.
    auto m = Read({"/SCRIPTNAME", missing, "/AUTORUN"});
    EXPECT_EQ(m->ExitCode(), 7);
    EXPECT_TRUE(m->Ending());
    EXPECT_FALSE(FileExists(missing));

    // The editor only warns and keeps running.
    auto editor = Read({"/SCRIPTNAME", missing});
    EXPECT_FALSE(editor->Ending());
    EXPECT_EQ(ui.LastText, "Plik skryptu " + missing + " nie istnieje!");
}

TEST_F(CommandLine, ExitCodeIsFinalAndLogged)
{
    auto m = Read({});
    // Only the first EndProgram counts: the second neither changes the code nor adds a log line.
    m->EndProgram(5);
    m->EndProgram(0);
    EXPECT_EQ(m->ExitCode(), 5);
    std::string log = LogText();
    EXPECT_NE(log.find(" Exit code: 5\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Exit code: 0"), std::string::npos);
}

TEST(StepLookup, FindsByVersionTagFromTheEnd)
{
    // Made with no ui at all, since only step lookup is used. Indexes: 0 a [1.0], 1 b [1.1], 2 c
    // [1.1], 3 d [1.2], 4 e.
    TKrokownikMain m(nullptr, nullptr, fs::temp_directory_path().string() + "/");
    for (const char* n : {"a [1.0]", "b [1.1]", "c [1.1]", "d [1.2]", "e"})
        m.EditedProject().Steps.push_back(TUpdateStep{0, n, "P1", {}});
    // The start is the step after the last one bearing the tag (3, after c), and the stop is that
    // last step itself (2); the tag must match whole, so "[1.1" finds nothing.
    EXPECT_EQ(m.FindStartStep("[1.1]"), 3);
    EXPECT_EQ(m.FindStopStep("[1.1]"), 2);
    EXPECT_EQ(m.FindStopStep("[1.0]"), 0);
    EXPECT_EQ(m.FindStartStep("[9]"), -1);
    EXPECT_EQ(m.FindStopStep("[1.1"), -1);
    EXPECT_EQ(m.FindStopStep(""), -1); // untagged steps never match

    // A tag only the last step bears leaves nothing to start from.
    m.EditedProject().Steps.pop_back();
    // With d now last, nothing follows it, so the start lookup gives -1 while the stop lookup
    // still finds index 3.
    EXPECT_EQ(m.FindStartStep("[1.2]"), -1);
    EXPECT_EQ(m.FindStopStep("[1.2]"), 3);
    // Case matters.
    m.EditedProject().Steps[0].Name = "a [1.0a]";
    EXPECT_EQ(m.FindStopStep("[1.0A]"), -1);
}

TEST_F(CommandLine, BatchRunsLogMessageBoxesAndAnswerCautiously)
{
    {
        // The braces destroy the batch instance before the editor instance is made.
        TKrokownikMain m(nullptr, &ui, dir.string() + "/");
        m.Zip().AppDir = dir.string() + "/";
        // The unreadable STEPSTART value ends this batch run with code 5; from then on its Ui
        // answers questions itself.
        m.Start({"krokownik", "/AUTORUN", "/STEPSTART", "x"});
        EXPECT_EQ(m.ExitCode(), 5);
        // Each question gets the answer that destroys nothing: No where No is offered, Cancel
        // where it is not.
        EXPECT_EQ(m.Ui().ShowMessageBox("Usun\xB9\xE6 baz\xEA ?", mkConfirmation, mbYes | mbNo, 0), mrNo);
        EXPECT_EQ(m.Ui().ShowMessageBox("Zapisa\xE6?", mkConfirmation, mbYes | mbCancel, 0), mrCancel);
        m.Ui().ShowInfoMessage("Komunikat");
        EXPECT_EQ(ui.Count, 0); // nothing waited for an answer
        std::string log = LogText();
        // Question and information texts reach the log as given, bytes above 127 included.
        EXPECT_NE(log.find(" Usun\xB9\xE6 baz\xEA ?\r\n"), std::string::npos);
        EXPECT_NE(log.find(" Komunikat\r\n"), std::string::npos);
    }
    // Until the start-up decides on a batch run the windows answer.
    TKrokownikMain editor(nullptr, &ui, dir.string() + "/");
    editor.Ui().ShowInfoMessage("before");
    EXPECT_EQ(ui.Count, 1);
    EXPECT_EQ(ui.LastText, "before");
}

TEST_F(CommandLine, ConfigurationFileWithAUtf8MarkIsReadAsUtf8)
{
    // The mark in front of the first section used to hide the whole file.
    auto m = Read({"/INI", Ini("\xEF\xBB\xBF[SETUP]\r\nAUTORUN=1\r\nDATABASENAME=/dane/baza_\xC5\xBC\xC3\xB3\xC5\x82w.fdb\r\n"
                               "[PARAMS]\r\nNAZWA=Zak\xC5\x82" "ad\r\n")});
    // The UTF-8 mark makes the whole file UTF-8: its values arrive converted to Windows-1250, with
    // the parameter's name upper-cased.
    EXPECT_TRUE(m->Settings().Batch);
    EXPECT_EQ(m->Settings().DatabaseName, "/dane/baza_\xBF\xF3\xB3w.fdb");
    EXPECT_EQ(m->Settings().Parameters, std::vector<std::string>{"NAZWA=Zak\xB3" "ad"});
    // Without the mark the file is Windows-1250 as it stands.
    auto plain = Read({"/INI", Ini("[SETUP]\r\nDATABASENAME=/dane/\xBF.fdb\r\n")});
    EXPECT_EQ(plain->Settings().DatabaseName, "/dane/\xBF.fdb");
}

TEST_F(CommandLine, DefinitionWithoutAValueIsLoggedAsAWarning)
{
    // A definition without "=" is only logged and does not end the run; the well-formed DEMO=1
    // leaves no trace in the log.
    auto m = Read({"/DEFINE", "pelne", "/DEFINE", "DEMO=1"});
    const std::string log = LogText();
    EXPECT_NE(log.find("/DEFINE pelne bez \"=\": definicja PELNE jest wy\xB3\xB9" "czona"), std::string::npos) << log;
    EXPECT_EQ(log.find("DEMO"), std::string::npos) << log;
}

TEST_F(CommandLine, NothingIsLoggedAfterTheExitCode)
{
    auto m = Read({});
    m->WriteLog("przed");
    m->EndProgram(2);
    // Nothing is written after EndProgram, so the exit code line stays last.
    m->WriteLog("Skipped : INSERT INTO T VALUES (1)");
    const std::string log = LogText();
    EXPECT_EQ(log.substr(log.size() - std::string(" Exit code: 2\r\n").size()), " Exit code: 2\r\n") << log;
}

namespace {

// The environment's locale for the command line's encoding, restored after.
class ScopedLocale {
public:
    // Sets only the LC_ALL environment variable; LocaleCodeset builds a new locale from the
    // environment at each conversion, so no setlocale call is needed.
    explicit ScopedLocale(const char* name)
    {
        if (const char* old = std::getenv("LC_ALL"))
            old_ = old;
        ::setenv("LC_ALL", name, 1);
    }
    ~ScopedLocale()
    {
        if (old_)
            ::setenv("LC_ALL", old_->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    // Empty when LC_ALL was unset, so the destructor unsets it rather than setting it to an empty
    // value.
    std::optional<std::string> old_;
};

} // namespace

TEST_F(CommandLine, MissingConfigurationFileInABatchRunEndsAtOnceWhereverAutorunStands)
{
    const std::string missing = (dir / "missing.ini").string();
    const std::string found = Ini("[SETUP]\r\nAUTORUN=0\r\n");
    // The missing file ends each run with code 10 and no box, whether /AUTORUN comes after it,
    // follows other switches, or follows a file that set AUTORUN=0; ui.Count is shared by all
    // iterations, so each check covers every run so far.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"/INI", missing, "/AUTORUN"},
             {"/LOG", "/INI", missing, "/SCRIPTNAME", project, "/AUTORUN"},
             {"/INI", found, "/INI", missing, "/AUTORUN"},
         }) {
        SCOPED_TRACE(args[1]);
        auto m = Read(args);
        EXPECT_EQ(m->ExitCode(), 10);
        EXPECT_EQ(ui.Count, 0);
    }
}

TEST_F(CommandLine, BatchRunRefusesArgumentsThatAreNoSwitchOrValue)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;
    };
    const std::string ini = Ini("[SETUP]\r\nAUTORUN=1\r\n");
    // Each case lists texts its log must contain: an unknown switch and a word that is no switch's
    // value are each reported, "/" alone is unknown, "/stepstop" names no switch, and its "2" is
    // then refused as well.
    for (const auto& c : std::vector<Case>{
             {{"/AUTORUN", "/STEPNAMESTRAT", "[1.4]"},
              {"Nieznany prze\xB3\xB9" "cznik wiersza polece\xF1: /STEPNAMESTRAT",
               "Argument wiersza polece\xF1 \"[1.4]\" nie jest warto\x9C" "ci\xB9 \xBF" "adnego prze\xB3\xB9" "cznika"}},
             {{"/SCRIPTNAME", project, "p.upr", "/AUTORUN"}, {"\"p.upr\" nie jest"}},
             {{"/AUTORUN", "/"}, {"polece\xF1: /\r\n"}},
             {{"/AUTORUN", "/LOG", "/STEPSTART", "1", "/SILENT", "/stepstop", "2"}, {"/stepstop\r\n", "\"2\""}},
             // Batch by the configuration file: refused before any step all the same.
             {{"/INI", ini, "/X"}, {"polece\xF1: /X\r\n"}},
         }) {
        SCOPED_TRACE(c.args[1]);
        // The log is deleted so each case sees only its own lines.
        fs::remove(dir / "krokownik.log");
        auto m = Read(c.args);
        EXPECT_EQ(m->ExitCode(), 4);
        const std::string log = LogText();
        for (const auto& text : c.named)
            EXPECT_NE(log.find(text), std::string::npos) << log;
        EXPECT_NE(log.find("Exit code: 4"), std::string::npos) << log;
        EXPECT_EQ(ui.Count, 0);
    }
    // The editor's own start is not a batch run: what it does not know it passes over.
    auto editor = Read({"/EDITORUNLOCKED", "/FOO", "bar"});
    EXPECT_FALSE(editor->Ending());
}

TEST_F(CommandLine, EverySwitchOfTheTableIsAcceptedInABatchRun)
{
    std::vector<std::string> args{"/AUTORUN"};
    // Builds one batch command line with every switch the table allows there, leaving out the one
    // that reads a configuration file; values starting with "/" check that a value is never taken
    // for a switch.
    for (const auto& option : StartupOptions()) {
        if (!(option.Sources & osCommandLine) || option.Target == TOptionTarget::ConfigurationFile)
            continue;
        args.push_back("/" + std::string(option.Name));
        if (option.Kind == TOptionKind::Flag)
            continue;
        // A value of the kind the switch takes.
        switch (option.Target) {
        case TOptionTarget::ProjectFileName: args.push_back(project); break;
        case TOptionTarget::Parameters: args.push_back("A=/1"); break;
        case TOptionTarget::HostWindow: args.push_back("1"); break;
        // An encoding name, the kind of value this switch takes.
        case TOptionTarget::ArgumentEncoding: args.push_back("UTF-8"); break;
        default: args.push_back("/1"); break;
        }
    }
    auto m = Read(args);
    EXPECT_FALSE(m->Ending()) << LogText();
    EXPECT_EQ(LogText().find("Nieznany"), std::string::npos);
}

TEST_F(CommandLine, ValuesAreConvertedFromTheLocaleAndPathsStayBytes)
{
    // C.UTF-8 makes the arguments UTF-8 text.
    ScopedLocale utf8("C.UTF-8");
    const std::string utf8Project = (dir / "projekt_\xC5\xBC\xC3\xB3\xC5\x82w.upr").string();
    WriteFileAtomically(utf8Project, "x");
    auto m = Read({"/PARAM", "firma=\xC5\xBC\xC3\xB3\xC5\x82w", "/DEFINE", "A=\xC4\x85", "/STEPNAMESTART", "[1.0 \xC5\x81]",
                   "/SCRIPTNAME", utf8Project, "/DATABASENAME", "/dane/\xC5\xBC.fdb"});
    // PARAM, DEFINE and step names arrive converted to Windows-1250, with PARAM and DEFINE
    // upper-cased, while the script and database paths keep the given bytes so the files can still
    // be opened.
    EXPECT_FALSE(m->Ending());
    EXPECT_EQ(m->Settings().Parameters, std::vector<std::string>{"FIRMA=\xAF\xD3\xA3W"});
    EXPECT_EQ(m->Settings().Definitions, std::vector<std::string>{"A=\xA5"});
    EXPECT_EQ(m->Settings().StartName, "[1.0 \xA3]");
    EXPECT_EQ(m->Settings().ProjectFileName, utf8Project);
    EXPECT_EQ(m->Settings().DatabaseName, "/dane/\xC5\xBC.fdb");

    // Where a path is written it is converted the same way.
    auto missing = Read({"/INI", (dir / "brak_\xC5\xBC.ini").string()});
    // The path in the message is converted for display, unlike the setting itself.
    EXPECT_EQ(ui.LastText, "Plik konfiguracyjny .ini \"" + (dir / "brak_\xBF.ini").string() + "\" nie istnieje");
}

TEST_F(CommandLine, ValueWithACharacterWindows1250LacksIsRefused)
{
    ScopedLocale utf8("C.UTF-8");
    // Two values hold characters Windows-1250 has no byte for and one is not valid UTF-8; each
    // ends the batch run with code 4 and a log line saying so.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"/AUTORUN", "/PARAM", "FIRMA=\xD0\xB6\xD1\x83\xD0\xBA", "/SCRIPTNAME", project},
             {"/SCRIPTNAME", project, "/STEPNAMESTOP", "[\xE2\x82\xAC\xE6\x97\xA5]", "/AUTORUN"},
             {"/AUTORUN", "/DEFINE", "X=\xFF"}, // not UTF-8 at all
         }) {
        SCOPED_TRACE(args[2]);
        fs::remove(dir / "krokownik.log");
        auto m = Read(args);
        EXPECT_EQ(m->ExitCode(), 4);
        EXPECT_NE(LogText().find("nie ma w kodowaniu Windows-1250"), std::string::npos) << LogText();
    }
    // The C locale names no encoding: the bytes are Windows-1250 as they stand.
    ScopedLocale c("C");
    auto m = Read({"/PARAM", "firma=\xBF\xF3\xB3w"});
    EXPECT_EQ(m->Settings().Parameters, std::vector<std::string>{"FIRMA=\xAF\xD3\xA3W"});
}

TEST_F(CommandLine, WithLogTheRunsFirstLineNamesIt)
{
    // Without /LOG no log file is written at all.
    auto quiet = Read({"/AUTORUN", "/SCRIPTNAME", project});
    EXPECT_EQ(LogText(), "");
    auto m = Read({"/DEFINE", "bez", "/AUTORUN", "/SCRIPTNAME", project, "/LOG"});
    const std::string log = LogText();
    // The first line names the process id and every argument as given, and it comes before the
    // warning about the definition without a value.
    const std::string name = " Uruchomienie (PID " + std::to_string(::getpid()) + "): krokownik /DEFINE bez /AUTORUN "
                             "/SCRIPTNAME " + project + " /LOG\r\n";
    EXPECT_NE(log.find(name), std::string::npos) << log;
    EXPECT_LT(log.find(name), log.find("/DEFINE bez bez")) << log;
    // By the configuration file's LOG=1 all the same.
    fs::remove(dir / "krokownik.log");
    auto byFile = Read({"/INI", Ini("[SETUP]\r\nLOG=1\r\n")});
    EXPECT_NE(LogText().find(" Uruchomienie (PID "), std::string::npos);
}
