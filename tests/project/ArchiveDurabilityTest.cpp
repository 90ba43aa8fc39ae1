// Saves that are killed or run out of space leave a project that opens with
// its old or its new content.

#include "ArchiveTestSupport.h"

#include "project/ArchiveFile.h"
#include "project/ArchiveFileSource.h"
#include "support/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <zip.h>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace krk::test {
namespace {

namespace fs = std::filesystem;

// Bytes from a fixed seed: the same content on every run, and too random to compress, so the
// archive grows by about size bytes.
std::string Incompressible(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Looks only at the top level of folder and returns bare file names that contain the temporary
// save marker.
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
    // The archive is created in the test's folder; AppDir is set first so the store works inside
    // that folder too.
    std::string path = dir / "p.upr";
    TUpdateProject project;
    TTestHost host(true);
    TProjectStore archive(project, host);
    archive.AppDir = dir.Path();
    archive.OpenProject(path);
    // Two steps, because ProjectVersion rejects any other count and compares the second step's
    // name with the script's version.
    project.Steps = {TUpdateStep{0, "Krok", "P1", {}}, TUpdateStep{0, "Drugi", "P2", {}}};
    project.CurrentStep = 0;
    archive.SaveScriptText({"v0"});
    WriteBytes(dir / "big.bin", Incompressible(externalSize, 1));
    // The large external file makes every rewrite of the archive slow enough for a kill to land in
    // the middle of one.
    TExternalFiles(archive).Add(dir / "big.bin");
    return path;
}

// What a reader finds in the project after a save was interrupted: the
// version of step 0's script, or a description of what is wrong.
std::string ProjectVersion(const std::string& path, const std::string& trailer)
{
    TUpdateProject project;
    TTestHost batch(false);
    TProjectStore reader(project, batch);
    try {
        // A failure to open is returned as text, so the caller's assertion prints the reason.
        reader.OpenProject(path);
    } catch (const std::exception& e) {
        return std::string("does not open: ") + e.what();
    }
    if (project.StepCount() != 2)
        return "steps: " + std::to_string(project.StepCount());
    std::string script = reader.ReadStepTexts(0).Script;
    // A complete script starts with "v" and has a line break after the version.
    if (script.substr(0, 1) != "v" || script.find('\r') == std::string::npos)
        return "script: " + script.substr(0, 40);
    // For "v12\r\n..." the first '\r' is at 3, so substr(1, 2) gives "12".
    std::string version = script.substr(1, script.find('\r') - 1);
    // The step list and the script entry are written in one update.
    if (version != "0" && project.Steps[1].Name != "Drugi " + version)
        return "list of version " + project.Steps[1].Name + " beside script " + version;
    // The external file must survive every save, exactly once.
    if (TExternalFiles(reader).Keys().size() != 1)
        return "external files: " + std::to_string(TExternalFiles(reader).Keys().size());
    std::string bytes = ReadFileBytes(path);
    // Bytes appended after the archive must still end the file, so a save may not drop what
    // follows the archive.
    if (bytes.size() < trailer.size() || bytes.substr(bytes.size() - trailer.size()) != trailer)
        return "trailer lost";
    return version;
}

std::string TrailerBytes()
{
    // Five letters padded with 0x01 to 64 bytes, then "OK": 66 bytes in all.
    std::string t = "KADRY";
    t.resize(64, '\x01');
    return t + "OK";
}

// Saves again and again until killed.
// Saves again and again until killed; with saves > 0 it ends after that many.
[[noreturn]] void SaveForever(const std::string& path, int saves = 0)
{
    TUpdateProject project;
    TTestHost host(true);
    TProjectStore archive(project, host);
    try {
        archive.OpenProject(path);
        project.CurrentStep = 0;
        // With saves at 0 the loop never ends; versions count from 1, so "0" always means the
        // original content.
        for (int v = 1; saves == 0 || v <= saves; ++v) {
            // The step name and the script carry the same version, which lets ProjectVersion check
            // that they were saved together.
            project.Steps[1].Name = "Drugi " + std::to_string(v);
            archive.SaveScriptText({"v" + std::to_string(v), std::string(1000, 'x')});
        }
        ::_exit(0);
    } catch (...) {
    }
    ::_exit(1);
}

TEST(ArchiveDurabilityTest, SavesKilledAtRandomPointsLeaveOldOrNewProject)
{
    TTempFolder dir{"krk-archive"};
    std::string path = MakeProject(dir, 256 << 10);
    const std::string trailer = TrailerBytes();
    // The trailer goes onto the freshly made project before any save, and the check below confirms
    // that it opens as version 0.
    WriteBytes(path, ReadFileBytes(path) + trailer);
    ASSERT_EQ(ProjectVersion(path, trailer), "0");

    // How long a start and two saves take on this machine (sanitizers and a
    // busy machine make it much longer): the kills are spread over that.
    int spanUs = 0;
    {
        // The timing run works on a copy, so the real project stays at version 0.
        fs::copy_file(path, dir / "timing.upr");
        const auto started = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            SaveForever(dir / "timing.upr", 2);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A failed timing run would make spanUs meaningless, so the test stops here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        spanUs = static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - started).count());
    }
    // A fixed seed makes the kill delays repeat from run to run; each delay is drawn from 1000 to
    // max(2000, 2 * spanUs) microseconds, so a 3000 µs span gives 1000 to 6000 µs.
    std::mt19937 rng(42);
    int newer = 0;
    int interrupted = 0;
    for (int round = 0; round < 200; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            SaveForever(path);
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(1000, std::max(2000, spanUs * 2))(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child that exited by itself was not killed, so the round tested nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself in round " << round;
        // A leftover temporary save shows that this kill landed inside a save.
        if (!SaveLeftovers(dir.Path()).empty())
            ++interrupted;

        std::string version = ProjectVersion(path, trailer);
        // Only a string of digits is a version: "0" for the old content, or the number of a save
        // that completed; anything else describes a broken project.
        ASSERT_FALSE(version.empty() || version.find_first_not_of("0123456789") != std::string::npos)
            << "round " << round << ": " << version;
        if (version != "0")
            ++newer;
        // In rounds 49, 99, 149 and 199 the zip tool also checks every entry, using the archive
        // password.
        if (round % 50 == 49) {
            std::string out;
            EXPECT_EQ(RunShell("unzip -tqq -P " + std::string(DefaultArchivePassword) + " " + ShellQuote(path), &out), 0)
                << out;
        }
    }
    EXPECT_GT(newer, 0) << "no save completed; the test proves nothing";
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save; the test proves nothing";

    // Opening for editing clears what the killed saves left behind.
    TUpdateProject project;
    TTestHost host(true);
    TProjectStore archive(project, host);
    // Opening for editing is the step that must clean up the kills' leftovers.
    archive.OpenProject(path);
    EXPECT_TRUE(SaveLeftovers(dir.Path()).empty());
}

// A small tmpfs of its own; empty Path() when this process may not mount.
class TSmallTmpfs {
public:
    // Mounting needs root, so other users leave mounted_ false and Why() at "not root".
    explicit TSmallTmpfs(std::size_t bytes)
    {
        if (::geteuid() != 0)
            return;
        // Output is captured together with stderr, so a failed mount reports why.
        std::string command = "mount -t tmpfs -o size=" + std::to_string(bytes) + " krk-full " + ShellQuote(dir_.Path()) +
                              " 2>&1";
        std::string out;
        if (RunShell(command, &out) == 0)
            mounted_ = true;
        else
            why_ = out;
    }
    // The unmount runs before the dir_ member is destroyed, so the folder is empty again by then.
    ~TSmallTmpfs()
    {
        if (mounted_)
            RunShell("umount " + ShellQuote(dir_.Path()));
    }
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    // Declared before the flags and built before the constructor body, which mounts onto its path.
    TTempFolder dir_{"krk-tmpfs"};
    bool mounted_ = false;
    std::string why_ = "not root";
};

TEST(ArchiveDurabilityTest, SavesOnAFullFileSystemKeepOldOrNewProject)
{
    // A 4 MiB file system, small enough to fill with a filler file in each round.
    TSmallTmpfs fs(4 << 20);
    if (!fs.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs: " << fs.Why();
    // The project, then a filler that leaves a little less room each round:
    // the save fails in creating, writing, the trailer or the flush.
    TTempFolder source{"krk-archive"};
    std::string original = MakeProject(source, 96 << 10);
    const std::string trailer = TrailerBytes();
    std::string bytes = ReadFileBytes(original) + trailer;
    std::string path = fs / "p.upr";
    WriteBytes(path, bytes);
    int failed = 0;
    int saved = 0;
    std::string lastVersion = "0";
    // The free room grows in 1500-byte steps from 0 to 16 KiB past the project's size, so the
    // early rounds fail at different points of a save and the late ones succeed.
    for (std::size_t room = 0; room < bytes.size() + 16384; room += 1500) {
        {
            TUpdateProject project;
            TTestHost host(true);
            TProjectStore archive(project, host);
            archive.OpenProject(path);
            // Removing the backup folder leaves the free space to the filler alone.
            RunShell("rm -rf " + ShellQuote(fs / "Backups"));
            struct statvfs vfs {};
            ASSERT_EQ(::statvfs(path.c_str(), &vfs), 0);
            // f_bavail counts the blocks an ordinary process may use; times the fragment size it
            // gives bytes.
            std::size_t free = static_cast<std::size_t>(vfs.f_bavail) * vfs.f_frsize;
            // The filler leaves exactly room bytes free; when less than that is free already, no
            // filler is written.
            if (free > room)
                WriteBytes(fs / "filler", std::string(free - room, 'f'));
            project.CurrentStep = 0;
            // The version is room + 1, so even the first round never writes "0" and cannot be
            // taken for the original.
            project.Steps[1].Name = "Drugi " + std::to_string(room + 1);
            try {
                archive.SaveScriptText({"v" + std::to_string(room + 1), Incompressible(2000, 3)});
                ++saved;
                // lastVersion changes only on success, so after a failed save the previous version
                // must still be read.
                lastVersion = std::to_string(room + 1);
            } catch (const EArchiveError& e) {
                ++failed;
                // The error must name the project file.
                EXPECT_NE(std::string(e.what()).find("p.upr"), std::string::npos) << e.what();
            }
        }
        ::unlink((fs / "filler").c_str());
        // The filler is removed first, so the check reads the project with room to spare.
        ASSERT_EQ(ProjectVersion(path, trailer), lastVersion) << "room " << room;
        ASSERT_TRUE(SaveLeftovers(fs / "").empty()) << "room " << room;
    }
    EXPECT_GT(failed, 0) << "no save ran out of space; the test proves nothing";
    EXPECT_GT(saved, 0) << "no save had room; the test proves nothing";
}

// What the archive library reports of a failed save comes in the program's
// words, the reason of the file system too.
TEST(ArchiveDurabilityTest, ArchiveErrorsAreInTheProgramsWords)
{
    // Each case pairs a zip error code with the errno the save saw and the expected text; an errno
    // of 0 adds no system part.
    const struct {
        int Zip, System;
        const char* Text;
    } cases[] = {
        {ZIP_ER_SEEK, ENOSPC, "błąd przesunięcia w pliku: brak miejsca na dysku"},
        {ZIP_ER_WRITE, EDQUOT, "błąd zapisu pliku: przekroczony przydział miejsca na dysku"},
        {ZIP_ER_RENAME, EACCES, "nie można zastąpić pliku nową wersją: brak uprawnień"},
        {ZIP_ER_TMPOPEN, EROFS, "nie można utworzyć pliku tymczasowego: system plików tylko do odczytu"},
        {ZIP_ER_READ, 0, "błąd odczytu pliku"},
        {ZIP_ER_CLOSE, EIO, "błąd zamknięcia pliku: błąd wejścia-wyjścia"},
    };
    // The expected text is converted from UTF-8 with Utf8ToCp1250 before comparing, so
    // ZipErrorText is checked against that encoding.
    for (const auto& c : cases)
        EXPECT_EQ(ZipErrorText(c.Zip, c.System), Utf8ToCp1250(c.Text)) << c.Text;
    // An errno without words of its own keeps the system's text.
    EXPECT_EQ(SystemErrorText(EXDEV), std::strerror(EXDEV));
}

TEST(ArchiveDurabilityTest, OpeningRemovesOnlyUnlockedSaveLeftovers)
{
    TTempFolder dir{"krk-archive"};
    std::string path = dir / "p.upr";
    // Beside the project lie an unlocked leftover, a locked one, a file that only looks similar
    // and another project's leftover.
    WriteEmptyArchive(path);
    WriteBytes(dir / "p.upr.krksave-AbC123", "PK half a file");
    WriteBytes(dir / "p.upr.krksave-Busy12", "PK being written");
    WriteBytes(dir / "p.upr.backup", "the user's own file");
    WriteBytes(dir / "q.upr.krksave-AbC123", "another project's save");
    // An exclusive flock on this leftover makes it look like a save still running in another
    // process.
    int busy = ::open((dir / "p.upr.krksave-Busy12").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    TUpdateProject project;
    TTestHost host(false);
    TProjectStore archive(project, host);
    // The project is opened while the lock is held; it is released right after.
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
    // A 64 KiB external file keeps the project small enough for the size limit below.
    std::string path = MakeProject(dir, 64 << 10);
    std::string before = ReadFileBytes(path);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Files may not grow past the project's size: the new archive cannot be written.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit of the project's size plus 4096 bytes; with SIGXFSZ ignored, a write
        // past it fails with EFBIG instead of killing the child.
        rlimit limit{static_cast<rlim_t>(before.size() + 4096), static_cast<rlim_t>(before.size() + 4096)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TUpdateProject project;
        TTestHost host(true);
        TProjectStore archive(project, host);
        int code = 0;
        try {
            archive.OpenProject(path);
            project.CurrentStep = 0;
            try {
                // 200000 random bytes cannot fit under the limit, so this save must fail.
                archive.SaveScriptText({Incompressible(200000, 7)});
                code = 10;
            } catch (const EArchiveError& e) {
                if (std::string(e.what()).find("p.upr") == std::string::npos)
                    code = 11;
            }
            // After the failed save the archive must still be open.
            if (code == 0 && !archive.IsOpen())
                code = 12;
            // The old script, "v0" with its line break, must still be readable.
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
    // The project file must be byte for byte as before, and no temporary save may remain.
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(SaveLeftovers(dir.Path()).empty());
}

} // namespace
} // namespace krk::test
