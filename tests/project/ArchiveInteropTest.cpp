// Projects written by other ZIP tools open here, and projects written here
// open with Info-ZIP unzip and Python's zipfile.

#include "ArchiveTestSupport.h"

#include "project/ArchiveFileSource.h"
#include "support/Stream.h"
#include "support/SystemTools.h"

#include <functional>

namespace krk::test {
namespace {

namespace fs = std::filesystem;

// Password for every archive these tests build with Info-ZIP unless a case passes its own; it
// equals the archive's default, so foreign projects decrypt without further setup.
const std::string kPassword = DefaultArchivePassword;

// Each test gets a fresh temporary folder, project and host, with the archive bound by reference
// to all three; the host starts in batch mode and tests switch Editor before opening.
class ArchiveInteropTest : public ::testing::Test {
protected:
    // AppDir points into the temporary folder, so the Backups folder the editor writes (checked
    // below) lands inside it and is removed with it.
    ArchiveInteropTest() { archive.AppDir = dir.Path(); }

    // Info-ZIP's zip with traditional encryption, from files in the folder.
    void ZipWithInfoZip(const std::string& zipName, const std::map<std::string, std::string>& files,
                        const std::string& password = kPassword, const std::string& options = "")
    {
        // Sources go in a src subfolder and zip runs from there, so the archive records bare entry
        // names with no folder prefix.
        fs::create_directories(dir / "src");
        std::string list;
        for (const auto& [name, content] : files) {
            WriteBytes(dir / ("src/" + name), content);
            // Each name is quoted on its own so a name with spaces stays one argument.
            list += " " + ShellQuote(name);
        }
        // Options go in unquoted so several flags such as "-9" reach zip as flags; -P gives the
        // password for traditional encryption. An ASSERT here only leaves this helper, but the
        // failure is still recorded for the test.
        ASSERT_EQ(RunShell("cd " + ShellQuote(dir / "src") + " && zip -q " + options + " -P " + ShellQuote(password) +
                           " " + ShellQuote(dir / zipName) + list),
                  0);
    }

    TTempFolder dir{"krk-archive"};
    TUpdateProject project;
    // false: batch mode until a test sets Editor.
    TTestHost host{false};
    TProjectArchive archive{project, host, host.Ui};
};

// Builds the block appended after the ZIP data: a 32-byte code name field, padded with zero bytes
// or cut to fit, then each part of min and then of max as a 32-bit integer, then "OK". With
// four-part versions that is 32 + 16 + 16 + 2 = 66 bytes; with empty versions it is 34.
std::string Trailer(const std::string& code, const TVersion& min, const TVersion& max)
{
    TMemoryStream s;
    std::string name = code;
    name.resize(32, '\0');
    s.WriteBytes(name);
    for (auto v : min)
        StreamWriteInt32(v, s);
    for (auto v : max)
        StreamWriteInt32(v, s);
    s.WriteBytes("OK");
    return s.Data();
}

// A project packed by Info-ZIP at the highest compression opens the same way in batch and editor
// mode: step names and keys come from the two .lst files, the enabled flag from the W list, and
// step texts from P<key>.sql and O<key>.sql with CRLF kept.
TEST_F(ArchiveInteropTest, ProjectFromInfoZipOpensInBothModes)
{
    ZipWithInfoZip("obcy.upr", {{"Nazwy.lst", "Pierwszy [1.0]\r\nDrugi\r\n"},
                                {"NazwyPlikow.lst", "P11\r\nP22\r\n"},
                                {"P11.sql", "SELECT 1 FROM RDB$DATABASE;\r\n"},
                                {"O11.sql", "Opis\r\n"},
                                {"DefinicjeWarunkowe.lst", "A\r\n"},
                                {"DefinicjeWarunkoweW.lst", "1\r\n"}},
                   kPassword, "-9");
    // The same archive object opens the file twice, so the second pass also checks that reopening
    // replaces the state left by the first.
    for (bool editor : {false, true}) {
        host.Editor = editor;
        archive.OpenProject(dir / "obcy.upr");
        ASSERT_EQ(project.StepCount(), 2);
        EXPECT_EQ(project.Steps[1].Key, "P22");
        EXPECT_EQ(project.ConditionalDefinitions[0].Enabled, 1);
        TStepTexts texts = archive.ReadStepTexts(0);
        EXPECT_EQ(texts.Script, "SELECT 1 FROM RDB$DATABASE;\r\n");
        EXPECT_EQ(texts.Description, "Opis\r\n");
        // Step 1 has key P22 but no P22.sql entry exists.
        EXPECT_EQ(archive.ReadStepTexts(1).Script, "") << "a missing step entry reads as empty text";
    }
    // The editor marked the foreign entries archived; they stay readable by Info-ZIP.
    std::string out;
    // -p writes the entry to standard output, so the comparison below is on the exact decrypted
    // bytes.
    EXPECT_EQ(RunShell("unzip -P " + kPassword + " -p " + ShellQuote(dir / "obcy.upr") + " P11.sql", &out), 0);
    EXPECT_EQ(out, "SELECT 1 FROM RDB$DATABASE;\r\n");
}

// An editor-mode open only copies the file into Backups; the project file itself, trailer
// included, stays byte for byte the same until something is saved.
TEST_F(ArchiveInteropTest, OpeningForTheEditorWritesOnlyTheBackup)
{
    ZipWithInfoZip("obcy.upr", {{"Nazwy.lst", "A\r\n"}, {"NazwyPlikow.lst", "P1\r\n"}, {"P1.sql", "x\r\n"}});
    std::string path = dir / "obcy.upr";
    // The trailer is appended after the end of the ZIP data, where zip tools ignore it.
    WriteBytes(path, ReadFileBytes(path) + Trailer("KADRY", {1, 0, 0, 0}, {1, 0, 0, 0}));
    const std::string before = ReadFileBytes(path);
    host.Editor = true;
    archive.OpenProject(path);
    archive.CloseArchive();
    EXPECT_TRUE(ReadFileBytes(path) == before) << "opening rewrote the project";
    ASSERT_TRUE(fs::is_directory(dir / "Backups"));
    // One open made exactly one backup.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Backups"), fs::directory_iterator()), 1);

    // The first save marks the foreign entries archived and keeps the trailer.
    archive.OpenProject(path);
    project.CurrentStep = 0;
    // Step 0 has key P1, so the description goes to a new entry O1.sql, which is why O1.sql
    // appears last in the listing below.
    ASSERT_TRUE(archive.SaveDescription({"opis"}));
    archive.CloseArchive();
    std::string out;
    // Python lists each entry's name, create_system and external_attr; 0 means MS-DOS and 32 is
    // 0x20, the DOS archive attribute, and the expectation holds for the three Info-ZIP entries as
    // well as the new one.
    ASSERT_EQ(RunShell("python3 -c \"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                       "print(i.filename, i.create_system, i.external_attr)\" " + ShellQuote(path), &out), 0);
    EXPECT_EQ(out, "Nazwy.lst 0 32\nNazwyPlikow.lst 0 32\nP1.sql 0 32\nO1.sql 0 32\n");
    // The last two bytes are still the trailer's "OK" after the rewrite.
    EXPECT_EQ(ReadFileBytes(path).substr(ReadFileBytes(path).size() - 2), "OK");
}

TEST_F(ArchiveInteropTest, ProjectWrittenHereOpensWithUnzipAndPython)
{
    host.Editor = true;
    // The file does not exist yet; it is written when the archive closes.
    std::string path = dir / "nasz.upr";
    archive.OpenProject(path);
    // The step name is converted to CP1250 and is what Nazwy.lst must hold; key P42 makes the
    // script entry P42.sql.
    project.Steps = {TUpdateStep{0, Cp("Krok żółty [2.1]"), "P42", {}}};
    project.CurrentStep = 0;
    // Every seventh byte becomes a letter cycling through the alphabet (i = 0 gives 'A', i = 7
    // gives 'H', i = 14 gives 'O'), so the text compresses without being a single repeated byte.
    std::string script(20000, 'x');
    for (std::size_t i = 0; i < script.size(); i += 7)
        script[i] = static_cast<char>('A' + i % 26);
    // The two lines are written out joined, each ended by CRLF, as the comparison on P42.sql
    // shows.
    ASSERT_TRUE(archive.SaveScriptText({script, "COMMIT;"}));
    std::string binary;
    // (i * 7919) & 0xFF spreads over the byte values, zero included: i = 1 gives 7919 - 30 * 256 =
    // 239.
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    WriteBytes(dir / "blob.bin", binary);
    // The external file is stored under its returned key with the suffix .HASH, the name unzip
    // extracts below.
    std::string key = archive.AddExternalFile(dir / "blob.bin");
    archive.CloseArchive();

    std::string out;
    // -t checks every entry's CRC after decryption; the output is printed if it fails.
    EXPECT_EQ(RunShell("unzip -tq -P " + kPassword + " " + ShellQuote(path), &out), 0) << out;
    EXPECT_EQ(RunShell("unzip -P " + kPassword + " -p " + ShellQuote(path) + " P42.sql", &out), 0);
    EXPECT_EQ(out, script + "\r\nCOMMIT;\r\n");
    EXPECT_EQ(RunShell("unzip -P " + kPassword + " -p " + ShellQuote(path) + " " + key + ".HASH", &out), 0);
    EXPECT_EQ(out, binary);

    // Python reads every entry with the password and refuses without it.
    std::string script_py = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
pw = sys.argv[2].encode()
for i in z.infolist():
    assert i.flag_bits & 1, i.filename + ' not encrypted'
    assert i.compress_type == zipfile.ZIP_DEFLATED, i.filename
    assert i.external_attr == 0x20 and i.create_system == 0, i.filename
    z.read(i.filename, pwd=pw)
try:
    z.read('Nazwy.lst')
    sys.exit(3)
except RuntimeError:
    pass
sys.stdout.buffer.write(z.read('Nazwy.lst', pwd=pw))
)";
    // The script requires, for each entry, flag bit 0 (encrypted), deflate, attribute 0x20 and
    // MS-DOS as creator, and a read with the password; it exits with 3 if reading Nazwy.lst
    // without a password does not raise RuntimeError, and finally prints that entry.
    WriteBytes(dir / "check.py", script_py);
    EXPECT_EQ(RunShell("python3 " + ShellQuote(dir / "check.py") + " " + ShellQuote(path) + " " + kPassword, &out), 0);
    EXPECT_EQ(out, Cp("Krok żółty [2.1]") + "\r\n");

    // RawEntries reads the central directory directly, so flag bit 0 and method 8 (deflate) are
    // checked without relying on either unzip or Python.
    for (const auto& [name, entry] : RawEntries(path)) {
        EXPECT_TRUE(entry.Flags & 1) << name;
        EXPECT_EQ(entry.Method, 8) << name;
    }
}

// Tail is appended to a fresh Info-ZIP project; Code, Min and Max are what the open must leave in
// the project.
struct TTrailerCase {
    const char* Name;
    std::string Tail; // appended after the ZIP data
    std::string Code;
    TVersion Min;
    TVersion Max;
};

// Lets gtest name a failing case by Name instead of dumping the trailer bytes.
void PrintTo(const TTrailerCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TrailerTest : public ArchiveInteropTest, public ::testing::WithParamInterface<TTrailerCase> {};

TEST_P(TrailerTest, TrailerReadWhenPresent)
{
    const TTrailerCase& c = GetParam();
    ZipWithInfoZip("t.upr", {{"Nazwy.lst", "A\r\n"}, {"NazwyPlikow.lst", "P1\r\n"}});
    std::string path = dir / "t.upr";
    WriteBytes(path, ReadFileBytes(path) + c.Tail);
    // Values set beforehand show whether an open resets them: the "None" case expects an empty
    // code and zero versions, not these.
    project.ApplicationCodeName = "before";
    project.MinVersion = {9, 9, 9, 9};

    archive.OpenProject(path);
    EXPECT_EQ(project.ApplicationCodeName, c.Code);
    EXPECT_EQ(project.MinVersion, c.Min);
    EXPECT_EQ(project.MaxVersion, c.Max);
    // The trailer must not disturb reading the ZIP entries themselves.
    EXPECT_EQ(project.StepCount(), 1);
}

// "Full" round-trips a negative part and one above 65535; "NameFillsItsField" has no zero byte
// inside the 32-byte field; "EndsWithoutOK" keeps the 64 bytes of name and versions but ends in
// "NO", so nothing is taken from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerTest,
    ::testing::Values(
        TTrailerCase{"None", "", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
        TTrailerCase{"Full", Trailer("KADRY", {1, 4, 0, 2}, {2, 0, -1, 300000}), "KADRY", {1, 4, 0, 2}, {2, 0, -1, 300000}},
        TTrailerCase{"NameFillsItsField", Trailer(std::string(32, 'N'), {1, 0, 0, 0}, {1, 0, 0, 1}),
                     std::string(32, 'N'), {1, 0, 0, 0}, {1, 0, 0, 1}},
        TTrailerCase{"BytesAfterTheZeroIgnored",
                     [] {
                         std::string t = Trailer("AB", {0, 0, 0, 1}, {0, 0, 0, 2});
                         // Offset 2 holds the zero ending "AB"; offset 5 is padding after it, so
                         // the 'Z' must not show up in the code name.
                         t[5] = 'Z';
                         return t;
                     }(),
                     "AB", {0, 0, 0, 1}, {0, 0, 0, 2}},
        TTrailerCase{"EndsWithoutOK", Trailer("X", {1, 1, 1, 1}, {2, 2, 2, 2}).substr(0, 64) + "NO", "", {0, 0, 0, 0},
                     {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ArchiveInteropTest, SavesKeepTheTrailerThatWasRead)
{
    ZipWithInfoZip("t.upr", {{"Nazwy.lst", "A\r\n"}, {"NazwyPlikow.lst", "P1\r\n"}, {"P1.sql", "x\r\n"}});
    std::string path = dir / "t.upr";
    const std::string trailer = Trailer("KADRY", {1, 0, 0, 0}, {1, 2, 0, 0});
    // The trailer block itself, checked against the end of the file after each kind of save.
    WriteBytes(path, ReadFileBytes(path) + trailer);
    host.Editor = true;
    archive.OpenProject(path);
    EXPECT_EQ(project.ApplicationCodeName, "KADRY");
    project.CurrentStep = 0;
    // A change at the front (the whole file rewritten), one at the end
    // (the entries before it cloned), and an archive left without entries.
    ASSERT_TRUE(archive.SaveScriptText({"y"}));
    archive.WriteEntry("Z.lst", "z");
    std::string bytes = ReadFileBytes(path);
    // The file must end with exactly the same trailer bytes as before.
    ASSERT_GE(bytes.size(), trailer.size());
    EXPECT_EQ(bytes.substr(bytes.size() - trailer.size()), trailer);
    std::string out;
    EXPECT_EQ(RunShell("unzip -P " + kPassword + " -p " + ShellQuote(path) + " P1.sql", &out), 0);
    EXPECT_EQ(out, "y\r\n");

    archive.DeleteEntries("*");
    archive.CloseArchive();
    // With every entry gone the file is an empty archive followed by the same trailer.
    EXPECT_EQ(ReadFileBytes(path), EmptyArchiveBytes() + trailer);

    // A project that had no trailer gets none.
    archive.OpenProject(dir / "plain.upr");
    archive.WriteEntry("Z.lst", "z");
    archive.CloseArchive();
    EXPECT_NE(ReadFileBytes(dir / "plain.upr").substr(ReadFileBytes(dir / "plain.upr").size() - 2), "OK");
    // Reopening the original still finds the code and versions, proving the saves wrote the
    // trailer back correctly.
    archive.OpenProject(path);
    EXPECT_EQ(project.ApplicationCodeName, "KADRY");
    EXPECT_EQ(project.MaxVersion, (TVersion{1, 2, 0, 0}));
}

// The limit applies to the unpacked size of an entry: an oversized step script fails with an error
// naming the entry, the file and the limit, while list entries over the limit refuse the open
// altogether.
TEST_F(ArchiveInteropTest, EntriesThatUnpackPastTheLimitAreRefusedByName)
{
    // 3 MiB of zeros packs to a few kilobytes: a small bomb against a small limit.
    ZipWithInfoZip("bomba.upr", {{"Nazwy.lst", "A\r\n"}, {"NazwyPlikow.lst", "P1\r\n"},
                                 {"P1.sql", std::string(3 << 20, '\0')}, {"O1.sql", "opis\r\n"}},
                   kPassword, "-9");
    std::string path = dir / "bomba.upr";
    // Well under 64 KiB packed, against 3 MiB unpacked.
    ASSERT_LT(fs::file_size(path), 64u << 10);
    // 1 << 20 is 1048576, the number the error message must contain.
    archive.MaxEntrySize = 1 << 20;
    archive.OpenProject(path);
    try {
        archive.ReadStepTexts(0);
        FAIL() << "the entry was read";
    } catch (const EArchiveError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("\"P1.sql\""), std::string::npos) << what;
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_NE(what.find("1048576"), std::string::npos) << what;
    }
    // The other entries stay readable, and a limit at the size reads it.
    EXPECT_EQ(archive.ReadEntry("O1.sql"), "opis\r\n");
    // The limit is equal to the entry size and the read succeeds, so an entry exactly at the limit
    // is allowed.
    archive.MaxEntrySize = 3 << 20;
    EXPECT_EQ(archive.ReadStepTexts(0).Script.size(), 3u << 20);
    // A list entry past the limit refuses the whole project; the project
    // open before stays open.
    archive.MaxEntrySize = 2;
    EXPECT_THROW(archive.OpenProject(path), EArchiveError);
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_EQ(archive.FileName(), path);
    EXPECT_EQ(project.StepCount(), 1);
}

// Make builds the broken file at the given path; MessagePart must appear in the error together
// with the path.
struct TBadFileCase {
    const char* Name;
    std::function<void(ArchiveInteropTest&, const std::string&)> Make;
    const char* MessagePart;
};

void PrintTo(const TBadFileCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Make receives the fixture as ArchiveInteropTest&, whose ZipWithInfoZip is protected and cannot
// be called from a lambda; the cases cast to this class and reach it through the public Zip.
class BadFileTest : public ArchiveInteropTest, public ::testing::WithParamInterface<TBadFileCase> {
public:
    void Zip(const std::string& name, const std::map<std::string, std::string>& files, const std::string& password)
    {
        ZipWithInfoZip(name, files, password);
    }
};

// In both modes the open throws, leaves no archive open and leaves the file's bytes unchanged; in
// batch mode the folder also keeps its file count.
TEST_P(BadFileTest, RefusedWithClearErrorAndFileUntouched)
{
    const TBadFileCase& c = GetParam();
    std::string path = dir / "bad.upr";
    c.Make(*this, path);
    auto bytes = ReadFileBytes(path);
    // Counted after Make, so bad.upr itself is part of the count.
    auto filesBefore = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());

    for (bool editor : {false, true}) {
        host.Editor = editor;
        try {
            archive.OpenProject(path);
            FAIL() << "opened";
        } catch (const EArchiveError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
        }
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(ReadFileBytes(path), bytes);
        if (!editor) {
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), filesBefore)
                << "a batch open leaves no file behind";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileTest,
    ::testing::Values(
        TBadFileCase{"NotAZip", [](auto&, const std::string& p) { WriteBytes(p, "To nie jest archiwum.\r\n"); },
                     "nie jest archiwum ZIP"},
        TBadFileCase{"EmptyFile", [](auto&, const std::string& p) { WriteBytes(p, ""); }, "nie jest archiwum ZIP"},
        // The "strong encryption" flag on the step list, in both headers.
        TBadFileCase{"UnsupportedEncryption",
                     [](auto& t, const std::string& p) {
                         static_cast<BadFileTest&>(t).Zip("bad.upr", {{"Nazwy.lst", "A\r\n"}}, kPassword);
                         std::string b = ReadFileBytes(p);
                         // Byte 6 of the first local header is the low byte of the general purpose
                         // flags; 0x40 sets bit 6, the strong encryption flag.
                         b[6] = static_cast<char>(b[6] | 0x40);
                         std::size_t central = b.find(std::string("PK\x01\x02", 4));
                         ASSERT_NE(central, std::string::npos);
                         // In a central directory header the flags sit at offset 8, the same field
                         // RawEntries reads.
                         b[central + 8] = static_cast<char>(b[central + 8] | 0x40);
                         WriteBytes(p, b);
                     },
                     "nieobs\xB3ugiwana metoda"},
        TBadFileCase{"OtherPassword",
                     [](auto& t, const std::string&) {
                         // Packed with a different password, so decryption fails and the error
                         // must name the entry.
                         static_cast<BadFileTest&>(t).Zip("bad.upr", {{"Nazwy.lst", "A\r\nB\r\nC\r\n"}}, "inne");
                     },
                     "Nazwy.lst"},
        TBadFileCase{"Truncated",
                     [](auto& t, const std::string& p) {
                         static_cast<BadFileTest&>(t).Zip("bad.upr", {{"Nazwy.lst", std::string(5000, 'a')}}, kPassword);
                         std::string b = ReadFileBytes(p);
                         // Removing the last 30 bytes cuts into the end-of-central-directory
                         // record, which is at least 22 bytes long, so the file no longer reads as
                         // a ZIP.
                         WriteBytes(p, b.substr(0, b.size() - 30));
                     },
                     "nie jest archiwum ZIP"},
        TBadFileCase{"RepeatedEntryName",
                     [](auto&, const std::string& p) {
                         // Python's zipfile warns when a name is written twice; -W ignore keeps
                         // that warning out of the shell output.
                         ASSERT_EQ(RunShell("python3 -W ignore -c \"import zipfile, sys\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                            "    z.writestr('Nazwy.lst', 'A')\n"
                                            "    z.writestr('Nazwy.lst', 'B')\" " +
                                            ShellQuote(p)),
                                   0);
                     },
                     "dwa wpisy"},
        TBadFileCase{"RepeatedNameWithTrailer",
                     [](auto&, const std::string& p) {
                         // The two names differ only in letter case and are still refused as a
                         // repeat; the trailer is appended to check that its presence does not
                         // bypass the check.
                         ASSERT_EQ(RunShell("python3 -W ignore -c \"import zipfile, sys\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                            "    z.writestr('Nazwy.lst', 'A')\n"
                                            "    z.writestr('NAZWY.LST', 'B')\" " +
                                            ShellQuote(p)),
                                   0);
                         WriteBytes(p, ReadFileBytes(p) + Trailer("X", {}, {}));
                     },
                     "dwa wpisy"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace krk::test
