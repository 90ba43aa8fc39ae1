/*
 * Checks the TOVStreams container end to end. Entries are added from memory streams, saved to a
 * byte string, loaded into a second container and compared, and the first two saved bytes hold the
 * method letter and the hide mark. Select, Add, Get, Save and TryLoad wrap the container calls, so
 * each test deals in plain strings. The parameterised suite repeats the round trip and the damage
 * checks for five methods, each plain and hidden. The single tests pin down flag rules, name
 * matching, stream positions, key handling, compression settings and the expansion limit.
 */
#include "support/OVStreams.h"
#include "support/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

using namespace krk;

namespace {

// The order must match the string in Letter, which indexes that string by the enumerator's value.
enum class TMethod { N, L, Z, B, A };

// Clears LHA first because a new container starts with it on. For L, Z, B and A the test relies on
// setting one flag clearing the others, as MethodFlagsExcludeEachOther checks. N leaves LHA
// cleared and sets nothing.
void Select(TOVStreams& c, TMethod m)
{
    c.SetCompressLHA(false);
    switch (m) {
    case TMethod::N:
        break;
    case TMethod::L:
        c.SetCompressLHA(true);
        break;
    case TMethod::Z:
        c.SetCompressZLIB(true);
        break;
    case TMethod::B:
        c.SetCompressBZIP(true);
        break;
    case TMethod::A:
        c.SetCompressAPLIB(true);
        break;
    }
}

// Maps a method to the byte a saved file starts with, e.g. TMethod::B has value 3 and gives 'B'.
char Letter(TMethod m)
{
    return "NLZBA"[static_cast<int>(m)];
}

// Builds text of exactly size bytes from a fixed word list, so one seed always yields the same
// data. The list mixes high bytes, CRLF and separators, so compression and name handling see
// non-ASCII input. The loop stops at the first length at or above size, e.g. 3000, and resize
// trims the last word back.
std::string Text(std::size_t size, unsigned seed)
{
    static const char* kWords[] = {"INSERT", "INTO", "krok", "wersja", "[1.2.3]", "\xB3\xF3" "d\x9F", "\r\n", "=", "0"};
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size)
        out += std::string(kWords[rng() % std::size(kWords)]) + " ";
    out.resize(size);
    return out;
}

// The memory stream is local, so every later Get in these tests depends on AddStream having taken
// the bytes during this call.
void Add(TOVStreams& c, const std::string& name, const std::string& data)
{
    TMemoryStream s(data);
    c.AddStream(name, &s);
}

// A name that is not found leaves the destination untouched (see
// GetStreamAppendsAtThePositionAndRewinds), so this returns an empty string for it.
std::string Get(const TOVStreams& c, const std::string& name)
{
    TMemoryStream s;
    c.GetStream(name, &s);
    return s.Data();
}

std::string Save(const TOVStreams& c)
{
    TMemoryStream s;
    c.SaveToStream(s);
    return s.Data();
}

// A load must end in a loaded set, a corrupt-file report or the stream read
// error; anything else (another exception, a crash) is a fault.
enum class TOutcome { Loaded, Corrupt, ReadError };

// Callers reuse one container across many calls, so each load starts from whatever the previous,
// possibly failed, load left behind.
TOutcome TryLoad(TOVStreams& c, const std::string& bytes)
{
    TMemoryStream s(bytes);
    try {
        c.LoadFromStream(s);
        return TOutcome::Loaded;
    } catch (const ECorruptFile&) {
        return TOutcome::Corrupt;
    } catch (const EReadError&) {
        return TOutcome::ReadError;
    }
}

struct TFormCase {
    TMethod method;
    bool hide;
};

// Lets gtest print a failing parameter as, for example, "B hidden".
void PrintTo(const TFormCase& c, std::ostream* os)
{
    *os << Letter(c.method) << (c.hide ? " hidden" : " plain");
}

class ContainerForms : public ::testing::TestWithParam<TFormCase> {};

// Gives each instantiated test a readable suffix such as ZHidden or NPlain; the method and hide
// pair keeps the ten names distinct.
std::string FormName(const ::testing::TestParamInfo<TFormCase>& info)
{
    return std::string(1, Letter(info.param.method)) + (info.param.hide ? "Hidden" : "Plain");
}

// Five methods times two hide settings gives ten cases, in method order with plain before hidden.
std::vector<TFormCase> AllForms()
{
    std::vector<TFormCase> out;
    for (TMethod m : {TMethod::N, TMethod::L, TMethod::Z, TMethod::B, TMethod::A})
        for (bool hide : {false, true})
            out.push_back({m, hide});
    return out;
}

// A small file shared by several tests. It is saved under the key Tajne with one text entry, one
// ini-like entry and one empty entry, so the damage and key tests cover an empty payload too.
std::string SampleFile(TMethod method, bool hide)
{
    TOVStreams c;
    Select(c, method);
    c.Hide = hide;
    c.Range = "Tajne";
    Add(c, "Szablon 1", Text(3000, 1));
    Add(c, "ini", "[MISC]\r\nA=1\r\n\r\n");
    Add(c, "pusty", "");
    return Save(c);
}

} // namespace

TEST_P(ContainerForms, RoundTripKeepsEntriesMethodAndHideByte)
{
    const auto [method, hide] = GetParam();
    TOVStreams c;
    Select(c, method);
    c.Hide = hide;
    // The key holds a high byte, so the hidden path is checked with non-ASCII key text.
    c.Range = "Tajne has\xB3o";
    const std::string big = Text(200000, 2);
    // A thousand zero bytes check that data with embedded nulls survives unchanged.
    const std::string binary(1000, '\0');
    Add(c, "zeta", big);
    Add(c, "Alfa", binary);
    Add(c, "pusty", "");
    std::string file = Save(c);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], Letter(method));
    // The header is the method letter, then '*' for hidden or a space for plain; the payload
    // starts at byte 2.
    EXPECT_EQ(file[1], hide ? '*' : ' ');

    TOVStreams d; // fresh flags: LHA on, no key
    // The key is supplied only through this callback, so the hidden forms load only if the loader
    // asks for it.
    d.OnAskForKey = [](TOVStreams&) { return std::string("Tajne has\xB3o"); };
    TMemoryStream in(file);
    d.LoadFromStream(in);
    // Names come back sorted, not in the order they were added (zeta, Alfa, pusty), and keep their
    // original case, while the lookups below ignore case.
    EXPECT_EQ(d.StreamNames(), (std::vector<std::string>{"Alfa", "pusty", "zeta"}));
    EXPECT_EQ(Get(d, "zeta"), big);
    EXPECT_EQ(Get(d, "alfa"), binary);
    EXPECT_EQ(Get(d, "PUSTY"), "");
    // Loading takes the method and hide setting from the file and replaces the defaults d started
    // with.
    EXPECT_EQ(d.Hide, hide);
    EXPECT_EQ(d.MethodByte(), Letter(method));
    if (hide)
        EXPECT_EQ(d.Range, "Tajne has\xB3o");

    // Saving the loaded set must repeat the same two header bytes, so the loaded settings are
    // enough to rewrite the file in its form.
    std::string again = Save(d);
    EXPECT_EQ(again.substr(0, 2), file.substr(0, 2));
}

TEST_P(ContainerForms, DamagedFilesAreReportedNeverCrash)
{
    const auto [method, hide] = GetParam();
    const std::string file = SampleFile(method, hide);
    TOVStreams c;
    c.Range = "Tajne";

    // Every cut of the file.
    for (std::size_t cut = 0; cut < file.size(); cut += 1 + file.size() / 200) {
        // The step is 1 + size/200, so about two hundred prefixes are tried; e.g. a 1000-byte file
        // is cut at 0, 6, 12 and so on. No prefix, even the empty one, may count as a full load.
        EXPECT_NE(TryLoad(c, file.substr(0, cut)), TOutcome::Loaded) << "cut at " << cut;
    }
    // Single flipped bytes and random overwrites.
    std::mt19937 rng(static_cast<unsigned>(file.size()));
    // The generator is seeded with the file size, so each form gets a repeatable but different set
    // of damage.
    for (int round = 0; round < 300; ++round) {
        std::string bad = file;
        int flips = 1 + static_cast<int>(rng() % 4);
        // Bytes 0 and 1 are left alone, so the header still names the method and hide mark and the
        // payload parser is reached. XOR with 1 to 255 always changes the byte.
        for (int f = 0; f < flips; ++f)
            bad[2 + rng() % (bad.size() - 2)] ^= static_cast<char>(1 + rng() % 255);
        // The outcome is not checked: any of the three is accepted, and only another exception or
        // a crash fails the test.
        TryLoad(c, bad);
    }
}

// Runs both parameterised tests once per form from AllForms, named by FormName.
INSTANTIATE_TEST_SUITE_P(AllForms, ContainerForms, ::testing::ValuesIn(AllForms()), FormName);

TEST(Container, EmptySetIsTheHeaderAndTheCompressedTwelveBytes)
{
    TOVStreams c;
    c.SetCompressLHA(false);
    std::string plain = Save(c);
    EXPECT_EQ(plain, std::string("N \x01\x02\x03\x04\x05\x06\x07\x08\0\0\0\0", 14));

    // For the compressed methods only the round trip is checked, since their bytes are not fixed
    // here.
    for (TMethod m : {TMethod::L, TMethod::Z, TMethod::B, TMethod::A}) {
        TOVStreams e;
        Select(e, m);
        std::string file = Save(e);
        TOVStreams back;
        // The entry added beforehand must be gone after the load, so loading replaces the set
        // rather than merging into it.
        Add(back, "stary", "x");
        TMemoryStream in(file);
        back.LoadFromStream(in);
        EXPECT_EQ(back.Count(), 0u) << Letter(m);
    }
}

TEST(Container, MethodFlagsExcludeEachOther)
{
    TOVStreams c;
    EXPECT_TRUE(c.CompressLHA());
    EXPECT_EQ(c.CompressPower, TOVCompressPower::cpMaximum);
    c.SetCompressZLIB(true);
    EXPECT_FALSE(c.CompressLHA());
    c.SetCompressBZIP(true);
    EXPECT_FALSE(c.CompressZLIB());
    EXPECT_EQ(c.MethodByte(), 'B');
    c.SetCompressAPLIB(false); // clearing another flag changes nothing else
    EXPECT_TRUE(c.CompressBZIP());
    c.SetCompressBZIP(false);
    EXPECT_EQ(c.MethodByte(), 'N');
}

TEST(Container, NamesIgnoreCaseAndTheFirstEntryStays)
{
    TOVStreams c;
    Add(c, "Szablon", "stary");
    Add(c, "SZABLON", "nowy");
    Add(c, "\xA3\xF3" "d\x9F", "pl"); // ŁÓDŹ-like: Łódź
    // The second add is a duplicate under case folding and is dropped, so the first data stays.
    EXPECT_EQ(c.Count(), 2u);
    EXPECT_EQ(Get(c, "szablon"), "stary");
    // The lookup spells the name with different bytes, so case folding is expected to cover these
    // non-ASCII bytes too.
    EXPECT_EQ(Get(c, "\xB3\xD3" "D\x8F"), "pl");
    // An empty name and a null stream are both ignored without an error.
    Add(c, "", "ignored");
    c.AddStream("nic", nullptr);
    EXPECT_EQ(c.Count(), 2u);
    // Deleting ignores case, and deleting a missing or empty name does nothing.
    c.DeleteStream("SZABLON");
    c.DeleteStream("brak");
    c.DeleteStream("");
    EXPECT_EQ(c.StreamNames(), std::vector<std::string>{"\xA3\xF3" "d\x9F"});
}

TEST(Container, GetStreamAppendsAtThePositionAndRewinds)
{
    TOVStreams c;
    Add(c, "a", "XYZ");
    TMemoryStream dest(std::string("12345"));
    dest.SetPosition(2);
    // A missing name writes nothing but still rewinds the destination to 0.
    c.GetStream("brak", &dest);
    EXPECT_EQ(dest.Data(), "12345");
    EXPECT_EQ(dest.Position(), 0);
    dest.SetPosition(2);
    // Writing starts at the current position, so 12345 at position 2 becomes 12XYZ, and the
    // position is then reset to 0.
    c.GetStream("A", &dest);
    EXPECT_EQ(dest.Data(), "12XYZ");
    EXPECT_EQ(dest.Position(), 0);
}

TEST(Container, AddStreamCopiesFromTheFirstByte)
{
    TOVStreams c;
    TMemoryStream src(std::string("abcdef"));
    // The source position is ignored: copying starts at byte 0, so all six bytes are stored.
    src.SetPosition(4);
    c.AddStream("x", &src);
    EXPECT_EQ(Get(c, "x"), "abcdef");
}

TEST(Container, HideWithoutKeyWritesPlain)
{
    TOVStreams c;
    c.SetCompressBZIP(true);
    // Hide is set but Range is empty, so the file is written plain: a space at byte 1 and the
    // bzip2 signature BZh where the payload starts.
    c.Hide = true;
    Add(c, "a", "tekst");
    std::string file = Save(c);
    EXPECT_EQ(file[1], ' ');
    EXPECT_EQ(file.substr(2, 3), "BZh");
}

TEST(Container, CorruptFilesReportWithTheFileNameAndNotify)
{
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs of the test binary apart.
    fs::path dir = fs::temp_directory_path() / ("krk-container-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The cases are a hidden file read with another key, an unknown method letter, and a plain
    // payload whose eighth fixed byte differs from the empty set's. Then come files too short for
    // a header and, going by its name, an LHA file with a false length.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"WrongKey", SampleFile(TMethod::B, true)},
        {"UnknownMethod", "Q " + SampleFile(TMethod::N, false).substr(2)},
        {"PlainWithoutSignature", std::string("N \x01\x02\x03\x04\x05\x06\x07\x09\0\0\0\0", 14)},
        {"OneByte", "B"},
        {"Empty", ""},
        {"LyingLhaLength", std::string("L \xFF\xFF\xFF\xFF", 6) + std::string(20, '\0')},
    };
    for (const auto& c : cases) {
        std::string path = (dir / (std::string(c.name) + ".dat")).string();
        WriteFileAtomically(path, c.bytes);
        TOVStreams s;
        // A key other than Tajne, so the hidden case cannot be unscrambled.
        s.Range = "Inny klucz";
        Add(s, "zostaje", "1");
        int told = 0;
        s.OnCorrupt = [&](TOVStreams&) { ++told; };
        try {
            s.LoadFromFile(path);
            // Reached only if LoadFromFile returned normally; an exception other than ECorruptFile
            // escapes and fails the test.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const ECorruptFile& e) {
            EXPECT_EQ(std::string(e.what()),
                      "B\xB3\xB9" "d w czasie odczytu pliku.\r\nPrawdopodobnie plik jest uszkodzony.\r\n" + path)
                << c.name;
        }
        // OnCorrupt must run exactly once for each rejected file, in addition to the exception.
        EXPECT_EQ(told, 1) << c.name;
        EXPECT_EQ(Get(s, "zostaje"), "1") << c.name << ": entries are kept when the payload is unreadable";
        // FileName is set to the path even though the load failed.
        EXPECT_EQ(s.FileName, path);
    }
    fs::remove_all(dir);
}

TEST(Container, EntryDataEndingEarlyIsAStreamReadError)
{
    std::string file = SampleFile(TMethod::N, false);
    TOVStreams c;
    // Cutting the last three bytes ends the entry data early. This gives a read error, not a
    // corrupt report, and the container is left empty.
    EXPECT_EQ(TryLoad(c, file.substr(0, file.size() - 3)), TOutcome::ReadError);
    EXPECT_EQ(c.Count(), 0u);

    // A count far beyond the entries there are.
    std::string lying = file;
    lying[13] = '\x7F';
    EXPECT_EQ(TryLoad(c, lying), TOutcome::ReadError);
    // A negative entry size.
    std::string negative = std::string("N \x01\x02\x03\x04\x05\x06\x07\x08\x01\0\0\0\x01\0x\xFF\xFF\xFF\xFF", 21);
    // The same header with one entry whose size bytes are all 0xFF is reported as corrupt, unlike
    // the short-data cases above.
    EXPECT_EQ(TryLoad(c, negative), TOutcome::Corrupt);
}

TEST(Container, LoadingAZlibFileKeepsItZlib)
{
    std::string file = SampleFile(TMethod::Z, false);
    TOVStreams c;
    // APLIB, hidden and a key are set beforehand; all are replaced by what the zlib file's header
    // says.
    c.SetCompressAPLIB(true);
    c.Hide = true;
    c.Range = "x";
    TMemoryStream in(file);
    c.LoadFromStream(in);
    EXPECT_TRUE(c.CompressZLIB());
    EXPECT_FALSE(c.CompressAPLIB());
    EXPECT_FALSE(c.Hide);
    EXPECT_EQ(Save(c).substr(0, 2), "Z ");
}

TEST(Container, AskForKeyIsCalledOnceAndOnlyForHiddenFiles)
{
    int asked = 0;
    TOVStreams c;
    // Counts the calls so the test can show the plain file never triggers a request.
    c.OnAskForKey = [&](TOVStreams&) {
        ++asked;
        return std::string("Tajne");
    };
    TMemoryStream plain(SampleFile(TMethod::L, false));
    c.LoadFromStream(plain);
    EXPECT_EQ(asked, 0);
    TMemoryStream hidden(SampleFile(TMethod::L, true));
    c.LoadFromStream(hidden);
    EXPECT_EQ(asked, 1);
    // The returned key becomes the container's Range.
    EXPECT_EQ(c.Range, "Tajne");
}

TEST(Container, RefusedKeyStoresUnscrambledButMarked)
{
    TOVStreams c;
    c.SetCompressZLIB(true);
    c.Hide = true;
    c.Range = "k69185"; // refused by the key check
    Add(c, "a", "tekst");
    std::string file = Save(c);
    // The hide mark is still written though scrambling was refused, unlike an empty key, which
    // writes the plain mark.
    EXPECT_EQ(file[1], '*');
    EXPECT_EQ(static_cast<unsigned char>(file[2]), 0x78); // the zlib header, as it was
    TOVStreams d;
    d.Range = "k69185";
    TMemoryStream in(file);
    // Reading with the same refused key gives the data back, so load and save must agree on
    // refusing this key.
    d.LoadFromStream(in);
    EXPECT_EQ(Get(d, "a"), "tekst");
}

TEST(Container, PowerChoosesTheBlockSizeAndLevel)
{
    // Two bytes are checked after the two header bytes. For bzip2, byte 5 is the block-size digit
    // after BZh; for zlib, byte 3 is the second header byte, which records the level.
    struct Case {
        TOVCompressPower power;
        char bzipBlock;
        unsigned char zlibFlags;
    } cases[] = {{TOVCompressPower::cpNone, '1', 0x01},
                 {TOVCompressPower::cpMinimum, '2', 0x01},
                 {TOVCompressPower::cpMedium, '5', 0x9C},
                 {TOVCompressPower::cpMaximum, '9', 0xDA}};
    for (const auto& c : cases) {
        TOVStreams s;
        s.CompressPower = c.power;
        Add(s, "a", Text(1000, 3));
        // The same container is saved twice, first as bzip2 and then as zlib, which works because
        // setting ZLIB clears BZIP.
        s.SetCompressBZIP(true);
        EXPECT_EQ(Save(s)[5], c.bzipBlock);
        s.SetCompressZLIB(true);
        EXPECT_EQ(static_cast<unsigned char>(Save(s)[3]), c.zlibFlags);
    }
}

TEST(Container, ExpansionBeyondTheLimitIsCorrupt)
{
    TOVStreams big;
    // Four MiB of zeros compresses small but expands well past the 1 MiB limit set below.
    Add(big, "zera", std::string(4 << 20, '\0'));
    std::size_t old = MaxExpandedSize();
    // The limit is a process-wide setting, so the old value is kept and restored at the end for
    // later tests.
    SetMaxExpandedSize(1 << 20);
    for (TMethod m : {TMethod::L, TMethod::Z, TMethod::B, TMethod::A}) {
        // Select clears the previous round's method, so each save uses only the method named.
        Select(big, m);
        TOVStreams c;
        EXPECT_EQ(TryLoad(c, Save(big)), TOutcome::Corrupt) << Letter(m);
    }
    SetMaxExpandedSize(old);
}
