/*
 * Tests the store for files added to a project from outside: Add stores a file's content under a
 * key derived from that content, with the source file name in the entry comment, and Check and
 * ReadError look at a file without writing to the project. Describe and
 * ExternalFileDescriptionText turn a stored entry's sizes into a text with a compression ratio.
 * The shared fixture opens p.upr in editor mode in a temporary folder, and a batch host opens the
 * same file read-only.
 */
#include "ArchiveTestSupport.h"

namespace krk::test {
namespace {

namespace fs = std::filesystem;

// The key Add must return for an empty file.
const std::string kEmptyMd5 = "D41D8CD98F00B204E9800998ECF8427E";

using ExternalFilesTest = TExternalFilesFixture;

// Readable means Check reports no read error and does return a key; AlreadyStored means the same
// content is already stored in the project.
struct TCheckCase {
    const char* Name;
    const char* File; // in the test folder; "folder" is a folder
    bool Readable;
    bool AlreadyStored;
};

void PrintTo(const TCheckCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CheckTest : public ExternalFilesTest, public ::testing::WithParamInterface<TCheckCase> {};

// Check finds out what needs an answer and changes nothing; only Store writes.
TEST_P(CheckTest, FindsWhatNeedsAnAnswerBeforeAnythingIsStored)
{
    const TCheckCase& c = GetParam();
    // Added before every case; same.txt has the same bytes under another name, other.txt has
    // different bytes, and folder is a directory.
    const std::string stored = files.Add(File("stored.txt", "tre\xB6\xE6"));
    File("same.txt", "tre\xB6\xE6");
    File("other.txt", "inna tre\xB6\xE6");
    fs::create_directories(dir / "folder");
    const auto before = ReadFileBytes(dir / "p.upr");

    const TExternalFileCheck check = files.Check(dir / c.File);
    EXPECT_EQ(check.ReadError.empty(), c.Readable) << check.ReadError;
    EXPECT_EQ(check.Key.empty(), !c.Readable);
    EXPECT_EQ(check.AlreadyStored, c.AlreadyStored);
    if (c.AlreadyStored) {
        // Same content gives the key of the entry already stored, whatever the file's name.
        EXPECT_EQ(check.Key, stored);
    }
    // Check left the project file byte for byte unchanged.
    EXPECT_EQ(ReadFileBytes(dir / "p.upr"), before);
    EXPECT_EQ(files.ReadError(dir / c.File).empty(), c.Readable);
}

INSTANTIATE_TEST_SUITE_P(Files, CheckTest,
                         ::testing::Values(TCheckCase{"NewContent", "other.txt", true, false},
                                           TCheckCase{"SameContentAgain", "same.txt", true, true},
                                           TCheckCase{"Missing", "missing.bin", false, false},
                                           TCheckCase{"Folder", "folder", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A batch host opens the project read-only; both calls throw even for a file that does not exist,
// so the read-only refusal comes before any attempt to read it.
TEST_F(ExternalFilesTest, ReadOnlyProjectRefusesBeforeTheFileIsRead)
{
    TTestHost batch(false);
    TUpdateProject reopened;
    TProjectStore reader(reopened, batch);
    reader.OpenProject(dir / "p.upr");
    TExternalFiles readOnly(reader);
    EXPECT_THROW(readOnly.Check(dir / "missing.bin"), EArchiveError);
    EXPECT_THROW(readOnly.ReadError(dir / "missing.bin"), EArchiveError);
}

TEST_F(ExternalFilesTest, CommentHoldsTheFileNameInTheProjectCodePage)
{
    std::string key = files.Add(File("Zażółć.txt", "tekst"));
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, Cp("Zażółć.txt"));
    key = files.Add(File("日本.txt", "inny tekst"));
    // The second name cannot be converted to CP1250, so the comment keeps it exactly as given.
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, "日本.txt") << "a name the code page cannot hold stays as it is";
}

struct TDescriptionCase {
    const char* Name;
    std::uint64_t Size;
    std::uint64_t Compressed;
    const char* Expected;
};

void PrintTo(const TDescriptionCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DescriptionTest : public ::testing::TestWithParam<TDescriptionCase> {};

TEST_P(DescriptionTest, RatioFollowsThePattern)
{
    const auto& c = GetParam();
    TEntryInfo e;
    e.Comment = "plik.txt";
    e.Size = c.Size;
    e.CompressedSize = c.Compressed;
    EXPECT_EQ(ExternalFileDescriptionText(e), c.Expected);
}

// The ratio is (1 - compressed / size) * 100 with two decimals: 1000 and 250 give 75.00, 3 and 2
// give 33.33; a size of 0 shows 100.00, and a stored form larger than the file (10 to 24) shows
// 0.00 instead of a negative ratio.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionTest,
    ::testing::Values(
        TDescriptionCase{"EmptyFile", 0, 14, "Source : plik.txt; Size : 0; Compr. Size : 14; Ratio : 100.00 %"},
        TDescriptionCase{"Compressed", 1000, 250, "Source : plik.txt; Size : 1000; Compr. Size : 250; Ratio : 75.00 %"},
        TDescriptionCase{"Rounded", 3, 2, "Source : plik.txt; Size : 3; Compr. Size : 2; Ratio : 33.33 %"},
        TDescriptionCase{"GrewWhenStored", 10, 24, "Source : plik.txt; Size : 10; Compr. Size : 24; Ratio : 0.00 %"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExternalFilesTest, EmptyFileGetsTheDigestOfNothing)
{
    std::string key = files.Add(File("pusty.txt", ""));
    EXPECT_EQ(key, kEmptyMd5);
    EXPECT_EQ(*files.Read(key), "");
    auto description = files.Describe(key);
    // The last 18 characters are "; Ratio : 100.00 %", matching the EmptyFile description case.
    EXPECT_EQ(description.substr(description.size() - 18), "; Ratio : 100.00 %") << description;
}

} // namespace
} // namespace krk::test
