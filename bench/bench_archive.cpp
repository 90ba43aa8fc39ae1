// Project archive: opening a project of 2,000 steps, and saving one step of
// a project that also holds a 100 MB external file, against a plain copy of
// the same file measured in the same run (the save rewrites the archive
// once and copies untouched entries without recompressing them).

#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Ui.h"
#include "support/Stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class THost : public krk::TArchiveHost {
public:
    explicit THost(bool editor) : editor_(editor) {}
    bool EditorMode() const override { return editor_; }

private:
    bool editor_;
};

std::string WorkDir()
{
    static std::string dir = [] {
        std::string d = std::string(KROKOWNIK_BINARY_DIR) + "/bench-archive";
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string StepScript(int i)
{
    std::string s = "/* krok " + std::to_string(i) + " */\r\n";
    for (int line = 0; line < 20; ++line)
        s += "ALTER TABLE T" + std::to_string(i) + " ADD C" + std::to_string(line) + " VARCHAR(40);\r\n";
    return s + "COMMIT;\r\n";
}

// Writes a project of the given number of steps in one archive update.
void BuildProject(const std::string& path, int steps, std::size_t externalBytes)
{
    krk::TUpdateProject project;
    THost host(true);
    krk::TProjectStore archive(project, host);
    archive.AppDir = WorkDir();
    archive.OpenProject(path);
    archive.BeginUpdate();
    for (int i = 0; i < steps; ++i) {
        std::string key = "P" + std::to_string(100000 + i);
        project.Steps.push_back(krk::TUpdateStep{0, "Krok " + std::to_string(i) + " [1.0." + std::to_string(i) + "]", key, {}});
        archive.WriteEntry(krk::ScriptEntryName(key), StepScript(i));
        archive.WriteEntry(krk::DescriptionEntryName(key), "Opis kroku " + std::to_string(i) + "\r\n");
        archive.WriteEntry(krk::CommentEntryName(key), "Uwagi\r\n");
    }
    project.ConditionalDefinitions = {{"DEMO", 1}};
    archive.SaveProject();
    archive.EndUpdate();
    if (externalBytes > 0) {
        std::string file = WorkDir() + "/external.bin";
        {
            std::mt19937_64 rng(1);
            std::string chunk(1 << 20, '\0');
            FILE* f = std::fopen(file.c_str(), "wb");
            for (std::size_t done = 0; done < externalBytes; done += chunk.size()) {
                for (std::size_t i = 0; i < chunk.size(); i += 8) {
                    std::uint64_t v = rng();
                    std::memcpy(&chunk[i], &v, 8);
                }
                std::fwrite(chunk.data(), 1, std::min(chunk.size(), externalBytes - done), f);
            }
            std::fclose(f);
        }
        krk::TExternalFiles(archive).Add(file);
        fs::remove(file);
    }
    archive.CloseArchive();
    fs::remove_all(WorkDir() + "/Backups");
}

const std::string& ProjectOf2000Steps()
{
    static std::string path = [] {
        std::string p = WorkDir() + "/steps2000.upr";
        BuildProject(p, 2000, 0);
        return p;
    }();
    return path;
}

const std::string& ProjectWith100MB()
{
    static std::string path = [] {
        std::string p = WorkDir() + "/external100mb.upr";
        BuildProject(p, 200, 100u << 20);
        return p;
    }();
    return path;
}

void PlainCopy(const std::string& from, const std::string& to, bool sync)
{
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    std::string buffer(1 << 20, '\0');
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
            std::abort();
    }
    if (sync)
        ::fsync(out);
    ::close(out);
    ::close(in);
}

void BM_OpenProject2000Steps(benchmark::State& state)
{
    bool editor = state.range(0) != 0;
    const std::string& path = ProjectOf2000Steps();
    krk::TUpdateProject project;
    THost host(editor);
    krk::TProjectStore archive(project, host);
    for (auto _ : state) {
        archive.OpenProject(path);
        benchmark::DoNotOptimize(project.Steps.data());
        state.PauseTiming();
        if (project.StepCount() != 2000)
            state.SkipWithError("wrong step count");
        archive.CloseArchive();
        fs::remove_all(WorkDir() + "/Backups");
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenProject2000Steps)->ArgName("editor")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadAllSteps2000(benchmark::State& state)
{
    const std::string& path = ProjectOf2000Steps();
    krk::TUpdateProject project;
    THost host(false);
    krk::TProjectStore archive(project, host);
    archive.OpenProject(path);
    for (auto _ : state)
        for (int i = 0; i < project.StepCount(); ++i)
            benchmark::DoNotOptimize(archive.ReadStepTexts(i));
}
BENCHMARK(BM_ReadAllSteps2000)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double CpuNow()
{
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Every iteration times one save of a step, one plain copy of the project
// file to a new file, and one copy that also flushes it to disk (the save
// flushes, as it must to survive a crash). The ratios are of the medians,
// which a busy shared machine disturbs less than the means.
void BM_SaveStepWith100MBExternalFile(benchmark::State& state)
{
    const std::string& path = ProjectWith100MB();
    std::string copy = WorkDir() + "/copy.upr";
    krk::TUpdateProject project;
    THost host(true);
    krk::TProjectStore archive(project, host);
    archive.OpenProject(path);
    fs::remove_all(WorkDir() + "/Backups");
    // Arg 0 saves the same step again and again, as the editor does while a
    // step is worked on: once saved, its entries follow the external file and
    // the save copies everything before them inside the kernel. Arg 1 saves
    // a step that still lies before the external file: libzip copies it all.
    bool sameStep = state.range(0) == 0;
    project.CurrentStep = 5;

    std::vector<double> save, plain, synced, saveCpu, plainCpu;
    // Each measurement starts with no dirty pages left by the one before.
    auto timed = [&](std::vector<double>& wall, std::vector<double>* cpu, auto&& work) {
        fs::remove(copy);
        ::sync();
        auto t0 = Clock::now();
        double c0 = CpuNow();
        work();
        if (cpu)
            cpu->push_back(CpuNow() - c0);
        wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        return wall.back();
    };
    // A virtual machine pays for the first touch of memory that its page
    // cache has never used; the save needs room for the old and the new file
    // at once, so warm up before measuring.
    for (int i = 0; i < 3; ++i) {
        archive.SaveScriptText({"SELECT 0 FROM RDB$DATABASE;"});
        fs::remove(copy);
        PlainCopy(path, copy, false);
    }
    int n = 0;
    for (auto _ : state) {
        std::string text = "SELECT " + std::to_string(++n) + " FROM RDB$DATABASE;";
        if (!sameStep)
            project.CurrentStep = 10 + n;
        state.SetIterationTime(timed(save, &saveCpu, [&] { archive.SaveScriptText({text}); }));
        timed(plain, &plainCpu, [&] { PlainCopy(path, copy, false); });
        timed(synced, nullptr, [&] { PlainCopy(path, copy, true); });
    }
    fs::remove(copy);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["save_ms"] = Median(save) * 1e3;
    state.counters["copy_ms"] = Median(plain) * 1e3;
    state.counters["copy_fsync_ms"] = Median(synced) * 1e3;
    state.counters["save_per_copy"] = Median(save) / Median(plain);
    state.counters["save_per_copy_fsync"] = Median(save) / Median(synced);
    state.counters["cpu_save_per_copy"] = Median(saveCpu) / Median(plainCpu);
    std::printf("%s / plain copy of the %.0f MB project: %.2f (with flush: %.2f)\n",
                sameStep ? "save of the same step" : "first save of a step", static_cast<double>(fs::file_size(path)) / 1e6,
                Median(save) / Median(plain),
                Median(save) / Median(synced));
}
BENCHMARK(BM_SaveStepWith100MBExternalFile)->ArgName("other_step")->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
