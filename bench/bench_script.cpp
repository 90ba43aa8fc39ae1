// The same script (CREATE DATABASE, a table, 20,000 INSERTs, COMMIT) run by
// the executor in this process and by isql-fb as a child process, both on
// the embedded engine; prints the ratio of their wall times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "script/OrvFIBScript.h"
#include "support/Stream.h"

namespace {

namespace fs = std::filesystem;

// Number of INSERT lines in each script; main prints it again in the summary.
constexpr int kInserts = 20000;

// Makes a fresh temporary folder; mkdtemp replaces the XXXXXX in the string's own buffer, so the
// edited pattern becomes the path. FIREBIRD_LOCK is set to a subfolder only when the environment
// lacks it. The isql-fb child started by std::system inherits that environment, so both engines
// use the same lock folder. Any folder creation failure aborts the process.
struct TBenchFolder {
    TBenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "krk-bench-script-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
        if (!std::getenv("FIREBIRD_LOCK")) {
            fs::create_directories(path + "/lock");
            setenv("FIREBIRD_LOCK", (path + "/lock").c_str(), 1);
        }
    }
    // Errors go into ec, so a removal failure at exit never throws.
    ~TBenchFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// Function-local static: it is built on the first call and destroyed after main returns, so the
// folder outlives every benchmark.
TBenchFolder& Folder()
{
    static TBenchFolder folder;
    return folder;
}

// Builds the whole script as one text. For example, i = 1 gives "VALUES (1, 'Pozycja numer 1',
// 1.25)" and i = 1000 gives amount "0.25", because 1000 % 1000 is 0.
std::string MakeScript(const std::string& database)
{
    std::string text = "CREATE DATABASE '" + database + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250;\n";
    text += "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT NUMERIC(12,2));\n";
    for (int i = 1; i <= kInserts; ++i)
        text += "INSERT INTO T (ID, NAME, AMOUNT) VALUES (" + std::to_string(i) + ", 'Pozycja numer " +
                std::to_string(i) + "', " + std::to_string(i % 1000) + ".25);\n";
    text += "COMMIT;\n";
    return text;
}

// Splits on '\n' only, so any '\r' stays on its line. A trailing newline adds no empty line:
// "a\nb\n" gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct TTimes {
    std::vector<double> seconds;
    // Returns the fastest run, or 0 when nothing was timed; main treats 0 as "no result" and skips
    // the summary.
    double Best() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
};

// Filled by the benchmark loops and read only by main after every benchmark has run.
TTimes oursTimes;
TTimes isqlTimes;

// The script file is written once, outside the timed loop. Each iteration deletes the database
// with timing paused, so CREATE DATABASE never meets an existing file. The steady_clock interval
// covers building the executor, reading and splitting the file, and running it.
void BM_Executor(benchmark::State& state)
{
    const std::string database = Folder().path + "/ours.fdb";
    const std::string scriptFile = Folder().path + "/ours.sql";
    krk::WriteFileAtomically(scriptFile, MakeScript(database));
    std::size_t errors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(database);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        krk::TpOrvFIBScript script;
        script.OnParse = [](void*, krk::TOrvFIBParseKind, std::string) {};
        // Counts errors across all iterations. Only after the loop does a nonzero count mark the
        // benchmark as failed, so every run is still timed.
        script.OnExecuteError = [&](void*, std::string, std::string, std::int32_t, bool&) { ++errors; };
        script.SetTerminator(";");
        script.SetScript(SplitLines(krk::ReadFileBytes(scriptFile)));
        script.ExecuteScript();
        oursTimes.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (errors)
        state.SkipWithError("the script reported errors");
}

void BM_Isql(benchmark::State& state)
{
    const std::string database = Folder().path + "/isql.fdb";
    const std::string scriptFile = Folder().path + "/isql.sql";
    krk::WriteFileAtomically(scriptFile, MakeScript(database));
    // Both of isql-fb's output streams are discarded, so only the exit status reports failure.
    const std::string command = "isql-fb -q -i '" + scriptFile + "' > /dev/null 2>&1";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(database);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        // The time is recorded before the status check, so a failed run still adds to isqlTimes.
        isqlTimes.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0) {
            state.SkipWithError("isql-fb failed");
            break;
        }
    }
}

// Five fixed iterations each, in wall time; the isql-fb work runs in a child process, so this
// process's CPU time would miss it.
BENCHMARK(BM_Executor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Isql)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Called before the benchmark library starts, so FIREBIRD_LOCK is already set for every run.
    Folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A ratio above 1 means the executor was slower: best times of 2.4 s and 1.2 s print 2.000.
    if (oursTimes.Best() > 0 && isqlTimes.Best() > 0)
        std::printf("%d INSERTs, best of %zu runs: executor %.3f s, isql-fb %.3f s, ratio %.3f\n", kInserts,
                    oursTimes.seconds.size(), oursTimes.Best(), isqlTimes.Best(),
                    oursTimes.Best() / isqlTimes.Best());
    return 0;
}
