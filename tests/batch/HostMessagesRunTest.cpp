// A batch run reporting to the reference host (tools/host) on a private
// Xvfb server: one copy-data per step, one progress message per statement,
// the run-finished message with the exit code, and the host's abort
// request stopping the run before the next step.

#include "BatchSupport.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace krk_e2e;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

#ifdef KROKOWNIK_HOST_PROGRAM
// The path comes from a build definition; without it the path stays empty and SetUpTestSuite skips
// the whole suite.
const char kHostProgram[] = KROKOWNIK_HOST_PROGRAM;
#else
const char kHostProgram[] = "";
#endif

// Walks PATH one colon-separated entry at a time and reports whether any entry holds an executable
// with that name. When PATH is unset it searches "/usr/bin:/bin". Empty entries are skipped rather
// than taken as the current folder.
bool OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The `<=` lets a trailing colon produce one last empty entry, which is skipped; the npos
    // check below then ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        // When no colon is left, npos makes substr take the rest of the string as the last entry.
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The host's lines with the program's window id replaced by "ID"; the id
// is the same in every line.
std::vector<std::string> Normalized(const std::vector<std::string>& lines, std::string& windowId)
{
    // Group 1 keeps the key ("from" or "to") and group 2 the decimal id. The regex is static, so
    // it is compiled only once.
    static const std::regex id("(from|to)=(\\d+)");
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, id)) {
            // The first id seen becomes the reference for every later line. A line with a
            // different id fails the expectation but is still normalized.
            if (windowId.empty())
                windowId = m[2];
            EXPECT_EQ(m[2], windowId) << line;
        }
        // regex_replace replaces every match in the line, so a line carrying both keys is fully
        // normalized.
        out.push_back(std::regex_replace(line, id, "$1=ID"));
    }
    return out;
}

// One Xvfb server and one display are shared by all tests in the suite. A skip reason set once in
// SetUpTestSuite makes every test skip in SetUp.
class HostMessagesRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        krk::InitSystemTools();
        if (!OnPath("Xvfb")) {
            skipReason = "Xvfb is not installed";
            return;
        }
        if (std::string(kHostProgram).empty() || !fs::exists(kHostProgram)) {
            skipReason = "the reference host is not built (ninja krokownik-host)";
            return;
        }
        // -displayfd picks a free display number and writes it to us.
        xvfb = new TChild;
        // exec replaces the shell with Xvfb, so Terminate in TearDownTestSuite reaches the server
        // itself and not only the shell.
        xvfb->Start({"/bin/sh", "-c", "exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 800x600x24"},
                    ChildEnvironment({}, {}), "/", "/dev/null", true);
        // -displayfd 1 writes the chosen display number as one line on the child's standard
        // output. No line within 20 s, or an empty one, counts as a failed start.
        auto line = xvfb->ReadLine(20s);
        if (!line || line->empty()) {
            skipReason = "Xvfb did not start";
            return;
        }
        // For example, a line "99" gives the DISPLAY value ":99".
        display = ":" + *line;
    }

    static void TearDownTestSuite()
    {
        // Resetting the pointer after deletion makes a second teardown do nothing.
        if (xvfb) {
            xvfb->Terminate();
            xvfb->Wait(5s);
            delete xvfb;
            xvfb = nullptr;
        }
    }

    void SetUp() override
    {
        // GTEST_SKIP inside SetUp skips the test body, so no test runs against a display that does
        // not exist.
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
    }

    // Starts the host; returns its window id (0 when it did not come up).
    std::string StartHost(TChild& host, const std::vector<std::string>& options)
    {
        // A host that hears nothing for 15 s prints TIMEOUT and ends.
        std::vector<std::string> argv{kHostProgram, "--display", display, "--timeout", "15"};
        // Per-test options such as "--abort-after" follow the fixed ones.
        argv.insert(argv.end(), options.begin(), options.end());
        host.Start(argv, ChildEnvironment({}, {}), "/", "", true);
        auto first = host.ReadLine(20s);
        // rfind with position 0 tests whether the line starts with "WINDOW ". On any other first
        // line, or none within 20 s, the result is an empty string, and the tests assert against
        // that.
        if (!first || first->rfind("WINDOW ", 0) != 0)
            return {};
        // Seven is the length of "WINDOW ", so the rest of the line is the id.
        return first->substr(7);
    }

    // The installer's run: a display and a host window, the information
    // window shown.
    std::optional<int> RunWithHost(TSandbox& box, const std::string& hostId)
    {
        // /HWND hands the host's window id to the program. The script and database paths are
        // resolved inside the sandbox's data folder.
        return box.Run({"/AUTORUN", "/LOG", "/HWND", hostId, "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                        box.Data("baza.fdb")},
                       TSandbox::BatchEnvironment({{"DISPLAY", display}}));
    }

    // These are shared by every test in the suite and set only in SetUpTestSuite.
    static inline TChild* xvfb = nullptr;
    static inline std::string display;
    static inline std::string skipReason;
};

TEST_F(HostMessagesRun, OneCopyDataPerStepProgressPerStatementAndTheExitCode)
{
    TSandbox box(KROKOWNIK_PROGRAM);
    // Three, four and three lines; the third step's INSERT begins after a
    // blank line, so it reports line 3 of 4.
    BuildProject(box.Data("p.upr"),
                 {{{"Tabele [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (1);\r\nCOMMIT;"},
                   {"Dane [1.1]",
                    "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (2);\r\nINSERT INTO T (ID) VALUES (22);\r\nCOMMIT;",
                    "Dane klientów\r\nz żółtymi polami"},
                   {"Indeksy [1.2]", "CONNECT 'baza.fdb';\r\n\r\nINSERT INTO T (ID) VALUES (3);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));

    TChild host;
    // The host must be up before the run starts, because its id goes on the command line. Its
    // lines are collected only after the program has exited.
    const std::string hostId = StartHost(host, {});
    ASSERT_FALSE(hostId.empty()) << "the reference host did not start";
    auto code = RunWithHost(box, hostId);
    auto lines = host.ReadLines(30s);
    // The run log and standard error are attached to every failure reported below.
    SCOPED_TRACE("run log:\n" + krk::Cp1250ToUtf8(box.LogBytes()) + "standard error:\n" + box.StderrText());
    ASSERT_EQ(code, std::optional<int>(0));

    // The second step's copy-data text is its title followed by its description in parentheses
    // with a CRLF added. The host prints the CR and LF escaped, as the expected line shows.
    const std::string second = "Dane [1.1] (Dane klientów\r\nz żółtymi polami\r\n)";
    std::string windowId;
    EXPECT_THAT(Normalized(lines, windowId),
                ElementsAre("WM_COPYDATA from=ID bytes=12 text=Tabele [1.0]",
                            "WM_STEP_PROGRESS wParam=65538 lParam=33 step=1 of=3",
                            "WM_STEP_PROGRESS wParam=65538 lParam=67 step=1 of=3",
                            "WM_STEP_PROGRESS wParam=65538 lParam=100 step=1 of=3",
                            "WM_COPYDATA from=ID bytes=" + std::to_string(W(second).size()) +
                                " text=Dane [1.1] (Dane klientów\\r\\nz żółtymi polami\\r\\n)",
                            "WM_STEP_PROGRESS wParam=131073 lParam=25 step=2 of=3",
                            "WM_STEP_PROGRESS wParam=131073 lParam=50 step=2 of=3",
                            "WM_STEP_PROGRESS wParam=131073 lParam=75 step=2 of=3",
                            "WM_STEP_PROGRESS wParam=131073 lParam=100 step=2 of=3",
                            "WM_COPYDATA from=ID bytes=13 text=Indeksy [1.2]",
                            "WM_STEP_PROGRESS wParam=196608 lParam=25 step=3 of=3",
                            "WM_STEP_PROGRESS wParam=196608 lParam=75 step=3 of=3",
                            "WM_STEP_PROGRESS wParam=196608 lParam=100 step=3 of=3",
                            "WM_RUN_FINISHED wParam=-1 lParam=0"));
    // A window id of "0" would mean the copy-data named no sender window.
    EXPECT_NE(windowId, "0");
    // After the run-finished message the host ends by itself with status 0.
    EXPECT_EQ(host.Wait(10s), std::optional<int>(0));
    // IDs sort numerically, so 22 comes after 3.
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT ID FROM T ORDER BY ID"),
              (std::vector<std::string>{"1", "2", "3", "22"}));
}

// Every run of the program ends with the message, also one that never
// reached a step.
TEST_F(HostMessagesRun, RunFinishedCarriesTheCodeOfAFailedStartUp)
{
    TSandbox box(KROKOWNIK_PROGRAM);
    TChild host;
    const std::string hostId = StartHost(host, {});
    ASSERT_FALSE(hostId.empty()) << "the reference host did not start";
    auto code = RunWithHost(box, hostId);
    auto lines = host.ReadLines(30s);
    // Without a project file the program exits with 7. The host still gets exactly one message,
    // the run-finished one, carrying 7.
    ASSERT_EQ(code, std::optional<int>(7));
    EXPECT_EQ(lines, (std::vector<std::string>{"WM_RUN_FINISHED wParam=-1 lParam=7"}));
    // A failed start must not create the project file it was pointed at.
    EXPECT_FALSE(fs::exists(box.Data("p.upr")));
}

TEST_F(HostMessagesRun, HostWindowThatDoesNotExistCostsNoWait)
{
    TSandbox box(KROKOWNIK_PROGRAM);
    BuildProject(box.Data("p.upr"),
                 {{{"Tabele [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (1);\r\nCOMMIT;"},
                   {"Dane [1.1]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (2);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));

    const auto started = std::chrono::steady_clock::now();
    // No host window with this id is started, so every message goes nowhere.
    auto code = RunWithHost(box, "123456789");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    SCOPED_TRACE("run log:\n" + krk::Cp1250ToUtf8(box.LogBytes()) + "standard error:\n" + box.StderrText());
    ASSERT_EQ(code, std::optional<int>(0));
    // Five seconds allows for the two steps themselves but not for a delivery that waits per
    // message.
    EXPECT_LT(elapsed, 5s) << "the copy-data waited for a window that does not exist";
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT ID FROM T ORDER BY ID"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(HostMessagesRun, AbortRequestStopsTheRunBeforeTheNextStep)
{
    TSandbox box(KROKOWNIK_PROGRAM);
    // The host asks for the abort at the second step's first statement; the
    // loop that follows keeps that step busy (a second or two) so that the
    // request arrives while it runs. The step still runs to its end.
    BuildProject(box.Data("p.upr"),
                 {{{"Tabele [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (1);\r\nCOMMIT;"},
                   {"Dane [1.1]", "CONNECT 'baza.fdb';\r\nSET TERM ^ ;\r\n"
                                  "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000000) DO I = I + 1; END^\r\n"
                                  "SET TERM ; ^\r\nINSERT INTO T (ID) VALUES (2);\r\nCOMMIT;"},
                   {"Indeksy [1.2]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (3);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));

    TChild host;
    // The option is passed through to the host unchanged; the host reports the request it sends as
    // an "ABORT_SENT" line.
    const std::string hostId = StartHost(host, {"--abort-after", "4"});
    ASSERT_FALSE(hostId.empty()) << "the reference host did not start";
    auto code = RunWithHost(box, hostId);
    auto lines = host.ReadLines(30s);
    SCOPED_TRACE("run log:\n" + krk::Cp1250ToUtf8(box.LogBytes()) + "standard error:\n" + box.StderrText());
    // An aborted run ends with exit code 1, unlike the 0 of a complete run.
    ASSERT_EQ(code, std::optional<int>(1));

    std::string windowId;
    auto normalized = Normalized(lines, windowId);
    std::vector<std::string> copies;
    // Only copy-data lines are kept, one per step that started; the third title must not appear.
    for (const auto& l : normalized)
        if (l.rfind("WM_COPYDATA", 0) == 0)
            copies.push_back(l);
    EXPECT_THAT(copies, ElementsAre("WM_COPYDATA from=ID bytes=12 text=Tabele [1.0]",
                                    "WM_COPYDATA from=ID bytes=10 text=Dane [1.1]"));
    EXPECT_THAT(normalized, Contains("ABORT_SENT to=ID"));
    // 196608 is the wParam the third step's progress carried in the first test, so this prefix
    // means that step reported nothing.
    EXPECT_THAT(normalized, Not(Contains(StartsWith("WM_STEP_PROGRESS wParam=196608"))));
    ASSERT_FALSE(normalized.empty());
    // Even an aborted run ends with the run-finished message, and it carries the abort's exit
    // code.
    EXPECT_EQ(normalized.back(), "WM_RUN_FINISHED wParam=-1 lParam=1");

    auto messages = LogMessages(box.LogBytes());
    ASSERT_FALSE(messages.empty());
    // The first message contains a process id that changes between runs, so only its prefix is
    // checked before it is removed.
    EXPECT_THAT(messages.front(), StartsWith("Uruchomienie (PID "));
    messages.erase(messages.begin());
    // The log shows the second step finishing successfully and no line for a third step.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Baza danych: " + box.Data("baza.fdb"), W("Wykonywanie skryptu \"Tabele [1.0]\""),
                                        W("Wykonywanie skryptu \"Tabele [1.0]\" ukończone pomyślnie"),
                                        W("Wykonywanie skryptu \"Dane [1.1]\""),
                                        W("Wykonywanie skryptu \"Dane [1.1]\" ukończone pomyślnie"), "Exit code: 1"}));
    // Row 2 proves the busy step ran to its end; the missing row 3 proves the third step never
    // started.
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT ID FROM T ORDER BY ID"), (std::vector<std::string>{"1", "2"}));
}

// The request arrives while the last step runs: nothing is left to stop, the
// update is complete and the run ends with 0.
TEST_F(HostMessagesRun, AbortRequestDuringTheLastStepIsNotActedOn)
{
    TSandbox box(KROKOWNIK_PROGRAM);
    BuildProject(box.Data("p.upr"),
                 {{{"Tabele [1.0]", "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (1);\r\nCOMMIT;"},
                   {"Dane [1.1]", "CONNECT 'baza.fdb';\r\nSET TERM ^ ;\r\n"
                                  "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000000) DO I = I + 1; END^\r\n"
                                  "SET TERM ; ^\r\nINSERT INTO T (ID) VALUES (2);\r\nCOMMIT;"}}},
                 (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));

    TChild host;
    const std::string hostId = StartHost(host, {"--abort-after", "4"});
    ASSERT_FALSE(hostId.empty()) << "the reference host did not start";
    auto code = RunWithHost(box, hostId);
    auto lines = host.ReadLines(30s);
    SCOPED_TRACE("run log:\n" + krk::Cp1250ToUtf8(box.LogBytes()) + "standard error:\n" + box.StderrText());
    // EXPECT rather than ASSERT, so a wrong code still lets the message and row checks report.
    EXPECT_EQ(code, std::optional<int>(0));
    std::string windowId;
    auto normalized = Normalized(lines, windowId);
    EXPECT_THAT(normalized, Contains("ABORT_SENT to=ID"));
    ASSERT_FALSE(normalized.empty());
    EXPECT_EQ(normalized.back(), "WM_RUN_FINISHED wParam=-1 lParam=0");
    // Both steps committed, so the run is complete even though the host asked for an abort.
    EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT ID FROM T ORDER BY ID"), (std::vector<std::string>{"1", "2"}));
}

} // namespace
