// A step may rely on nothing from the steps before it but the database:
// installers start at any step. Every step of a project that sets all the
// run state it can (AUTODDL, the terminator, the dialect, SET NAMES, an
// open conditional block) must change the database alone exactly as it
// does inside the full run.

#include "BatchSupport.h"

#include <gtest/gtest.h>

using namespace krk_e2e;

namespace {

const char kProgram[] = KROKOWNIK_PROGRAM;

TStepLayout Step(std::string name, std::string body)
{
    return {std::move(name), "CONNECT 'baza.fdb';\r\n" + body};
}

// Each step writes rows with IDs of its own tens and tables with its own digit.
TProjectLayout Project()
{
    return {{Step("Ustawienia [1.0]", "SET AUTODDL OFF;\r\nSET SQL DIALECT 1;\r\n"
                                      "INSERT INTO T (ID, TXT) VALUES (10, \"a\");\r\nCOMMIT;\r\n"
                                      "SET NAMES UTF8;\r\nSET TERM ^ ;\r\n$IFDEF BRAK^"),
             Step("Dane [1.1]", "INSERT INTO T (ID, TXT) VALUES (20, 'Łódź');\r\n"
                                "INSERT INTO T (ID) VALUES (21);\r\nUPDATE T SET TXT = \"ID\" WHERE ID = 21;\r\n"
                                "COMMIT;\r\nCREATE TABLE U2 (ID INTEGER);"),
             Step("Indeksy [1.2]", "INSERT INTO T (ID) VALUES (30);\r\nCREATE TABLE U3 (ID INTEGER);\r\nCOMMIT;")}};
}

const char kRows[] = "SELECT ID, TXT FROM T ORDER BY ID";
const char kTables[] = "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                       "AND RDB$RELATION_NAME <> 'T' ORDER BY 1";

struct TChanges {
    std::vector<std::string> Rows;
    std::vector<std::string> Tables;
};

// Runs the project on a fresh database with the extra switches.
TChanges RunProject(const std::vector<std::string>& range)
{
    TSandbox box(kProgram);
    BuildProject(box.Data("p.upr"), Project(), (box.Root() / "build").string());
    CreateDatabase(box.Data("baza.fdb"));
    std::vector<std::string> args{"/AUTORUN", "/SCRIPTNAME", box.Data("p.upr"), "/DATABASENAME", box.Data("baza.fdb")};
    args.insert(args.end(), range.begin(), range.end());
    auto code = box.Run(args);
    EXPECT_EQ(code, std::optional<int>(0)) << krk::Cp1250ToUtf8(box.LogBytes());
    return {QueryRows(box.Data("baza.fdb"), kRows), QueryRows(box.Data("baza.fdb"), kTables)};
}

// The part of the full run's changes that belongs to step i (0-based).
TChanges OfStep(const TChanges& all, int i)
{
    const std::string digit = std::to_string(i + 1);
    TChanges part;
    for (const auto& row : all.Rows)
        if (row.substr(0, 1) == digit)
            part.Rows.push_back(row);
    for (const auto& table : all.Tables)
        if (table.substr(1) == digit)
            part.Tables.push_back(table);
    return part;
}

TEST(StepIndependence, EveryStepAloneChangesWhatItChangesInTheFullRun)
{
    krk::InitSystemTools();
    const TChanges full = RunProject({});
    EXPECT_EQ(full.Rows, (std::vector<std::string>{"10|a", W("20|Łódź"), "21|21", "30|<null>"}));
    EXPECT_EQ(full.Tables, (std::vector<std::string>{"U2", "U3"}));

    const char* tags[] = {"[1.0]", "[1.1]", "[1.2]"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const TChanges alone = RunProject({"/STEPSTART", std::to_string(i), "/STEPNAMESTOP", tags[i]});
        const TChanges expected = OfStep(full, i);
        EXPECT_EQ(alone.Rows, expected.Rows);
        EXPECT_EQ(alone.Tables, expected.Tables);
    }
}

} // namespace
