#pragma once
// A set of named byte streams kept in memory and stored as one compressed,
// optionally scrambled file: a method byte, a hide byte and the payload.

#include "support/Compressors.h"

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace krk {

class TStream;

class ECorruptFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loading and saving of every container in the process take this lock: the
// coders are not meant to run twice at once.
std::mutex& OVStreamLock();

class TOVStreams {
public:
    using TOnAskForKey = std::function<std::string(TOVStreams& sender)>;
    using TNotifyEvent = std::function<void(TOVStreams& sender)>;

    TOVStreams() = default;
    TOVStreams(const TOVStreams&) = delete;
    TOVStreams& operator=(const TOVStreams&) = delete;

    // The four method flags exclude each other: setting one sets the
    // others false. All false means no compression.
    bool CompressLHA() const { return lha_; }
    bool CompressZLIB() const { return zlib_; }
    bool CompressBZIP() const { return bzip_; }
    bool CompressAPLIB() const { return aplib_; }
    void SetCompressLHA(bool on);
    void SetCompressZLIB(bool on);
    void SetCompressBZIP(bool on);
    void SetCompressAPLIB(bool on);

    bool Hide = false;
    std::string Range;
    TOVCompressPower CompressPower = TOVCompressPower::cpMaximum;
    TOnAskForKey OnAskForKey;
    TNotifyEvent OnCorrupt;
    // Set by LoadFromFile; shown in the corrupt-file message.
    std::string FileName;

    // Entry names in their sorted order.
    std::vector<std::string> StreamNames() const;
    std::size_t Count() const { return entries_.size(); }

    // Copies the whole source; an existing entry of that name is kept.
    void AddStream(const std::string& name, TStream* source);
    // Appends the entry at dest's position (when present) and rewinds dest.
    void GetStream(const std::string& name, TStream* dest) const;
    void DeleteStream(const std::string& name);
    void Clear() { entries_.clear(); }

    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

    // The method letter a save writes: one of "NLZBA".
    char MethodByte() const;

private:
    struct TNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    [[noreturn]] void ReportCorrupt();

    bool lha_ = true;
    bool zlib_ = false;
    bool bzip_ = false;
    bool aplib_ = false;
    std::map<std::string, std::string, TNameLess> entries_;
};

} // namespace krk
