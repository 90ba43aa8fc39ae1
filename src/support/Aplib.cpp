/*
 * Packs and unpacks aPLib's raw bit stream, and wraps it in the checked 24-byte layout. AplibPack
 * walks the input greedily. At each position it prices, in bits, a repeat of the last offset, the
 * best long match from TFinder, a short match and a one-byte code, and emits whichever saves most
 * against a 9-bit literal. TTagWriter mixes the tag bits in with the plain bytes as it writes
 * them. AplibDepack reads the same codes back through lambdas that share the read position and tag
 * state. Both sides track afterMatch and the last offset in the same way, because the long-match
 * offset code and the repeat code depend on them.
 */
#include "support/Aplib.h"

#include "support/HashChain.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace krk {

namespace {

// Bits are gathered highest first into tag bytes that sit in the output among plain bytes. A tag
// byte is reserved at the moment its first bit is written. The decoder fetches a new tag only when
// its bits run out, so it meets each tag byte exactly where it needs one.
class TTagWriter {
public:
    explicit TTagWriter(std::size_t reserve) { out_.reserve(reserve); }

    void Byte(unsigned char b) { out_.push_back(static_cast<char>(b)); }
    void Bit(unsigned bit)
    {
        if (bitsLeft_ == 0) {
            tagPos_ = out_.size();
            out_.push_back('\0');
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        if (bit)
            out_[tagPos_] = static_cast<char>(static_cast<unsigned char>(out_[tagPos_]) | (1u << bitsLeft_));
    }
    // Writes the low count bits of value, highest first.
    void Bits(unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Bit((value >> i) & 1);
    }
    // Elias gamma as the format has it: value >= 2, the bits after the
    // leading one, each followed by a "more" bit.
    void Gamma(std::uint32_t value)
    {
        // Example: Gamma(5), binary 101, has top 2 and writes 0,1 then 1,0. The leading one is
        // implicit, so each value costs 2*top bits.
        int top = 31;
        while (!(value >> top))
            --top;
        for (int i = top - 1; i >= 0; --i) {
            Bit((value >> i) & 1);
            Bit(i > 0 ? 1 : 0);
        }
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
    std::size_t tagPos_ = 0;
    int bitsLeft_ = 0;
};

// Bits Gamma writes for value, two per bit below the top one; GammaBits(4) is 4.
int GammaBits(std::uint32_t value)
{
    int top = 31;
    while (!(value >> top))
        --top;
    return 2 * top;
}

// Bits a long match costs, or a large number when the length cannot be
// coded at that offset.
int LongMatchBits(std::uint32_t offset, std::uint32_t length, bool afterMatch)
{
    // Smallest codable lengths are 4 below offset 128, 2 from 128, 3 from 1280 and 4 from 32000.
    // Example: offset 300, length 5 has adjust 0 and high 4, costing 2+4+8+4 = 18 bits, which
    // saves 27 bits against five literals.
    std::uint32_t adjust = (offset >= 32000) + (offset >= 1280) + (offset < 128 ? 2 : 0);
    if (length < adjust + 2)
        return 1 << 20;
    // The high part is raised by 2 after a match and by 3 otherwise, so gamma 2 without a
    // preceding match stays free for the repeat code.
    std::uint32_t high = (offset >> 8) + (afterMatch ? 2 : 3);
    return 2 + GammaBits(high) + 8 + GammaBits(length - adjust);
}

// AplibPack inserts each position it passes, in order, after asking Find about it.
class TFinder {
public:
    TFinder(const unsigned char* data, std::size_t size) : chain_(data, size) {}

    void Insert(std::size_t pos) { chain_.Insert(pos); }

    // Best match at pos by bits saved; length 0 when nothing pays.
    std::uint32_t Find(std::size_t pos, std::uint32_t& offset, bool afterMatch) const
    {
        const unsigned char* data = chain_.Data();
        // Matches are capped at 65536 bytes and at the end of the input.
        std::uint32_t maxLen = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, chain_.Size() - pos));
        std::uint32_t bestLen = 0;
        long bestGain = 0;
        const unsigned char* target = data + pos;
        chain_.Candidates(pos, kMaxChain, kWindow - 1, [&](std::size_t cur) {
            const unsigned char* cand = data + cur;
            // A candidate that differs at index bestLen cannot beat the current best, so it is
            // rejected before the full compare. Index 0 is used once bestLen reaches maxLen.
            if (cand[bestLen < maxLen ? bestLen : 0] != target[bestLen < maxLen ? bestLen : 0])
                return true;
            std::uint32_t l = 0;
            while (l < maxLen && cand[l] == target[l])
                ++l;
            auto off = static_cast<std::uint32_t>(pos - cur);
            // Gain is the number of bits saved over nine-bit literals. A longer match at a far
            // offset can save fewer bits, and then the earlier best is kept.
            long gain = static_cast<long>(l) * 9 - LongMatchBits(off, l, afterMatch);
            if (l > bestLen && gain > bestGain) {
                bestLen = l;
                bestGain = gain;
                offset = off;
                // Nothing longer than maxLen can be found, so the lambda returns false to stop the
                // search.
                if (l >= maxLen)
                    return false;
            }
            return true;
        });
        return bestLen;
    }

private:
    static constexpr std::int64_t kWindow = 1 << 16;
    static constexpr int kMaxChain = 64;
    static constexpr std::size_t kMaxMatch = 65536;

    THashChain<16, kWindow> chain_;
};

// zlib takes its length as uInt, so the data is fed in pieces of at most 1 GiB. Chaining the
// running value gives the same CRC as a single call over all the data.
std::uint32_t Crc32(const unsigned char* data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        uInt piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// Little-endian, as GetU32 reads it back.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace

// The first byte is stored plainly with no tag bit. The stream ends with a short-match code whose
// byte is 0, which the decoder takes as the end. Empty input gives an empty string.
std::string AplibPack(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return {};
    TTagWriter out(size / 2 + 16);
    TFinder finder(data, size);
    out.Byte(data[0]);
    finder.Insert(0);
    std::size_t pos = 1;
    bool afterMatch = false;
    std::uint32_t lastOffset = 0;
    bool haveLast = false;
    while (pos < size) {
        // Repeat of the last offset: "10", gamma 2, gamma length.
        std::uint32_t repLen = 0;
        // The repeat code is only tried right after a single-byte code, because after a match the
        // decoder reads gamma 2 as an ordinary offset. lastOffset <= pos keeps the source inside
        // the data.
        if (!afterMatch && haveLast && lastOffset <= pos) {
            std::size_t maxLen = std::min<std::size_t>(65536, size - pos);
            while (repLen < maxLen && data[pos + repLen] == data[pos + repLen - lastOffset])
                ++repLen;
        }
        std::uint32_t offset = 0;
        std::uint32_t len = finder.Find(pos, offset, afterMatch);
        long longGain = len ? static_cast<long>(len) * 9 - LongMatchBits(offset, len, afterMatch) : 0;
        // Cost is the 2 prefix bits, 2 bits for gamma 2 and the length's gamma. Gamma cannot code
        // lengths below 2.
        long repGain = repLen >= 2 ? static_cast<long>(repLen) * 9 - (2 + 2 + GammaBits(repLen)) : 0;

        // Short match: "110", one byte of offset (7 bits) and length 2 or 3.
        std::uint32_t shortLen = 0, shortOffset = 0;
        // Offsets are tried nearest first. A 3-byte match ends the scan, and a 2-byte match is
        // kept unless a longer one turns up. Example: in "abab" at pos 2, offset 2 gives length 2,
        // because the input ends there.
        for (std::uint32_t off = 1; off <= 127 && off <= pos; ++off) {
            std::uint32_t l = 0;
            while (l < 3 && pos + l < size && data[pos + l] == data[pos + l - off])
                ++l;
            if (l >= 2 && l > shortLen) {
                shortLen = l;
                shortOffset = off;
                if (l == 3)
                    break;
            }
        }
        // Three prefix bits plus one byte makes 11 bits, so a 2-byte short match saves 7 bits.
        long shortGain = shortLen ? static_cast<long>(shortLen) * 9 - 11 : 0;

        std::size_t advance;
        // Ties go to the repeat, then to the long match, then to the short match.
        if (repGain > 0 && repGain >= longGain && repGain >= shortGain) {
            out.Bits(0b10, 2);
            out.Gamma(2);
            out.Gamma(repLen);
            advance = repLen;
            afterMatch = true;
        } else if (longGain > 0 && longGain >= shortGain) {
            // Same adjust as LongMatchBits. Find keeps only matches with positive gain, so len -
            // adjust is at least 2, as Gamma needs.
            std::uint32_t adjust = (offset >= 32000) + (offset >= 1280) + (offset < 128 ? 2 : 0);
            out.Bits(0b10, 2);
            out.Gamma((offset >> 8) + (afterMatch ? 2 : 3));
            out.Byte(static_cast<unsigned char>(offset & 0xFF));
            out.Gamma(len - adjust);
            advance = len;
            lastOffset = offset;
            haveLast = true;
            afterMatch = true;
        } else if (shortGain > 0) {
            out.Bits(0b110, 3);
            out.Byte(static_cast<unsigned char>((shortOffset << 1) | (shortLen - 2)));
            advance = shortLen;
            lastOffset = shortOffset;
            haveLast = true;
            afterMatch = true;
        } else {
            // Single byte: a zero, or a copy from up to 15 bytes back, fits
            // in seven bits; anything else is a literal.
            std::uint32_t near = 0;
            if (data[pos] != 0)
                for (std::uint32_t off = 1; off <= 15 && off <= pos; ++off)
                    if (data[pos - off] == data[pos]) {
                        near = off;
                        break;
                    }
            if (data[pos] == 0 || near) {
                out.Bits(0b111, 3);
                out.Bits(near, 4);
            } else {
                out.Bit(0);
                out.Byte(data[pos]);
            }
            advance = 1;
            afterMatch = false;
        }
        // Positions inside a match are inserted too, so later matches can start at them.
        for (std::size_t q = pos; q < pos + advance; ++q)
            finder.Insert(q);
        pos += advance;
    }
    // End marker: the short-match prefix with offset byte 0.
    out.Bits(0b110, 3);
    out.Byte(0);
    return out.Take();
}

// An empty input gives an empty output.
std::string AplibDepack(const unsigned char* data, std::size_t size, std::size_t maxLength)
{
    std::string out;
    if (size == 0)
        return out;
    std::size_t src = 0;
    unsigned tag = 0;
    int bitsLeft = 0;
    auto byte = [&]() -> unsigned {
        if (src >= size)
            throw EAplibError("aPLib data ends early");
        return data[src++];
    };
    auto bit = [&]() -> unsigned {
        if (bitsLeft == 0) {
            tag = byte();
            bitsLeft = 8;
        }
        --bitsLeft;
        return (tag >> bitsLeft) & 1;
    };
    auto gamma = [&]() -> std::uint32_t {
        std::uint32_t v = 1;
        // The leading one is implicit. Throwing once bit 31 is set keeps the shift from losing
        // bits, so an oversized number throws instead of wrapping.
        do {
            if (v >> 31)
                throw EAplibError("aPLib number too large");
            v = (v << 1) | bit();
        } while (bit());
        return v;
    };
    auto put = [&](unsigned char c) {
        if (out.size() >= maxLength)
            throw EAplibError("aPLib data too long");
        out.push_back(static_cast<char>(c));
    };
    auto copy = [&](std::uint32_t offset, std::uint32_t length) {
        // Copies one byte at a time from the growing output, so an offset shorter than the length
        // repeats a pattern. Example: offset 1, length 4 after "a" appends four more a's.
        if (offset == 0 || offset > out.size())
            throw EAplibError("aPLib offset out of range");
        // put and copy both keep out.size() at or below maxLength, so this subtraction cannot
        // wrap.
        if (length > maxLength - out.size())
            throw EAplibError("aPLib data too long");
        std::size_t from = out.size() - offset;
        for (std::uint32_t k = 0; k < length; ++k)
            out.push_back(out[from + k]);
    };

    // The first byte is a plain literal, read before any tag.
    put(static_cast<unsigned char>(byte()));
    std::uint32_t r0 = 0;
    bool afterMatch = false;
    for (;;) {
        if (!bit()) {
            put(static_cast<unsigned char>(byte()));
            afterMatch = false;
        } else if (!bit()) {
            std::uint32_t offs = gamma();
            // Gamma 2 with no match just before means: reuse r0 and read only a length. Before any
            // match r0 is 0, which copy rejects.
            if (!afterMatch && offs == 2) {
                copy(r0, gamma());
            } else {
                // The bound keeps offs << 8 within 32 bits.
                offs -= afterMatch ? 2 : 3;
                if (offs > 0xFFFFFF)
                    throw EAplibError("aPLib offset out of range");
                offs = (offs << 8) | byte();
                std::uint32_t len = gamma();
                // Adds back the adjust that the packer subtracted.
                len += (offs >= 32000) + (offs >= 1280) + (offs < 128 ? 2 : 0);
                copy(offs, len);
                r0 = offs;
            }
            afterMatch = true;
        } else if (!bit()) {
            std::uint32_t offs = byte();
            // The byte's low bit gives length 2 or 3 and its upper seven bits give the offset.
            // Offset 0 ends the stream.
            std::uint32_t len = 2 + (offs & 1);
            offs >>= 1;
            if (offs == 0)
                break;
            copy(offs, len);
            r0 = offs;
            afterMatch = true;
        } else {
            // The 4 bits give a distance back into the output, or 0 for a zero byte.
            std::uint32_t offs = 0;
            for (int i = 0; i < 4; ++i)
                offs = (offs << 1) | bit();
            if (offs) {
                if (offs > out.size())
                    throw EAplibError("aPLib offset out of range");
                put(static_cast<unsigned char>(out[out.size() - offs]));
            } else
                put(0);
            afterMatch = false;
        }
    }
    return out;
}

std::string AplibPackSafe(const std::string& data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::string packed = AplibPack(bytes, data.size());
    std::string out;
    // The header has six 4-byte fields: "AP32", header size 24, packed size, packed CRC, unpacked
    // size and unpacked CRC.
    out.reserve(24 + packed.size());
    out += "AP32";
    PutU32(out, 24);
    PutU32(out, static_cast<std::uint32_t>(packed.size()));
    PutU32(out, Crc32(reinterpret_cast<const unsigned char*>(packed.data()), packed.size()));
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    PutU32(out, Crc32(bytes, data.size()));
    out += packed;
    return out;
}

std::string AplibDepackSafe(const std::string& data, std::size_t maxLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 24 || std::memcmp(p, "AP32", 4) != 0)
        throw EAplibError("aPLib header missing");
    std::uint32_t headerSize = GetU32(p + 4);
    std::uint32_t packedSize = GetU32(p + 8);
    std::uint32_t packedCrc = GetU32(p + 12);
    std::uint32_t unpackedSize = GetU32(p + 16);
    std::uint32_t unpackedCrc = GetU32(p + 20);
    // headerSize is checked against data.size() before data.size() - headerSize is taken, so
    // nothing wraps. A header larger than 24 simply moves the start of the packed data.
    if (headerSize < 24 || headerSize > data.size() || packedSize > data.size() - headerSize || unpackedSize > maxLength)
        throw EAplibError("aPLib header error");
    const unsigned char* packed = p + headerSize;
    if (Crc32(packed, packedSize) != packedCrc)
        return {};
    // Passing unpackedSize as the limit keeps the output from exceeding the header's claim. A
    // shorter output is turned into an empty result below.
    std::string out = AplibDepack(packed, packedSize, unpackedSize);
    if (out.size() != unpackedSize || Crc32(reinterpret_cast<const unsigned char*>(out.data()), out.size()) != unpackedCrc)
        return {};
    return out;
}

} // namespace krk

