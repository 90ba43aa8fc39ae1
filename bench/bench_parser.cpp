// The statement parser alone on large scripts, as many short lines and as
// one long line. The time must grow linearly with the size: after the runs
// the ratio of the 20 MB time to the 10 MB time is printed for each shape.

#include "script/OrvFIBSQLParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MB = 1024 * 1024;

std::vector<std::string> ShortLines(std::size_t bytes)
{
    std::vector<std::string> lines;
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        std::string n = std::to_string(i);
        std::string line;
        switch (i % 5) {
        case 0: line = "INSERT INTO T (ID, NAZWA) VALUES (" + n + ", 'Nazwa; numer " + n + "');"; break;
        case 1: line = "/* komentarz " + n + " */ UPDATE T SET NAZWA = 'x' WHERE ID = " + n + ";"; break;
        case 2: line = "SELECT \"A;B\", C FROM T WHERE ID = " + n + " /* ; */;"; break;
        case 3: line = "DELETE FROM T WHERE ID = " + n + ";   "; break;
        default: line = "COMMIT;"; break;
        }
        size += line.size() + 2;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> OneLongLine(std::size_t bytes)
{
    std::string line;
    line.reserve(bytes + 128);
    for (const std::string& l : ShortLines(bytes)) {
        line += l;
        line += ' ';
    }
    return {line};
}

void ParseScript(benchmark::State& state, std::vector<std::string> (*make)(std::size_t))
{
    const std::vector<std::string> script = make(static_cast<std::size_t>(state.range(0)) * MB);
    std::size_t bytes = 0;
    for (const std::string& l : script)
        bytes += l.size() + 2;
    std::int64_t statements = 0;
    for (auto _ : state) {
        krk::TOrvFIBSQLParser parser;
        parser.OnParse = [&](void*, krk::TOrvFIBParseKind, std::string text) { statements += 1; };
        parser.SetScript(script);
        parser.Parse();
    }
    benchmark::DoNotOptimize(statements);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["statements"] = static_cast<double>(statements) / static_cast<double>(state.iterations());
}

void BM_ParseShortLines(benchmark::State& state)
{
    ParseScript(state, ShortLines);
}
void BM_ParseOneLongLine(benchmark::State& state)
{
    ParseScript(state, OneLongLine);
}

// Repeated, and the fastest repetition counts: on a shared machine the
// other processes only ever add time.
double Fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_ParseShortLines)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)
    ->ComputeStatistics("min", Fastest)->DisplayAggregatesOnly(true);
BENCHMARK(BM_ParseOneLongLine)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)
    ->ComputeStatistics("min", Fastest)->DisplayAggregatesOnly(true);

// Keeps the fastest repetition of each benchmark for the ratios printed at
// the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                Times[run.run_name.str()] = run.GetAdjustedRealTime();
                CpuTimes[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
    std::map<std::string, double> CpuTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The verdict goes by CPU time: on a shared machine other processes
    // stretch the wall time of whole repetitions. Both are printed.
    for (const char* shape : {"BM_ParseShortLines", "BM_ParseOneLongLine"}) {
        std::string small, large;
        for (const auto& [name, time] : reporter.Times) {
            if (name.rfind(std::string(shape) + "/10/", 0) == 0)
                small = name;
            if (name.rfind(std::string(shape) + "/20/", 0) == 0)
                large = name;
        }
        if (!reporter.Times.count(small) || !reporter.Times.count(large) || reporter.Times[small] <= 0)
            continue;
        const double ratio = reporter.Times[large] / reporter.Times[small];
        const double cpuRatio = reporter.CpuTimes[large] / reporter.CpuTimes[small];
        std::printf("%s, fastest of 5: 20 MB / 10 MB = %.2f wall, %.2f CPU (at most 2.30: %s)\n", shape, ratio,
                    cpuRatio, cpuRatio <= 2.3 ? "linear" : "TOO SLOW");
    }
    return 0;
}
