// show: the whole project as one text in a stable order, the same for the
// project file and for its exported folder.

#include "ToolTestSupport.h"

#include "project/ProjectStore.h"

#include <gmock/gmock.h>

using namespace krk;
using namespace krk::tooltest;

namespace {

TEST(Show, WholeProjectInAStableOrder)
{
    TTempFolder t("krk-projecttool");
    projecttool::WriteProjectFile(
        {
            {"ABC.HASH", "plik.txt", "xyz", {}},
            {"O9.sql", {}, "old\r\n", {}},
            {StepNamesEntry, {}, "Tabele [1.0]\r\nDane\r\n", {}},
            {StepKeysEntry, {}, "P1\r\nP2\r\n", {}},
            {DefinitionsEntry, {}, "PELNE\r\n", {}},
            {DefinitionValuesEntry, {}, "1\r\n", {}},
            {TableNamesEntry, {}, "KLIENCI\r\n", {}},
            {"P1.sql", {}, "CREATE TABLE T (A INTEGER);\r\n\r\nCOMMIT;", {}},
            {"O1.sql", {}, Utf8ToCp1250("Opis łódź\r\n"), {}},
        },
        t / "p.upr", false);
    const std::string expected = "Steps: 2\n"
                                 "\n"
                                 "Step 1: Tabele [1.0]\n"
                                 "  Key: P1\n"
                                 "  Description (O1.sql):\n"
                                 "    Opis \xC5\x82\xC3\xB3" "d\xC5\xBA\n"
                                 "  Comment: (no entry)\n"
                                 "  Script (P1.sql):\n"
                                 "    CREATE TABLE T (A INTEGER);\n"
                                 "\n"
                                 "    COMMIT;\xE2\x9F\xA8-\xE2\x9F\xA9\n"
                                 "\n"
                                 "Step 2: Dane\n"
                                 "  Key: P2\n"
                                 "  Description: (no entry)\n"
                                 "  Comment: (no entry)\n"
                                 "  Script: (no entry)\n"
                                 "\n"
                                 "Definitions:\n"
                                 "  PELNE=1\n"
                                 "\n"
                                 "Table names:\n"
                                 "  KLIENCI\n"
                                 "\n"
                                 "External files:\n"
                                 "  ABC.HASH  3 bytes  sha256 "
                                 "3608bca1e44ea6c4d268eb6db02260269892c0b42b86bbf1e77a6fa16c3c9282  plik.txt\n"
                                 "\n"
                                 "Other entries:\n"
                                 "  O9.sql  5 bytes  sha256 "
                                 "117c5d6a0f57e8e25b4b29cfd7db1d73c3c5e5dbf67fbcb33d218bc295c32d25\n";
    auto r = Tool({"show", t / "p.upr"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
    ASSERT_EQ(Tool({"export", t / "p.upr", t / "dir"}).Code, 0);
    EXPECT_EQ(Tool({"show", t / "dir"}).Out, expected);
}

// What git diff must see: a same-size change of an external file, the
// exact entry of each of two keys that differ only in case; and what it
// must not: the archive's order. The trailer is shown and comes back.
TEST(Show, HidesNoChange)
{
    TTempFolder t("krk-projecttool");
    const std::vector<projecttool::TRawEntry> entries = {
        {StepNamesEntry, {}, "Wielkie\r\nMale\r\n", {}},
        {StepKeysEntry, {}, "P100\r\np200\r\n", {}},
        {"P100.sql", {}, "COMMIT;\r\n", {}},
        {"P200.sql", {}, "ROLLBACK;\r\n", {}},
        {"ABC.HASH", {}, "aaaa", {}},
        {"ZZ.txt", {}, "z", {}},
    };
    std::string trailer = "APLIKACJA";
    trailer.resize(32, '\0');
    for (std::int32_t v : {1, 0, 0, 0, 2, 5, 0, -1})
        for (int b = 0; b < 4; ++b)
            trailer.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF));
    trailer += "OK";
    projecttool::WriteProjectFile(entries, t / "a.upr", false, trailer);
    auto a = Tool({"show", t / "a.upr"});
    ASSERT_EQ(a.Code, 0) << a.Err;
    EXPECT_THAT(a.Out, ::testing::HasSubstr("Step 1: Wielkie\n  Key: P100\n  Description: (no entry)\n"
                                            "  Comment: (no entry)\n  Script (P100.sql):\n    COMMIT;\n"));
    // The batch finds P200.sql for the key p200, and so does show.
    EXPECT_THAT(a.Out, ::testing::HasSubstr("Step 2: Male\n  Key: p200\n  Description: (no entry)\n"
                                            "  Comment: (no entry)\n  Script (P200.sql):\n    ROLLBACK;\n"));
    EXPECT_THAT(a.Out, ::testing::HasSubstr("Other entries:\n  ZZ.txt  1 bytes  sha256 "));
    EXPECT_THAT(a.Out, ::testing::EndsWith("\nTrailer:\n  name=APLIKACJA\n  min=1.0.0.0\n  max=2.5.0.-1\n"));

    // The same entries in another order: the same text.
    std::vector<projecttool::TRawEntry> reversed(entries.rbegin(), entries.rend());
    projecttool::WriteProjectFile(reversed, t / "b.upr", false, trailer);
    EXPECT_EQ(Tool({"show", t / "b.upr"}).Out, a.Out);

    // One byte of the external file, the size kept: another line.
    auto changed = entries;
    changed[4].Data = "aaab";
    projecttool::WriteProjectFile(changed, t / "c.upr", false, trailer);
    EXPECT_NE(Tool({"show", t / "c.upr"}).Out, a.Out);

    // Export and import keep the trailer byte for byte.
    ASSERT_EQ(Tool({"export", t / "a.upr", t / "dir"}).Code, 0);
    EXPECT_EQ(ReadBytes(t / "dir/trailer.txt"), "name=APLIKACJA\nmin=1.0.0.0\nmax=2.5.0.-1\n");
    EXPECT_EQ(Tool({"show", t / "dir"}).Out, a.Out);
    ASSERT_EQ(Tool({"import", t / "dir", t / "back.upr"}).Code, 0);
    EXPECT_EQ(projecttool::ReadProjectTrailer(t / "back.upr"), trailer);
    ExpectSameEntries(t / "a.upr", t / "back.upr");
    // A name field with bytes after its end is kept as bytes.
    std::string odd = trailer;
    odd[20] = 'x';
    projecttool::WriteProjectFile(entries, t / "odd.upr", false, odd);
    ASSERT_EQ(Tool({"export", t / "odd.upr", t / "odd"}).Code, 0);
    ASSERT_EQ(Tool({"import", t / "odd", t / "odd-back.upr"}).Code, 0);
    EXPECT_EQ(projecttool::ReadProjectTrailer(t / "odd-back.upr"), odd);
    // No trailer, no file.
    projecttool::WriteProjectFile(entries, t / "none.upr", false);
    ASSERT_EQ(Tool({"export", t / "none.upr", t / "none"}).Code, 0);
    EXPECT_FALSE(fs::exists(t / "none/trailer.txt"));
}

} // namespace
