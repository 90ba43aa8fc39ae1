#pragma once
// Byte streams in the shape the program's file formats are written in:
// a position, reads that may come up short, and writes that either
// complete or throw.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace krk {

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum class TSeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all count bytes or throws EWriteError.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::Begin); }
    virtual std::int64_t Size();

    // Reads exactly count bytes or throws EReadError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
    void WriteBytes(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Copies count bytes from source (all that remains when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A growable block of memory. Bytes are kept in a std::string, which is
// the program's type for Windows-1250 text and raw data alike.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : data_(std::move(data)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

    void Clear()
    {
        data_.clear();
        pos_ = 0;
    }
    void SetSize(std::size_t size);
    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }
    std::string TakeData();

    void LoadFromFile(const std::string& path);
    // Replaces the file atomically (temporary file, fsync, rename).
    void SaveToFile(const std::string& path) const;

private:
    std::string data_;
    std::size_t pos_ = 0;
};

enum class TFileMode { OpenRead, OpenReadWrite, Create };

class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void Flush();
    const std::string& FileName() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Whole-file helpers used across the program.
std::string ReadFileBytes(const std::string& path);
// Writes through a temporary file in the same folder, fsyncs it, renames it
// over the target and fsyncs the folder: readers see the old or the new
// content, never a part.
void WriteFileAtomically(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
void FsyncDirectoryOf(const std::string& path);

} // namespace krk
