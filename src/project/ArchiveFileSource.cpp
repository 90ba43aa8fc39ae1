/*
 * Implements the libzip source through which the project file is read and rewritten, plus helpers
 * for empty archives and leftover save files. SourceCallback turns each libzip command into a call
 * on a TSourceContext: reads go through a file descriptor with a 64 KiB read-ahead block, while a
 * write goes to a locked temporary file beside the project, which is flushed, synced and renamed
 * over the project at commit, or deleted at rollback. Once created, the context belongs to the
 * source and is deleted on ZIP_SOURCE_FREE. RemoveLeftoverSaveFiles deletes temporary files whose
 * writer no longer holds their lock.
 */
#include "project/ArchiveFileSource.h"

#include "support/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace krk {

namespace {

// Reads shorter than this are served through the read-ahead block; longer ones go straight into
// libzip's buffer.
constexpr std::size_t kReadBlock = 64 * 1024;
// The stdio buffer of the temporary file, and also the piece size when the kept prefix is copied
// by hand.
constexpr std::size_t kWriteBuffer = 1024 * 1024;
// Writeback of the new file starts every few megabytes, so that the flush
// before the rename has little left to wait for.
constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;

struct TSourceContext {
    std::string path;
    // Without it ZIP_SOURCE_SUPPORTS leaves out every write command, so libzip cannot change the
    // file.
    bool writable = false;
    // Written after libzip's last byte at every commit, and into the empty archive Remove makes.
    std::string trailer;
    // The last failure, handed to libzip on ZIP_SOURCE_ERROR.
    zip_error_t error;

    int fd = -1;
    // Size taken when the file was opened; reads and seeks are limited to it.
    std::uint64_t size = 0;
    time_t mtime = 0;
    // libzip's read position, moved by READ and SEEK.
    std::uint64_t pos = 0;
    // Read-ahead: libzip reads headers in small pieces.
    std::vector<char> block;
    std::uint64_t blockStart = 0;
    std::size_t blockLen = 0;

    std::string tempPath;
    // Stream on the temporary file; non-null only between a begin-write and its commit or
    // rollback.
    FILE* out = nullptr;
    std::vector<char> outBuffer;
    // Bytes of the new file so far, and where the range not yet sent to writeback starts.
    std::uint64_t written = 0;
    std::uint64_t writebackFrom = 0;

    TSourceContext() { zip_error_init(&error); }
    ~TSourceContext()
    {
        CloseRead();
        DropTemp();
        zip_error_fini(&error);
    }

    // Stores the error for ZIP_SOURCE_ERROR and returns -1, libzip's failure value, so callers can
    // return its result directly.
    zip_int64_t Fail(int zipCode, int sysErrno)
    {
        zip_error_set(&error, zipCode, sysErrno);
        return -1;
    }

    void CloseRead()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        blockLen = 0;
    }

    void DropTemp()
    {
        // Closes and deletes an unfinished temporary file; after a successful rename tempPath is
        // empty, so the project file itself is never unlinked.
        if (out) {
            std::fclose(out);
            out = nullptr;
        }
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
        tempPath.clear();
    }

    zip_int64_t Stat(zip_stat_t* st)
    {
        struct stat sb {};
        // libzip may ask for the stat before it opens the source, so without a descriptor the path
        // is looked up.
        int rc = fd >= 0 ? ::fstat(fd, &sb) : ::stat(path.c_str(), &sb);
        if (rc != 0)
            return Fail(ZIP_ER_READ, errno);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(sb.st_size);
        st->mtime = sb.st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        // Returns the size of the filled structure, as libzip expects of STAT.
        return sizeof(zip_stat_t);
    }

    zip_int64_t Open()
    {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(ZIP_ER_OPEN, errno);
        struct stat sb {};
        if (::fstat(fd, &sb) != 0) {
            int e = errno;
            CloseRead();
            return Fail(ZIP_ER_READ, e);
        }
        // size is fixed here: bytes appended later by another writer are not read during this
        // open.
        size = static_cast<std::uint64_t>(sb.st_size);
        mtime = sb.st_mtime;
        pos = 0;
        blockLen = 0;
        return 0;
    }

    bool PRead(char* dest, std::size_t len, std::uint64_t at, std::size_t& got)
    {
        got = 0;
        // Repeats after short reads and EINTR; stops early only at end of file, returning true
        // with got below len.
        while (got < len) {
            ssize_t n = ::pread(fd, dest + got, len - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    zip_int64_t Read(char* dest, std::uint64_t len)
    {
        // Reads stop at the size seen at open: with size 1000, pos 990 and len 64 only 10 bytes
        // come back.
        if (pos >= size || len == 0)
            return 0;
        len = std::min<std::uint64_t>(len, size - pos);
        std::size_t done = 0;
        while (done < len) {
            std::uint64_t at = pos + done;
            // Served from the cached block when the next byte lies in it: a block at 0 holding
            // 65536 bytes answers a read of 30 bytes at 100 with one copy.
            if (blockLen > 0 && at >= blockStart && at < blockStart + blockLen) {
                std::size_t n = std::min<std::uint64_t>(len - done, blockStart + blockLen - at);
                std::memcpy(dest + done, block.data() + (at - blockStart), n);
                done += n;
                continue;
            }
            std::size_t want = static_cast<std::size_t>(len - done);
            std::size_t got = 0;
            // Large reads bypass the block; a short result means end of file, so the loop ends.
            if (want >= kReadBlock) {
                if (!PRead(dest + done, want, at, got))
                    return Fail(ZIP_ER_READ, errno);
                done += got;
                break;
            }
            // A small read refills the block starting at at and the loop then copies out of it; an
            // empty refill means end of file.
            block.resize(kReadBlock);
            if (!PRead(block.data(), kReadBlock, at, got))
                return Fail(ZIP_ER_READ, errno);
            blockStart = at;
            blockLen = got;
            if (got == 0)
                break;
        }
        pos += done;
        return static_cast<zip_int64_t>(done);
    }

    zip_int64_t BeginWrite()
    {
        DropTemp();
        // mkstemp replaces the six X characters, so every temporary file is the save prefix plus
        // six characters, the exact shape RemoveLeftoverSaveFiles looks for.
        std::string temp = SaveFilePrefix(path) + "XXXXXX";
        int tfd = ::mkstemp(temp.data());
        if (tfd < 0)
            return Fail(ZIP_ER_TMPOPEN, errno);
        // The lock tells a concurrent open that this file is not a leftover.
        ::flock(tfd, LOCK_EX | LOCK_NB);
        struct stat sb {};
        ::fchmod(tfd, ::stat(path.c_str(), &sb) == 0 ? (sb.st_mode & 07777) : 0644);
        out = ::fdopen(tfd, "w+b");
        if (!out) {
            int e = errno;
            ::close(tfd);
            ::unlink(temp.c_str());
            return Fail(ZIP_ER_TMPOPEN, e);
        }
        outBuffer.resize(kWriteBuffer);
        // outBuffer is a member, so it stays alive for as long as out can use it.
        std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
        tempPath = temp;
        written = 0;
        writebackFrom = 0;
        return 0;
    }

    // The new file starts with the first keep bytes of the project (the
    // entries before the first changed one), copied inside the kernel.
    zip_int64_t BeginWriteCloning(std::uint64_t keep)
    {
        // keep must lie within the file opened for reading, whose bytes are copied.
        if (fd < 0 || keep > size)
            return Fail(ZIP_ER_INTERNAL, 0);
        if (BeginWrite() < 0)
            return -1;
        int outFd = ::fileno(out);
        loff_t from = 0, to = 0;
        // copy_file_range copies inside the kernel and advances from and to itself; when it fails
        // or stops short, the loop below goes on by hand from the same offsets.
        while (static_cast<std::uint64_t>(from) < keep) {
            ssize_t n = ::copy_file_range(fd, &from, outFd, &to, static_cast<std::size_t>(keep - static_cast<std::uint64_t>(from)), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
        std::vector<char> buffer;
        while (static_cast<std::uint64_t>(from) < keep) {
            buffer.resize(kWriteBuffer);
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), keep - static_cast<std::uint64_t>(from)));
            std::size_t got = 0;
            // Running out of data before keep bytes counts as a read failure; EIO is reported when
            // errno is 0.
            if (!PRead(buffer.data(), want, static_cast<std::uint64_t>(from), got) || got == 0) {
                int e = errno ? errno : EIO;
                DropTemp();
                return Fail(ZIP_ER_READ, e);
            }
            if (::pwrite(outFd, buffer.data(), got, to) != static_cast<ssize_t>(got)) {
                int e = errno;
                DropTemp();
                return Fail(ZIP_ER_WRITE, e);
            }
            from += static_cast<loff_t>(got);
            to += static_cast<loff_t>(got);
        }
        // The copies above used explicit offsets and left the stream position alone; libzip's next
        // write must land right after the kept bytes.
        if (::fseeko(out, static_cast<off_t>(keep), SEEK_SET) != 0) {
            int e = errno;
            DropTemp();
            return Fail(ZIP_ER_SEEK, e);
        }
        ::sync_file_range(outFd, 0, static_cast<off_t>(keep), SYNC_FILE_RANGE_WRITE);
        // The copied prefix counts as written and has already been sent to writeback.
        written = keep;
        writebackFrom = keep;
        return 0;
    }

    zip_int64_t Write(const void* data, std::uint64_t len)
    {
        if (!out)
            return Fail(ZIP_ER_INTERNAL, 0);
        if (std::fwrite(data, 1, len, out) != len)
            return Fail(ZIP_ER_WRITE, errno);
        written += len;
        // Every 8 MiB the buffered bytes are flushed and the kernel starts writing that range out,
        // e.g. 0 to 8 MiB, then 8 to 16 MiB.
        if (written - writebackFrom >= kWritebackStep) {
            if (std::fflush(out) != 0)
                return Fail(ZIP_ER_WRITE, errno);
            ::sync_file_range(::fileno(out), static_cast<off_t>(writebackFrom),
                              static_cast<off_t>(written - writebackFrom), SYNC_FILE_RANGE_WRITE);
            writebackFrom = written;
        }
        return static_cast<zip_int64_t>(len);
    }

    zip_int64_t CommitWrite()
    {
        if (!out)
            return Fail(ZIP_ER_INTERNAL, 0);
        // libzip has written the end record; the trailer follows it.
        if (!trailer.empty() && (::fseeko(out, 0, SEEK_END) != 0 ||
                                 std::fwrite(trailer.data(), 1, trailer.size(), out) != trailer.size()))
            return Fail(ZIP_ER_WRITE, errno);
        // Flushed and synced before the rename so the project's name never points at a file whose
        // content is not yet on disk.
        if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)
            return Fail(ZIP_ER_WRITE, errno);
        int rc = std::fclose(out);
        out = nullptr;
        if (rc != 0)
            return Fail(ZIP_ER_WRITE, errno);
        // A failed rename keeps tempPath, so rollback or the destructor deletes the temporary file
        // and the project keeps its old content.
        if (::rename(tempPath.c_str(), path.c_str()) != 0)
            return Fail(ZIP_ER_RENAME, errno);
        // Cleared so DropTemp can no longer unlink anything under the project's name.
        tempPath.clear();
        FsyncDirectoryOf(path);
        return 0;
    }

    zip_int64_t Remove()
    {
        try {
            // libzip asks for removal when no entry is left; the project file is instead rewritten
            // as an empty archive followed by the trailer, so the project keeps its file.
            WriteFileAtomically(path, EmptyArchiveBytes() + trailer);
        } catch (const EStreamError&) {
            return Fail(ZIP_ER_REMOVE, errno ? errno : EIO);
        }
        return 0;
    }
};

zip_int64_t SourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* ctx = static_cast<TSourceContext*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return ctx->Open();
    case ZIP_SOURCE_READ:
        return ctx->Read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        ctx->CloseRead();
        return 0;
    case ZIP_SOURCE_STAT:
        // Refuses a buffer too small for zip_stat_t.
        if (len < sizeof(zip_stat_t))
            return ctx->Fail(ZIP_ER_INVAL, 0);
        return ctx->Stat(static_cast<zip_stat_t*>(data));
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&ctx->error, data, len);
    case ZIP_SOURCE_FREE:
        // The context was created for this source and ends with it.
        delete ctx;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // The helper checks offset and whence against the current position and size and sets the
        // error itself on failure.
        zip_int64_t target = zip_source_seek_compute_offset(ctx->pos, ctx->size, data, len, &ctx->error);
        if (target < 0)
            return -1;
        ctx->pos = static_cast<std::uint64_t>(target);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(ctx->pos);
    case ZIP_SOURCE_BEGIN_WRITE:
        return ctx->BeginWrite();
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
        // len carries the number of bytes to keep from the old file.
        return ctx->BeginWriteCloning(len);
    case ZIP_SOURCE_WRITE:
        return ctx->Write(data, len);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &ctx->error);
        // A malformed argument block already has its error set by the macro.
        if (!args || !ctx->out)
            return -1;
        if (::fseeko(ctx->out, static_cast<off_t>(args->offset), args->whence) != 0)
            return ctx->Fail(ZIP_ER_SEEK, errno);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        if (!ctx->out)
            return ctx->Fail(ZIP_ER_INTERNAL, 0);
        off_t at = ::ftello(ctx->out);
        if (at < 0)
            return ctx->Fail(ZIP_ER_TELL, errno);
        return static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        return ctx->CommitWrite();
    case ZIP_SOURCE_ROLLBACK_WRITE:
        ctx->DropTemp();
        return 0;
    case ZIP_SOURCE_REMOVE:
        return ctx->Remove();
    case ZIP_SOURCE_ACCEPT_EMPTY:
        // A file of no bytes is not an archive (an empty one has its end record).
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // A read-only source announces no write commands, so libzip never tries to change the
        // file.
        if (!ctx->writable)
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_BEGIN_WRITE_CLONING, ZIP_SOURCE_WRITE,
                                              ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
        return ctx->Fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

std::string FolderOf(const std::string& path)
{
    // "/p/a.krk" gives "/p", "a.krk" gives "." and "/a.krk" gives "/".
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string EmptyArchiveBytes()
{
    // The end-of-central-directory record of an archive with no entries: the record's signature,
    // then zero counts, offsets and comment length.
    std::string eocd(22, '\0');
    eocd[0] = 'P';
    eocd[1] = 'K';
    eocd[2] = 5;
    eocd[3] = 6;
    return eocd;
}

void WriteEmptyArchive(const std::string& path)
{
    // Written without any trailer.
    WriteFileAtomically(path, EmptyArchiveBytes());
}

zip_source_t* CreateProjectFileSource(const std::string& path, bool writable, zip_error_t* error,
                                      const std::string& trailer)
{
    // From here on the source owns the context and deletes it on ZIP_SOURCE_FREE; only a failed
    // creation deletes it here.
    auto* ctx = new TSourceContext();
    ctx->path = path;
    ctx->writable = writable;
    ctx->trailer = trailer;
    zip_source_t* src = zip_source_function_create(SourceCallback, ctx, error);
    if (!src)
        delete ctx;
    return src;
}

std::string SaveFilePrefix(const std::string& path)
{
    // "p.krk" gives "p.krk.krksave-"; BeginWrite appends six characters from mkstemp.
    return path + ".krksave-";
}

void RemoveLeftoverSaveFiles(const std::string& path)
{
    std::string folder = FolderOf(path);
    // Only the file-name part of the prefix is compared; with no slash, npos + 1 is 0 and the
    // whole prefix is kept.
    std::string prefix = SaveFilePrefix(path).substr(path.find_last_of('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> leftovers;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // Only names exactly six characters longer than the prefix count, the shape mkstemp makes.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            leftovers.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    // Names are collected first and deleted only after the directory is closed, so unlinking does
    // not disturb readdir.
    for (const auto& file : leftovers) {
        // O_NOFOLLOW skips symbolic links, and only regular files whose lock can be taken are
        // deleted, so the file of a save still being written, whose writer holds the lock, is
        // kept.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat sb {};
        if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.c_str());
        ::close(fd);
    }
}

} // namespace krk
