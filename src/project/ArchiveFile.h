#pragma once
// The ZIP archive behind a project file. It stays open while the project is
// open; every change is one archive update that is written to a new file and
// renamed over the old one, so an interrupted save leaves the old or the new
// file, never a mix. What the entries mean is the project store's business.

#include "project/ProjectFileGuard.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace krk {

// The archive library's error (a ZIP_ER_ code and errno, 0 for none) in the
// program's words, Windows-1250.
std::string ZipErrorText(int zipCode, int systemCode);
// errno's text: the common ones in the program's words.
std::string SystemErrorText(int code);

class TStream;

// Default of the archive password setting; the owner of the archive object
// assigns the configured value to TArchiveFile::Password.
inline constexpr char DefaultArchivePassword[] = "w5x2q8z1k7j3f9h4g6b0d";
// Default of the largest entry a project may unpack to; far above any real
// step, far below what would exhaust the memory of a small machine.
inline constexpr std::uint64_t DefaultMaxEntrySize = std::uint64_t(256) << 20;

// Any failure of the project file: it cannot be opened, is not a project
// archive, has another password, holds a bad list, cannot be written.
class EArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save refused because the project file is no longer the one this editor
// read (another editor or an import wrote it).
class EProjectChanged : public EArchiveError {
public:
    using EArchiveError::EArchiveError;
};

// The answer to a project file that changed on disk before a save.
enum class TChangedFileAnswer {
    Cancel,    // nothing is written
    Overwrite, // this editor's copy replaces the file
    SavedAs,   // the handler moved the project to another name (SaveCopyAs); the save goes there
};

struct TEntryInfo {
    std::string Name;
    std::uint64_t Size = 0;
    std::uint64_t CompressedSize = 0; // 0 while the entry waits in an open update
    std::string Comment;
    std::time_t Time = 0;              // the stored DOS date and time
};

class TArchiveFile {
public:
    TArchiveFile() = default;
    virtual ~TArchiveFile();
    TArchiveFile(const TArchiveFile&) = delete;
    TArchiveFile& operator=(const TArchiveFile&) = delete;

    // Applied to every entry written; read entries are decrypted with it.
    std::string Password = DefaultArchivePassword;
    // An entry that unpacks to more bytes is refused (EArchiveError naming
    // the file and the entry) instead of being read into memory.
    std::uint64_t MaxEntrySize = DefaultMaxEntrySize;
    // Bytes after the archive's end record in every file written by an
    // archive opened from now on.
    std::string Trailer;
    // Asked before an update when the file changed since this archive read
    // or wrote it; without a handler the file is written as it is.
    std::function<TChangedFileAnswer()> OnFileChanged;
    // Status text of a long write, e.g. "Uaktualnianie [45.5] ".
    std::function<void(const std::string& statusText)> OnProgress;

    bool IsOpen() const { return zip_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }
    const std::string& FileName() const { return fileName_; }
    // Whether the file changed since this archive read or wrote it.
    bool ChangedOnDisk() const;

    // Opens path (which must exist) after deleting what an interrupted save
    // left beside it. A read-only archive can never change the file.
    void Open(const std::string& path, bool readOnly);
    // An empty read-only archive in memory under the name path.
    void OpenEmptyInMemory(const std::string& path);
    // Every change is written by its own update, so closing never writes.
    void Close();

    // Refuses work while a save is being written, and changes to an archive
    // that is not open or is read-only.
    void CheckIdle() const;
    void CheckWritable() const;

    // Archive updates. Updates nest: only the outermost EndUpdate writes the
    // file. A failure inside cancels the whole update and reaches the caller;
    // the file keeps its old content.
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();
    bool InUpdate() const { return updateDepth_ > 0; }

    // Replaces the entries of that name.
    void WriteEntry(const std::string& name, std::string data);
    void WriteEntry(const std::string& name, TStream& stream);
    // Adds an entry beside any of the same name: the bytes, or the file at
    // path read when the update is written.
    void AddEntry(const std::string& name, std::string data, const std::string& comment = {});
    void AddFileEntry(const std::string& name, const std::string& path);
    void MarkEntriesArchived();

    int EntryCount();
    bool EntryExists(const std::string& name);
    std::optional<std::string> ReadEntry(const std::string& name);
    std::optional<TEntryInfo> FindEntry(const std::string& name);
    // Names in archive order; mask "*.*" or "*" lists all, "*.HASH" external files.
    std::vector<std::string> EntryNames(const std::string& mask = "*.*");
    void DeleteEntries(const std::string& name);
    void RenameEntry(const std::string& oldName, const std::string& newName);
    void SetEntryComment(const std::string& name, const std::string& comment);

protected:
    // The outermost update began, was written, or was cancelled.
    virtual void UpdateBegun() {}
    virtual void UpdateWritten() {}
    virtual void UpdateCancelled() {}

private:
    struct TPending {
        std::shared_ptr<const std::string> Data;
        std::string Path;
    };

    // The opened archive becomes this one, with no update pending.
    void Adopt(zip_t* zip, const std::string& path, bool readOnly);
    void Commit();
    void Discard();
    std::int64_t Locate(const std::string& name);
    // Calls act with the index and stored name of every entry mask matches.
    void ForEachEntry(const std::string& mask, const std::function<void(std::uint64_t index, const char* name)>& act);
    void Add(const std::string& name, std::shared_ptr<const std::string> data, const std::string& path);
    static void ProgressCallback(zip_t* zip, double done, void* self);

    zip_t* zip_ = nullptr;
    std::string fileName_;
    bool readOnly_ = false;
    TFileStamp stamp_;
    int updateDepth_ = 0;
    bool dirty_ = false;
    bool busy_ = false;
    std::map<std::uint64_t, TPending> pending_;
};

// Begins an update; cancels it when left without Commit (an exception).
class TArchiveUpdate {
public:
    explicit TArchiveUpdate(TArchiveFile& archive) : archive_(archive) { archive_.BeginUpdate(); }
    ~TArchiveUpdate()
    {
        if (!done_)
            archive_.CancelUpdate();
    }
    TArchiveUpdate(const TArchiveUpdate&) = delete;
    TArchiveUpdate& operator=(const TArchiveUpdate&) = delete;
    void Commit()
    {
        done_ = true;
        archive_.EndUpdate();
    }

private:
    TArchiveFile& archive_;
    bool done_ = false;
};

} // namespace krk
