// Saving and loading a container of 20 MB of text in every method, beside
// the bzip2 and bunzip2 commands on the same bytes. After the runs the
// times of method B over the commands' times are printed (the aim is at
// most 1.1), with each method's speed and compressed size.

#include "support/OVStreams.h"
#include "support/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kTextSize = 20u << 20;

// Text made of the words of a real Windows-1250 sample in random order,
// in lines of about 70 characters.
const std::string& Text()
{
    static const std::string text = [] {
        std::vector<std::string> words;
        std::string sample;
        try {
            sample = krk::ReadFileBytes("/work/shared/testdata/lh5/sample.txt");
        } catch (const std::exception&) {
            sample = "aktualizacja krok skrypt baza danych tabela SELECT FROM WHERE procedura wersja COMMIT";
        }
        std::string word;
        for (char c : sample + " ") {
            if (static_cast<unsigned char>(c) <= ' ') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else
                word.push_back(c);
        }
        std::mt19937 rng(2026);
        std::string out;
        out.reserve(kTextSize + 100);
        std::size_t line = 0;
        while (out.size() < kTextSize) {
            const std::string& w = words[rng() % words.size()];
            out += w;
            line += w.size() + 1;
            if (line > 70) {
                out += "\r\n";
                line = 0;
            } else
                out += ' ';
        }
        out.resize(kTextSize);
        return out;
    }();
    return text;
}

const fs::path& Folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("krk-bench-container-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::map<std::string, std::size_t> gSizes;

void Select(krk::TOVStreams& c, char method)
{
    c.SetCompressLHA(method == 'L');
    c.SetCompressZLIB(method == 'Z');
    c.SetCompressBZIP(method == 'B');
    c.SetCompressAPLIB(method == 'A');
}

std::string FileFor(char method)
{
    return (Folder() / (std::string("container_") + method + ".dat")).string();
}

void Save(benchmark::State& state, char method)
{
    krk::TOVStreams c;
    Select(c, method);
    krk::TMemoryStream s(Text());
    c.AddStream("tekst", &s);
    for (auto _ : state)
        c.SaveToFile(FileFor(method));
    std::size_t size = fs::file_size(FileFor(method));
    gSizes[std::string(1, method)] = size;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(Text().size());
}

void Load(benchmark::State& state, char method)
{
    for (auto _ : state) {
        krk::TOVStreams c;
        c.LoadFromFile(FileFor(method));
        krk::TMemoryStream out;
        c.GetStream("tekst", &out);
        if (out.Data().size() != Text().size())
            state.SkipWithError("wrong size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

void Run(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(command.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

std::string Quoted(const fs::path& p)
{
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

void BzipCommand(benchmark::State& state)
{
    fs::path in = Folder() / "text.txt";
    krk::WriteFileAtomically(in.string(), Text());
    Run(state, "bzip2 -9 -k -f -c " + Quoted(in) + " > " + Quoted(Folder() / "text.txt.bz2"));
    gSizes["bzip2 -9"] = fs::file_size(Folder() / "text.txt.bz2");
}

void BunzipCommand(benchmark::State& state)
{
    Run(state, "bunzip2 -k -f -c " + Quoted(Folder() / "text.txt.bz2") + " > " + Quoted(Folder() / "text.out"));
}

class TCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

BENCHMARK_CAPTURE(Save, B, 'B')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Load, B, 'B')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BunzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Save, Z, 'Z')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, Z, 'Z')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Save, L, 'L')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, L, 'L')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Save, A, 'A')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, A, 'A')->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Text();
    TCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto& t = collector.times;
    auto ratio = [&](const char* ours, const char* theirs) {
        if (t.count(ours) && t.count(theirs))
            std::printf("%-14s / %-24s = %.3f (aim <= 1.1)\n", ours, theirs, t[ours] / t[theirs]);
    };
    std::printf("\n");
    ratio("Save/B/iterations:3/real_time", "BzipCommand/iterations:3/real_time");
    ratio("Load/B/iterations:3/real_time", "BunzipCommand/iterations:3/real_time");
    if (t.count("Save/B/iterations:3/real_time") && t.count("Load/B/iterations:3/real_time") &&
        t.count("BzipCommand/iterations:3/real_time") && t.count("BunzipCommand/iterations:3/real_time"))
        std::printf("save+load B / bzip2+bunzip2 = %.3f\n",
                    (t["Save/B/iterations:3/real_time"] + t["Load/B/iterations:3/real_time"]) /
                        (t["BzipCommand/iterations:3/real_time"] + t["BunzipCommand/iterations:3/real_time"]));
    std::printf("\ncompressed size of %zu bytes of text:\n", Text().size());
    for (const auto& [name, size] : gSizes)
        std::printf("  %-9s %10zu bytes  %.3f\n", name.c_str(), size, static_cast<double>(size) / static_cast<double>(Text().size()));
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
