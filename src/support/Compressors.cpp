/*
 * Carries out each container method on whole in-memory buffers: the source's Data() is read at
 * once and the result replaces the destination through SetResult. The zlib and bzip2 routines feed
 * the library in slices and call it in a loop until it reports the end of the stream, growing
 * their output as they go. The expanders write into a TGrowBuffer capped by the shared
 * MaxExpandedSize() limit, which each call reads once at its start. Errors of the LHA and aPLib
 * helpers are rethrown as EExpandError with the same text, so callers catch one type for every
 * expander.
 */
#include "support/Compressors.h"

#include "support/Aplib.h"
#include "support/Lh5.h"
#include "support/Scrambler.h"
#include "support/Stream.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace krk {

namespace {

// Read by each expander at its start; 512 << 20 is 536870912 bytes. It is atomic so that a setter
// on one thread and an expander on another do not race.
std::atomic<std::size_t> gMaxExpanded{std::size_t(512) << 20};

// Pieces fed to zlib and bzip2, and the step the output grows by.
constexpr std::size_t kPiece = 65535;
// kPiece caps each input slice handed to a library. kWorkBuffer is the least a buffer grows by and
// the most each deflate call may write. A 200000-byte input is fed as three 65535-byte slices and
// one of 3395.
constexpr std::size_t kWorkBuffer = 65536;

// Replaces the destination's whole content and rewinds it; every routine here ends through this.
void SetResult(TMemoryStream& dest, std::string data)
{
    dest.Clear();
    dest.Data() = std::move(data);
    dest.SetPosition(0);
}

// Output of the expanders: grown with realloc, which for large blocks
// remaps pages instead of copying or clearing them, then handed over in
// one copy.
class TGrowBuffer {
public:
    explicit TGrowBuffer(std::size_t limit) : limit_(limit) {}
    ~TGrowBuffer() { std::free(data_); }
    TGrowBuffer(const TGrowBuffer&) = delete;
    TGrowBuffer& operator=(const TGrowBuffer&) = delete;

    // Room after the used part; false when the limit is reached.
    bool Grow(std::size_t hint)
    {
        // Once the capacity has reached the limit no more room is given, and the caller reports
        // the data as too large.
        if (capacity_ >= limit_)
            return false;
        // The new size is the largest of the hint, double the current size and 64 KiB, clipped to
        // the limit. For a 10000-byte zlib input the first call asks 40000 and gets 65536, the
        // next gets 131072, and so on up to the limit. realloc keeps the bytes already used.
        std::size_t want = std::min(limit_, std::max({hint, capacity_ * 2, kWorkBuffer}));
        void* p = std::realloc(data_, want);
        // A failed realloc leaves the old block in place, and the destructor still frees it.
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = want;
        return true;
    }
    char* Free() { return data_ + used_; }
    std::size_t Room() const { return capacity_ - used_; }
    void Commit(std::size_t n) { used_ += n; }
    // Copies the used bytes out; a buffer that was never grown has a null block and yields an
    // empty string.
    std::string Take() const { return std::string(data_ ? data_ : "", used_); }

private:
    std::size_t limit_;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

std::size_t MaxExpandedSize()
{
    return gMaxExpanded.load();
}

void SetMaxExpandedSize(std::size_t size)
{
    gMaxExpanded.store(size);
}

void LhaCompress(TMemoryStream& source, TMemoryStream& dest)
{
    const std::string& in = source.Data();
    // The length prefix holds only 32 bits.
    if (in.size() > 0xFFFFFFFFu)
        throw EStreamError("Data too large for the LHA method");
    std::string out;
    auto n = static_cast<std::uint32_t>(in.size());
    // The original length is written first as four bytes, least significant first: 300 bytes gives
    // 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += Lh5Encode(Bytes(in), in.size());
    SetResult(dest, std::move(out));
}

void LhaExpand(TMemoryStream& source, TMemoryStream& dest)
{
    const std::string& in = source.Data();
    if (in.size() < 4)
        throw EExpandError("LHA data too short");
    const unsigned char* p = Bytes(in);
    std::uint32_t n = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    // The announced length is checked before anything is decoded, so a header announcing
    // 0xFFFFFFFF bytes is refused without allocating.
    if (n > MaxExpandedSize())
        throw EExpandError("LHA data too large");
    try {
        SetResult(dest, Lh5Decode(p + 4, in.size() - 4, n));
    } catch (const ELh5Error& e) {
        throw EExpandError(e.what());
    }
}

void ZlibCompress(TMemoryStream& source, TMemoryStream& dest, TOVCompressPower power)
{
    // Indexed by the power: cpNone stores without compressing (level 0), cpMinimum and cpMaximum
    // use levels 1 and 9, and cpMedium uses the library default.
    static const int kLevel[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    const std::string& in = source.Data();
    z_stream z{};
    if (deflateInit(&z, kLevel[static_cast<int>(power)]) != Z_OK)
        throw EStreamError("zlib initialisation failed");
    std::string out;
    // Starts at half the input or 64 KiB, whichever is larger; each time it fills, it grows by
    // half again or by 64 KiB.
    out.resize(std::max<std::size_t>(kWorkBuffer, in.size() / 2));
    std::size_t fed = 0, done = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // A new slice is given only once the library has taken all of the previous one.
        if (z.avail_in == 0 && fed < in.size()) {
            std::size_t piece = std::min(kPiece, in.size() - fed);
            z.next_in = const_cast<Bytef*>(Bytes(in) + fed);
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        if (done == out.size())
            out.resize(out.size() + std::max(kWorkBuffer, out.size() / 2));
        std::size_t room = std::min<std::size_t>(out.size() - done, kWorkBuffer);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = static_cast<uInt>(room);
        // Z_FINISH is passed from the call that holds the last slice onward, which for empty input
        // is the first call, and deflate is called until it returns Z_STREAM_END.
        rc = deflate(&z, fed == in.size() ? Z_FINISH : Z_NO_FLUSH);
        done += room - z.avail_out;
        // Z_BUF_ERROR only says that no progress was possible on this call; the loop supplies room
        // or input and calls again.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            deflateEnd(&z);
            throw EStreamError("zlib compression failed");
        }
    }
    deflateEnd(&z);
    out.resize(done);
    SetResult(dest, std::move(out));
}

void ZlibExpand(TMemoryStream& source, TMemoryStream& dest)
{
    const std::string& in = source.Data();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EExpandError("zlib initialisation failed");
    TGrowBuffer out(MaxExpandedSize());
    // The first guess is four times the input. Its return is ignored because running out of room
    // is caught inside the loop.
    out.Grow(in.size() * 4);
    std::size_t fed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && fed < in.size()) {
            std::size_t piece = std::min(kPiece, in.size() - fed);
            z.next_in = const_cast<Bytef*>(Bytes(in) + fed);
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        if (out.Room() == 0 && !out.Grow(0)) {
            inflateEnd(&z);
            throw EExpandError("zlib data too large");
        }
        // avail_out is a 32-bit count, so one call is offered at most 1 GiB even when the buffer
        // has more room.
        std::size_t room = std::min<std::size_t>(out.Room(), std::size_t(1) << 30);
        z.next_out = reinterpret_cast<Bytef*>(out.Free());
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        out.Commit(room - z.avail_out);
        // If all input is used up and inflate makes no progress, the stream is cut short; without
        // this check the loop would call inflate forever. Empty input also ends here.
        bool stuck = rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size();
        if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || stuck) {
            inflateEnd(&z);
            throw EExpandError("zlib data error");
        }
    }
    // Bytes after the end of the compressed stream are never examined.
    inflateEnd(&z);
    SetResult(dest, out.Take());
}

void BZipCompress(TMemoryStream& source, TMemoryStream& dest, TOVCompressPower power)
{
    // bzip2 block size in 100k units, chosen by power: blocks of 100k, 200k, 500k and 900k. The
    // two zeros select the default verbosity and work factor.
    static const int kBlock[] = {1, 2, 5, 9};
    const std::string& in = source.Data();
    bz_stream z{};
    if (BZ2_bzCompressInit(&z, kBlock[static_cast<int>(power)], 0, 0) != BZ_OK)
        throw EStreamError("bzip2 initialisation failed");
    std::string out;
    // Starts at a third of the input or 64 KiB, and grows the same way as in ZlibCompress.
    out.resize(std::max<std::size_t>(kWorkBuffer, in.size() / 3));
    std::size_t fed = 0, done = 0;
    int rc = BZ_RUN_OK;
    while (rc != BZ_STREAM_END) {
        if (z.avail_in == 0 && fed < in.size()) {
            std::size_t piece = std::min(kPiece, in.size() - fed);
            z.next_in = const_cast<char*>(in.data() + fed);
            z.avail_in = static_cast<unsigned>(piece);
            fed += piece;
        }
        if (done == out.size())
            out.resize(out.size() + std::max(kWorkBuffer, out.size() / 2));
        std::size_t room = std::min<std::size_t>(out.size() - done, std::size_t(1) << 30);
        z.next_out = out.data() + done;
        z.avail_out = static_cast<unsigned>(room);
        bool last = fed == in.size();
        // BZ_FINISH is passed from the call holding the last slice onward, and the loop runs until
        // BZ_STREAM_END.
        rc = BZ2_bzCompress(&z, last ? BZ_FINISH : BZ_RUN);
        done += room - z.avail_out;
        if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END) {
            BZ2_bzCompressEnd(&z);
            throw EStreamError("bzip2 compression failed");
        }
    }
    BZ2_bzCompressEnd(&z);
    out.resize(done);
    SetResult(dest, std::move(out));
}

void BZipExpand(TMemoryStream& source, TMemoryStream& dest)
{
    const std::string& in = source.Data();
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
        throw EExpandError("bzip2 initialisation failed");
    TGrowBuffer out(MaxExpandedSize());
    // The first guess is eight times the input; as in ZlibExpand, the limit is enforced inside the
    // loop.
    out.Grow(in.size() * 8);
    std::size_t fed = 0;
    int rc = BZ_OK;
    while (rc != BZ_STREAM_END) {
        if (z.avail_in == 0 && fed < in.size()) {
            std::size_t piece = std::min(kPiece, in.size() - fed);
            z.next_in = const_cast<char*>(in.data() + fed);
            z.avail_in = static_cast<unsigned>(piece);
            fed += piece;
        }
        if (out.Room() == 0 && !out.Grow(0)) {
            BZ2_bzDecompressEnd(&z);
            throw EExpandError("bzip2 data too large");
        }
        std::size_t room = std::min<std::size_t>(out.Room(), std::size_t(1) << 30);
        z.next_out = out.Free();
        z.avail_out = static_cast<unsigned>(room);
        unsigned inBefore = z.avail_in;
        rc = BZ2_bzDecompress(&z);
        std::size_t produced = room - z.avail_out;
        out.Commit(produced);
        // BZ2_bzDecompress returns BZ_OK even when it cannot move. With nothing produced, no input
        // consumed and none left to feed, the stream is truncated and the call would repeat
        // forever.
        bool stuck = rc == BZ_OK && produced == 0 && z.avail_in == inBefore && fed == in.size();
        if ((rc != BZ_OK && rc != BZ_STREAM_END) || stuck) {
            BZ2_bzDecompressEnd(&z);
            throw EExpandError("bzip2 data error");
        }
    }
    BZ2_bzDecompressEnd(&z);
    SetResult(dest, out.Take());
}

void AplibCompress(TMemoryStream& source, TMemoryStream& dest)
{
    if (source.Data().size() > 0xFFFFFFFFu)
        throw EStreamError("Data too large for the aPLib method");
    SetResult(dest, AplibPackSafe(source.Data()));
}

void AplibExpand(TMemoryStream& source, TMemoryStream& dest)
{
    try {
        // The limit is passed to the depacker, and its failures come back as EExpandError with the
        // same message.
        SetResult(dest, AplibDepackSafe(source.Data(), MaxExpandedSize()));
    } catch (const EAplibError& e) {
        throw EExpandError(e.what());
    }
}

void ScrambleStream(TMemoryStream& stream, const std::string& key)
{
    // Works in place on the stream's bytes and then rewinds, so the stream can be read again from
    // the start.
    ScrambleBytes(stream.Data(), key);
    stream.SetPosition(0);
}

void UnscrambleStream(TMemoryStream& stream, const std::string& key)
{
    UnscrambleBytes(stream.Data(), key);
    stream.SetPosition(0);
}

} // namespace krk
