/*
 * Checks ScanCreateStatements, which appends to a name list the names declared by CREATE TABLE,
 * GENERATOR, SEQUENCE, TRIGGER and PROCEDURE statements in a script. Each case gives the list
 * before and after the scan and runs through one parameterised test. That test also checks that
 * the returned count equals the growth of the list, and that a second scan of the same text adds
 * nothing, because names already present in any letter case are skipped.
 */
#include "editmodel/CreateScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krk {
namespace {

// One scan: Before is the list handed in, After the list expected once the scan has appended to
// it, and Name names the test instance.
struct TScanCase {
    const char* Name;
    std::string Script;
    std::vector<std::string> Before;
    std::vector<std::string> After;
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const TScanCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CreateScan : public ::testing::TestWithParam<TScanCase> {};

TEST_P(CreateScan, AddsDeclaredNamesOnce)
{
    const TScanCase& c = GetParam();
    std::vector<std::string> names = c.Before;
    // The result is the number of names appended; KindOrderWins starts with one name and ends with
    // five, so it returns 4.
    int added = ScanCreateStatements(c.Script, names);
    EXPECT_EQ(names, c.After);
    // The size difference is unsigned, and in every case After is at least as long as Before, so
    // the cast never sees a wrapped value.
    EXPECT_EQ(added, static_cast<int>(c.After.size() - c.Before.size()));
    // A second scan of the same text adds nothing.
    EXPECT_EQ(ScanCreateStatements(c.Script, names), 0);
}

// The names-to-nothing cases are a quoted name, two blanks or a line break between keyword and
// name, no blank after the keyword, nothing after it, and other CREATE kinds. The lambda names
// each instance after its Name field, so those must be unique, valid test names.
INSTANTIATE_TEST_SUITE_P(
    Statements, CreateScan,
    ::testing::Values(
        TScanCase{"LowerCaseStatement", "create table Klienci (ID INTEGER);", {}, {"Klienci"}},
        TScanCase{"KnownInOtherCase", "CREATE TABLE KLIENCI (ID INTEGER);", {"klienci"}, {"klienci"}},
        TScanCase{"TwiceInOneScript", "CREATE TABLE A (X INT);\r\nCREATE TABLE a (Y INT);", {}, {"A"}},
        // The four kinds are searched one after another, not in text order.
        TScanCase{"KindOrderWins",
                  "CREATE PROCEDURE P1 AS BEGIN END\nCREATE TRIGGER T1 FOR A\nCREATE GENERATOR G1;\nCREATE TABLE A (X INT);",
                  {"OLD"}, {"OLD", "A", "G1", "T1", "P1"}},
        // Generators and sequences alike, in the generators' turn.
        TScanCase{"SequenceAsGenerator",
                  "CREATE TRIGGER T1 FOR A\nCREATE SEQUENCE SEQ_KLIENCI;\ncreate sequence seq_b;\nCREATE GENERATOR GEN_KLIENCI;",
                  {}, {"GEN_KLIENCI", "SEQ_KLIENCI", "seq_b", "T1"}},
        TScanCase{"QuotedNameHasNoWord", "CREATE TABLE \"Klienci\" (ID INTEGER);", {}, {}},
        TScanCase{"TwoBlanksDoNotMatch", "CREATE  TABLE X (ID INTEGER);", {}, {}},
        TScanCase{"NameOnNextLine", "CREATE TABLE \r\nX (ID INTEGER);", {}, {}},
        TScanCase{"NoBlankAfterKeyword", "CREATE TABLEX (ID INTEGER);", {}, {}},
        TScanCase{"PolishLettersAndDollar", "CREATE TABLE Zam\xF3wienia$2(ID INTEGER);", {}, {"Zam\xF3wienia$2"}},
        TScanCase{"NameAtTheVeryEnd", "create generator gen_id", {}, {"gen_id"}},
        TScanCase{"StatementAtTheVeryEnd", "CREATE TABLE ", {}, {}},
        TScanCase{"OtherStatementsIgnored", "CREATE VIEW V AS SELECT 1 FROM RDB$DATABASE; CREATE INDEX I ON A(X);", {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace krk
