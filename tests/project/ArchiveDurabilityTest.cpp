// Saves that are killed or run out of space leave a project that opens with
// its old or its new content.

#include "ArchiveTestSupport.h"

#include "project/ArchiveFileSource.h"

#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace krk::test {
namespace {

namespace fs = std::filesystem;

std::string Incompressible(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::vector<std::string> SaveLeftovers(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".krksave-") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

// A project with one step and an external file large enough that a save
// takes a while.
std::string MakeProject(const TTempFolder& dir, std::size_t externalSize)
{
    std::string path = dir / "p.upr";
    TUpdateProject project;
    TTestHost host(true);
    TProjectArchive archive(project, host, host.Ui);
    archive.AppDir = dir.Path();
    archive.OpenProject(path);
    project.Steps = {TUpdateStep{0, "Krok", "P1", {}}, TUpdateStep{0, "Drugi", "P2", {}}};
    project.CurrentStep = 0;
    archive.SaveScriptText({"v0"});
    WriteBytes(dir / "big.bin", Incompressible(externalSize, 1));
    archive.AddExternalFile(dir / "big.bin");
    return path;
}

TEST(ArchiveDurabilityTest, KilledSavesLeaveOldOrNewProject)
{
    TTempFolder dir{"krk-archive"};
    std::string path = MakeProject(dir, 3 << 20);
    std::mt19937 rng(42);
    int newer = 0;
    int interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TUpdateProject project;
            TTestHost host(false);
            TProjectArchive archive(project, host, host.Ui);
            host.Editor = true;
            try {
                archive.OpenProject(path);
                project.CurrentStep = 0;
                for (int v = 1;; ++v) {
                    project.Steps[1].Name = "Drugi " + std::to_string(v);
                    archive.SaveScriptText({"v" + std::to_string(v), std::string(1000, 'x')});
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(20000, 250000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself in round " << round;
        if (!SaveLeftovers(dir.Path()).empty())
            ++interrupted;

        TUpdateProject project;
        TTestHost batch(false);
        TProjectArchive reader(project, batch, batch.Ui);
        ASSERT_NO_THROW(reader.OpenProject(path)) << "round " << round;
        ASSERT_EQ(project.StepCount(), 2);
        std::string script = reader.ReadStepTexts(0).Script;
        ASSERT_EQ(script.substr(0, 1), "v") << script;
        std::string version = script.substr(1, script.find('\r') - 1);
        // The step list and the script entry are written in one update.
        if (version != "0") {
            EXPECT_EQ(project.Steps[1].Name, "Drugi " + version);
            ++newer;
        }
        EXPECT_EQ(reader.ExternalFileKeys().size(), 1u);
        std::string out;
        EXPECT_EQ(RunShell("unzip -tqq -P " + std::string(DefaultArchivePassword) + " " + ShellQuote(path), &out), 0)
            << out;
    }
    EXPECT_GT(newer, 0) << "no save completed; the test proves nothing";
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save; the test proves nothing";

    // Opening for editing clears what the killed saves left behind.
    TUpdateProject project;
    TTestHost host(true);
    TProjectArchive archive(project, host, host.Ui);
    archive.OpenProject(path);
    EXPECT_TRUE(SaveLeftovers(dir.Path()).empty());
}

TEST(ArchiveDurabilityTest, OpeningRemovesOnlyUnlockedSaveLeftovers)
{
    TTempFolder dir{"krk-archive"};
    std::string path = dir / "p.upr";
    WriteEmptyArchive(path);
    WriteBytes(dir / "p.upr.krksave-AbC123", "PK half a file");
    WriteBytes(dir / "p.upr.krksave-Busy12", "PK being written");
    WriteBytes(dir / "p.upr.backup", "the user's own file");
    WriteBytes(dir / "q.upr.krksave-AbC123", "another project's save");
    int busy = ::open((dir / "p.upr.krksave-Busy12").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    TUpdateProject project;
    TTestHost host(false);
    TProjectArchive archive(project, host, host.Ui);
    archive.OpenProject(path);
    ::close(busy);

    EXPECT_FALSE(fs::exists(dir / "p.upr.krksave-AbC123"));
    EXPECT_TRUE(fs::exists(dir / "p.upr.krksave-Busy12")) << "a save in progress elsewhere";
    EXPECT_TRUE(fs::exists(dir / "p.upr.backup"));
    EXPECT_TRUE(fs::exists(dir / "q.upr.krksave-AbC123"));
}

TEST(ArchiveDurabilityTest, SaveThatRunsOutOfSpaceFailsLoudlyAndKeepsTheProject)
{
    TTempFolder dir{"krk-archive"};
    std::string path = MakeProject(dir, 64 << 10);
    std::string before = ReadFileBytes(path);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Files may not grow past the project's size: the new archive cannot be written.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(before.size() + 4096), static_cast<rlim_t>(before.size() + 4096)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TUpdateProject project;
        TTestHost host(true);
        TProjectArchive archive(project, host, host.Ui);
        int code = 0;
        try {
            archive.OpenProject(path);
            project.CurrentStep = 0;
            try {
                archive.SaveScriptText({Incompressible(200000, 7)});
                code = 10;
            } catch (const EArchiveError& e) {
                if (std::string(e.what()).find("p.upr") == std::string::npos)
                    code = 11;
            }
            if (code == 0 && !archive.IsOpen())
                code = 12;
            if (code == 0 && archive.ReadStepTexts(0).Script != "v0\r\n")
                code = 13;
        } catch (...) {
            code = 14;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no failure reported, 11: unclear message, 12: archive closed, "
                                         "13: old content lost, 14: other failure";
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(SaveLeftovers(dir.Path()).empty());
}

} // namespace
} // namespace krk::test
