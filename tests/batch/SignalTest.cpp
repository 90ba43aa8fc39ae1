// SIGTERM, SIGINT and SIGHUP stop a batch run in an orderly way: the running
// statement is cancelled, the step's uncommitted work rolled back, no
// further step starts, the log says which signal stopped which step, and
// the exit code is 1, within seconds; a second signal changes nothing. A
// table of signal x moment; every cell runs KROKOWNIK_SIGNAL_RUNS times (1
// unless set), each time with the signal sent a little later.

#include "BatchSupport.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <fstream>
#include <iostream>

using namespace krk_e2e;
using ::testing::HasSubstr;

namespace {

const char kProgram[] = KROKOWNIK_PROGRAM;

// The moments inside a step (all but BetweenSteps and Commit) hold the
// step there for seconds after its first INSERT: a stop must roll that back.
enum class TMoment { LongStatement, Fetching, Connecting, BlobUpload, BetweenStatements, BetweenSteps, Commit };

bool InsideStep(TMoment moment)
{
    return moment != TMoment::BetweenSteps && moment != TMoment::Commit;
}

struct TSignalCase {
    int Signal;
    TMoment Moment;
};

std::string CaseName(const TSignalCase& c)
{
    const char* signal = c.Signal == SIGTERM ? "SIGTERM" : c.Signal == SIGINT ? "SIGINT" : "SIGHUP";
    const char* moment = "";
    switch (c.Moment) {
    case TMoment::LongStatement: moment = "long_statement"; break;
    case TMoment::Fetching: moment = "fetching"; break;
    case TMoment::Connecting: moment = "connecting"; break;
    case TMoment::BlobUpload: moment = "blob_upload"; break;
    case TMoment::BetweenStatements: moment = "between_statements"; break;
    case TMoment::BetweenSteps: moment = "between_steps"; break;
    case TMoment::Commit: moment = "commit"; break;
    }
    return std::string(signal) + "_" + moment;
}

void PrintTo(const TSignalCase& c, std::ostream* os)
{
    *os << CaseName(c);
}

std::string StepName(int i)
{
    return "Krok " + std::to_string(i) + " [1." + std::to_string(i) + "]";
}

// A file large enough that its upload takes a while (it does not
// compress), to be stored in the project.
std::string WriteBlobFile(const TSandbox& box)
{
    const std::string path = box.Root().string() + "/duzy.bin";
    std::string bytes(16u << 20, '\0');
    std::uint32_t x = 2463534242u;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    krk::WriteFileAtomically(path, bytes);
    return path;
}

// Steps 1..n; each inserts rows with ID = its number and commits. The
// moment decides what the steps do between.
TProjectLayout Layout(TMoment moment, const std::string& blobKey = {})
{
    TProjectLayout layout;
    const std::string connect = "CONNECT 'baza.fdb';\r\n";
    auto insert = [](int i) { return "INSERT INTO T (ID) VALUES (" + std::to_string(i) + ");\r\n"; };
    auto inside = [&](const std::string& middle) {
        layout.Steps = {{StepName(1), connect + insert(1) + "COMMIT;"},
                        {StepName(2), connect + insert(2) + middle + "COMMIT;"},
                        {StepName(3), connect + insert(3) + "COMMIT;"}};
    };
    std::string middle;
    switch (moment) {
    case TMoment::Fetching:
        inside("SELECT A.RDB$TYPE FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C;\r\n");
        break;
    case TMoment::Connecting:
        // Each CONNECT attaches anew; the step's INSERT comes after them.
        for (int i = 0; i < 400; ++i)
            middle += connect;
        layout.Steps = {{StepName(1), connect + insert(1) + "COMMIT;"},
                        {StepName(2), connect + middle + insert(2) + "COMMIT;"},
                        {StepName(3), connect + insert(3) + "COMMIT;"}};
        break;
    case TMoment::BlobUpload:
        inside("INSERT INTO T (ID, B) VALUES (2, :BLOB \"" + blobKey + "\");\r\n");
        break;
    case TMoment::BetweenStatements:
        for (int i = 0; i < 30000; ++i)
            middle += "SELECT 1 FROM RDB$DATABASE;\r\n";
        inside(middle);
        break;
    case TMoment::LongStatement:
        layout.Steps = {{StepName(1), connect + insert(1) + "COMMIT;"},
                        {StepName(2), connect + insert(2) + "SET TERM ^ ;\r\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; "
                                                            "BEGIN WHILE (I < 2000000000) DO I = I + 1; END^\r\n"
                                                            "SET TERM ; ^\r\nCOMMIT;"},
                        {StepName(3), connect + insert(3) + "COMMIT;"}};
        break;
    case TMoment::BetweenSteps:
        for (int i = 1; i <= 40; ++i)
            layout.Steps.push_back({StepName(i), connect + insert(i) + "COMMIT;"});
        break;
    case TMoment::Commit:
        // A commit with many rows behind it; the signal lands before, during or after it.
        for (int i = 1; i <= 6; ++i)
            layout.Steps.push_back(
                {StepName(i), connect + "INSERT INTO T (ID) SELECT " + std::to_string(i) +
                                  " FROM RDB$TYPES A, RDB$TYPES B WHERE B.RDB$TYPE < 40;\r\nCOMMIT;"});
        break;
    }
    return layout;
}

int RunsPerCell()
{
    const char* runs = std::getenv("KROKOWNIK_SIGNAL_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 1;
}

bool WaitForLog(const TSandbox& box, const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (box.LogBytes().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class Signals : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(Signals, StopTheRunInOrder)
{
    const TSignalCase& c = GetParam();
    const int runs = RunsPerCell();
    std::chrono::milliseconds slowest{0};
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        TSandbox box(kProgram);
        TProjectLayout layout;
        if (c.Moment == TMoment::BlobUpload) {
            const std::string file = WriteBlobFile(box);
            layout = Layout(c.Moment, krk::FileMd5Key(file));
            layout.ExternalFiles = {file};
        } else {
            layout = Layout(c.Moment);
        }
        BuildProject(box.Data("p.upr"), layout, (box.Root() / "build").string());
        CreateDatabase(box.Data("baza.fdb"));
        TChild child;
        child.Start({box.Program(), "/AUTORUN", "/LOG", "/LOGMAX", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                     box.Data("baza.fdb")},
                    TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
        // The signal follows the start of the second step (inside a step:
        // its first INSERT), later on each run.
        const std::string mark = InsideStep(c.Moment) && c.Moment != TMoment::Connecting
                                     ? " Done : INSERT INTO T (ID) VALUES (2)"
                                     : "Wykonywanie skryptu \"" + StepName(2) + "\"\r\n";
        ASSERT_TRUE(WaitForLog(box, mark, 60s)) << box.StderrText();
        const int spread = c.Moment == TMoment::BlobUpload ? 60 : 300;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.Moment == TMoment::LongStatement ? 200 : 0) +
                                    std::chrono::milliseconds((run * 37) % spread));
        const auto sent = std::chrono::steady_clock::now();
        child.Signal(c.Signal);
        // A second signal, and one once the run has written its end, change
        // nothing: the process ends with the code its log gives.
        std::this_thread::sleep_for(std::chrono::milliseconds((run * 13) % 40));
        child.Signal(run % 2 ? SIGTERM : c.Signal);
        WaitForLog(box, "Exit code:", 20s);
        child.Signal(c.Signal);
        auto code = child.Wait(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        slowest = std::max(slowest, took);

        const std::string log = box.LogBytes();
        SCOPED_TRACE("run log:\n" + krk::Cp1250ToUtf8(log) + "standard error:\n" + box.StderrText());
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 1);
        EXPECT_LT(took, 10s);
        const auto messages = LogMessages(log);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Exit code: 1");

        // The stopped step is the last one that started; the log names it and the signal.
        int lastStarted = 0;
        for (const auto& m : messages)
            for (int i = 1; i <= static_cast<int>(Layout(c.Moment).Steps.size()); ++i)
                if (m == "Wykonywanie skryptu \"" + StepName(i) + "\"")
                    lastStarted = i;
        const std::string signal = CaseName(c).substr(0, CaseName(c).find('_'));
        // The line of a step stopped in the middle goes on with what the step had committed.
        const std::string inStep = "Krok \"" + StepName(lastStarted) + "\" przerwany sygna\xB3" "em " + signal + ": ";
        const auto stoppedInStep = [&](const std::string& m) { return m.rfind(inStep, 0) == 0; };
        const std::vector<std::string> stopLines = {
            "Aktualizacja przerwana sygna\xB3" "em " + signal + " po kroku \"" + StepName(lastStarted) + "\"",
            "Aktualizacja przerwana sygna\xB3" "em " + signal + " przed krokiem \"" + StepName(lastStarted + 1) + "\"",
        };
        int said = 0;
        for (const auto& line : stopLines)
            said += static_cast<int>(std::count(messages.begin(), messages.end(), line));
        const int inStepLines = static_cast<int>(std::count_if(messages.begin(), messages.end(), stoppedInStep));
        EXPECT_EQ(said + inStepLines, 1) << "the log names the signal and the step once";
        if (InsideStep(c.Moment)) {
            EXPECT_EQ(inStepLines, 1) << "the stop was not taken inside the step";
        }

        // Each step's rows are there whole or not at all, none of a step after the stopped one.
        const auto rows = QueryRows(box.Data("baza.fdb"), "SELECT ID, COUNT(*) FROM T GROUP BY ID ORDER BY ID");
        int expectedId = 1;
        for (const auto& row : rows) {
            const int id = std::stoi(row.substr(0, row.find('|')));
            EXPECT_EQ(id, expectedId++) << "rows of a step after the stop or a step left out";
            EXPECT_LE(id, lastStarted);
            if (c.Moment == TMoment::Commit) {
                EXPECT_EQ(row.substr(row.find('|') + 1), rows.front().substr(rows.front().find('|') + 1))
                    << "a step's rows in part";
            }
        }
        if (InsideStep(c.Moment)) {
            EXPECT_EQ(rows, std::vector<std::string>{"1|1"}) << "the cancelled step's work was not rolled back";
        }
        if (HasFailure())
            break;
    }
    std::cout << "[ figures  ] " << CaseName(c) << ": " << runs << " runs, slowest end after the signal "
              << slowest.count() << " ms\n";
}

std::vector<TSignalCase> Cases()
{
    std::vector<TSignalCase> cases;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        for (TMoment moment : {TMoment::LongStatement, TMoment::Fetching, TMoment::Connecting, TMoment::BlobUpload,
                               TMoment::BetweenStatements, TMoment::BetweenSteps, TMoment::Commit})
            cases.push_back({signal, moment});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Signals, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return CaseName(info.param); });

} // namespace

namespace {

TProjectLayout ThreeQuickSteps()
{
    TProjectLayout layout;
    for (int i = 1; i <= 3; ++i)
        layout.Steps.push_back({StepName(i), "CONNECT 'baza.fdb';\r\nINSERT INTO T (ID) VALUES (" + std::to_string(i) +
                                                 ");\r\nCOMMIT;"});
    return layout;
}

// True once the program's main thread blocks SIGHUP, SIGINT and SIGTERM:
// its first instruction has run (the dynamic loader's work before it is not
// the program's).
bool StopSignalsBlocked(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            const unsigned long long stop = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
            return (mask & stop) == stop;
        }
    return false;
}

// From the program's first instruction on, a stop signal ends the run with
// 1 and a log line, never with the signal's own status.
TEST(SignalsAtStart, EveryMomentEndsWithOneAndALine)
{
    for (int delay : {0, 1, 2, 5, 10, 20, 40, 80, 120, 180, 250}) {
        SCOPED_TRACE("signal after " + std::to_string(delay) + " ms");
        TSandbox box(kProgram);
        BuildProject(box.Data("p.upr"), ThreeQuickSteps(), (box.Root() / "build").string());
        CreateDatabase(box.Data("baza.fdb"));
        TChild child;
        child.Start({box.Program(), "/AUTORUN", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME", box.Data("baza.fdb")},
                    TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!StopSignalsBlocked(child.Pid()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        child.Signal(delay % 20 ? SIGTERM : SIGHUP);
        auto code = child.Wait(30s);
        ASSERT_TRUE(code.has_value());
        const auto messages = LogMessages(box.LogBytes());
        if (*code == 0) {
            // The run was over before the signal came.
            EXPECT_EQ(messages.back(), "Exit code: 0");
            continue;
        }
        EXPECT_EQ(*code, 1) << box.StderrText();
        ASSERT_GE(messages.size(), 2u) << krk::Cp1250ToUtf8(box.LogBytes());
        EXPECT_THAT(messages[messages.size() - 2], HasSubstr("sygna\xB3" "em SIG"));
        EXPECT_EQ(messages.back(), "Exit code: 1");
    }
}

// A stop signal that was ignored when the program started (nohup's SIGHUP, a
// background job's SIGINT) stays ignored: the run goes on to its end.
TEST(SignalsAtStart, SignalsIgnoredByTheStarterStayIgnored)
{
    for (int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal == SIGHUP ? "SIGHUP under nohup" : "SIGINT of a background job");
        TSandbox box(kProgram);
        BuildProject(box.Data("p.upr"), Layout(TMoment::BetweenSteps), (box.Root() / "build").string());
        CreateDatabase(box.Data("baza.fdb"));
        TChild child;
        const std::string trap = "trap '' " + std::string(signal == SIGHUP ? "HUP" : "INT") + "; exec \"$@\"";
        child.Start({"/bin/sh", "-c", trap, "sh", box.Program(), "/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr"),
                     "/DATABASENAME", box.Data("baza.fdb")},
                    TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
        ASSERT_TRUE(WaitForLog(box, "Wykonywanie skryptu \"" + StepName(2) + "\"\r\n", 30s)) << box.StderrText();
        child.Signal(signal);
        auto code = child.Wait(60s);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0) << krk::Cp1250ToUtf8(box.LogBytes());
        EXPECT_EQ(QueryRows(box.Data("baza.fdb"), "SELECT COUNT(*) FROM T"), std::vector<std::string>{"40"});
    }
}

} // namespace
