// show: the whole project as one text in a stable order, the same for the
// project file and for its exported folder.

#include "ToolTestSupport.h"

#include "project/ProjectArchive.h"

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
                                 "  Description:\n"
                                 "    Opis \xC5\x82\xC3\xB3" "d\xC5\xBA\n"
                                 "  Comment: (no entry)\n"
                                 "  Script:\n"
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
                                 "  ABC  3 bytes  plik.txt\n"
                                 "\n"
                                 "Other entries:\n"
                                 "  O9.sql  5 bytes\n";
    auto r = Tool({"show", t / "p.upr"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
    ASSERT_EQ(Tool({"export", t / "p.upr", t / "dir"}).Code, 0);
    EXPECT_EQ(Tool({"show", t / "dir"}).Out, expected);
}

} // namespace
