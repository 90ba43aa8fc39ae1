// SIGTERM, SIGINT and SIGHUP stop a batch run in an orderly way: the running
// statement is cancelled, the step's uncommitted work rolled back, no
// further step starts, the log says which signal stopped which step, and
// the exit code is 1, within seconds. A table of signal x moment; every
// cell runs KROKOWNIK_SIGNAL_RUNS times (1 unless set), each time with the
// signal sent a little later.

#include "BatchSupport.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <iostream>

using namespace krk_e2e;
using ::testing::HasSubstr;

namespace {

const char kProgram[] = KROKOWNIK_PROGRAM;

enum class TMoment { LongStatement, BetweenSteps, Commit };

struct TSignalCase {
    int Signal;
    TMoment Moment;
};

std::string CaseName(const TSignalCase& c)
{
    const char* signal = c.Signal == SIGTERM ? "SIGTERM" : c.Signal == SIGINT ? "SIGINT" : "SIGHUP";
    const char* moment = c.Moment == TMoment::LongStatement ? "long_statement"
                         : c.Moment == TMoment::BetweenSteps ? "between_steps"
                                                              : "commit";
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

// Steps 1..n; each inserts rows with ID = its number and commits. The
// moment decides what the steps do between.
TProjectLayout Layout(TMoment moment)
{
    TProjectLayout layout;
    const std::string connect = "CONNECT 'baza.fdb';\r\n";
    auto insert = [](int i) { return "INSERT INTO T (ID) VALUES (" + std::to_string(i) + ");\r\n"; };
    switch (moment) {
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
        BuildProject(box.Data("p.upr"), Layout(c.Moment), (box.Root() / "build").string());
        CreateDatabase(box.Data("baza.fdb"));
        TChild child;
        child.Start({box.Program(), "/AUTORUN", "/LOG", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME",
                     box.Data("baza.fdb")},
                    TSandbox::BatchEnvironment(), box.Root().string(), (box.Root() / "stderr.txt").string(), false);
        // The signal follows the start of the second step, later on each run.
        ASSERT_TRUE(WaitForLog(box, "Wykonywanie skryptu \"" + StepName(2) + "\"\r\n", 30s)) << box.StderrText();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.Moment == TMoment::LongStatement ? 200 : 0) +
                                    std::chrono::milliseconds((run * 37) % 300));
        const auto sent = std::chrono::steady_clock::now();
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
        if (c.Moment == TMoment::LongStatement) {
            EXPECT_EQ(inStepLines, 1);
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
        if (c.Moment == TMoment::LongStatement) {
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
        for (TMoment moment : {TMoment::LongStatement, TMoment::BetweenSteps, TMoment::Commit})
            cases.push_back({signal, moment});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Signals, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return CaseName(info.param); });

} // namespace
