// The editor's guards around the project file: the backups it keeps, the
// lock beside the project, the stamp a save checks, read-only files, and
// the temporary projects of editors.

#include "ArchiveTestSupport.h"

#include "common/TempFolder.h"
#include "project/ArchiveFileSource.h"
#include "project/ProjectStore.h"
#include "project/ProjectFileGuard.h"
#include "support/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace krk::test {
namespace {

namespace fs = std::filesystem;

struct TEditor {
    explicit TEditor(const std::string& appDir) { archive.AppDir = appDir; }
    TUpdateProject project;
    TTestHost host;
    TProjectStore archive{project, host};
};

std::vector<std::string> Backups(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / "Backups", ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that belongs to nobody any more.
long GoneProcess()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(ProjectFileGuard, BackupsAreTrimmedToTheSetting)
{
    TTempFolder dir("krk-guard");
    const std::string path = dir / "p.upr";
    const std::string other = dir / "inny.upr";
    WriteEmptyArchive(path);
    WriteEmptyArchive(other);
    TEditor e(dir.Path());
    e.archive.BackupsKept = 3;
    e.archive.OpenProject(other);
    for (int i = 0; i < 5; ++i) {
        e.archive.OpenProject(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto names = Backups(dir.Path());
    ASSERT_EQ(names.size(), 4u); // three of p.upr, the one of inny.upr
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("p.upr.", 0) == 0; }), 3);
    // Another file in the folder is not a backup and stays.
    std::ofstream(dir / "Backups/p.upr.notatka") << "x";
    e.archive.BackupsKept = 0;
    e.archive.OpenProject(path);
    EXPECT_EQ(Backups(dir.Path()).size(), 5u);
}

TEST(ProjectFileGuard, LockSaysWhoHoldsTheProjectAndIsTakenOverFromTheGone)
{
    TTempFolder dir("krk-guard");
    const std::string path = dir / "p.upr";
    const std::string lock = TProjectLock::LockPath(path);
    {
        TProjectLock mine;
        EXPECT_TRUE(mine.Acquire(path));
        EXPECT_TRUE(fs::exists(lock));
        EXPECT_EQ(TProjectLock::Holder(path), 0); // this process
    }
    EXPECT_FALSE(fs::exists(lock));

    // A live process (the parent of this one) holds it.
    std::ofstream(lock) << ::getppid() << "\n";
    TProjectLock second;
    EXPECT_FALSE(second.Acquire(path));
    EXPECT_EQ(second.HolderId(), ::getppid());
    EXPECT_EQ(TProjectLock::Holder(path), ::getppid());

    // Its holder is gone: taken over.
    std::ofstream(lock, std::ios::trunc) << GoneProcess() << "\n";
    EXPECT_EQ(TProjectLock::Holder(path), 0);
    EXPECT_TRUE(second.Acquire(path));
    EXPECT_EQ(std::stol(ReadFileBytes(lock)), ::getpid());
}

TEST(ProjectFileGuard, EditorOpensAHeldOrReadOnlyProjectReadOnly)
{
    TTempFolder dir("krk-guard");
    const std::string path = dir / "p.upr";
    WriteEmptyArchive(path);
    std::ofstream(TProjectLock::LockPath(path)) << ::getppid() << "\n";
    TEditor e(dir.Path());
    e.archive.OpenProject(path);
    EXPECT_TRUE(e.archive.ReadOnly());
    EXPECT_NE(e.archive.ReadOnlyReason().find("innym edytorze"), std::string::npos) << e.archive.ReadOnlyReason();
    EXPECT_THROW(e.archive.SaveProject(), EArchiveError);
    fs::remove(TProjectLock::LockPath(path));

    ::chmod(path.c_str(), 0444);
    e.archive.OpenProject(path);
    EXPECT_TRUE(e.archive.ReadOnly());
    EXPECT_NE(e.archive.ReadOnlyReason().find("tylko do odczytu"), std::string::npos);
    EXPECT_TRUE(Backups(dir.Path()).empty());
    // Saved under another name it is writable there.
    const std::string copy = dir / "kopia.upr";
    e.archive.SaveAs(copy);
    EXPECT_FALSE(e.archive.ReadOnly());
    e.archive.SaveProject();
    EXPECT_TRUE(fs::exists(TProjectLock::LockPath(copy)));
    e.archive.CloseArchive();
    EXPECT_FALSE(fs::exists(TProjectLock::LockPath(copy)));
}

TEST(ProjectFileGuard, StampSeesReplacementButNotATouch)
{
    TTempFolder dir("krk-guard");
    const std::string path = dir / "f.bin";
    std::ofstream(path) << "abcdef";
    const TFileStamp stamp = TakeFileStamp(path);
    EXPECT_FALSE(FileChangedSince(stamp, path));
    // Same size and bytes, a new time: unchanged.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_FALSE(FileChangedSince(stamp, path));
    // Same size, other bytes.
    std::ofstream(path, std::ios::trunc) << "abcdeX";
    EXPECT_TRUE(FileChangedSince(stamp, path));
    std::ofstream(path, std::ios::trunc) << "abc";
    EXPECT_TRUE(FileChangedSince(stamp, path));
    fs::remove(path);
    EXPECT_TRUE(FileChangedSince(stamp, path));
}

TEST(ProjectFileGuard, TemporaryProjectsOfEditorsAreKeptNotEmptied)
{
    TTempFolder dir("krk-guard");
    const std::string gone = "undefined-" + std::to_string(GoneProcess()) + ".upr";
    const std::string alive = "undefined-" + std::to_string(::getppid()) + ".upr";
    // An editor that is gone left work; another one left nothing.
    {
        TEditor left(dir.Path());
        left.archive.TemporaryName = gone;
        left.archive.NewProject();
        left.project.Steps.push_back(TUpdateStep{0, "A", "P1", {}});
        left.project.CurrentStep = 0;
        left.archive.SaveScriptText({"SELECT 1;"});
    }
    const std::string goneEmpty = "undefined-" + std::to_string(GoneProcess()) + ".upr";
    WriteEmptyArchive(dir / goneEmpty);
    WriteEmptyArchive(dir / alive);

    TEditor e(dir.Path());
    e.archive.TemporaryName = "undefined-" + std::to_string(::getpid()) + ".upr";
    e.archive.KeepLeftoverTemporaryProjects();
    e.archive.NewProject();
    EXPECT_FALSE(fs::exists(dir / gone));
    EXPECT_FALSE(fs::exists(dir / goneEmpty));
    EXPECT_TRUE(fs::exists(dir / alive));
    auto backups = Backups(dir.Path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].rfind(gone + ".", 0), 0u);

    // Its own temporary project: work goes to the backups at the end, an
    // empty one is deleted.
    e.project.Steps.push_back(TUpdateStep{0, "B", "P2", {}});
    e.project.CurrentStep = 0;
    e.archive.SaveScriptText({"SELECT 2;"});
    const std::string own = e.archive.FileName();
    e.archive.DisposeTemporaryProject();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(Backups(dir.Path()).size(), 2u);
    e.archive.NewProject();
    e.archive.DisposeTemporaryProject();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(Backups(dir.Path()).size(), 2u);
}

} // namespace
} // namespace krk::test
