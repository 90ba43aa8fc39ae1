/*
 * Tests the language-file support. TCompressedIni keeps ini text as the single entry "ini" of a
 * hidden bzip2 container, and RAduzOvudUvi picks the plain or compressed form of a file from its
 * first three bytes. TLangTools finds language files beside a program path, reads font settings
 * and applies translations to a window through the translatable interfaces. Fake components record
 * every value written to them, and EnvVar and TTempFolder keep environment and file changes local
 * to a test. Later tests cover locale mapping, the data folder choice and start-up through the
 * global system tools.
 */
#include "common/TempFolder.h"
#include "support/AppFolders.h"
#include "support/CompressedIni.h"
#include "support/LangTools.h"
#include "support/OVStreams.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace krk;
using krk::test::TTempFolder;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable, or removes it for nullptr, for one scope and puts the previous
// value back on destruction. Several declared in one statement are undone in reverse order. Only
// the name pointer is kept, so it must outlive the object; string literals are used here.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was unset, which the destructor turns back into unsetenv rather than
    // an empty value.
    std::optional<std::string> old_;
};

template <class Base>
class TFake : public Base {
public:
    TFake(std::string name, TComponentKind kind = TComponentKind::Other) : name_(std::move(name)), kind_(kind) {}

    std::string Name() const override { return name_; }
    TComponentKind Kind() const override { return kind_; }
    bool HasFont() const override { return hasFont; }
    std::string FontName() const override { return fontName; }
    void SetFontName(const std::string& name) override
    {
        if (badFont)
            throw std::runtime_error("font");
        fontName = name;
    }
    void SetFontSize(int size) override { fontSize = size; }
    void SetFontCharset(int charset) override
    {
        if (badFont)
            throw std::runtime_error("charset");
        this->charset = charset;
    }
    // Reports only properties put in texts, so a translation for any other property finds no
    // target.
    bool HasText(TTextProperty which) const override { return texts.count(which) > 0; }
    void SetText(TTextProperty which, const std::string& text) override { texts[which] = text; }
    int LineCount() const override { return static_cast<int>(lines.size()); }
    // at() throws std::out_of_range for an index beyond the seeded lines.
    void SetLine(int index, const std::string& text) override { lines.at(static_cast<std::size_t>(index)) = text; }
    int ItemIndex() const override { return itemIndex; }
    void SetItemIndex(int index) override { itemIndex = index; }

    std::map<TTextProperty, std::string> texts;
    std::vector<std::string> lines;
    int itemIndex = -1;
    bool hasFont = true;
    bool badFont = false;
    std::string fontName = "Sans";
    int fontSize = 9;
    int charset = 0;

private:
    std::string name_;
    TComponentKind kind_;
};

using FakeComponent = TFake<TTranslatableComponent>;

class FakeWindow : public TFake<TTranslatableWindow> {
public:
    // The caption starts as Okno, so a test can tell whether translation replaced it.
    explicit FakeWindow(std::string name) : TFake(std::move(name)) { texts[TTextProperty::Caption] = "Okno"; }

    // Components are held by unique_ptr, so the returned reference stays valid when later Adds
    // grow the vector, for as long as the window lives.
    FakeComponent& Add(std::string name, TComponentKind kind = TComponentKind::Other)
    {
        parts.push_back(std::make_unique<FakeComponent>(std::move(name), kind));
        return *parts.back();
    }
    // Hands out non-owning pointers in the order the components were added.
    std::vector<TTranslatableComponent*> Components() override
    {
        std::vector<TTranslatableComponent*> out;
        for (auto& p : parts)
            out.push_back(p.get());
        return out;
    }

    std::vector<std::unique_ptr<FakeComponent>> parts;
};

// Returns fewer than three bytes when the file is shorter.
std::string Bytes3(const std::string& path)
{
    return ReadFileBytes(path).substr(0, 3);
}

class LangFixture : public ::testing::Test {
protected:
    // Language tools over a folder holding the given "Krk.<ext>" files (plain).
    std::unique_ptr<TLangTools> Tools(const std::map<std::string, std::string>& files)
    {
        // The files are written before TLangTools is built, since construction already opens the
        // custom file (see CustomFileIsOpenedAndCreatedWhenMissing).
        for (const auto& [ext, text] : files)
            WriteFileAtomically(dir / ("Krk." + ext), text);
        // Only the folder and the base name Krk are taken from the program path; no Krk.exe is
        // written.
        auto tools = std::make_unique<TLangTools>(dir / "Krk.exe", false, &ui);
        return tools;
    }

    // Tools made by a test are owned by the test body and released before these members, so the
    // files they write land while dir still exists.
    TQuietUi ui;
    TTempFolder dir{"krk-lang"};
};

} // namespace

TEST(CompressedIni, WritesAScrambledBzipContainerAndReadsItBack)
{
    TTempFolder dir{"krk-lang"};
    std::string path = dir / "ustawienia.ini";
    {
        TCompressedIni ini(path);
        ini.WriteString("Sekcja", "Nazwa", "warto\x9C\xE6");
        ini.WriteInteger("Sekcja", "Liczba", 42);
        ini.WriteBool("Inna", "Flaga", true);
    } // the destructor writes
    std::string head = Bytes3(path);
    // A compressed ini is a bzip2 container with the hide mark, and its third byte, the first of
    // the payload, must equal CompressedIniMarker().
    EXPECT_EQ(head.substr(0, 2), "B*");
    EXPECT_EQ(static_cast<unsigned char>(head[2]), CompressedIniMarker());
    EXPECT_TRUE(IsCompressedIni(path));

    TCompressedIni back(path);
    // Lookups ignore case, and the value's bytes come back unchanged.
    EXPECT_EQ(back.ReadString("SEKCJA", "nazwa", ""), "warto\x9C\xE6");
    EXPECT_EQ(back.ReadInteger("Sekcja", "Liczba", 0), 42);
    EXPECT_TRUE(back.ReadBool("Inna", "Flaga", false));
    // Sections are listed in the order they were first written.
    EXPECT_EQ(back.SectionNames(), (std::vector<std::string>{"Sekcja", "Inna"}));

    // The container holds one entry "ini" with the plain text.
    TOVStreams c;
    // The container opens directly with the ini key as its Range.
    c.Range = CompressedIniKey();
    c.LoadFromFile(path);
    EXPECT_EQ(c.StreamNames(), std::vector<std::string>{"ini"});
    EXPECT_TRUE(c.CompressBZIP());
    EXPECT_TRUE(c.Hide);
}

TEST(CompressedIni, WithoutSectionsTheFileIsNotTouched)
{
    TTempFolder dir{"krk-lang"};
    std::string path = dir / "pusty.ini";
    { TCompressedIni ini(path); }
    EXPECT_FALSE(FileExists(path));

    WriteFileAtomically(path, "nie ruszać");
    {
        TOVStreams c; // a container without the "ini" entry gives no sections
        c.SetCompressBZIP(true);
        c.Hide = true;
        c.Range = CompressedIniKey();
        TMemoryStream s(std::string("x"));
        c.AddStream("inne", &s);
        c.SaveToFile(path);
    }
    std::string before = ReadFileBytes(path);
    {
        TCompressedIni ini(path);
        // Without an "ini" entry there are no sections, and the destructor then leaves the
        // container file as it was.
        EXPECT_TRUE(ini.Sections().empty());
    }
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(CompressedIni, KeyIsASettingAndTheMarkerFollowsIt)
{
    TTempFolder dir{"krk-lang"};
    std::string path = dir / "a.ini";
    const std::string original = CompressedIniKey();
    EXPECT_EQ(original, "Kalafiorowy");
    unsigned char defaultMarker = CompressedIniMarker();
    {
        TCompressedIni ini(path);
        ini.WriteString("S", "k", "v");
    }
    SetCompressedIniKey("Inneslowoxy");
    // The marker follows the key, so changing the key changes it.
    EXPECT_NE(CompressedIniMarker(), defaultMarker);
    // The file written under the old key no longer starts with the current marker, so it is not
    // taken for a compressed ini, and opening it as one throws.
    EXPECT_FALSE(IsCompressedIni(path));
    EXPECT_THROW(TCompressedIni{path}, ECorruptFile);
    {
        TCompressedIni ini(dir / "b.ini");
        ini.WriteString("S", "k", "w");
    }
    EXPECT_EQ(TCompressedIni(dir / "b.ini").ReadString("S", "k", ""), "w");
    // Restoring the key makes the first file readable again and leaves the global setting as other
    // tests expect.
    SetCompressedIniKey(original);
    EXPECT_EQ(TCompressedIni(path).ReadString("S", "k", ""), "v");
}

TEST(CompressedIni, ReadSectionListsEveryLine)
{
    TMemIniFile ini;
    ini.SetText("[S]\r\na = 1\r\nbez znaku\r\n;komentarz\r\nb=\r\n");
    // ReadSection gives one key per line that is not a comment, an empty one for a line without
    // '=', with spaces around '=' trimmed.
    EXPECT_EQ(ini.ReadSection("s"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"a=1", "bez znaku", "b="}));
}

TEST(IniFront, RecognisesTheFormByTheFirstThreeBytes)
{
    TTempFolder dir{"krk-lang"};
    std::string compressed = dir / "c.ini";
    {
        TCompressedIni ini(compressed);
        ini.WriteString("S", "k", "skompresowany");
    }
    // An existing file is judged by its first three bytes, B* and the marker; two bytes or a wrong
    // third byte mean plain. A case with empty bytes writes no file, and the default flag then
    // decides.
    struct Case {
        const char* name;
        std::string bytes; // empty: no file
        bool defaultFlag;
        bool expected;
    } cases[] = {
        {"PlainText", "[S]\r\nk=jawny\r\n", true, false},
        {"CompressedFile", ReadFileBytes(compressed), false, true},
        {"TwoBytes", "B*", true, false},
        {"RightStartWrongThirdByte", std::string("B*") + char(CompressedIniMarker() ^ 1) + "xyz", true, false},
        {"MissingPlainDefault", "", false, false},
        {"MissingCompressedDefault", "", true, true},
    };
    for (const auto& c : cases) {
        std::string path = dir / (std::string(c.name) + ".ini");
        if (!c.bytes.empty())
            WriteFileAtomically(path, c.bytes);
        // Constructing the front settles the form; each case has its own file, so earlier cases do
        // not affect it.
        RAduzOvudUvi front(path, c.defaultFlag);
        EXPECT_EQ(front.Compressed(), c.expected) << c.name;
    }
    RAduzOvudUvi front(compressed, false);
    // Section and key names are matched without case through the front as well.
    EXPECT_EQ(front.ReadString("s", "K", ""), "skompresowany");
}

TEST(IniFront, CustomFileDecidesTheFormOfItsSiblings)
{
    TTempFolder dir{"krk-lang"};
    {
        TCompressedIni custom(dir / "Krk.CUS");
        custom.WriteString("MISC", "a", "1");
    }
    WriteFileAtomically(dir / "Krk.PLK", "[S]\r\nk=v\r\n");
    // The plain PLK file is judged by the compressed CUS file: it is taken
    // for compressed, so reading it as a container fails.
    EXPECT_TRUE(IsCompressedIni(dir / "Krk.PLK"));
    EXPECT_THROW(RAduzOvudUvi(dir / "Krk.PLK", false), ECorruptFile);
}

TEST(IniFront, ReleaseWritesBackAndAPlainFileEvenWhenEmpty)
{
    TTempFolder dir{"krk-lang"};
    std::string plain = dir / "p.ini";
    std::string packed = dir / "z.ini";
    {
        // Neither front gets a write. At release only the plain one leaves a file, and that file
        // is empty.
        RAduzOvudUvi a(plain, false);
        RAduzOvudUvi b(packed, true);
    }
    EXPECT_TRUE(FileExists(plain));
    EXPECT_EQ(ReadFileBytes(plain), "");
    EXPECT_FALSE(FileExists(packed));
    {
        RAduzOvudUvi b(packed, true);
        b.WriteInteger("S", "n", 7);
    }
    EXPECT_TRUE(IsCompressedIni(packed));
    // The default flag is false here, yet the file is read as compressed, because its bytes
    // decide.
    EXPECT_EQ(RAduzOvudUvi(packed, false).ReadInteger("S", "n", 0), 7);
}

TEST_F(LangFixture, CustomFileIsOpenedAndCreatedWhenMissing)
{
    // No language files exist, so the custom model starts in memory; Krk.CUS is written only when
    // the tools are released.
    auto tools = Tools({});
    EXPECT_EQ(tools->Folder, dir.Folder());
    EXPECT_EQ(tools->BaseName, "Krk");
    EXPECT_EQ(tools->LanguageId, 0);
    EXPECT_TRUE(tools->Active);
    ASSERT_NE(tools->LanguageFile(), nullptr);
    EXPECT_EQ(tools->LanguageFile()->FileName(), dir / "Krk.CUS");

    tools->SelectLanguage(0x0407); // no Krk.DEU: the custom file instead
    EXPECT_EQ(tools->LanguageId, 0);
    tools->SelectLanguage(0x7777); // a locale the table does not know
    EXPECT_EQ(tools->LanguageId, 0);
    tools.reset();
    EXPECT_TRUE(FileExists(dir / "Krk.CUS"));
}

TEST_F(LangFixture, SelectingALanguageReadsItsFontSettings)
{
    auto tools = Tools({{"PLK", "[Language properties]\r\nCharset=238\r\nName=Tahoma\r\nSize=0x0A\r\n"
                                "Change Font=1\r\nChange Font Size=1\r\nChange Charset=0\r\n"}});
    // Before any language is selected, the defaults are Arial with charset changes on.
    EXPECT_EQ(tools->Font.Name, "Arial");
    EXPECT_TRUE(tools->Font.ChangeCharset);
    tools->SelectLanguage(0x0415);
    EXPECT_EQ(tools->LanguageId, 0x0415);
    EXPECT_EQ(tools->Font.Charset, 238);
    EXPECT_EQ(tools->Font.Name, "Tahoma");
    // Size is given as 0x0A, so hexadecimal is accepted and gives 10.
    EXPECT_EQ(tools->Font.Size, 10);
    EXPECT_TRUE(tools->Font.ChangeFont);
    EXPECT_TRUE(tools->Font.ChangeFontSize);
    // Change Charset=0 turns that default off, although Charset itself is still read as 238.
    EXPECT_FALSE(tools->Font.ChangeCharset);
}

TEST_F(LangFixture, TranslatesCaptionsHintsAndLists)
{
    auto tools = Tools({{"CUS", "[frmTest]\r\n"
                                "Caption=Okno testowe\r\n"
                                "frmTest.btnOk.Caption=&Dobrze&rownasie&tak*|*nowa linia\r\n"
                                "btnOk.Hint=Podpowied\x9F\r\n"
                                "btnOk.BtnCaption=nie ma takiej w\xB3" "asno\x9C" "ci\r\n"
                                "mmoOpis.lines[0]=a&rownasie&b*|*c\r\n"
                                "frmTest.mmoOpis.lines[1]=\r\n"
                                "cbxLista.items[0]=kr\xF3tki klucz\r\n"
                                "frmTest.cbxLista.items[0]=d\xB3ugi klucz\r\n"
                                "rgpWybor.items[0]=kr\xF3tki klucz\r\n"
                                "frmTest.rgpWybor.items[0]=d\xB3ugi klucz\r\n"
                                "frmTest.lbxKroki.items[1]=drugi\r\n"
                                "tvwDrzewo.items[0]=korze\xF1\r\n"}});
    // All keys sit in the section named after the window; a key is either the component and
    // property alone or prefixed with the window name.
    FakeWindow w("frmTest");
    auto& ok = w.Add("btnOk");
    ok.texts[TTextProperty::Caption] = "OK";
    ok.texts[TTextProperty::Hint] = "";
    auto& memo = w.Add("mmoOpis", TComponentKind::Memo);
    memo.lines = {"x", "y", "z"};
    auto& combo = w.Add("cbxLista", TComponentKind::ComboBox);
    combo.lines = {"jeden", "dwa"};
    combo.itemIndex = 1;
    auto& radio = w.Add("rgpWybor", TComponentKind::RadioGroup);
    radio.lines = {"jeden"};
    auto& list = w.Add("lbxKroki", TComponentKind::ListBox);
    list.lines = {"a", "b"};
    list.itemIndex = 0;
    auto& tree = w.Add("tvwDrzewo", TComponentKind::TreeView);
    tree.lines = {"root"};

    tools->ApplyTranslation(w);
    EXPECT_EQ(w.texts[TTextProperty::Caption], "Okno testowe");
    // In captions &rownasie& becomes '=' and *|* becomes CRLF, as the expected value shows; the
    // leading & stays.
    EXPECT_EQ(ok.texts[TTextProperty::Caption], "&Dobrze=tak\r\nnowa linia");
    EXPECT_EQ(ok.texts[TTextProperty::Hint], "Podpowied\x9F");
    EXPECT_FALSE(ok.HasText(TTextProperty::BtnCaption)); // no such property: left alone
    // List lines take the text as written, without those replacements; the empty value still
    // replaces index 1, and index 2 keeps z.
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"a&rownasie&b*|*c", "", "z"}));
    // Both key forms exist for the combo box and the short one's value is expected, while the
    // radio group expects the long one's.
    EXPECT_EQ(combo.lines[0], "kr\xF3tki klucz");
    // Changing items does not move the selection of the combo box or the list box.
    EXPECT_EQ(combo.itemIndex, 1);
    EXPECT_EQ(radio.lines[0], "d\xB3ugi klucz");
    // Only the index named in the file is replaced; the first list item stays a.
    EXPECT_EQ(list.lines, (std::vector<std::string>{"a", "drugi"}));
    EXPECT_EQ(list.itemIndex, 0);
    EXPECT_EQ(tree.lines[0], "korze\xF1");
}

TEST_F(LangFixture, LongCaptionKeyWinsAndInactiveToolsChangeNothing)
{
    auto tools = Tools({{"CUS", "[frmA]\r\nCaption=kr\xF3tki\r\nfrmA.Caption=d\xB3ugi\r\n"}});
    FakeWindow w("frmA");
    tools->Active = false;
    tools->ApplyTranslation(w);
    EXPECT_EQ(w.texts[TTextProperty::Caption], "Okno");
    tools->Active = true;
    tools->ApplyTranslation(w);
    // Both Caption and frmA.Caption exist, and the prefixed key's value is the one applied.
    EXPECT_EQ(w.texts[TTextProperty::Caption], "d\xB3ugi");
}

TEST_F(LangFixture, FontsFollowTheSwitches)
{
    // Charset changes are not switched off here, so 238 is applied through the default switch.
    auto tools = Tools({{"CUS", "[Language properties]\r\nName=Tahoma\r\nSize=11\r\nCharset=238\r\n"
                                "Change Font=1\r\nChange Font Size=0\r\n"}});
    FakeWindow w("frmF");
    auto& label = w.Add("lblA");
    auto& noFont = w.Add("tmrB");
    noFont.hasFont = false;
    tools->ApplyTranslation(w);
    EXPECT_EQ(w.fontName, "Tahoma");
    // Change Font Size=0 keeps the fake's size of 9 instead of 11.
    EXPECT_EQ(w.fontSize, 9);
    EXPECT_EQ(w.charset, 238);
    EXPECT_EQ(label.fontName, "Tahoma");
    // A component without a font is skipped, so its name stays the fake's default.
    EXPECT_EQ(noFont.fontName, "Sans");

    // A window font error is shown and passed over; a component's is not.
    FakeWindow bad("frmG");
    bad.badFont = true;
    tools->ApplyTranslation(bad);
    // The message names the window's current font, Sans, which the throwing setter left unchanged.
    EXPECT_EQ(ui.LastText, "Niew\xB3" "a\x9C" "ciwy charset dla czcionki Sans");
    FakeWindow badPart("frmH");
    badPart.Add("lblX").badFont = true;
    // The same failure in a component is not caught, so the exception reaches the caller.
    EXPECT_THROW(tools->ApplyTranslation(badPart), std::runtime_error);
}

TEST_F(LangFixture, FolderThatCannotBeCreatedIsReportedAndStartUpGoesOn)
{
    // A regular file named plik sits where a folder is needed, so nothing beneath it can be
    // created.
    WriteFileAtomically(dir / "plik", "x");
    std::unique_ptr<TLangTools> tools;
    EXPECT_NO_THROW(tools = std::make_unique<TLangTools>(dir / "plik/pod/Krk.exe", false, &ui));
    // The failure is shown through the ui, naming the folder with a trailing slash.
    EXPECT_EQ(ui.LastText, "Pr\xF3" "ba utworzenia katalogu " + dir / "plik/pod/" + " nie powiod\xB3" "a si\xEA");
    // The tools still start, with the custom language.
    EXPECT_EQ(tools->LanguageId, 0);
}

// Side files that cannot be read are ignored; the custom file is moved
// aside before an empty one takes its place, never overwritten.
TEST_F(LangFixture, DamagedLanguageFilesAreIgnoredAndKept)
{
    // Used to build headers that look compressed but hold no valid container.
    const std::string marker(1, char(CompressedIniMarker()));
    // A valid compressed custom file is made in a separate folder, so each case folder holds only
    // the files listed for it.
    const std::string packedCus = [&] {
        TTempFolder other{"krk-lang"};
        {
            RAduzOvudUvi cus(other / "x.CUS", true);
            cus.WriteString("S", "k", "v");
        }
        return ReadFileBytes(other / "x.CUS");
    }();
    // The first three cases damage the custom file and expect it renamed to Krk.CUS.damaged. The
    // fourth keeps a valid compressed custom file and expects the plain PLK file to be rejected
    // without any renaming.
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // extension -> bytes
        bool unreadableCus;
        const char* keptAside; // the damaged file's bytes, expected beside the new one
    } cases[] = {
        {"ThreeByteCompressedHeader", {{"CUS", "B*" + marker}}, false, "CUS"},
        {"TruncatedContainer", {{"CUS", "B*" + marker + "zepsuty"}}, false, "CUS"},
        {"UnreadableCustomFile", {{"CUS", "[S]\r\nk=v\r\n"}}, true, "CUS"},
        {"PlainLanguageFileBesideCompressedCustom", {{"CUS", packedCus}, {"PLK", "[S]\r\nk=plain\r\n"}}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder{"krk-lang"};
        for (const auto& [ext, bytes] : c.files)
            WriteFileAtomically(folder / ("Krk." + ext), bytes);
        if (c.unreadableCus) {
            if (::geteuid() == 0)
                continue; // root reads any file
            // No permissions make the custom file unreadable for a normal user.
            fs::permissions(folder / "Krk.CUS", fs::perms::none);
        }
        std::unique_ptr<TLangTools> tools;
        ASSERT_NO_THROW(tools = std::make_unique<TLangTools>(folder / "Krk.exe", false));
        ASSERT_NO_THROW(tools->SelectLanguage(0x0415));
        EXPECT_EQ(tools->LanguageId, 0) << "a damaged file selects the custom one";
        ASSERT_NO_THROW(tools->SelectLanguage(0));
        // Releasing writes the new custom file, which must not take over the damaged file's bytes.
        ASSERT_NO_THROW(tools.reset());
        std::string kept = c.keptAside;
        if (!kept.empty()) {
            ASSERT_TRUE(fs::exists(folder / ("Krk." + kept + ".damaged")));
            if (c.unreadableCus)
                fs::permissions(folder / "Krk.CUS.damaged", fs::perms::owner_read);
            EXPECT_EQ(ReadFileBytes(folder / ("Krk." + kept + ".damaged")), c.files.at(kept));
        }
        // Every file not moved aside, including the PLK in the last case, must keep its bytes.
        for (const auto& [ext, bytes] : c.files)
            if (ext != kept)
                EXPECT_EQ(ReadFileBytes(folder / ("Krk." + ext)), bytes) << ext << " was changed";
    }
}

TEST_F(LangFixture, DamagedCustomFileIsMovedAsideEveryTimeUnderANewName)
{
    // Only the header: it claims the compressed form but holds no container.
    const std::string bad = std::string("B*") + char(CompressedIniMarker());
    WriteFileAtomically(dir / "Krk.CUS", bad);
    // An older .damaged file is already present and must keep its bytes; the new copy takes the
    // suffix -2.
    WriteFileAtomically(dir / "Krk.CUS.damaged", "an older one");
    {
        TLangTools tools(dir / "Krk.exe", false);
    }
    EXPECT_EQ(ReadFileBytes(dir / "Krk.CUS.damaged"), "an older one");
    EXPECT_EQ(ReadFileBytes(dir / "Krk.CUS.damaged-2"), bad);
    // An empty compressed model writes nothing in its place.
    EXPECT_FALSE(fs::exists(dir / "Krk.CUS"));
}

TEST_F(LangFixture, LanguageFilesThatCannotBeWrittenStopNothing)
{
    // A directory in the custom file's place, and a folder that takes no files.
    fs::create_directories(dir / "Krk.CUS");
    std::unique_ptr<TLangTools> tools;
    // Opening, selecting and releasing must all survive the custom file being a directory, and the
    // directory stays.
    ASSERT_NO_THROW(tools = std::make_unique<TLangTools>(dir / "Krk.exe", false));
    ASSERT_NO_THROW(tools->SelectLanguage(0x0415));
    ASSERT_NO_THROW(tools->SelectLanguage(0));
    ASSERT_NO_THROW(tools.reset());
    EXPECT_TRUE(fs::is_directory(dir / "Krk.CUS"));

    // /proc takes no new files, so the custom file can neither be read nor written there, and
    // language 0 remains.
    ASSERT_NO_THROW(tools = std::make_unique<TLangTools>("/proc/Krk.exe", false));
    ASSERT_NO_THROW(tools->SelectLanguage(0x0415));
    ASSERT_NO_THROW(tools->SelectLanguage(0));
    EXPECT_EQ(tools->LanguageId, 0);
    ASSERT_NO_THROW(tools.reset());
}

TEST(Locale, PosixNamesMapToTheLanguageTable)
{
    struct Case {
        const char* posix;
        int id;
        const char* abbreviation;
    } cases[] = {
        {"pl_PL.UTF-8", 0x0415, "PLK"}, {"en_US.UTF-8", 0x0409, "ENU"}, {"en_GB", 0x0809, "ENG"},
        {"de_DE@euro", 0x0407, "DEU"},  {"de_AT.ISO-8859-1", 0x0C07, "DEA"}, {"de_LU.UTF-8", 0x0407, "DEU"},
        {"fr", 0x040C, "FRA"},          {"cs_CZ", 0x0405, "CSY"}, {"uk_UA.UTF-8", 0x0422, "UKR"},
        {"C", 0, ""},                   {"POSIX", 0, ""}, {"xx_YY", 0, ""},
    };
    // Text after '.' or '@' is ignored. de_LU has no entry of its own and maps like de_DE, and fr
    // without a region still maps. C, POSIX and unknown names give 0 with an empty abbreviation.
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleIdFromPosixName(c.posix), c.id) << c.posix;
        EXPECT_EQ(LanguageAbbreviation(c.id), c.abbreviation) << c.posix;
    }
}

TEST(Locale, SystemLanguageComesFromTheFirstSetVariable)
{
    {
        // LC_ALL wins over LC_MESSAGES and LANG.
        EnvVar a("LC_ALL", "pl_PL.UTF-8"), b("LC_MESSAGES", "de_DE"), c("LANG", "fr_FR");
        EXPECT_EQ(SystemLocaleId(), 0x0415);
    }
    {
        // With LC_ALL unset, LC_MESSAGES is used next.
        EnvVar a("LC_ALL", nullptr), b("LC_MESSAGES", "de_DE"), c("LANG", "fr_FR");
        EXPECT_EQ(SystemLocaleId(), 0x0407);
    }
    {
        // An empty LC_ALL counts as unset. LANG then names the C locale, which gives
        // kLocaleUsEnglish rather than the 0 LocaleIdFromPosixName returns for C.
        EnvVar a("LC_ALL", ""), b("LC_MESSAGES", nullptr), c("LANG", "C.UTF-8");
        EXPECT_EQ(SystemLocaleId(), kLocaleUsEnglish);
    }
    {
        // With none set, the same fallback applies.
        EnvVar a("LC_ALL", nullptr), b("LC_MESSAGES", nullptr), c("LANG", nullptr);
        EXPECT_EQ(SystemLocaleId(), kLocaleUsEnglish);
    }
}

TEST(AppFolders, ProgramFolderWhenWritableElseTheStateFolder)
{
    TTempFolder dir{"krk-lang"};
    // A writable program folder is used as it is.
    EXPECT_EQ(WritableAppDataDir(dir.Folder()), dir.Folder());
    {
        // XDG_STATE_HOME points into the temp folder, so the fallback is created there and not in
        // the user's state folder.
        EnvVar state("XDG_STATE_HOME", (dir / "state").c_str());
        EXPECT_EQ(FallbackAppDataDir(), dir / "state/krokownik/");
        // A folder that does not exist is not writable, so the fallback is chosen and created.
        EXPECT_EQ(WritableAppDataDir("/nonexistent/krokownik-bin/"), dir / "state/krokownik/");
        EXPECT_TRUE(fs::is_directory(dir / "state/krokownik"));
    }
    {
        // A relative XDG_STATE_HOME is ignored and HOME/.local/state is used instead; Folder()
        // ends with a slash, so concatenation gives the path.
        EnvVar state("XDG_STATE_HOME", "relative/path"), home("HOME", dir.Folder().c_str());
        EXPECT_EQ(FallbackAppDataDir(), dir.Folder() + ".local/state/krokownik/");
    }
}

TEST(AppFolders, AnInstalledProgramKeepsItsFilesInTheStateFolderEvenWhereItCouldWriteBesideItself)
{
    TTempFolder dir{"krk-installed"};
    fs::create_directories(dir / "stage/usr/bin");
    fs::create_directories(dir / "stage/usr/share/krokownik");
    fs::create_directories(dir / "bare/usr/bin");
    fs::create_directories(dir / "build/bin");
    // A link to /usr/bin must be judged by where it points.
    fs::create_directory_symlink("/usr/bin", dir / "linked");
    // A folder counts as installed when it is a system bin folder, a link to one, or a usr/bin
    // whose tree also has usr/share/krokownik, with .. resolved first. A bare usr/bin, a build
    // folder or a missing one does not.
    struct Case {
        std::string folder;
        bool installed;
    } cases[] = {
        {"/usr/bin/", true},
        {"/usr/local/bin", true},
        {"/bin/", true},
        {dir / "linked/", true},
        {dir / "stage/usr/bin/", true},
        {dir / "stage/usr/bin/../bin", true},
        {dir / "bare/usr/bin/", false},
        {dir / "build/bin/", false},
        {dir.Folder(), false},
        {"/nonexistent/bin/", false},
    };
    EnvVar state("XDG_STATE_HOME", (dir / "state").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(IsInstalledProgramFolder(c.folder), c.installed);
        std::string chosen = AppDataDir(c.folder);
        // Installed or unwritable folders use the state folder; others use the folder itself,
        // normalised and with a trailing slash.
        if (c.installed || !IsFolderWritable(c.folder))
            EXPECT_EQ(chosen, dir / "state/krokownik/");
        else
            EXPECT_EQ(fs::path(chosen), fs::path(c.folder + "/").lexically_normal());
    }
}

TEST(SystemToolsStartUp, CreatesLanguageToolsSwitchedOffAndWritesTheCustomFileAtExit)
{
    // Clears any system tools left by earlier tests so that InitSystemTools reads the locale set
    // below.
    DoneSystemTools();
    EnvVar lang("LC_ALL", "pl_PL.UTF-8");
    TSystemTools& tools = InitSystemTools();
    ASSERT_NE(tools.LangTools, nullptr);
    // The language tools start switched off, in the folder WritableAppDataDir picks for the
    // program folder.
    EXPECT_FALSE(tools.LangTools->Active);
    EXPECT_EQ(tools.LangTools->BaseName, tools.ApplicationTitle);
    EXPECT_EQ(tools.LangTools->Folder, WritableAppDataDir(tools.AppDir));
    EXPECT_EQ(tools.LangTools->LanguageId, 0); // no PLK file beside the tests
    std::string custom = tools.LangTools->Folder + tools.ApplicationTitle + ".CUS";
    // Releasing the system tools writes the custom file.
    DoneSystemTools();
    EXPECT_TRUE(FileExists(custom));
    // Only an empty custom file is removed, so one that already held content is not deleted.
    if (fs::file_size(custom) == 0)
        fs::remove(custom);
}

TEST(LanguageFileNames, TheReadmeNamesTheFilesTheProgramReads)
{
    // The installed program is "krokownik"; its language files take that name.
    std::string title = ApplicationTitleOf("/opt/krokownik/krokownik");
    TTempFolder dir{"krk-lang"};
    // The title gives the base name of the language files.
    TLangTools tools(dir / "x/" + title, false);
    std::string readme = ReadFileBytes(KROKOWNIK_SOURCE_DIR "/README.md");
    for (int id : {0, 0x0415, 0x0409}) {
        // LanguageFileName returns a full path, so only the part after the last slash is looked
        // for, in backticks.
        std::string file = tools.LanguageFileName(id);
        file = file.substr(file.find_last_of('/') + 1);
        EXPECT_NE(readme.find("`" + file + "`"), std::string::npos) << file;
    }
    // The capitalised form must not appear, since the files take the lowercase program name.
    EXPECT_EQ(readme.find("Krokownik.PLK"), std::string::npos);
}
