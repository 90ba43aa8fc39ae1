/*
 * Tests the LH5 and aPLib codecs and the scrambler. A parameterized suite sends every input from
 * CodecInputs through each codec and back. Our own LH5 output is also decoded by liblhasa, which
 * is loaded at run time, to show that another decoder reads it. Fixed files from the testdata
 * directory and hand-built bit streams check decoding of outside data and the refusal of damaged
 * streams. The scrambler tests compare results with Blowfish vectors after reversing the bytes in
 * each 4-byte half, then check padding, key rules and padding errors.
 */
#include "support/Aplib.h"
#include "support/Lh5.h"
#include "support/Scrambler.h"
#include "support/Stream.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

using namespace krk;

namespace {

// Reads a whole file from the KROKOWNIK_TESTDATA directory set at build time.
std::string Testdata(const std::string& name)
{
    return ReadFileBytes(std::string(KROKOWNIK_TESTDATA) + "/" + name);
}

// Builds text of exactly size bytes from a seed. Words joined by spaces are appended until size is
// reached, then the string is cut, so the last word may be partial.
std::string Words(std::size_t size, unsigned seed)
{
    static const char* kWords[] = {"aktualizacja", "krok", "skrypt", "baza", "tabela", "SELECT", "FROM", "WHERE",
                                   "\xB3\xB9" "ka", "\x9C" "ciana", "COMMIT", "procedura", "=", ";", "\r\n"};
    // mt19937 output is fixed by the standard for a given seed, so every run and platform gets the
    // same text.
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) {
        out += kWords[rng() % std::size(kWords)];
        out += ' ';
    }
    out.resize(size);
    return out;
}

// Each byte is the low 8 bits of one generator output, giving data with little to compress.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(rng());
    return out;
}

// name becomes the test-name suffix through InputName and is what PrintTo shows, so failures never
// print the large data.
struct TCodecInput {
    const char* name;
    std::string data;
};

void PrintTo(const TCodecInput& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<TCodecInput> CodecInputs()
{
    // The cases cover no data, one or two bytes, long runs of one byte, compressible text, random
    // bytes, the sample file, and runs of 8191 and 8193 bytes around one odd byte followed by
    // text.
    return {
        {"Empty", {}},
        {"OneByte", "x"},
        {"TwoBytes", "ab"},
        {"Zeros", std::string(100000, '\0')},
        {"SameByteLong", std::string(300001, 'a')},
        {"Text", Words(200000, 1)},
        {"Random", RandomBytes(70000, 2)},
        {"Sample", Testdata("lh5/sample.txt")},
        {"RunsAtWindowEdge", std::string(8191, 'q') + "Z" + std::string(8193, 'q') + Words(9000, 3)},
    };
}

// The pointer stays valid only while s is alive and unmodified.
const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// liblhasa as the published -lh5- decoder, loaded at run time so that the
// program itself never links it.
class TLhasa {
public:
    TLhasa()
    {
        // If the library is missing, the function pointers stay null and Loaded is false, which
        // the test reports with an assertion.
        lib_ = dlopen("liblhasa.so.0", RTLD_NOW);
        if (!lib_)
            return;
        forName_ = reinterpret_cast<void* (*)(char*)>(dlsym(lib_, "lha_decoder_for_name"));
        create_ = reinterpret_cast<void* (*)(void*, Callback, void*, std::size_t)>(dlsym(lib_, "lha_decoder_new"));
        read_ = reinterpret_cast<std::size_t (*)(void*, std::uint8_t*, std::size_t)>(dlsym(lib_, "lha_decoder_read"));
        free_ = reinterpret_cast<void (*)(void*)>(dlsym(lib_, "lha_decoder_free"));
    }
    ~TLhasa()
    {
        if (lib_)
            dlclose(lib_);
    }
    bool Loaded() const { return forName_ && create_ && read_ && free_; }

    // Requires Loaded(). length is the unpacked size given to the decoder. Output is read in
    // 4096-byte chunks until read returns 0.
    std::string Decode(const std::string& packed, std::size_t length)
    {
        Source src{&packed, 0};
        char name[] = "-lh5-";
        // The decoder pulls its input through Feed from src, which lives on this stack frame until
        // free_. The name array is not const because forName_ takes char*.
        void* decoder = create_(forName_(name), &Feed, &src, length);
        std::string out;
        std::uint8_t buf[4096];
        for (;;) {
            std::size_t n = read_(decoder, buf, sizeof buf);
            if (n == 0)
                break;
            out.append(reinterpret_cast<char*>(buf), n);
        }
        free_(decoder);
        return out;
    }

private:
    using Callback = std::size_t (*)(void*, std::size_t, void*);
    struct Source {
        const std::string* data;
        std::size_t pos;
    };
    // Copies at most len bytes from the current position and returns 0 once the input is used up.
    // With size 10, pos 8 and len 4096, it copies 2.
    static std::size_t Feed(void* buf, std::size_t len, void* user)
    {
        auto* s = static_cast<Source*>(user);
        std::size_t n = std::min(len, s->data->size() - s->pos);
        std::memcpy(buf, s->data->data() + s->pos, n);
        s->pos += n;
        return n;
    }

    void* lib_ = nullptr;
    void* (*forName_)(char*) = nullptr;
    void* (*create_)(void*, Callback, void*, std::size_t) = nullptr;
    std::size_t (*read_)(void*, std::uint8_t*, std::size_t) = nullptr;
    void (*free_)(void*) = nullptr;
};

class CodecRoundTrip : public ::testing::TestWithParam<TCodecInput> {};

std::string InputName(const ::testing::TestParamInfo<TCodecInput>& info)
{
    return info.param.name;
}

} // namespace

TEST(Lh5, DecodesStreamMadeByAnotherLha)
{
    std::string packed = Testdata("lh5/sample.lh5");
    std::string text = Testdata("lh5/sample.txt");
    // The size is checked first, so a changed testdata file fails here rather than in the
    // comparison.
    ASSERT_EQ(text.size(), 37562u);
    EXPECT_EQ(Lh5Decode(Bytes(packed), packed.size(), text.size()), text);
}

TEST_P(CodecRoundTrip, Lh5OwnDecoderAndLhasaReadWhatWeWrite)
{
    const std::string& data = GetParam().data;
    std::string packed = Lh5Encode(data);
    // Our encoder's output must decode through our own decoder and also, below, through liblhasa.
    EXPECT_EQ(Lh5Decode(Bytes(packed), packed.size(), data.size()), data);
    TLhasa lhasa;
    ASSERT_TRUE(lhasa.Loaded()) << "liblhasa.so.0 not found";
    EXPECT_EQ(lhasa.Decode(packed, data.size()), data);
}

TEST_P(CodecRoundTrip, AplibPacksAndUnpacks)
{
    const std::string& data = GetParam().data;
    // The safe format carries a header; the expected size is passed as the bound for unpacking.
    std::string safe = AplibPackSafe(data);
    EXPECT_EQ(AplibDepackSafe(safe, data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CodecRoundTrip, ::testing::ValuesIn(CodecInputs()), InputName);

TEST(Lh5, CompressesTextAndRepeats)
{
    std::string text = Words(200000, 7);
    EXPECT_LT(Lh5Encode(text).size(), text.size() / 3);
    // Text must shrink below a third of its size, and 300000 identical bytes must shrink below
    // 3000.
    EXPECT_LT(Lh5Encode(std::string(300000, 'a')).size(), 3000u);
}

TEST(Lh5, TruncatedStreamIsAnError)
{
    std::string text = Testdata("lh5/sample.txt");
    std::string packed = Lh5Encode(text);
    // Each cut, from no bytes up to two bytes short, must throw instead of returning partial
    // output.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(7), packed.size() / 2, packed.size() - 2})
        EXPECT_THROW(Lh5Decode(Bytes(packed), cut, text.size()), ELh5Error) << "cut at " << cut;
    std::string sample = Testdata("lh5/sample.lh5");
    // The stream from another lha, one byte short, must also throw.
    EXPECT_THROW(Lh5Decode(Bytes(sample), sample.size() - 1, text.size()), ELh5Error);
}

TEST(Lh5, BadTablesAreRefused)
{
    struct Case {
        const char* name;
        std::string bits;
    } cases[] = {
        // block of 1 code; code-length code announcing 31 > 19 lengths
        {"TooManyCodeLengthLengths", "0000000000000001" "11111"},
        // code-length code of 2 symbols, both of length 2: incomplete
        {"IncompleteCodeLengthCode", "0000000000000001" "00010" "010" "010"},
        // single literal/length symbol 511 >= 510
        {"SingleSymbolOutOfRange", "0000000000000001" "00000" "00000" "000000000" "111111111"},
        // length code longer than 16 bits by the unary extension
        {"CodeLengthTooLong", "0000000000000001" "00011" "111" "1111111111" "0"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        // Packs the bit string most significant bit first, 8 bits per byte, with zeros padding the
        // last byte; "0000000000000001" gives 0x00, 0x01.
        for (std::size_t i = 0; i < c.bits.size(); i += 8) {
            std::string chunk = c.bits.substr(i, 8);
            chunk.resize(8, '0');
            bytes.push_back(static_cast<char>(std::stoi(chunk, nullptr, 2)));
        }
        EXPECT_THROW(Lh5Decode(Bytes(bytes), bytes.size(), 100), ELh5Error) << c.name;
    }
}

TEST(Lh5, ReferenceBeforeTheStartReadsSpaces)
{
    // One block, two codes: c table single symbol 256 (length 3), p table
    // single symbol 13 (distance 4097 + 12 bits), all other bits zero.
    std::string bits = std::string("0000000000000010") + "00000" "00000" "000000000" "100000000" "0000" "1101" +
                       "000000000000" "000000000000";
    std::string bytes;
    // Rounds up to whole bytes: the 76 bits give 80, so 10 bytes.
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    for (std::size_t i = 0; i < bits.size(); i += 8)
        bytes.push_back(static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    // Five bytes are requested, and every byte of the reference is expected to read as a space.
    EXPECT_EQ(Lh5Decode(Bytes(bytes), bytes.size(), 5), "     ");
}

TEST(Aplib, UnpacksPublishedVectors)
{
    std::string raw = Testdata("aplib/fox.aplib");
    std::string text = Testdata("aplib/fox.txt");
    // The raw stream is unpacked with an output limit of 1000; the safe one carries its own
    // header.
    EXPECT_EQ(AplibDepack(Bytes(raw), raw.size(), 1000), text);
    EXPECT_EQ(AplibDepackSafe(Testdata("aplib/fox.safe.aplib"), 1000), text);
}

TEST(Aplib, HeaderWeWriteMatchesThePublishedLayout)
{
    std::string safe = AplibPackSafe(Testdata("aplib/fox.txt"));
    std::string published = Testdata("aplib/fox.safe.aplib");
    // The first 8 header bytes must equal those of the file made by another packer.
    EXPECT_EQ(safe.substr(0, 8), published.substr(0, 8));
    EXPECT_EQ(safe.substr(16, 8), published.substr(16, 8)); // unpacked size and CRC
}

TEST(Aplib, HostileStreamsThrowOrComeBackEmpty)
{
    std::string safe = AplibPackSafe(Words(5000, 4));
    // Each copy below changes one header byte, and each must throw.
    std::string badTag = safe;
    badTag[0] = 'X';
    EXPECT_THROW(AplibDepackSafe(badTag, 1 << 20), EAplibError);
    std::string shortHeader = safe;
    shortHeader[4] = 23;
    EXPECT_THROW(AplibDepackSafe(shortHeader, 1 << 20), EAplibError);
    std::string lyingPacked = safe;
    lyingPacked[11] = '\x7F';
    EXPECT_THROW(AplibDepackSafe(lyingPacked, 1 << 20), EAplibError);
    std::string hugeUnpacked = safe;
    hugeUnpacked[19] = '\x7F';
    EXPECT_THROW(AplibDepackSafe(hugeUnpacked, 1 << 20), EAplibError);
    std::string flipped = safe;
    // Damaged data, or a size that no longer matches, gives an empty string instead of an
    // exception.
    flipped[40] ^= 0x10;
    EXPECT_EQ(AplibDepackSafe(flipped, 1 << 20), "");
    std::string wrongSize = safe;
    wrongSize[16] ^= 1;
    EXPECT_EQ(AplibDepackSafe(wrongSize, 1 << 20), "");

    // Raw streams: a reference before the start, and one that runs out.
    const unsigned char before[] = {'a', 0xC0, 0x08}; // "110", offset 4 > 1 byte out
    EXPECT_THROW(AplibDepack(before, sizeof before, 100), EAplibError);
    std::string raw = Testdata("aplib/fox.aplib");
    // A stream cut by 3 bytes, or a limit of 10 below the text's size, must throw.
    EXPECT_THROW(AplibDepack(Bytes(raw), raw.size() - 3, 100), EAplibError);
    EXPECT_THROW(AplibDepack(Bytes(raw), raw.size(), 10), EAplibError);
}

TEST(Scrambler, MatchesPublishedBlowfishVectorsWithLittleEndianHalves)
{
    struct Case {
        const char* name;
        std::string key;
        std::string plain;
        std::string cipherBigEndian;
    } cases[] = {
        {"ZeroKey", std::string(8, '\0'), std::string(8, '\0'), "\x4E\xF9\x97\x45\x61\x98\xDD\x78"},
        {"OnesKey", std::string(8, '\xFF'), std::string(8, '\xFF'), "\x51\x86\x6F\xD5\xB8\x5E\xCB\x8A"},
        {"OneByteKey", "\xF0", "\xFE\xDC\xBA\x98\x76\x54\x32\x10", std::string("\xF9\xAD\x59\x7C\x49\xDB\x00\x5E", 8)},
    };
    // Reverses each 4-byte group, for example "ABCDEFGH" becomes "DCBAHGFE".
    auto swapHalves = [](std::string s) {
        for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
            std::swap(s[i], s[i + 3]);
            std::swap(s[i + 1], s[i + 2]);
        }
        return s;
    };
    for (const auto& c : cases) {
        std::string data = swapHalves(c.plain);
        ScrambleBytes(data, c.key);
        // Eight bytes of input come back as 16, because a whole padding block is added; the first
        // 8 bytes are compared with the vector.
        ASSERT_EQ(data.size(), 16u) << c.name;
        EXPECT_EQ(data.substr(0, 8), swapHalves(c.cipherBigEndian)) << c.name;
        UnscrambleBytes(data, c.key);
        EXPECT_EQ(data, swapHalves(c.plain)) << c.name;
    }
}

TEST(Scrambler, PadsToWholeBlocksWithACountByte)
{
    struct Case {
        std::size_t length;
        std::size_t grown;
        unsigned char count;
    } cases[] = {{7, 9, 8}, {8, 8, 7}, {15, 9, 8}, {1, 7, 6}, {6, 2, 1}};
    for (const auto& c : cases) {
        std::string data = Words(c.length, 5);
        std::string scrambled = data;
        ScrambleBytes(scrambled, "Klucz");
        EXPECT_EQ(scrambled.size(), c.length + c.grown) << c.length;
        std::string opened = scrambled;
        UnscrambleBytes(opened, "Klucz");
        EXPECT_EQ(opened, data);
    }
}

TEST(Scrambler, RefusedKeysLeaveTheDataAlone)
{
    // "k69185" gives an S-box with two equal entries; a key whose length is a
    // multiple of 256 has no usable bytes.
    for (const std::string& key : {std::string("k69185"), std::string(), std::string(256, 'x')}) {
        // A refused key leaves the data unchanged in both directions.
        EXPECT_FALSE(ScrambleKeyAccepted(key));
        std::string data = "dane do ukrycia";
        ScrambleBytes(data, key);
        EXPECT_EQ(data, "dane do ukrycia");
        UnscrambleBytes(data, key);
        EXPECT_EQ(data, "dane do ukrycia");
    }
    // The neighbouring key is accepted.
    EXPECT_TRUE(ScrambleKeyAccepted("k69186"));
}

TEST(Scrambler, KeyLengthCountsModulo256)
{
    std::string shortKey = "abc";
    // longKey is 259 bytes, and 259 mod 256 = 3, the length of shortKey; both must give the same
    // output.
    std::string longKey = shortKey + std::string(256, 'z');
    std::string a = "tekst", b = "tekst";
    ScrambleBytes(a, shortKey);
    ScrambleBytes(b, longKey);
    EXPECT_EQ(a, b);
}

TEST(Scrambler, PaddingCountBeyondTheDataIsAnError)
{
    // One block whose last byte, once decrypted, says 255 bytes of padding.
    std::string block(8, '\xFF');
    ScrambleBytes(block, "Klucz");
    // Cutting to 8 bytes drops the added padding block, so the last decrypted byte is a data byte
    // of 0xFF.
    block.resize(8);
    EXPECT_THROW(UnscrambleBytes(block, "Klucz"), EUnscrambleError);
}
