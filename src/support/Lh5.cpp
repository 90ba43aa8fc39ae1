/*
 * Compresses and decompresses bytes as an LZ77 stream over an 8192-byte window with per-block
 * static Huffman codes, in the layout of LHA's -lh5- method. Lh5Encode finds matches through
 * TMatchFinder and passes literals and matches to TLh5Encoder. The encoder buffers up to 32000
 * codes, then writes each block's code tables and codes through TBitWriter. Lh5Decode reads the
 * same blocks with TBitReader, rebuilds three TDecodeTable lookups per block and copies match
 * bytes from its own output. Both sides assign codes with MakeCodes, so equal lengths give equal
 * codes.
 */
#include "support/Lh5.h"

#include "support/HashChain.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace krk {

namespace {

constexpr int kWindow = 8192;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
// Symbols 0..255 are literal bytes and 256..509 are match lengths 3..256, so symbol = length - 3 +
// 256.
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1; // 510 literal/length symbols
constexpr int kNT = 19;                                 // code-length code
constexpr int kNP = 14;                                 // position code
constexpr int kCBit = 9;
constexpr int kTBit = 5;
constexpr int kPBit = 4;
constexpr int kMaxCodeLength = 16;
constexpr std::size_t kBlockCodes = 32000;

// The position code is the bit count of distance-1. Distance 1 gives 0, distance 2 gives 1,
// distance 5 gives 4 = 100b and so 3, and the largest distance 8192 gives 8191 and so 13, which
// stays below kNP.
int PositionCode(unsigned distanceMinusOne)
{
    int bits = 0;
    while (distanceMinusOne) {
        ++bits;
        distanceMinusOne >>= 1;
    }
    return bits;
}

// ---- encoder ----------------------------------------------------------

class TBitWriter {
public:
    // Bits go out most significant first. Only the low bits_ of acc_ are still pending; older bits
    // shifted out of the top were already written.
    void Put(int count, std::uint32_t value)
    {
        if (count == 0)
            return;
        acc_ = (acc_ << count) | (value & ((1u << count) - 1));
        bits_ += count;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<char>(acc_ >> bits_));
        }
    }
    std::string Finish()
    {
        Put(7, 0);
        if (bits_ > 0)
            Put(8 - bits_, 0);
        return std::move(out_);
    }
    void Reserve(std::size_t n) { out_.reserve(n); }

private:
    std::uint64_t acc_ = 0;
    int bits_ = 0;
    std::string out_;
};

// Huffman code lengths limited to 16 bits. Returns the number of symbols
// in use; with fewer than two the lengths stay zero.
int BuildLengths(const std::uint32_t* freq, int n, std::uint8_t* len)
{
    std::fill(len, len + n, 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i])
            used.push_back(i);
    if (used.size() < 2)
        return static_cast<int>(used.size());

    // Tree over the used symbols: leaves 0..m-1, inner nodes after them.
    int m = static_cast<int>(used.size());
    std::vector<std::uint64_t> weight(2 * m);
    std::vector<int> parent(2 * m, -1);
    using Item = std::pair<std::uint64_t, int>;
    std::vector<Item> heap;
    for (int i = 0; i < m; ++i) {
        weight[i] = freq[used[i]];
        heap.push_back({weight[i], i});
    }
    // Ties in weight go by node index, so equal frequencies always build the same tree.
    auto cmp = [](const Item& a, const Item& b) { return a.first > b.first || (a.first == b.first && a.second > b.second); };
    std::make_heap(heap.begin(), heap.end(), cmp);
    int next = m;
    while (heap.size() > 1) {
        std::pop_heap(heap.begin(), heap.end(), cmp);
        Item a = heap.back();
        heap.pop_back();
        std::pop_heap(heap.begin(), heap.end(), cmp);
        Item b = heap.back();
        heap.pop_back();
        weight[next] = a.first + b.first;
        parent[a.second] = next;
        parent[b.second] = next;
        heap.push_back({weight[next], next});
        std::push_heap(heap.begin(), heap.end(), cmp);
        ++next;
    }
    // Inner nodes are numbered in creation order and each parent comes after its children. Walking
    // down from root-1 therefore finds every parent's depth already set; the root's depth stays 0.
    int root = next - 1;
    std::vector<int> depth(2 * m, 0);
    for (int i = root - 1; i >= 0; --i)
        depth[i] = depth[parent[i]] + 1;

    // Clip to 16 bits and restore a complete code, as LHA's own coder does.
    std::array<int, kMaxCodeLength + 1> count{};
    for (int i = 0; i < m; ++i)
        ++count[std::min(depth[i], kMaxCodeLength)];
    // Kraft sum scaled to 2^16. The Huffman tree is complete, so without clipping it is exactly
    // 2^16. Leaves clipped to 16 count for more than their true share, so the sum can only be too
    // large.
    std::uint32_t cum = 0;
    for (int i = 1; i <= kMaxCodeLength; ++i)
        cum += static_cast<std::uint32_t>(count[i]) << (kMaxCodeLength - i);
    // Each pass drops one 16-bit leaf (-1) and moves a leaf from length i to two leaves at i+1,
    // which leaves the sum unchanged. The sum therefore falls by exactly one per pass until it is
    // 2^16 again.
    while (cum != (1u << kMaxCodeLength)) {
        --count[kMaxCodeLength];
        for (int i = kMaxCodeLength - 1; i > 0; --i)
            if (count[i]) {
                --count[i];
                count[i + 1] += 2;
                break;
            }
        --cum;
    }
    // Shortest codes to the most frequent symbols.
    std::vector<int> order(m);
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal weights in symbol order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight[a] > weight[b]; });
    int k = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l)
        for (int c = 0; c < count[l]; ++c)
            len[used[order[k++]]] = static_cast<std::uint8_t>(l);
    return m;
}

// Canonical codes: start[l] is the first code of length l, and codes of one length rise in symbol
// order. Lengths {1,2,2} give start[2]=(0+1)<<1=2, so the codes are 0, 10 and 11. count[0] is
// cleared so unused symbols do not shift any start.
void MakeCodes(int n, const std::uint8_t* len, std::uint16_t* code)
{
    std::array<std::uint32_t, kMaxCodeLength + 2> count{}, start{};
    for (int i = 0; i < n; ++i)
        ++count[len[i]];
    count[0] = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l)
        start[l + 1] = (start[l] + count[l]) << 1;
    for (int i = 0; i < n; ++i)
        if (len[i])
            code[i] = static_cast<std::uint16_t>(start[len[i]]++);
}

class TLh5Encoder {
public:
    explicit TLh5Encoder(std::size_t inputSize) { out_.Reserve(inputSize / 2 + 64); }

    void Literal(unsigned char c)
    {
        codes_.push_back(c);
        if (codes_.size() >= kBlockCodes)
            Flush();
    }
    void Match(int length, int distance)
    {
        // Low 16 bits hold the symbol and the upper bits hold distance-1. Length 3 at distance 1
        // packs as symbol 256 with 0 above it.
        codes_.push_back(static_cast<std::uint32_t>(length - kMinMatch + 256) | (static_cast<std::uint32_t>(distance - 1) << 16));
        if (codes_.size() >= kBlockCodes)
            Flush();
    }
    std::string Finish()
    {
        Flush();
        return out_.Finish();
    }

private:
    // Block layout: 16-bit code count, code-length code table, literal/length lengths, position
    // table, then every code. kBlockCodes keeps the count within 16 bits.
    void Flush()
    {
        if (codes_.empty())
            return;
        std::array<std::uint32_t, kNC> cFreq{};
        std::array<std::uint32_t, kNP> pFreq{};
        for (std::uint32_t v : codes_) {
            ++cFreq[v & 0xFFFF];
            if ((v & 0xFFFF) >= 256)
                ++pFreq[PositionCode(v >> 16)];
        }
        std::array<std::uint8_t, kNC> cLen{};
        std::array<std::uint16_t, kNC> cCode{};
        std::array<std::uint8_t, kNT> tLen{};
        std::array<std::uint16_t, kNT> tCode{};
        std::array<std::uint8_t, kNP> pLen{};
        std::array<std::uint16_t, kNP> pCode{};

        out_.Put(16, static_cast<std::uint32_t>(codes_.size()));
        int cUsed = BuildLengths(cFreq.data(), kNC, cLen.data());
        if (cUsed >= 2) {
            MakeCodes(kNC, cLen.data(), cCode.data());
            int n = kNC;
            // Trailing zero lengths are not written; the count n tells the decoder where they
            // start.
            while (n > 0 && cLen[n - 1] == 0)
                --n;
            std::array<std::uint32_t, kNT> tFreq{};
            CountTFreq(cLen.data(), n, tFreq.data());
            int tUsed = BuildLengths(tFreq.data(), kNT, tLen.data());
            if (tUsed >= 2) {
                MakeCodes(kNT, tLen.data(), tCode.data());
                WritePtLen(tLen.data(), kNT, kTBit, 3);
            } else {
                out_.Put(kTBit, 0);
                out_.Put(kTBit, SingleSymbol(tFreq.data(), kNT));
            }
            WriteCLen(cLen.data(), n, tLen.data(), tCode.data());
        } else {
            out_.Put(kTBit, 0);
            out_.Put(kTBit, 0);
            out_.Put(kCBit, 0);
            out_.Put(kCBit, SingleSymbol(cFreq.data(), kNC));
        }
        int pUsed = BuildLengths(pFreq.data(), kNP, pLen.data());
        if (pUsed >= 2) {
            MakeCodes(kNP, pLen.data(), pCode.data());
            WritePtLen(pLen.data(), kNP, kPBit, -1);
        } else {
            out_.Put(kPBit, 0);
            out_.Put(kPBit, SingleSymbol(pFreq.data(), kNP));
        }

        for (std::uint32_t v : codes_) {
            unsigned c = v & 0xFFFF;
            out_.Put(cLen[c], cCode[c]);
            if (c >= 256) {
                unsigned d = v >> 16;
                int p = PositionCode(d);
                out_.Put(pLen[p], pCode[p]);
                // Only the p-1 bits below the leading one are stored. d=4 (100b) has p=3 and
                // writes 00, and the decoder rebuilds (1<<2)+0=4.
                if (p > 1)
                    out_.Put(p - 1, d);
            }
        }
        codes_.clear();
    }

    static int SingleSymbol(const std::uint32_t* freq, int n)
    {
        for (int i = 0; i < n; ++i)
            if (freq[i])
                return i;
        return 0;
    }

    // This must count exactly the symbols WriteCLen emits. 0 is one zero length, 1 is a run of
    // 3..18 with 4 more bits, 2 is a run of 20 or more with 9 more bits, and k+2 is length k. A
    // run of 19 is sent as a single zero plus a run of 18.
    static void CountTFreq(const std::uint8_t* cLen, int n, std::uint32_t* tFreq)
    {
        int i = 0;
        while (i < n) {
            int k = cLen[i++];
            if (k == 0) {
                int count = 1;
                while (i < n && cLen[i] == 0) {
                    ++i;
                    ++count;
                }
                if (count <= 2)
                    tFreq[0] += count;
                else if (count <= 18)
                    ++tFreq[1];
                else if (count == 19) {
                    ++tFreq[0];
                    ++tFreq[1];
                } else
                    ++tFreq[2];
            } else
                ++tFreq[k + 2];
        }
    }

    // Lengths up to 6 take 3 bits; longer ones take k-3 ones and a final zero. k=8 writes 11110:
    // the decoder reads 111 as 7, one more 1 gives 8, and the 0 ends it.
    void WritePtLen(const std::uint8_t* len, int nn, int nbit, int special)
    {
        int n = nn;
        while (n > 0 && len[n - 1] == 0)
            --n;
        out_.Put(nbit, n);
        int i = 0;
        while (i < n) {
            int k = len[i++];
            if (k <= 6)
                out_.Put(3, k);
            else
                out_.Put(k - 3, (1u << (k - 3)) - 2);
            // After the third length, 2 bits give how many zero lengths follow among indices 3..5.
            // With special -1, used for the position table, this never happens.
            if (i == special) {
                while (i < 6 && len[i] == 0)
                    ++i;
                out_.Put(2, (i - 3) & 3);
            }
        }
    }

    void WriteCLen(const std::uint8_t* cLen, int n, const std::uint8_t* tLen, const std::uint16_t* tCode)
    {
        out_.Put(kCBit, n);
        int i = 0;
        while (i < n) {
            int k = cLen[i++];
            if (k == 0) {
                int count = 1;
                while (i < n && cLen[i] == 0) {
                    ++i;
                    ++count;
                }
                if (count <= 2) {
                    for (int j = 0; j < count; ++j)
                        out_.Put(tLen[0], tCode[0]);
                } else if (count <= 18) {
                    out_.Put(tLen[1], tCode[1]);
                    out_.Put(4, count - 3);
                } else if (count == 19) {
                    out_.Put(tLen[0], tCode[0]);
                    out_.Put(tLen[1], tCode[1]);
                    out_.Put(4, 15);
                } else {
                    out_.Put(tLen[2], tCode[2]);
                    out_.Put(kCBit, count - 20);
                }
            } else
                out_.Put(tLen[k + 2], tCode[k + 2]);
        }
    }

    TBitWriter out_;
    std::vector<std::uint32_t> codes_;
};

class TMatchFinder {
public:
    TMatchFinder(const unsigned char* data, std::size_t size) : chain_(data, size) {}

    void Insert(std::size_t pos) { chain_.Insert(pos); }

    // Longest match for pos among earlier positions (pos not yet inserted).
    int Find(std::size_t pos, int& distance) const
    {
        // Find only reads; the caller inserts pos after asking.
        const unsigned char* data = chain_.Data();
        int maxLen = static_cast<int>(std::min<std::size_t>(kMaxMatch, chain_.Size() - pos));
        int best = 0;
        const unsigned char* target = data + pos;
        chain_.Candidates(pos, kMaxChain, kWindow, [&](std::size_t cur) {
            const unsigned char* cand = data + cur;
            // A candidate can only beat best if it matches at offset best, so others are dropped
            // without a full compare. best stays below maxLen, so the read stays within the data.
            if (cand[best] != target[best] || cand[0] != target[0])
                return true;
            int l = 0;
            while (l < maxLen && cand[l] == target[l])
                ++l;
            if (l > best) {
                best = l;
                distance = static_cast<int>(pos - cur);
                // No longer match can exist once maxLen is reached, and the callback returns false
                // there.
                if (l >= maxLen)
                    return false;
            }
            return true;
        });
        return best >= kMinMatch ? best : 0;
    }

private:
    static constexpr int kMaxChain = 128;

    THashChain<15, kWindow> chain_;
};

// ---- decoder ----------------------------------------------------------

class TBitReader {
public:
    TBitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // acc_ holds the unread bits aligned to its top. Fill keeps more than 56 of them, which is
    // enough for Peek16 and any Get.
    std::uint32_t Peek16()
    {
        Fill();
        return static_cast<std::uint32_t>(acc_ >> 48);
    }
    void Skip(int count)
    {
        acc_ <<= count;
        bits_ -= count;
    }
    // Bits taken so far, counting the zero bits read past the end.
    std::uint64_t Consumed() const { return std::uint64_t(pos_) * 8 - static_cast<std::uint64_t>(bits_); }
    std::uint32_t Get(int count)
    {
        if (count == 0)
            return 0;
        Fill();
        auto v = static_cast<std::uint32_t>(acc_ >> (64 - count));
        Skip(count);
        return v;
    }

private:
    void Fill()
    {
        while (bits_ <= 56) {
            // Past the end the reader supplies zero bytes but still advances pos_, so Consumed
            // shows how far it read beyond the data.
            std::uint64_t b = pos_ < size_ ? data_[pos_] : 0;
            ++pos_;
            acc_ |= b << (56 - bits_);
            bits_ += 8;
        }
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

// A full 16-bit lookup: entry = symbol << 5 | code length.
class TDecodeTable {
public:
    // Each code of length L fills 2^(16-L) entries that start with its bits. A 2-bit code 10 fills
    // 0x8000..0xBFFF, so one Peek16 decodes any symbol.
    TDecodeTable() : table_(1u << 16) {}

    // Length 0 is stored, so Decode consumes no bits, matching the encoder's zero-length codes for
    // a lone symbol.
    void SetSingle(int symbol) { std::fill(table_.begin(), table_.end(), static_cast<std::uint16_t>(symbol << 5)); }

    void Build(const std::uint8_t* len, int n)
    {
        std::uint32_t sum = 0;
        for (int i = 0; i < n; ++i)
            if (len[i])
                sum += 1u << (kMaxCodeLength - len[i]);
        // Only a complete code is accepted, so every 16-bit index has an entry.
        if (sum != (1u << kMaxCodeLength))
            throw ELh5Error("Bad table");
        // Sized for the largest table; n is at most kNC.
        std::array<std::uint16_t, kNC> code{};
        MakeCodes(n, len, code.data());
        for (int i = 0; i < n; ++i)
            if (len[i]) {
                std::uint32_t first = std::uint32_t(code[i]) << (kMaxCodeLength - len[i]);
                std::uint32_t count = 1u << (kMaxCodeLength - len[i]);
                std::fill_n(table_.begin() + first, count, static_cast<std::uint16_t>((i << 5) | len[i]));
            }
    }

    int Decode(TBitReader& in) const
    {
        std::uint16_t e = table_[in.Peek16()];
        in.Skip(e & 31);
        return e >> 5;
    }

private:
    std::vector<std::uint16_t> table_;
};

// This reads what WritePtLen and the single-symbol form write. n above nn, or a lone symbol out of
// range, is refused.
void ReadPtLen(TBitReader& in, int nn, int nbit, int special, TDecodeTable& table)
{
    int n = static_cast<int>(in.Get(nbit));
    if (n == 0) {
        int c = static_cast<int>(in.Get(nbit));
        if (c >= nn)
            throw ELh5Error("Bad table");
        table.SetSingle(c);
        return;
    }
    if (n > nn)
        throw ELh5Error("Bad table");
    std::array<std::uint8_t, kNT> len{};
    int i = 0;
    while (i < n) {
        int c = static_cast<int>(in.Get(3));
        if (c == 7) {
            while (in.Get(1)) {
                // This stops lengths above 16, which a table entry's 5-bit length field and the
                // 16-bit lookup could not hold.
                if (++c > kMaxCodeLength)
                    throw ELh5Error("Bad table");
            }
        }
        len[i++] = static_cast<std::uint8_t>(c);
        if (i == special) {
            int zeros = static_cast<int>(in.Get(2));
            if (i + zeros > nn)
                throw ELh5Error("Bad table");
            i += zeros;
        }
    }
    // Lengths past n stay zero from the array's initialisation.
    table.Build(len.data(), nn);
}

void ReadCLen(TBitReader& in, const TDecodeTable& tTable, TDecodeTable& table)
{
    int n = static_cast<int>(in.Get(kCBit));
    if (n == 0) {
        int c = static_cast<int>(in.Get(kCBit));
        if (c >= kNC)
            throw ELh5Error("Bad table");
        table.SetSingle(c);
        return;
    }
    if (n > kNC)
        throw ELh5Error("Bad table");
    std::array<std::uint8_t, kNC> len{};
    int i = 0;
    while (i < n) {
        // Symbols decode to 0..18, so c-2 gives lengths 1..16.
        int c = tTable.Decode(in);
        if (c <= 2) {
            // Zero runs: symbol 0 is one zero, symbol 1 is 3..18 zeros, and symbol 2 is 20..531
            // zeros. They are skipped because len starts zeroed.
            int count = c == 0 ? 1 : c == 1 ? static_cast<int>(in.Get(4)) + 3 : static_cast<int>(in.Get(kCBit)) + 20;
            if (i + count > kNC)
                throw ELh5Error("Bad table");
            i += count;
        } else
            len[i++] = static_cast<std::uint8_t>(c - 2);
    }
    table.Build(len.data(), kNC);
}

} // namespace

// Lazy matching: the match found at one position is held as pending. If the next position's match
// is no longer, the pending match is emitted. Otherwise the held byte goes out as a literal and
// the new match becomes pending. Matches of kMaxLazy or more are emitted at once.
std::string Lh5Encode(const unsigned char* data, std::size_t size)
{
    TLh5Encoder enc(size);
    TMatchFinder finder(data, size);
    constexpr int kMaxLazy = 64;
    std::size_t pos = 0;
    bool pending = false;
    int pendingLen = 0, pendingDist = 0;
    // Positions with fewer than three bytes left are not inserted, since no match can start there.
    auto insertRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t q = from; q < to; ++q)
            if (q + kMinMatch <= size)
                finder.Insert(q);
    };
    while (pos < size) {
        int len = 0, dist = 0;
        if (pos + kMinMatch <= size) {
            len = finder.Find(pos, dist);
            finder.Insert(pos);
        }
        if (pending && pendingLen >= kMinMatch && len <= pendingLen) {
            enc.Match(pendingLen, pendingDist);
            // The pending match began at pos-1, and pos was already inserted above. A match held
            // at 10 with length 5 gives end 15, inserts 12..14 and resumes at 15.
            std::size_t end = pos - 1 + static_cast<std::size_t>(pendingLen);
            insertRange(pos + 1, end);
            pos = end;
            pending = false;
            pendingLen = 0;
            continue;
        }
        if (pending)
            enc.Literal(data[pos - 1]);
        if (len >= kMaxLazy) {
            enc.Match(len, dist);
            insertRange(pos + 1, pos + static_cast<std::size_t>(len));
            pos += static_cast<std::size_t>(len);
            pending = false;
            continue;
        }
        pending = true;
        pendingLen = len;
        pendingDist = dist;
        ++pos;
    }
    // At the last position fewer than three bytes remain, so len is 0 and the byte held there can
    // only be a literal.
    if (pending)
        enc.Literal(data[size - 1]);
    return enc.Finish();
}

// outLength bounds the output; the stream itself has no end marker.
std::string Lh5Decode(const unsigned char* data, std::size_t size, std::size_t outLength)
{
    std::string out;
    // Grow as the data comes: a lying length must not allocate up front.
    out.resize(std::min<std::size_t>(outLength, size * 16 + 65536));
    std::size_t n = 0;
    auto room = [&](std::size_t need) {
        if (n + need > out.size())
            out.resize(std::min(outLength, std::max(out.size() * 2, n + need)));
    };

    TBitReader in(data, size);
    TDecodeTable tTable, cTable, pTable;
    std::uint32_t blockLeft = 0;
    const std::uint64_t bits = std::uint64_t(size) * 8;
    // The check at the start of each step stops decoding once the reader has gone past the data.
    while (n < outLength) {
        // Once past the end the result is refused below; stop at once.
        if (in.Consumed() > bits)
            break;
        if (blockLeft == 0) {
            blockLeft = in.Get(16);
            if (blockLeft == 0)
                blockLeft = 0x10000;
            ReadPtLen(in, kNT, kTBit, 3, tTable);
            ReadCLen(in, tTable, cTable);
            ReadPtLen(in, kNP, kPBit, -1, pTable);
        }
        --blockLeft;
        int c = cTable.Decode(in);
        if (c < 256) {
            room(1);
            out[n++] = static_cast<char>(c);
            continue;
        }
        std::size_t length = static_cast<std::size_t>(c - 256 + kMinMatch);
        int p = pTable.Decode(in);
        // p 0 and 1 give distances 1 and 2. p=3 reads 2 more bits on top of 4, so distances 5..8
        // after the increment.
        std::size_t distance = p <= 1 ? static_cast<std::size_t>(p) : (std::size_t(1) << (p - 1)) + in.Get(p - 1);
        ++distance;
        // A match running past outLength is cut to fit.
        length = std::min(length, outLength - n);
        room(length);
        char* dst = out.data();
        for (std::size_t k = 0; k < length; ++k, ++n)
            dst[n] = n >= distance ? dst[n - distance] : ' ';
    }
    // The zero bits past the end stand in for data that is missing: a
    // stream that needed them was cut short, and its output is not the
    // data that was stored.
    if (in.Consumed() > std::uint64_t(size) * 8)
        throw ELh5Error("Data ends early");
    out.resize(n);
    return out;
}

} // namespace krk
