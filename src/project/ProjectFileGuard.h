#pragma once
// What keeps two editors from overwriting each other's work: the stamp of
// the project file as this editor last read or wrote it, and the lock file
// beside the project that says which process holds it.

#include <cstdint>
#include <string>

namespace krk {

// Size, modification time and content digest of a file.
struct TFileStamp {
    bool Exists = false;
    std::uint64_t Size = 0;
    std::int64_t TimeNs = 0;
    std::string Digest;
};

TFileStamp TakeFileStamp(const std::string& path);
// Whether the file is no longer the one stamped. A new time with the same
// size is a change only when the content differs too (a copy that kept
// the bytes, a touch).
bool FileChangedSince(const TFileStamp& stamp, const std::string& path);

// "<project>.lock" beside the project, holding the owner's process id. A
// lock whose process is gone is taken over.
class TProjectLock {
public:
    TProjectLock() = default;
    ~TProjectLock() { Release(); }
    TProjectLock(const TProjectLock&) = delete;
    TProjectLock& operator=(const TProjectLock&) = delete;

    static std::string LockPath(const std::string& project);
    // The process that holds the project's lock, 0 when none (or this one).
    static long Holder(const std::string& project);

    // Takes the lock; false when another live process holds it (its id in
    // HolderId). A folder that takes no file (read-only) gives true without
    // a lock.
    bool Acquire(const std::string& project);
    void Release();
    bool Held() const { return !path_.empty(); }
    long HolderId() const { return holder_; }

private:
    std::string path_;
    long holder_ = 0;
};

} // namespace krk
