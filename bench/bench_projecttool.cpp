// krokownik-project: check of a project of 2,000 steps of 10 KB each (with
// the parser's share of it), and export and import of a 100 MB project
// that is mostly external files, against unzip -P and zip -P -9 of the same
// content measured in the same run.

#include "ProjectCheck.h"
#include "ProjectFolder.h"
#include "ProjectTool.h"

#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "script/OrvFIBSQLParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using krk::projecttool::TRawEntry;

std::string WorkDir()
{
    // Built once per process, with anything left by an earlier run cleared first. All inputs and
    // outputs below live in it.
    static std::string dir = [] {
        std::string d = std::string(KROKOWNIK_BINARY_DIR) + "/bench-projecttool";
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Sorts a copy. An even count takes the upper middle ({1,2,3,4} gives 3), and an empty vector
// gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// About 10 KB of the statements update steps are made of.
std::string StepScript(int step)
{
    std::string s = "/* krok " + std::to_string(step) + " */\r\nCONNECT 'baza.fdb';\r\n";
    int line = 0;
    // Lines are added until the script reaches 10,240 bytes, so it ends slightly over. Every tenth
    // line adds a $IFDEF block and a SET TERM procedure, so the parser also meets conditionals and
    // a changed terminator.
    while (s.size() < 10 * 1024) {
        ++line;
        s += "ALTER TABLE T" + std::to_string(step) + " ADD C" + std::to_string(line) + " VARCHAR(40);\r\n";
        s += "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (" + std::to_string(line) + ", 'pozycja; " +
             std::to_string(line) + "');\r\n";
        if (line % 10 == 0)
            s += "$IFDEF DEMO;\r\nUPDATE SLOWNIK SET NAZWA = 'x' WHERE ID = 1;\r\n$ENDIF;\r\n"
                 "SET TERM ^ ;\r\nCREATE PROCEDURE P" + std::to_string(line) +
                 " AS BEGIN\r\n  EXIT;\r\nEND^\r\nSET TERM ; ^\r\n";
    }
    return s + "COMMIT;\r\n";
}

std::vector<TRawEntry> StepEntries(int steps)
{
    // Each step adds a script and a description entry, plus four project-wide entries: 4,004
    // entries for 2,000 steps. names and keys grow line by line in the same order, so the i-th
    // name belongs to the i-th key.
    std::vector<TRawEntry> entries;
    std::string names, keys;
    for (int i = 0; i < steps; ++i) {
        const std::string key = "P" + std::to_string(100000 + i);
        names += "Krok " + std::to_string(i) + " [1.0." + std::to_string(i) + "]\r\n";
        keys += key + "\r\n";
        entries.push_back({krk::ScriptEntryName(key), {}, StepScript(i), {}});
        entries.push_back({krk::DescriptionEntryName(key), {}, "Opis kroku " + std::to_string(i) + "\r\n", {}});
    }
    entries.push_back({krk::StepNamesEntry, {}, names, {}});
    entries.push_back({krk::StepKeysEntry, {}, keys, {}});
    entries.push_back({krk::DefinitionsEntry, {}, "DEMO\r\n", {}});
    entries.push_back({krk::DefinitionValuesEntry, {}, "1\r\n", {}});
    return entries;
}

const std::string& ProjectOf2000Steps()
{
    static std::string path = [] {
        std::string p = WorkDir() + "/steps2000.upr";
        krk::projecttool::WriteProjectFile(StepEntries(2000), p, true);
        return p;
    }();
    return path;
}

// 100 MB: ten external files of 10 MB (half random bytes as images and
// archives are, half text as reports are) and 50 steps.
const std::string& ProjectOf100MB()
{
    static std::string path = [] {
        std::string p = WorkDir() + "/external100mb.upr";
        std::vector<TRawEntry> entries = StepEntries(50);
        // A fixed seed makes the 100 MB project identical on every run.
        std::mt19937_64 rng(7);
        for (int f = 0; f < 10; ++f) {
            std::string data;
            data.reserve(10'000'000);
            while (data.size() < 10'000'000) {
                // Even files get random 64-bit words, filling exactly 10,000,000 bytes since that
                // divides by 8. Odd files get report lines and may overshoot by part of a line.
                if (f % 2 == 0) {
                    std::uint64_t v = rng();
                    data.append(reinterpret_cast<const char*>(&v), 8);
                } else
                    data += "Wiersz raportu " + std::to_string(rng() % 100000) + ";" + std::to_string(rng() % 1000) +
                            ";Kraków;kwota " + std::to_string(rng() % 10000) + ".00\r\n";
            }
            // The entry name is the content's Md5Key followed by ExternalFileSuffix.
            const std::string key = krk::Md5Key(data);
            entries.push_back({key + krk::ExternalFileSuffix, "plik" + std::to_string(f) + ".bin", std::move(data), {}});
        }
        krk::projecttool::WriteProjectFile(entries, p, true);
        return p;
    }();
    return path;
}

void BM_Check2000Steps(benchmark::State& state)
{
    const std::string& path = ProjectOf2000Steps();
    std::vector<double> whole, parser;
    for (auto _ : state) {
        // The timed span covers opening the project and checking it. The parser's share is
        // measured afterwards, on scripts read outside its own timing.
        auto t0 = Clock::now();
        krk::projecttool::TOpenedProject p(path);
        auto findings = krk::projecttool::CheckProject(p);
        whole.push_back(Seconds(t0));
        state.SetIterationTime(whole.back());
        // A check that returns findings marks the benchmark as failed.
        if (!findings.empty())
            state.SkipWithError("the project has findings");
        // The parser alone, without reading the entries.
        std::vector<std::vector<std::string>> scripts;
        for (const auto& step : p.Project.Steps)
            scripts.push_back(krk::SplitLines(p.Archive->ReadEntry(krk::ScriptEntryName(step.Key)).value_or("")));
        auto t1 = Clock::now();
        std::size_t statements = 0;
        for (const auto& lines : scripts) {
            krk::TOrvFIBSQLParser parse;
            parse.OnParse = [&](void*, krk::TOrvFIBParseKind, std::string) { ++statements; };
            parse.SetScript(lines);
            parse.Parse();
        }
        parser.push_back(Seconds(t1));
        benchmark::DoNotOptimize(statements);
    }
    state.counters["project_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    // Medians of the five iterations, in milliseconds.
    state.counters["check_ms"] = Median(whole) * 1e3;
    state.counters["parser_ms"] = Median(parser) * 1e3;
    state.counters["parser_share"] = Median(parser) / Median(whole);
    std::printf("check of 2,000 steps of 10 KB: %.0f ms (limit 1000 ms); the parser's share %.0f %% (%.0f ms)\n",
                Median(whole) * 1e3, 100.0 * Median(parser) / Median(whole), Median(parser) * 1e3);
}
BENCHMARK(BM_Check2000Steps)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Processor time (user and system) of this process, or of its finished
// children: on a busy shared machine a fairer measure than wall time.
double CpuSeconds(int who)
{
    rusage u {};
    ::getrusage(who, &u);
    // Adds user and system time. The microsecond sum may exceed one second, which the scaling
    // still counts correctly.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Returns the wall seconds of one shell command and appends the CPU time of the command's finished
// children to cpu. A failing command ends the program.
double Run(const std::string& command, std::vector<double>& cpu)
{
    auto t0 = Clock::now();
    const double c0 = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    cpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - c0);
    return Seconds(t0);
}

// Each iteration exports and imports the project with the tool's code and
// unpacks and packs the same entries with Info-ZIP; the ratios are of the
// medians.
void BM_ExportImport100MB(benchmark::State& state)
{
    const std::string& path = ProjectOf100MB();
    const std::string dir = WorkDir() + "/folder", back = WorkDir() + "/back.upr";
    const std::string unzipped = WorkDir() + "/unzipped", zipped = WorkDir() + "/zipped.upr";
    // The same password the tool uses, so unzip can decrypt the project and zip encrypts its copy
    // the same way.
    const std::string password = krk::projecttool::ArchivePassword();
    std::vector<double> exportTimes, importTimes, unzipTimes, zipTimes, exportCpu, importCpu, unzipCpu, zipCpu;
    for (auto _ : state) {
        // Clearing the outputs first means export writes into a fresh folder and zip creates a new
        // archive instead of adding to the old one.
        fs::remove_all(dir);
        fs::remove_all(unzipped);
        fs::remove(zipped);
        std::ostringstream out, err;
        auto t0 = Clock::now();
        double c0 = CpuSeconds(RUSAGE_SELF);
        // Exit codes are ORed, so a failure in either step fails the iteration, with the collected
        // error text.
        int code = krk::projecttool::RunTool({"export", path, dir}, out, err);
        exportTimes.push_back(Seconds(t0));
        exportCpu.push_back(CpuSeconds(RUSAGE_SELF) - c0);
        t0 = Clock::now();
        c0 = CpuSeconds(RUSAGE_SELF);
        code |= krk::projecttool::RunTool({"import", dir, back, "--force"}, out, err);
        importTimes.push_back(Seconds(t0));
        importCpu.push_back(CpuSeconds(RUSAGE_SELF) - c0);
        if (code != 0)
            state.SkipWithError(err.str().c_str());
        // The iteration time counts export and import only; Info-ZIP is timed separately through
        // Run.
        state.SetIterationTime(exportTimes.back() + importTimes.back());
        unzipTimes.push_back(Run("unzip -q -P '" + password + "' '" + path + "' -d '" + unzipped + "'", unzipCpu));
        // zip runs inside the unpacked folder with *, so the archive stores names relative to it,
        // as the project does.
        zipTimes.push_back(Run("cd '" + unzipped + "' && zip -q -X -9 -P '" + password + "' '" + zipped + "' *", zipCpu));
    }
    state.counters["project_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["export_per_unzip"] = Median(exportTimes) / Median(unzipTimes);
    state.counters["import_per_zip"] = Median(importTimes) / Median(zipTimes);
    state.counters["cpu_export_per_unzip"] = Median(exportCpu) / Median(unzipCpu);
    state.counters["cpu_import_per_zip"] = Median(importCpu) / Median(zipCpu);
    std::printf("export %.2f s / unzip -P %.2f s: %.2f (limit 1.5); processor time %.2f s / %.2f s: %.2f\n",
                Median(exportTimes), Median(unzipTimes), Median(exportTimes) / Median(unzipTimes), Median(exportCpu),
                Median(unzipCpu), Median(exportCpu) / Median(unzipCpu));
    std::printf("import %.2f s / zip -P -9 %.2f s: %.2f (limit 1.5); processor time %.2f s / %.2f s: %.2f\n",
                Median(importTimes), Median(zipTimes), Median(importTimes) / Median(zipTimes), Median(importCpu),
                Median(zipCpu), Median(importCpu) / Median(zipCpu));
}
BENCHMARK(BM_ExportImport100MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Wall time and peak resident memory of one command. GNU time measures
// it: a peak survives exec, so a child of this large process would report
// this process's memory.
struct TChildRun {
    double Seconds = 0;
    double PeakMB = 0;
};

// GNU time writes the peak resident size in kilobytes (%M) to peak.txt, and dividing by 1024 gives
// megabytes. The wall time includes starting time and sh.
TChildRun RunChild(const std::string& command)
{
    const std::string memory = WorkDir() + "/peak.txt";
    auto t0 = Clock::now();
    const std::string quoted = "'" + command + "'";
    // The command is wrapped in single quotes for sh -c, and a quote inside would end that
    // wrapping early, so such a command stops the program.
    if (command.find('\'') != std::string::npos) {
        std::fprintf(stderr, "the command must hold no single quote: %s\n", command.c_str());
        std::exit(1);
    }
    // Run needs a vector for CPU times; this one is thrown away.
    std::vector<double> unused;
    Run("/usr/bin/time -f %M -o '" + memory + "' sh -c " + quoted, unused);
    const double seconds = Seconds(t0);
    double kb = 0;
    // A missing file or an unreadable number leaves the peak at 0.
    if (FILE* f = std::fopen(memory.c_str(), "r")) {
        if (std::fscanf(f, "%lf", &kb) != 1)
            kb = 0;
        std::fclose(f);
    }
    return {seconds, kb / 1024.0};
}

// The program itself, a process each, against Info-ZIP on the same
// project: time and peak memory. A child's peak counts only its own
// process (sh execs the last command of a pipe-free line).
void BM_Memory100MB(benchmark::State& state)
{
    const std::string& path = ProjectOf100MB();
    const std::string tool = std::string(KROKOWNIK_BINARY_DIR) + "/bin/krokownik-project";
    const std::string dir = WorkDir() + "/mfolder", back = WorkDir() + "/mback.upr";
    const std::string unzipped = WorkDir() + "/munzipped", zipped = WorkDir() + "/mzipped.upr";
    const std::string password = krk::projecttool::ArchivePassword();
    std::vector<double> exportT, importT, showT, unzipT, zipT, exportM, importM, showM, unzipM, zipM, largest;
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::remove_all(unzipped);
        fs::remove(zipped);
        fs::remove(back);
        // exec makes sh replace itself with the tool, so the peak that time reports is the tool's
        // own.
        auto e = RunChild("exec \"" + tool + "\" export \"" + path + "\" \"" + dir + "\"");
        auto i = RunChild("exec \"" + tool + "\" import \"" + dir + "\" \"" + back + "\"");
        auto sh = RunChild("exec \"" + tool + "\" show \"" + path + "\" >/dev/null");
        auto u = RunChild("exec unzip -q -P \"" + password + "\" \"" + path + "\" -d \"" + unzipped + "\"");
        // cd has to run first, so exec applies only to zip, the last command.
        auto z = RunChild("cd \"" + unzipped + "\" && exec zip -q -X -9 -P \"" + password + "\" \"" + zipped + "\" *");
        exportT.push_back(e.Seconds), exportM.push_back(e.PeakMB);
        importT.push_back(i.Seconds), importM.push_back(i.PeakMB);
        showT.push_back(sh.Seconds), showM.push_back(sh.PeakMB);
        unzipT.push_back(u.Seconds), unzipM.push_back(u.PeakMB);
        zipT.push_back(z.Seconds), zipM.push_back(z.PeakMB);
        // Only the three tool commands make up the iteration time; the Info-ZIP runs are reported
        // in the printed lines.
        state.SetIterationTime(e.Seconds + i.Seconds + sh.Seconds);
    }
    std::uintmax_t biggest = 0;
    // Scans the folder left by the last unzip for its largest file, reported in MiB.
    for (const auto& f : fs::directory_iterator(unzipped))
        biggest = std::max(biggest, fs::file_size(f.path()));
    const double largestMB = static_cast<double>(biggest) / (1 << 20);
    // Ratios of median peak memory, tool over Info-ZIP, across the three iterations.
    state.counters["export_mem_per_unzip"] = Median(exportM) / Median(unzipM);
    state.counters["import_mem_per_zip"] = Median(importM) / Median(zipM);
    std::printf("largest entry %.1f MB\n", largestMB);
    std::printf("export %.2f s, peak %.1f MB / unzip -P %.2f s, peak %.1f MB: time %.2f, memory %.2f\n", Median(exportT),
                Median(exportM), Median(unzipT), Median(unzipM), Median(exportT) / Median(unzipT),
                Median(exportM) / Median(unzipM));
    std::printf("import %.2f s, peak %.1f MB / zip -P -9 %.2f s, peak %.1f MB: time %.2f, memory %.2f\n", Median(importT),
                Median(importM), Median(zipT), Median(zipM), Median(importT) / Median(zipT),
                Median(importM) / Median(zipM));
    std::printf("show %.2f s, peak %.1f MB / unzip -P %.2f s: time %.2f\n", Median(showT), Median(showM), Median(unzipT),
                Median(showT) / Median(unzipT));
}
BENCHMARK(BM_Memory100MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
