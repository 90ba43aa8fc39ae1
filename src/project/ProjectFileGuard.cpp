/*
 * Detects outside changes to a project file and records which process owns a project through a
 * lock file that holds that process's id. TakeFileStamp records existence, size, nanosecond
 * modification time and an MD5 key. FileChangedSince compares the cheap fields first and hashes
 * the file only when the time has moved. TProjectLock creates its lock file exclusively and reads
 * an existing holder's id back. It takes over a lock whose process is gone, and Release deletes
 * the file only while it still names this process.
 */
#include "project/ProjectFileGuard.h"

#include "project/ExternalFiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace krk {

namespace {

bool StatFile(const std::string& path, struct stat& sb)
{
    // Only a regular file counts; a directory or a failed stat both read as absent.
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

std::int64_t TimeNs(const struct stat& sb)
{
    // Seconds and nanoseconds are combined into one count, e.g. 5 s and 250 ns give 5000000250.
    return static_cast<std::int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
}

bool ProcessAlive(long pid)
{
    // A zero or negative id would address a process group in kill, so it is treated as no holder.
    if (pid <= 0)
        return false;
    // Signal 0 only probes. EPERM means the process exists but belongs to another user, so it
    // still counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long ReadHolder(const std::string& lockPath)
{
    int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    char buffer[32] = {};
    // One byte is held back so the buffer stays zero-terminated for strtol, which stops at the
    // newline, e.g. "1234\n" gives 1234.
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    // An empty or unreadable lock gives holder 0, which ProcessAlive reports as not alive.
    if (n <= 0)
        return 0;
    return std::strtol(buffer, nullptr, 10);
}

} // namespace

TFileStamp TakeFileStamp(const std::string& path)
{
    TFileStamp stamp;
    struct stat sb {};
    if (!StatFile(path, sb))
        return stamp;
    stamp.Exists = true;
    stamp.Size = static_cast<std::uint64_t>(sb.st_size);
    stamp.TimeNs = TimeNs(sb);
    try {
        // A digest failure leaves the stamp valid with an empty Digest.
        stamp.Digest = FileMd5Key(path);
    } catch (const std::exception&) {
        stamp.Digest.clear();
    }
    return stamp;
}

bool FileChangedSince(const TFileStamp& stamp, const std::string& path)
{
    struct stat sb {};
    bool exists = StatFile(path, sb);
    if (exists != stamp.Exists)
        return true;
    if (!exists)
        return false;
    if (static_cast<std::uint64_t>(sb.st_size) != stamp.Size)
        return true;
    // The same size and the same time count as unchanged without hashing.
    if (TimeNs(sb) == stamp.TimeNs)
        return false;
    try {
        return FileMd5Key(path) != stamp.Digest;
    } catch (const std::exception&) {
        // A file that cannot be hashed is reported as changed.
        return true;
    }
}

std::string TProjectLock::LockPath(const std::string& project)
{
    return project + ".lock";
}

long TProjectLock::Holder(const std::string& project)
{
    long pid = ReadHolder(LockPath(project));
    return pid != static_cast<long>(::getpid()) && ProcessAlive(pid) ? pid : 0;
}

bool TProjectLock::Acquire(const std::string& project)
{
    // Any lock held for an earlier project is dropped first, so one object holds at most one lock.
    Release();
    holder_ = 0;
    const std::string lockPath = LockPath(project);
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
    // In each round the lock is either created, found with a live holder, or found stale and
    // unlinked before the next try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // O_EXCL makes creation the atomic ownership test; O_NOFOLLOW refuses a symbolic link in
        // the lock's place.
        int fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            if (!written) {
                ::unlink(lockPath.c_str());
                return true;
            }
            // Only a lock that was written is recorded, so Held and Release see it.
            path_ = lockPath;
            return true;
        }
        if (errno != EEXIST)
            return true; // nowhere to put a lock: nobody else can either
        long pid = ReadHolder(lockPath);
        if (pid == static_cast<long>(::getpid()))
            return true; // another window of this process holds it
        if (ProcessAlive(pid)) {
            holder_ = pid;
            return false;
        }
        // The holder is gone: its lock is taken over.
        ::unlink(lockPath.c_str());
    }
    return true;
}

void TProjectLock::Release()
{
    if (path_.empty())
        return;
    // The file is removed only while it still names this process, so a lock another process has
    // taken over stays in place.
    if (ReadHolder(path_) == static_cast<long>(::getpid()))
        ::unlink(path_.c_str());
    path_.clear();
}

} // namespace krk
