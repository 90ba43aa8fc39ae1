/*
 * Holds named byte blobs in memory, keyed by TNameLess, and stores them as one file. A save lays
 * the entries out as a signature, a 4-byte count and, per entry, a 2-byte name length, the name, a
 * 4-byte data size and the data, all little-endian. It then writes a method letter, a hide byte
 * and the container, compressed by that method and, when hidden, scrambled with Range. A load
 * reverses each step, checks the signature and takes back the method flags, Hide and Range from
 * what it read. Both run under OVStreamLock, which is released before any callback.
 */
#include "support/OVStreams.h"

#include "support/Messages.h"
#include "support/Scrambler.h"
#include "support/Stream.h"
#include "support/Text.h"

#include <cstdint>
#include <cstring>

namespace krk {

namespace {

// An expanded container must begin with these bytes; a load that finds anything else reports the
// file as corrupt.
const unsigned char kSignature[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Name lengths are written in two bytes, so this is the longest name a save can store.
constexpr std::size_t kMaxNameLength = 65535;
// Entry sizes are read back as signed 32-bit numbers; this is the largest size that still reads as
// non-negative.
constexpr std::size_t kMaxEntrySize = 0x7FFFFFFF;

// Appends the low bytes of v, least significant first: v = 0x1234 with bytes = 2 gives 0x34 then
// 0x12.
void PutLE(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reverses PutLE for up to four bytes; ReadBuffer throws EReadError when fewer remain.
std::uint32_t ReadLE(TStream& in, int bytes)
{
    unsigned char b[4] = {};
    in.ReadBuffer(b, static_cast<std::size_t>(bytes));
    std::uint32_t v = 0;
    // Builds from the last byte down, so the bytes 0x34, 0x12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

bool HasSignature(const std::string& data)
{
    // The length test comes first, so memcmp never reads past a short buffer.
    return data.size() >= sizeof kSignature && std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

} // namespace

std::mutex& OVStreamLock()
{
    // A function-local static is built once on first use, even when threads reach it at the same
    // time.
    static std::mutex lock;
    return lock;
}

bool TOVStreams::TNameLess::operator()(const std::string& a, const std::string& b) const
{
    // Names that CompareText puts level count as one key, so the duplicate check, lookup and erase
    // all follow its rule.
    return CompareText(a, b) < 0;
}

void TOVStreams::SetCompressLHA(bool on)
{
    // Turning a method on clears the other three; turning it off clears only this one, which can
    // leave all four false and so mean no compression.
    if (on)
        zlib_ = bzip_ = aplib_ = false;
    lha_ = on;
}

void TOVStreams::SetCompressZLIB(bool on)
{
    if (on)
        lha_ = bzip_ = aplib_ = false;
    zlib_ = on;
}

void TOVStreams::SetCompressBZIP(bool on)
{
    if (on)
        lha_ = zlib_ = aplib_ = false;
    bzip_ = on;
}

void TOVStreams::SetCompressAPLIB(bool on)
{
    if (on)
        lha_ = zlib_ = bzip_ = false;
    aplib_ = on;
}

char TOVStreams::MethodByte() const
{
    // The flags only exclude each other through their setters; the sum
    // keeps the letter well defined either way.
    int index = (aplib_ ? 4 : 0) + (bzip_ ? 3 : 0) + (zlib_ ? 2 : 0) + (lha_ ? 1 : 0);
    // Only zlib on gives index 2 and 'Z'; all flags off gives 0 and 'N'.
    return index < 5 ? "NLZBA"[index] : '?';
}

std::vector<std::string> TOVStreams::StreamNames() const
{
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& e : entries_)
        names.push_back(e.first);
    return names;
}

void TOVStreams::AddStream(const std::string& name, TStream* source)
{
    // An empty name or a null source is ignored without error.
    if (name.empty() || !source)
        return;
    if (name.size() > kMaxNameLength)
        throw EStreamError("Stream name too long");
    // A name already present keeps its old data, and the new source is not read.
    if (entries_.count(name))
        return;
    std::int64_t size = source->Size();
    // Checked before allocating, so an oversized source throws without touching entries_.
    if (size > static_cast<std::int64_t>(kMaxEntrySize))
        throw EStreamError("Stream too large");
    std::string data(static_cast<std::size_t>(size), '\0');
    // The whole source is copied from its start, whatever its current position, and is left at its
    // end.
    source->SetPosition(0);
    source->ReadBuffer(data.data(), data.size());
    entries_.emplace(name, std::move(data));
}

void TOVStreams::GetStream(const std::string& name, TStream* dest) const
{
    if (name.empty() || !dest)
        return;
    auto it = entries_.find(name);
    if (it != entries_.end())
        dest->WriteBuffer(it->second.data(), it->second.size());
    // dest is rewound even when the name is absent, so callers can read from it at once.
    dest->SetPosition(0);
}

void TOVStreams::DeleteStream(const std::string& name)
{
    if (!name.empty())
        entries_.erase(name);
}

void TOVStreams::LoadFromFile(const std::string& fileName)
{
    // Stored before opening, so a file that fails to parse is named in the corrupt-file message.
    FileName = fileName;
    TFileStream file(fileName, TFileMode::OpenRead);
    LoadFromStream(file);
}

void TOVStreams::SaveToFile(const std::string& fileName) const
{
    // Built in memory and put in place at once, so a failed save never
    // leaves half a file behind.
    TMemoryStream image;
    SaveToStream(image);
    WriteFileAtomically(fileName, image.Data());
}

void TOVStreams::SaveToStream(TStream& stream) const
{
    // Held for the whole save, compression and scrambling included.
    std::lock_guard<std::mutex> guard(OVStreamLock());

    TMemoryStream container;
    std::string& c = container.Data();
    c.assign(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    PutLE(c, static_cast<std::uint32_t>(entries_.size()), 4);
    for (const auto& [name, data] : entries_) {
        PutLE(c, static_cast<std::uint32_t>(name.size()), 2);
        c += name;
        PutLE(c, static_cast<std::uint32_t>(data.size()), 4);
        c += data;
    }

    char method = MethodByte();
    // Hiding needs a non-empty Range; without one the data goes out unscrambled and the hide byte
    // is a space.
    char hide = Hide && !Range.empty() ? '*' : ' ';
    char header[2] = {method, hide};
    stream.WriteBuffer(header, 2);

    TMemoryStream payload;
    switch (method) {
    case 'L':
        LhaCompress(container, payload);
        break;
    case 'Z':
        ZlibCompress(container, payload, CompressPower);
        break;
    case 'B':
        BZipCompress(container, payload, CompressPower);
        break;
    case 'A':
        AplibCompress(container, payload);
        break;
    default:
        // No compression: the container bytes themselves become the payload.
        payload.Data() = std::move(c);
        break;
    }
    if (hide == '*')
        ScrambleStream(payload, Range);
    stream.WriteBuffer(payload.Data().data(), payload.Data().size());
}

void TOVStreams::ReportCorrupt()
{
    // The handler runs before the exception is thrown; every caller releases OVStreamLock first,
    // so the handler runs without the lock held.
    if (OnCorrupt)
        OnCorrupt(*this);
    throw ECorruptFile(Message(TMessage::CorruptFile, {FileName}));
}

void TOVStreams::LoadFromStream(TStream& stream)
{
    std::unique_lock<std::mutex> guard(OVStreamLock());

    stream.SetPosition(0);
    std::int64_t size = stream.Size();
    // Two header bytes are the least that any saved file has.
    if (size < 2) {
        guard.unlock();
        ReportCorrupt();
    }
    char header[2];
    stream.ReadBuffer(header, 2);
    const char method = header[0];
    const bool hidden = header[1] == '*';
    TMemoryStream buffer;
    // Everything after the header is read in one piece; ReadBuffer throws EReadError if the stream
    // gives less than its Size.
    buffer.Data().resize(static_cast<std::size_t>(size - 2));
    stream.ReadBuffer(buffer.Data().data(), buffer.Data().size());

    // Without an OnAskForKey handler, a hidden file is unscrambled with Range as it stands.
    std::string key = Range;
    TMemoryStream expanded;
    bool corrupt = false;
    // Failures of the expanders and of unscrambling become a corrupt-file report instead of
    // escaping as their own exceptions.
    try {
        if (hidden) {
            if (OnAskForKey) {
                // The handler may show a window; it must not find the lock held.
                guard.unlock();
                key = OnAskForKey(*this);
                guard.lock();
            }
            UnscrambleStream(buffer, key);
        }
        // An unknown method letter leaves expanded empty, which the signature check below reports
        // as corrupt.
        switch (method) {
        case 'N':
            if (!HasSignature(buffer.Data()))
                corrupt = true;
            expanded.Data() = std::move(buffer.Data());
            break;
        case 'L':
            LhaExpand(buffer, expanded);
            break;
        case 'Z':
            ZlibExpand(buffer, expanded);
            break;
        case 'B':
            BZipExpand(buffer, expanded);
            break;
        case 'A':
            AplibExpand(buffer, expanded);
            break;
        default:
            break;
        }
    } catch (const EExpandError&) {
        corrupt = true;
    } catch (const EUnscrambleError&) {
        corrupt = true;
    }
    if (corrupt || !HasSignature(expanded.Data())) {
        guard.unlock();
        ReportCorrupt();
    }

    // Parsed aside: whatever goes wrong, no half-read set remains.
    entries_.clear();
    decltype(entries_) loaded;
    expanded.SetPosition(sizeof kSignature);
    // The count is read as signed, so a value of 2^31 or more fails as corrupt instead of driving
    // the loop.
    auto count = static_cast<std::int32_t>(ReadLE(expanded, 4));
    bool badSize = count < 0;
    for (std::int32_t i = 0; i < count && !badSize; ++i) {
        std::uint32_t nameLength = ReadLE(expanded, 2);
        std::string name(nameLength, '\0');
        // A name cut short by the end of the data throws EReadError out of the load.
        expanded.ReadBuffer(name.data(), nameLength);
        auto dataSize = static_cast<std::int32_t>(ReadLE(expanded, 4));
        if (dataSize < 0) {
            badSize = true;
            break;
        }
        auto at = static_cast<std::size_t>(expanded.Position());
        // at never exceeds the data size here, so the subtraction cannot wrap; with 100 bytes, at
        // 90 and dataSize 20, 20 > 10 and the read fails.
        if (static_cast<std::size_t>(dataSize) > expanded.Data().size() - at)
            throw EReadError("Stream read error");
        std::string data(expanded.Data(), at, static_cast<std::size_t>(dataSize));
        expanded.Seek(dataSize, TSeekOrigin::Current);
        // Entries with an empty name are dropped, and a repeated name keeps its first data.
        if (!name.empty())
            loaded.emplace(std::move(name), std::move(data));
    }
    if (badSize) {
        guard.unlock();
        ReportCorrupt();
    }
    entries_ = std::move(loaded);

    // The key that worked, the method that was read and the hide flag are kept, so the next save
    // writes the file the same way.
    Range = key;
    zlib_ = method == 'Z';
    lha_ = method == 'L';
    bzip_ = method == 'B';
    aplib_ = method == 'A';
    Hide = hidden;
}

} // namespace krk
