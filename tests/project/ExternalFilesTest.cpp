#include "ArchiveTestSupport.h"

namespace krk::test {
namespace {

namespace fs = std::filesystem;

const std::string kEmptyMd5 = "D41D8CD98F00B204E9800998ECF8427E";

class ExternalFilesTest : public ::testing::Test {
protected:
    ExternalFilesTest()
    {
        archive.AppDir = dir.Path();
        archive.OpenProject(dir / "p.upr");
    }

    std::string File(const std::string& name, const std::string& content)
    {
        std::string path = dir / name;
        WriteBytes(path, content);
        return path;
    }

    int EntriesNamed(const std::string& name)
    {
        int n = 0;
        for (const auto& [entry, raw] : RawEntries(dir / "p.upr"))
            n += entry == name;
        return n;
    }

    TTempFolder dir{"krk-archive"};
    TUpdateProject project;
    TTestHost host;
    TProjectStore archive{project, host};
};

TEST_F(ExternalFilesTest, AddedFileIsStoredUnderItsDigestWithItsNameAsComment)
{
    std::string content = "raport;" + std::string(3000, 'z');
    std::string key = archive.AddExternalFile(File("raport.fr3", content));
    EXPECT_EQ(key, Md5Key(content));
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    EXPECT_EQ(archive.ExternalFileKeys(), std::vector<std::string>{key});
    EXPECT_EQ(*archive.ReadExternalFile(key), content);
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, "raport.fr3");
    EXPECT_EQ(host.Ui.Count, 0);

    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
    EXPECT_EQ(EntriesNamed(key + ".HASHtmp"), 0);
}

struct TAddAgainCase {
    const char* Name;
    int Answer;
    const char* ExpectedComment;
    std::string ExpectedKey; // what AddExternalFile returns the second time
};

class AddAgainTest : public ExternalFilesTest, public ::testing::WithParamInterface<TAddAgainCase> {};

TEST_P(AddAgainTest, SameContentTwiceLeavesOneEntry)
{
    const TAddAgainCase& c = GetParam();
    std::string key = archive.AddExternalFile(File("pierwszy.txt", "ta sama tre\xB6\xE6"));
    host.Ui.Answer = c.Answer;
    std::string second = archive.AddExternalFile(File("drugi.txt", "ta sama tre\xB6\xE6"));

    EXPECT_EQ(host.Ui.Count, 1);
    EXPECT_EQ(host.Ui.LastText, Cp("Taki plik już dodano do projektu. Chcesz go zastąpić?"));
    EXPECT_EQ(second, c.ExpectedKey.empty() ? std::string() : key);
    EXPECT_EQ(archive.ExternalFileKeys(), std::vector<std::string>{key});
    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, c.ExpectedComment);
}

INSTANTIATE_TEST_SUITE_P(Answers, AddAgainTest,
                         ::testing::Values(TAddAgainCase{"YesReplaces", mrYes, "drugi.txt", "key"},
                                           TAddAgainCase{"NoDropsTheNewCopy", mrNo, "pierwszy.txt", ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExternalFilesTest, CommentHoldsTheFileNameInTheProjectCodePage)
{
    std::string key = archive.AddExternalFile(File("Zażółć.txt", "tekst"));
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, Cp("Zażółć.txt"));
    key = archive.AddExternalFile(File("日本.txt", "inny tekst"));
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, "日本.txt") << "a name the code page cannot hold stays as it is";
}

TEST_F(ExternalFilesTest, ChangeKeepsTheKeyAndStoresTheNewFile)
{
    std::string key = archive.AddExternalFile(File("stary.dll", "stara wersja"));
    host.Ui.Answer = mrNo;
    EXPECT_FALSE(archive.ConfirmChangeExternalFile(key));
    EXPECT_EQ(host.Ui.LastText, Cp("Chcesz zamienić plik \"") + key +
                                  Cp("\" innym plikiem. Bieżący plik zostanie wysłany co najbliższego DEV NULL\r\nAr Ju Siur?"));
    host.Ui.Answer = mrYes;
    EXPECT_TRUE(archive.ConfirmChangeExternalFile(key));

    ASSERT_TRUE(archive.ChangeExternalFile(key, File("nowy.dll", "nowa, d\xB3u\xBFsza wersja pliku")));
    EXPECT_EQ(archive.ExternalFileKeys(), std::vector<std::string>{key});
    EXPECT_EQ(*archive.ReadExternalFile(key), "nowa, d\xB3u\xBFsza wersja pliku");
    auto description = archive.DescribeExternalFile(key);
    EXPECT_EQ(description.rfind("Source : nowy.dll; Size : 26; Compr. Size : ", 0), 0u) << description;
    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
}

TEST_F(ExternalFilesTest, RemoveAsksAndDeletesTheEntry)
{
    std::string key = archive.AddExternalFile(File("a.bin", "abc"));
    host.Ui.Answer = mrNo;
    EXPECT_FALSE(archive.ConfirmRemoveExternalFile());
    EXPECT_EQ(host.Ui.LastText, "Ar Ju Siur?");
    archive.RemoveExternalFile(key);
    EXPECT_TRUE(archive.ExternalFileKeys().empty());
    EXPECT_EQ(archive.DescribeExternalFile(key), "Plik nie istnieje!");
    EXPECT_FALSE(archive.ExternalFileDescription(key));
}

TEST_F(ExternalFilesTest, FileThatCannotBeReadChangesNothing)
{
    std::string key = archive.AddExternalFile(File("a.bin", "abc"));
    auto before = ReadFileBytes(dir / "p.upr");
    fs::create_directories(dir / "folder");
    for (const std::string& path : {dir / "missing.bin", dir / "folder"}) {
        int boxes = host.Ui.Count;
        EXPECT_EQ(archive.AddExternalFile(path), "");
        EXPECT_FALSE(archive.ChangeExternalFile(key, path));
        EXPECT_EQ(host.Ui.Count, boxes + 2);
        EXPECT_EQ(host.Ui.LastText.rfind(Cp("Bad news : nie udało się otworzyć pliku. Komunikat : \r\n"), 0), 0u)
            << host.Ui.LastText;
    }
    EXPECT_EQ(ReadFileBytes(dir / "p.upr"), before);
}

struct TDescriptionCase {
    const char* Name;
    std::uint64_t Size;
    std::uint64_t Compressed;
    const char* Expected;
};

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
    std::string key = archive.AddExternalFile(File("pusty.txt", ""));
    EXPECT_EQ(key, kEmptyMd5);
    EXPECT_EQ(*archive.ReadExternalFile(key), "");
    auto description = archive.DescribeExternalFile(key);
    EXPECT_EQ(description.substr(description.size() - 18), "; Ratio : 100.00 %") << description;
}

TEST_F(ExternalFilesTest, ListOfAllEntriesHoldsTheProjectEntriesOnly)
{
    project.Steps = {TUpdateStep{0, "Jedyny", "P77", {}}};
    project.CurrentStep = 0;
    archive.SaveScriptText({"SELECT 1 FROM RDB$DATABASE;"});
    archive.ShowAllEntries();
    EXPECT_EQ(host.Ui.LastText,
              "P77.sql\r\nNazwy.lst\r\nNazwyPlikow.lst\r\nDefinicjeWarunkowe.lst\r\nDefinicjeWarunkoweW.lst\r\n"
              "TableNames.lst\r\n");
}

} // namespace
} // namespace krk::test
