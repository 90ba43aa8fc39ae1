/*
 * Implements the stream types. TStream builds Size, exact reads and copying on its three virtuals.
 * TMemoryStream keeps bytes in a std::string with a position that may run past the end, and
 * TFileStream wraps a POSIX descriptor. WriteFileAtomically replaces a file through a temporary
 * file, fsync and rename, and TMemoryStream::SaveToFile goes through it. Errors are thrown as
 * EStreamError or one of its subclasses, with errno's text in the message.
 */
#include "support/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krk {

namespace {

std::string ErrnoText(const std::string& what, const std::string& path)
{
    // Reads errno as it stands, so callers build the text before any close or unlink that could
    // change it.
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// Gives the folder to fsync after a rename: "a/b/c" gives "a/b", "/c" gives "/" and "c" gives ".".
std::string FolderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

std::int64_t TStream::Size()
{
    std::int64_t pos = Position();
    // Seeking to the end returns the size; the old position is then restored.
    std::int64_t end = Seek(0, TSeekOrigin::End);
    Seek(pos, TSeekOrigin::Begin);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    if (Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    // A count of 0 means the whole source from its start, not only what lies past its position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char buffer[65536];
    std::int64_t left = count;
    while (left > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof buffer));
        // A short source throws EReadError after the earlier chunks have already been written.
        source.ReadBuffer(buffer, chunk);
        Write(buffer, chunk);
        left -= static_cast<std::int64_t>(chunk);
    }
    return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // A position at or past the end reads nothing.
    if (pos_ >= data_.size())
        return 0;
    std::size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return;
    // A position past the end is first filled with zeros: at size 3 and position 5, writing 2
    // bytes gives size 7.
    if (pos_ > data_.size())
        data_.resize(pos_, '\0');
    if (pos_ == data_.size())
        data_.append(static_cast<const char*>(buffer), count);
    else {
        // Overwrites in place, growing only by the part that runs past the end.
        if (pos_ + count > data_.size())
            data_.resize(pos_ + count);
        std::memcpy(data_.data() + pos_, buffer, count);
    }
    pos_ += count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = origin == TSeekOrigin::Begin ? 0
        : origin == TSeekOrigin::Current            ? static_cast<std::int64_t>(pos_)
                                                    : static_cast<std::int64_t>(data_.size());
    std::int64_t target = base + offset;
    // Only negative targets are refused; seeking past the end is allowed and takes effect on the
    // next write.
    if (target < 0)
        throw EStreamError("Invalid stream position");
    pos_ = static_cast<std::size_t>(target);
    return target;
}

void TMemoryStream::SetSize(std::size_t size)
{
    data_.resize(size);
    // Shrinking pulls the position back to the new end.
    if (pos_ > size)
        pos_ = size;
}

std::string TMemoryStream::TakeData()
{
    std::string out = std::move(data_);
    // Resets the position too, leaving an empty stream.
    Clear();
    return out;
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    data_ = ReadFileBytes(path);
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const
{
    WriteFileAtomically(path, data_);
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path)
{
    int flags = mode == TFileMode::OpenRead ? O_RDONLY
        : mode == TFileMode::OpenReadWrite  ? O_RDWR
                                            : O_RDWR | O_CREAT | O_TRUNC;
    // Create truncates an existing file; O_CLOEXEC keeps the descriptor out of child processes.
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EFOpenError(ErrnoText("Cannot open file", path));
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    std::size_t done = 0;
    // Loops until count bytes are read or the file ends, retrying reads cut off by a signal.
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(ErrnoText("Cannot read file", path_));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void TFileStream::Write(const void* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        if (n <= 0)
            throw EWriteError(ErrnoText("Cannot write file", path_));
        done += static_cast<std::size_t>(n);
    }
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, whence);
    if (r < 0)
        throw EStreamError(ErrnoText("Cannot seek in file", path_));
    return r;
}

void TFileStream::Flush()
{
    if (::fsync(fd_) != 0)
        throw EWriteError(ErrnoText("Cannot flush file", path_));
}

std::string ReadFileBytes(const std::string& path)
{
    TFileStream f(path, TFileMode::OpenRead);
    std::string out;
    char buffer[65536];
    for (;;) {
        std::size_t n = f.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

void FsyncDirectoryOf(const std::string& path)
{
    int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    // The temporary file lives next to the target, so the rename stays within one file system;
    // mkstemp replaces the X's with a unique suffix.
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw EFOpenError(ErrnoText("Cannot create file", path));
    struct stat st {};
    // The new file takes the permission bits of the file it replaces, or 0644 when there is none.
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    else
        ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string msg = ErrnoText("Cannot write file", path);
            ::close(fd);
            ::unlink(tmp.c_str());
            throw EWriteError(msg);
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename makes it visible.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string msg = ErrnoText("Cannot write file", path);
        ::unlink(tmp.c_str());
        throw EWriteError(msg);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string msg = ErrnoText("Cannot replace file", path);
        ::unlink(tmp.c_str());
        throw EWriteError(msg);
    }
    // Makes the rename itself durable; failures here are ignored.
    FsyncDirectoryOf(path);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace krk
