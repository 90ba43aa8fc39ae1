// Calls the library's functions directly, as the server would after dlopen.
#include "udf/OrvUdfLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace krk::test {
namespace {

// One library instance shared by every test, created on first use; the initialization of a
// function-local static is thread-safe, so threads calling Lib() at once get the same instance.
OrvUdfLibrary& Lib()
{
    static OrvUdfLibrary library(ORVUDF_PATH);
    return library;
}

// zażółć gęślą jaźń in both code pages.
const std::string kPolishWin = "za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";
const std::string kPolishIso = "za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1";

// call runs one export and returns its raw result; expected is nullopt where the export must
// return a null pointer.
struct StringCase
{
    const char* name;
    std::function<char*(OrvUdfLibrary&)> call;
    std::optional<std::string> expected;
};

void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes start and count by value and passes their addresses, because the export reads its integer
// arguments through pointers.
char* Copy(OrvUdfLibrary& lib, const char* text, int32_t start, int32_t count)
{
    return lib.copystring(text, &start, &count);
}

// A null text reads as empty for the conversions and changestring. changestring replaces
// case-sensitively from left to right without overlap or rescanning, so "aaaaa" gives "bba".
// copystring takes a 1-based start and cuts the count at the end of the text. It returns null when
// start falls outside 1 to the length, when count is below 1 or when any argument is null.
const StringCase kStringCases[] = {
    {"Win2IsoPolishWords", [](auto& l) { return l.win2iso(kPolishWin.c_str()); }, kPolishIso},
    {"Iso2WinPolishWords", [](auto& l) { return l.iso2win(kPolishIso.c_str()); }, kPolishWin},
    {"Win2IsoEmpty", [](auto& l) { return l.win2iso(""); }, ""},
    {"Win2IsoCopiesPlusMinusSign", [](auto& l) { return l.win2iso("\xB1"); }, "\xB1"},
    {"Iso2WinTurnsB1IntoB9", [](auto& l) { return l.iso2win("\xB1"); }, "\xB9"},
    {"Win2IsoLeavesCzechLetters", [](auto& l) { return l.win2iso("\xE8\xF8\x9A"); }, "\xE8\xF8\x9A"},
    {"Win2IsoNullReadsAsEmpty", [](auto& l) { return l.win2iso(nullptr); }, ""},
    {"Iso2WinNullReadsAsEmpty", [](auto& l) { return l.iso2win(nullptr); }, ""},

    {"ChangeNonOverlapping", [](auto& l) { return l.changestring("aaaa", "aa", "b"); }, "bb"},
    {"ChangeOddRemainder", [](auto& l) { return l.changestring("aaaaa", "aa", "b"); }, "bba"},
    {"ChangeEmptyFindCopies", [](auto& l) { return l.changestring("abc", "", "x"); }, "abc"},
    {"ChangeEmptyReplacementDeletes", [](auto& l) { return l.changestring("abc", "b", ""); }, "ac"},
    {"ChangeReplacementContainingFind", [](auto& l) { return l.changestring("a", "a", "aa"); }, "aa"},
    {"ChangeEmptyText", [](auto& l) { return l.changestring("", "a", "b"); }, ""},
    {"ChangeCaseCounts", [](auto& l) { return l.changestring("ABC", "b", "x"); }, "ABC"},
    {"ChangeEveryOccurrenceGrowing", [](auto& l) { return l.changestring("a-b-c-", "-", "<->"); }, "a<->b<->c<->"},
    {"ChangeFindLongerThanText", [](auto& l) { return l.changestring("ab", "abc", "x"); }, "ab"},
    {"ChangeWholeText", [](auto& l) { return l.changestring("abc", "abc", ""); }, ""},
    {"ChangePolishBytes", [](auto& l) { return l.changestring(kPolishWin.c_str(), "\xB3", "l"); },
     "za\xBF\xF3l\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
    {"ChangeNullTextReadsAsEmpty", [](auto& l) { return l.changestring(nullptr, "a", "b"); }, ""},
    {"ChangeNullFindCopies", [](auto& l) { return l.changestring("abc", nullptr, "x"); }, "abc"},
    {"ChangeNullReplacementDeletes", [](auto& l) { return l.changestring("abc", "b", nullptr); }, "ac"},

    {"CopyMiddle", [](auto& l) { return Copy(l, "abcdef", 2, 3); }, "bcd"},
    {"CopyStopsAtEnd", [](auto& l) { return Copy(l, "abcdef", 5, 10); }, "ef"},
    {"CopyLastByte", [](auto& l) { return Copy(l, "abcdef", 6, 1); }, "f"},
    {"CopyWhole", [](auto& l) { return Copy(l, "abcdef", 1, INT32_MAX); }, "abcdef"},
    {"CopyStartPastEnd", [](auto& l) { return Copy(l, "abcdef", 7, 1); }, std::nullopt},
    {"CopyStartZero", [](auto& l) { return Copy(l, "abcdef", 0, 2); }, std::nullopt},
    {"CopyStartNegative", [](auto& l) { return Copy(l, "abcdef", INT32_MIN, 2); }, std::nullopt},
    {"CopyCountZero", [](auto& l) { return Copy(l, "abcdef", 1, 0); }, std::nullopt},
    {"CopyCountNegative", [](auto& l) { return Copy(l, "abcdef", 1, -5); }, std::nullopt},
    {"CopyFromEmptyText", [](auto& l) { return Copy(l, "", 1, 1); }, std::nullopt},
    {"CopyNullText", [](auto& l) { return Copy(l, nullptr, 1, 1); }, std::nullopt},
    {"CopyNullStart", [](auto& l) { int32_t n = 2; return l.copystring("abc", nullptr, &n); }, std::nullopt},
    {"CopyNullCount", [](auto& l) { int32_t s = 1; return l.copystring("abc", &s, nullptr); }, std::nullopt},
};

class UdfStringCase : public ::testing::TestWithParam<StringCase> {};

TEST_P(UdfStringCase, GivesExpectedResult)
{
    // Take also frees the result, so each case releases what the export allocated.
    EXPECT_EQ(OrvUdfLibrary::Take(GetParam().call(Lib())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Direct, UdfStringCase, ::testing::ValuesIn(kStringCases),
    [](const auto& info) { return std::string(info.param.name); });

struct IntCase
{
    const char* name;
    std::function<int32_t(OrvUdfLibrary&)> call;
    int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.name;
}

// posstring takes the sought text first and returns its first 1-based position, or 0. In
// kPolishWin, byte 9C is the tenth byte: "za", three letters, another letter, a space, "g", a
// letter, then 9C. RANDOM of 1 or 0 and a null range all give 0.
const IntCase kIntCases[] = {
    {"PosFound", [](auto& l) { return l.posstring("cd", "abcdcd"); }, 3},
    {"PosAtStart", [](auto& l) { return l.posstring("abc", "abc"); }, 1},
    {"PosAbsent", [](auto& l) { return l.posstring("x", "abc"); }, 0},
    {"PosEmptySought", [](auto& l) { return l.posstring("", "abc"); }, 0},
    {"PosCaseCounts", [](auto& l) { return l.posstring("A", "abc"); }, 0},
    {"PosSoughtLongerThanText", [](auto& l) { return l.posstring("abcd", "abc"); }, 0},
    {"PosPolishByte", [](auto& l) { return l.posstring("\x9C", kPolishWin.c_str()); }, 10},
    {"PosNullSought", [](auto& l) { return l.posstring(nullptr, "abc"); }, 0},
    {"PosNullText", [](auto& l) { return l.posstring("a", nullptr); }, 0},
    {"LengthPolishWord", [](auto& l) { return l.lengthstring("za\xBF\xF3\xB3\xE6"); }, 6},
    {"LengthEmpty", [](auto& l) { return l.lengthstring(""); }, 0},
    {"LengthNull", [](auto& l) { return l.lengthstring(nullptr); }, 0},
    {"RandomOfOne", [](auto& l) { int32_t n = 1; return l.random(&n); }, 0},
    {"RandomOfZero", [](auto& l) { int32_t n = 0; return l.random(&n); }, 0},
    {"RandomNullRange", [](auto& l) { return l.random(nullptr); }, 0},
};

class UdfIntCase : public ::testing::TestWithParam<IntCase> {};

TEST_P(UdfIntCase, GivesExpectedResult)
{
    EXPECT_EQ(GetParam().call(Lib()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Direct, UdfIntCase, ::testing::ValuesIn(kIntCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UdfDirect, ConversionMapsExactlyTheEighteenLetters)
{
    // Windows-1250 -> ISO-8859-2 for the letters; every other byte stays.
    const std::array<std::pair<unsigned char, unsigned char>, 18> letters = {{
        {0xB9, 0xB1}, {0xE6, 0xE6}, {0xEA, 0xEA}, {0xB3, 0xB3}, {0xF1, 0xF1}, {0xF3, 0xF3},
        {0x9C, 0xB6}, {0x9F, 0xBC}, {0xBF, 0xBF}, {0xA5, 0xA1}, {0xC6, 0xC6}, {0xCA, 0xCA},
        {0xA3, 0xA3}, {0xD1, 0xD1}, {0xD3, 0xD3}, {0x8C, 0xA6}, {0x8F, 0xAC}, {0xAF, 0xAF},
    }};
    // Both maps start as the identity and then take the 18 pairs, each in its own direction; every
    // byte not in the table maps to itself.
    std::array<unsigned char, 256> toIso{}, toWin{};
    for (int b = 0; b < 256; ++b)
        toIso[b] = toWin[b] = static_cast<unsigned char>(b);
    for (auto [win, iso] : letters) {
        toIso[win] = iso;
        toWin[iso] = win;
    }

    std::string all;
    // Byte 0 is left out because the exports read zero-terminated text.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    std::string wantIso, wantWin;
    for (unsigned char c : all) {
        wantIso += static_cast<char>(toIso[c]);
        wantWin += static_cast<char>(toWin[c]);
    }
    // The whole range in one call checks every byte at once against the maps.
    EXPECT_EQ(OrvUdfLibrary::Take(Lib().win2iso(all.c_str())), wantIso);
    EXPECT_EQ(OrvUdfLibrary::Take(Lib().iso2win(all.c_str())), wantWin);
}

TEST(UdfDirect, ResultIsAFreshBufferAndTheArgumentIsUntouched)
{
    std::string text = "abc";
    char* result = Lib().changestring(text.c_str(), "x", "y");
    ASSERT_NE(result, nullptr);
    // A pointer different from the argument shows the result is a new allocation, and the
    // unchanged text shows the input was not written to.
    EXPECT_NE(result, text.c_str());
    EXPECT_EQ(text, "abc");
    // Frees the buffer; the value is not needed.
    OrvUdfLibrary::Take(result);
}

TEST(UdfDirect, ChangeStringOnAMegabyteWithManyOccurrences)
{
    // A scan that restarts from the beginning or shifts the tail per hit would
    // not finish within the test timeout on half a million occurrences.
    std::string text;
    // 524288 copies of "ab" make a 1 MiB text with 524288 occurrences of "a".
    for (int i = 0; i < 512 * 1024; ++i)
        text += "ab";
    auto grown = OrvUdfLibrary::Take(Lib().changestring(text.c_str(), "a", "xyz"));
    ASSERT_TRUE(grown);
    // Each "a" becomes three bytes, so each 2-byte pair becomes 4: 4 × 524288 bytes.
    ASSERT_EQ(grown->size(), 4u * 512 * 1024);
    EXPECT_EQ(grown->substr(0, 8), "xyzbxyzb");
    EXPECT_EQ(grown->substr(grown->size() - 4), "xyzb");
    EXPECT_EQ(std::count(grown->begin(), grown->end(), 'x'), 512 * 1024);

    auto shrunk = OrvUdfLibrary::Take(Lib().changestring(text.c_str(), "a", ""));
    ASSERT_TRUE(shrunk);
    // Deleting every "a" leaves only the 524288 b's.
    EXPECT_EQ(*shrunk, std::string(512 * 1024, 'b'));
}

TEST(UdfDirect, RandomSpreadsEvenlyOverTheRange)
{
    int32_t six = 6;
    std::array<int, 6> counts{};
    // 60000 draws give 10000 per value on average; the bounds allow 10 % either way, so each count
    // must lie strictly between 9000 and 11000.
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) {
        int32_t r = Lib().random(&six);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 5);
        ++counts[r];
    }
    for (int c : counts) {
        EXPECT_GT(c, draws / 6 * 9 / 10);
        EXPECT_LT(c, draws / 6 * 11 / 10);
    }
}

// RANDOM(-1) multiplies by 2^32 - 1, which reveals the new seed minus one.
uint32_t NextSeedThroughRandom(OrvUdfLibrary& lib)
{
    int32_t all = -1;
    // RANDOM gives the high 32 bits of range × seed, and -1 reads as 4294967295. That product is
    // seed × 2^32 − seed, whose high half is seed − 1 for any nonzero seed. For seed 10 it gives
    // 9, and adding 1 gives back 10.
    return static_cast<uint32_t>(lib.random(&all)) + 1u;
}

TEST(UdfDirect, RandomFollowsTheLinearCongruentialStep)
{
    uint32_t seed = NextSeedThroughRandom(Lib());
    for (int i = 0; i < 5; ++i) {
        uint32_t next = NextSeedThroughRandom(Lib());
        // Each call advances the seed to seed × 134775813 + 1 modulo 2^32, so consecutive revealed
        // seeds must follow that step.
        EXPECT_EQ(next, seed * 134775813u + 1u);
        seed = next;
    }
    // The same step then predicts RANDOM for other ranges. The range is read as unsigned 32 bits
    // and multiplied by the new seed in 64 bits, and the high half is the result. So -2 acts as
    // 4294967294 and INT32_MIN acts as 2147483648.
    for (int32_t range : {6, 1000, 0x7FFFFFFF, -2, INT32_MIN}) {
        seed = seed * 134775813u + 1u;
        uint32_t expected = static_cast<uint32_t>((uint64_t(uint32_t(range)) * seed) >> 32);
        // The result is compared as unsigned because for ranges above INT32_MAX it can exceed the
        // signed range.
        EXPECT_EQ(static_cast<uint32_t>(Lib().random(&range)), expected) << "range " << range;
    }
}

uint32_t MillisecondOfUtcDay()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // Milliseconds since midnight UTC, from 0 to 86399999, the scale the load seed is checked
    // against.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 86400000);
}

TEST(UdfDirect, SeedIsTheUtcTimeOfDayAtLoad)
{
    // A copy has its own identity, so dlopen loads it afresh and seeds it now.
    auto dir = std::filesystem::temp_directory_path() / ("orvudf-seed-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto copy = dir / "orvUDF.so";
    // overwrite_existing lets a copy left by an earlier run with the same process id be replaced.
    std::filesystem::copy_file(ORVUDF_PATH, copy, std::filesystem::copy_options::overwrite_existing);

    uint32_t before = MillisecondOfUtcDay();
    uint32_t firstSeed;
    {
        OrvUdfLibrary fresh(copy.string());
        firstSeed = NextSeedThroughRandom(fresh);
    }
    uint32_t after = MillisecondOfUtcDay();
    std::filesystem::remove_all(dir);

    uint32_t inverse = 1; // 134775813 is odd, so it has an inverse modulo 2^32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 134775813u * inverse;
    // The first call stepped the load seed once, giving loadSeed × multiplier + 1; subtracting 1
    // and multiplying by the inverse undoes that step.
    uint32_t loadSeed = (firstSeed - 1u) * inverse;
    // Without midnight between the readings, the seed lies between them. If the day wrapped, after
    // is smaller, and the seed lies at the end of one day or the start of the next.
    if (after >= before) {
        EXPECT_GE(loadSeed, before);
        EXPECT_LE(loadSeed, after);
    } else {
        EXPECT_TRUE(loadSeed >= before || loadSeed <= after) << loadSeed;
    }
}

TEST(UdfDirect, EveryFunctionFromSeveralThreadsAtOnce)
{
    const int threads = 8;
    const int rounds = 3000;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Each thread spins until go is set, so that all of them start together and their
            // calls overlap.
            while (!go)
                std::this_thread::yield();
            OrvUdfLibrary& l = Lib();
            std::string tag = "t" + std::to_string(t) + "-";
            for (int i = 0; i < rounds; ++i) {
                // Each thread builds its own text around its tag, so a result mixed up with
                // another thread's would fail the comparison.
                std::string text = tag + kPolishWin + tag + std::to_string(i);
                std::string iso = tag + kPolishIso + tag + std::to_string(i);
                std::string renamed = "#" + kPolishWin + "#" + std::to_string(i);
                int32_t start = 1 + i % 5, count = 1 + t, six = 6;
                // The tag holds no Polish letter, so only the Polish words change in conversion.
                // Replacing the tag with "#" turns both copies into "#". copystring matches substr
                // at start − 1 because its start is 1-based. The Polish words begin right after
                // the tag, at tag length + 1.
                bool ok = OrvUdfLibrary::Take(l.win2iso(text.c_str())) == iso
                    && OrvUdfLibrary::Take(l.iso2win(iso.c_str())) == text
                    && OrvUdfLibrary::Take(l.changestring(text.c_str(), tag.c_str(), "#")) == renamed
                    && OrvUdfLibrary::Take(l.copystring(text.c_str(), &start, &count)) == text.substr(start - 1, count)
                    && l.lengthstring(text.c_str()) == static_cast<int32_t>(text.size())
                    && l.posstring(kPolishWin.c_str(), text.c_str()) == static_cast<int32_t>(tag.size() + 1);
                int32_t r = l.random(&six);
                // Failures are counted in an atomic and checked once, after every thread has
                // joined.
                if (!ok || r < 0 || r > 5)
                    ++failures;
            }
        });
    }
    go = true;
    for (auto& thread : pool)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// If the pipe cannot be opened, the output is empty, and each caller then fails on the empty
// listing.
std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(UdfLinkage, ExportsExactlyTheSevenFunctions)
{
    // nm -D --defined-only lists each symbol the library exports as address, type and name, and
    // reading three words at a time collects the names. The set must match exactly, so an extra
    // export fails too.
    std::istringstream lines(CommandOutput(std::string("nm -D --defined-only '") + ORVUDF_PATH + "'"));
    std::set<std::string> exported;
    for (std::string address, type, name; lines >> address >> type >> name;)
        exported.insert(name);
    EXPECT_EQ(exported, (std::set<std::string>{"CHANGESTRING", "COPYSTRING", "ISO2WIN", "LENGTHSTRING",
                            "POSSTRING", "RANDOM", "WIN2ISO"}));
}

TEST(UdfLinkage, NeedsOnlyTheCLibraryAndIbUtil)
{
    // readelf -d prints each needed library on a "(NEEDED)" line, with the name in square
    // brackets.
    std::istringstream lines(CommandOutput(std::string("readelf -d '") + ORVUDF_PATH + "'"));
    std::set<std::string> needed;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        auto open = line.find('['), close = line.find(']');
        needed.insert(line.substr(open + 1, close - open - 1));
    }
    // An empty set would mean the listing was not read, not that nothing is needed.
    ASSERT_FALSE(needed.empty());
    std::set<std::string> allowed = {"libc.so.6", "libib_util.so"};
    // A sanitized build links the sanitizer runtimes and the libraries they pull in, so those are
    // allowed as well.
    if (ORVUDF_SANITIZED)
        allowed.insert({"libasan.so.8", "libubsan.so.1", "libm.so.6", "libgcc_s.so.1"});
    for (const auto& library : needed)
        EXPECT_TRUE(allowed.count(library)) << library;
    // ib_util must be among them, not merely allowed.
    EXPECT_TRUE(needed.count("libib_util.so"));
}

TEST(UdfLinkage, CarriesNoCodeOfTheProgram)
{
    std::string symbols = CommandOutput(std::string("nm -C '") + ORVUDF_PATH + "'");
    // Finding a known export first shows nm produced a listing, so the missing names below mean
    // something.
    ASSERT_NE(symbols.find("CHANGESTRING"), std::string::npos);
    // nm -C demangles the names, so any code from the program's namespace, from Qt or from the C++
    // standard library would appear with these prefixes.
    EXPECT_EQ(symbols.find("krk::"), std::string::npos);
    EXPECT_EQ(symbols.find("Qt"), std::string::npos);
    EXPECT_EQ(symbols.find("std::"), std::string::npos);
}

}
}
