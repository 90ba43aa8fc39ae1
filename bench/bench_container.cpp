// Saving and loading a container of 20 MB of text in every method, beside
// the bzip2 and bunzip2 commands on the same bytes. After the runs the
// times of method B over the commands' times are printed (the aim is at
// most 1.1), with each method's speed and compressed size.
//
// The time reported is CPU time (user and system) of the work itself: for
// our code the process's, for a command its child's. The machines these
// run on are shared, and wall time there says more about the neighbours
// than about the code. Even CPU time swings by a third under load, so the
// B-against-commands ratio comes from rounds that alternate the two and
// keep each side's fastest time.

#include "support/OVStreams.h"
#include "support/Stream.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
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
// 20 << 20 is 20,971,520 bytes. Text() is cut to exactly this length, so every method compresses
// the same number of bytes, and Load checks its output against this size.
constexpr std::size_t kTextSize = 20u << 20;

// Text made of the words of a real Windows-1250 sample in random order,
// in lines of about 70 characters.
const std::string& Text()
{
    static const std::string text = [] {
        std::vector<std::string> words;
        std::string sample;
        // ReadFileBytes reports a missing or unreadable sample by throwing; the catch falls back
        // to a fixed list of words so the benchmark still has text to build from.
        try {
            sample = krk::ReadFileBytes("/work/shared/testdata/lh5/sample.txt");
        } catch (const std::exception&) {
            sample = "aktualizacja krok skrypt baza danych tabela SELECT FROM WHERE procedura wersja COMMIT";
        }
        std::string word;
        // The appended space flushes the last word. Any byte at or below a space (tab, CR, LF,
        // other control bytes) separates words. The unsigned char cast keeps bytes above 0x7F,
        // such as Windows-1250 letters, inside words.
        for (char c : sample + " ") {
            if (static_cast<unsigned char>(c) <= ' ') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else
                word.push_back(c);
        }
        // A fixed seed makes the text the same on every run, so compressed sizes and ratios can be
        // compared between runs.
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
        // The last word usually overshoots kTextSize, and this trims the text back to exactly that
        // size.
        out.resize(kTextSize);
        return out;
    }();
    return text;
}

const fs::path& Folder()
{
    static const fs::path dir = [] {
        // The process id in the name keeps parallel runs apart; main removes the folder at the
        // end.
        fs::path d = fs::temp_directory_path() / ("krk-bench-container-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Compressed sizes keyed by method letter or command name. Save and BzipCommand fill it, and main
// prints it sorted by key.
std::map<std::string, std::size_t> gSizes;

// CPU time of all threads of this process, so compression work on other threads is counted as
// well.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// RUSAGE_CHILDREN counts only children that have ended and been waited for. std::system waits, so
// the difference around one call is that command's CPU time, including the shell it runs through.
double ChildrenCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    auto sec = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// For L, Z, B or A exactly one flag ends up set; any other letter clears all four.
void Select(krk::TOVStreams& c, char method)
{
    c.SetCompressLHA(method == 'L');
    c.SetCompressZLIB(method == 'Z');
    c.SetCompressBZIP(method == 'B');
    c.SetCompressAPLIB(method == 'A');
}

// One file per method. Load reads what Save of the same letter wrote, which is why each Save is
// registered before its Load.
std::string FileFor(char method)
{
    return (Folder() / (std::string("container_") + method + ".dat")).string();
}

// The container and its stream are built once, outside the timed loop. Each iteration only
// rewrites the same file, and its CPU time becomes the iteration time because these benchmarks use
// manual time.
void Save(benchmark::State& state, char method)
{
    krk::TOVStreams c;
    Select(c, method);
    krk::TMemoryStream s(Text());
    c.AddStream("tekst", &s);
    for (auto _ : state) {
        double start = ProcessCpuSeconds();
        c.SaveToFile(FileFor(method));
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
    // The size of the last file written. ratio is compressed over original; for example, 5,242,880
    // bytes from the 20,971,520-byte text gives 0.25.
    std::size_t size = fs::file_size(FileFor(method));
    gSizes[std::string(1, method)] = size;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(Text().size());
}

void Load(benchmark::State& state, char method)
{
    // Building the container and the output stream falls inside the timed span, so load time
    // includes them.
    for (auto _ : state) {
        double start = ProcessCpuSeconds();
        krk::TOVStreams c;
        c.LoadFromFile(FileFor(method));
        krk::TMemoryStream out;
        c.GetStream("tekst", &out);
        state.SetIterationTime(ProcessCpuSeconds() - start);
        // The size check runs after the time is taken. A mismatch marks the benchmark as failed,
        // but the remaining iterations still run.
        if (out.Data().size() != Text().size())
            state.SkipWithError("wrong size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

void Run(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        double start = ChildrenCpuSeconds();
        // std::system runs the line through /bin/sh. A nonzero result marks the benchmark as
        // failed, with the command as the message.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(command.c_str());
        state.SetIterationTime(ChildrenCpuSeconds() - start);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text().size()));
}

std::string Quoted(const fs::path& p)
{
    // Single quotes keep the shell from splitting paths that contain spaces.
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

void BzipCommand(benchmark::State& state)
{
    fs::path in = Folder() / "text.txt";
    // The plain text is written outside the timed loop. -k keeps the input, -c writes to standard
    // output (redirected here), and -f allows overwriting.
    krk::WriteFileAtomically(in.string(), Text());
    Run(state, "bzip2 -9 -k -f -c " + Quoted(in) + " > " + Quoted(Folder() / "text.txt.bz2"));
    // BunzipCommand decompresses the file this leaves behind, so it must run after BzipCommand, as
    // the registration order below ensures.
    gSizes["bzip2 -9"] = fs::file_size(Folder() / "text.txt.bz2");
}

void BunzipCommand(benchmark::State& state)
{
    Run(state, "bunzip2 -k -f -c " + Quoted(Folder() / "text.txt.bz2") + " > " + Quoted(Folder() / "text.out"));
}

} // namespace

// Benchmarks run in registration order: each Load follows its Save, and bunzip2 follows bzip2.
// Each does two iterations timed by the CPU seconds it reports itself.
BENCHMARK_CAPTURE(Save, B, 'B')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BzipCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, B, 'B')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BunzipCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Save, Z, 'Z')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, Z, 'Z')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Save, L, 'L')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, L, 'L')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Save, A, 'A')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(Load, A, 'A')->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the text before any benchmark starts, so its one-time construction falls outside
    // every run.
    Text();
    benchmark::RunSpecifiedBenchmarks();

    // Alternating rounds, fastest of each.
    const int rounds = 5;
    // Slots: 0 is the B save, 1 is bzip2, 2 is the B load, 3 is bunzip2. They start at 1e9 so the
    // first round's times replace them.
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    {
        krk::TOVStreams c;
        c.SetCompressBZIP(true);
        krk::TMemoryStream text(Text());
        c.AddStream("tekst", &text);
        fs::path plain = Folder() / "text.txt";
        krk::WriteFileAtomically(plain.string(), Text());
        const std::string zip = "bzip2 -9 -k -f -c " + Quoted(plain) + " > " + Quoted(Folder() / "text.txt.bz2");
        const std::string unzip = "bunzip2 -k -f -c " + Quoted(Folder() / "text.txt.bz2") + " > " + Quoted(Folder() / "text.out");
        // Each round runs all four steps in turn, so a spell of load on the machine touches both
        // sides of each pair; each slot keeps its minimum.
        for (int r = 0; r < rounds; ++r) {
            double t0 = ProcessCpuSeconds();
            c.SaveToFile(FileFor('B'));
            best[0] = std::min(best[0], ProcessCpuSeconds() - t0);
            t0 = ChildrenCpuSeconds();
            // A failed command ends the program with exit code 1, leaving the temporary folder in
            // place.
            if (std::system(zip.c_str()) != 0)
                return 1;
            best[1] = std::min(best[1], ChildrenCpuSeconds() - t0);
            t0 = ProcessCpuSeconds();
            krk::TOVStreams d;
            d.LoadFromFile(FileFor('B'));
            krk::TMemoryStream out;
            d.GetStream("tekst", &out);
            best[2] = std::min(best[2], ProcessCpuSeconds() - t0);
            t0 = ChildrenCpuSeconds();
            if (std::system(unzip.c_str()) != 0)
                return 1;
            best[3] = std::min(best[3], ChildrenCpuSeconds() - t0);
        }
    }
    std::printf("\nmethod B against the commands, fastest of %d alternating rounds (CPU seconds):\n", rounds);
    std::printf("  save %.3f / bzip2 -9 %.3f = %.3f (aim <= 1.1)\n", best[0], best[1], best[0] / best[1]);
    std::printf("  load %.3f / bunzip2  %.3f = %.3f (aim <= 1.1)\n", best[2], best[3], best[2] / best[3]);
    std::printf("  both %.3f / both     %.3f = %.3f\n", best[0] + best[2], best[1] + best[3],
                (best[0] + best[2]) / (best[1] + best[3]));
    std::printf("\ncompressed size of %zu bytes of text:\n", Text().size());
    for (const auto& [name, size] : gSizes)
        std::printf("  %-9s %10zu bytes  %.3f\n", name.c_str(), size, static_cast<double>(size) / static_cast<double>(Text().size()));
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at exit.
    fs::remove_all(Folder(), ec);
    benchmark::Shutdown();
    return 0;
}
