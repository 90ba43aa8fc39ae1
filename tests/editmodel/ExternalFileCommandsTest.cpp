// The external files' questions and boxes around the project's entries.

#include "editmodel/ExternalFileCommands.h"
#include "project/ArchiveTestSupport.h"

namespace krk::test {
namespace {

namespace fs = std::filesystem;

// The base fixture's members are built before commands, so archive and host.Ui exist when
// TExternalFileCommands binds to them; every message box is counted and answered through host.Ui.
class ExternalFileCommandsTest : public TExternalFilesFixture {
protected:
    TExternalFileCommands commands{archive, host.Ui};
};

TEST_F(ExternalFileCommandsTest, AddedFileIsStoredUnderItsDigestWithItsNameAsComment)
{
    // The key is the content's MD5 digest as 32 upper-case hex characters. The file's own name
    // survives only as the entry comment, and adding asks nothing, so no box is counted.
    std::string content = "raport;" + std::string(3000, 'z');
    std::string key = commands.Add(File("raport.fr3", content));
    EXPECT_EQ(key, Md5Key(content));
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    EXPECT_EQ(files.Keys(), std::vector<std::string>{key});
    EXPECT_EQ(*files.Read(key), content);
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, "raport.fr3");
    EXPECT_EQ(host.Ui.Count, 0);

    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
    // Exactly one entry under the key remains, and no temporary .HASHtmp entry is left behind.
    EXPECT_EQ(EntriesNamed(key + ".HASHtmp"), 0);
}

// One answer to the replace question. Yes keeps one entry whose comment becomes the second file's
// name and returns the key; No keeps the first comment and returns an empty string. Only whether
// ExpectedKey is empty is checked.
struct TAddAgainCase {
    const char* Name;
    int Answer;
    const char* ExpectedComment;
    std::string ExpectedKey; // what Add returns the second time
};

void PrintTo(const TAddAgainCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AddAgainTest : public ExternalFileCommandsTest, public ::testing::WithParamInterface<TAddAgainCase> {};

TEST_P(AddAgainTest, SameContentTwiceLeavesOneEntry)
{
    const TAddAgainCase& c = GetParam();
    // Both adds use the same bytes, so the second digest equals the first and the command must ask
    // before touching the entry.
    std::string key = commands.Add(File("pierwszy.txt", "ta sama tre\xB6\xE6"));
    host.Ui.Answer = c.Answer;
    std::string second = commands.Add(File("drugi.txt", "ta sama tre\xB6\xE6"));

    EXPECT_EQ(host.Ui.Count, 1);
    EXPECT_EQ(host.Ui.LastText, Cp("Taki plik już dodano do projektu. Chcesz go zastąpić?"));
    EXPECT_EQ(second, c.ExpectedKey.empty() ? std::string() : key);
    EXPECT_EQ(files.Keys(), std::vector<std::string>{key});
    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, c.ExpectedComment);
}

INSTANTIATE_TEST_SUITE_P(Answers, AddAgainTest,
                         ::testing::Values(TAddAgainCase{"YesReplaces", mrYes, "drugi.txt", "key"},
                                           TAddAgainCase{"NoDropsTheNewCopy", mrNo, "pierwszy.txt", ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExternalFileCommandsTest, ChangeKeepsTheKeyAndStoresTheNewFile)
{
    // ConfirmChange only asks and returns the answer. Change then stores new bytes under the old
    // key, so the key no longer equals the digest of what is stored.
    std::string key = commands.Add(File("stary.dll", "stara wersja"));
    host.Ui.Answer = mrNo;
    EXPECT_FALSE(commands.ConfirmChange(key));
    EXPECT_EQ(host.Ui.LastText, Cp("Chcesz zamienić plik \"") + key +
                                  Cp("\" innym plikiem. Bieżący plik zostanie wysłany co najbliższego DEV NULL\r\nAr Ju Siur?"));
    host.Ui.Answer = mrYes;
    EXPECT_TRUE(commands.ConfirmChange(key));

    ASSERT_TRUE(commands.Change(key, File("nowy.dll", "nowa, d\xB3u\xBFsza wersja pliku")));
    EXPECT_EQ(files.Keys(), std::vector<std::string>{key});
    EXPECT_EQ(*files.Read(key), "nowa, d\xB3u\xBFsza wersja pliku");
    auto description = files.Describe(key);
    // Size counts raw bytes, each escaped byte counting as one: 26 here. The compressed size is
    // not checked.
    EXPECT_EQ(description.rfind("Source : nowy.dll; Size : 26; Compr. Size : ", 0), 0u) << description;
    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
}

TEST_F(ExternalFileCommandsTest, RemoveAsksAndDeletesTheEntry)
{
    // ConfirmRemove only asks; the removal itself goes through files.Remove, after which Describe
    // gives a fixed text and Description gives nothing.
    std::string key = commands.Add(File("a.bin", "abc"));
    host.Ui.Answer = mrNo;
    EXPECT_FALSE(commands.ConfirmRemove());
    EXPECT_EQ(host.Ui.LastText, "Ar Ju Siur?");
    files.Remove(key);
    EXPECT_TRUE(files.Keys().empty());
    EXPECT_EQ(files.Describe(key), "Plik nie istnieje!");
    EXPECT_FALSE(files.Description(key));
}

TEST_F(ExternalFileCommandsTest, FileThatCannotBeReadChangesNothing)
{
    std::string key = commands.Add(File("a.bin", "abc"));
    auto before = ReadFileBytes(dir / "p.upr");
    fs::create_directories(dir / "folder");
    // A missing file and a directory both fail to open. Add returns an empty key and Change
    // returns false, each showing one box, hence two per path, and the project file's bytes stay
    // as they were.
    for (const std::string& path : {dir / "missing.bin", dir / "folder"}) {
        int boxes = host.Ui.Count;
        EXPECT_EQ(commands.Add(path), "");
        EXPECT_FALSE(commands.Change(key, path));
        EXPECT_EQ(host.Ui.Count, boxes + 2);
        EXPECT_EQ(host.Ui.LastText.rfind(Cp("Bad news : nie udało się otworzyć pliku. Komunikat : \r\n"), 0), 0u)
            << host.Ui.LastText;
    }
    EXPECT_EQ(ReadFileBytes(dir / "p.upr"), before);
}

TEST_F(ExternalFileCommandsTest, ListOfAllEntriesHoldsTheProjectEntriesOnly)
{
    // With one step keyed P77 and no external file added, the listing is the step's script entry
    // followed by the project's list entries, each ended by CRLF.
    project.Steps = {TUpdateStep{0, "Jedyny", "P77", {}}};
    project.CurrentStep = 0;
    archive.SaveScriptText({"SELECT 1 FROM RDB$DATABASE;"});
    commands.ShowAllEntries();
    EXPECT_EQ(host.Ui.LastText,
              "P77.sql\r\nNazwy.lst\r\nNazwyPlikow.lst\r\nDefinicjeWarunkowe.lst\r\nDefinicjeWarunkoweW.lst\r\n"
              "TableNames.lst\r\nUstawienia.lst\r\n");
}

} // namespace
} // namespace krk::test
