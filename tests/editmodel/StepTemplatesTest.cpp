/*
 * Tests the step template store. A missing file loads as an empty, undamaged list, and a damaged
 * file is moved aside on the first Save. Names are matched without regard to case, and Text
 * returns the stored lines.
 */
#include "EditModelSupport.h"

#include "editmodel/StepTemplates.h"
#include "support/Stream.h"

#include <gtest/gtest.h>

namespace krk::test {
namespace {

// The template stored under the empty name is dropped. After a reload only "A" and "b" remain, and
// "A" comes first although it was stored second.
TEST(StepTemplates, MissingFileIsAnEmptyListAndTheFirstSaveCreatesIt)
{
    TTempFolder dir{"krk-templates"};
    TStepTemplates t(dir / "templates.dat");
    t.Load();
    EXPECT_FALSE(t.Damaged());
    EXPECT_TRUE(t.Names().empty());
    t.Store("b", {"SELECT 1;"});
    t.Store("A", {"x", "", "y"});
    t.Store("", {"never"});
    // Save returns an empty string when no damaged file had to be moved aside.
    EXPECT_EQ(t.Save(), "");

    TStepTemplates again(dir / "templates.dat");
    again.Load();
    EXPECT_EQ(again.Names(), (std::vector<std::string>{"A", "b"}));
    // Lookup ignores case here ("a" finds "A"). Every stored line, the empty one included, ends
    // with CRLF: {"x","","y"} gives "x\r\n\r\ny\r\n". An unknown name gives an empty string.
    EXPECT_EQ(again.Text("a"), "x\r\n\r\ny\r\n");
    EXPECT_EQ(again.Text("nic"), "");
}

TEST(StepTemplates, StoringUnderANameInOtherCaseReplacesTheTemplate)
{
    TTempFolder dir{"krk-templates"};
    TStepTemplates t(dir / "templates.dat");
    t.Store("Nowa tabela", {"stara"});
    // The second Store replaces the first template and also keeps its own spelling of the name.
    t.Store("NOWA TABELA", {"nowa"});
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"NOWA TABELA"}));
    EXPECT_EQ(t.Text("nowa tabela"), "nowa\r\n");
    EXPECT_TRUE(t.Exists("Nowa Tabela"));
    t.Remove("nowa tabela");
    EXPECT_TRUE(t.Names().empty());
}

TEST(StepTemplates, DamagedFileIsMovedAsideBeforeAnythingIsWritten)
{
    TTempFolder dir{"krk-templates"};
    std::string file = dir / "templates.dat";
    const std::string junk = "B nie jest to kontener";
    WriteFileAtomically(file, junk);
    WriteFileAtomically(file + ".bad", "an older damaged file");

    TStepTemplates t(file);
    t.Load();
    EXPECT_TRUE(t.Damaged());
    EXPECT_TRUE(t.Names().empty());
    t.Store("nowy", {"SELECT 1;"});
    // ".bad" already exists, so the damaged bytes go to ".bad2" and the older file is left as it
    // was. Save returns the path it moved the damaged file to, and Damaged is cleared afterwards.
    EXPECT_EQ(t.Save(), file + ".bad2");
    EXPECT_FALSE(t.Damaged());
    EXPECT_EQ(ReadFileBytes(file + ".bad2"), junk);
    EXPECT_EQ(ReadFileBytes(file + ".bad"), "an older damaged file");

    TStepTemplates again(file);
    again.Load();
    EXPECT_FALSE(again.Damaged());
    EXPECT_EQ(again.Names(), (std::vector<std::string>{"nowy"}));
}

} // namespace
} // namespace krk::test
