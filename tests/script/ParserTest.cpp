/*
 * Table-driven checks of TOrvFIBSQLParser, done by comparing the ordered story a TParserRecorder
 * writes ("Kind@line text", or "error@line message | text") against an expected list. ParseAll
 * feeds each script to a fresh parser, split into lines at '\n', and the expected texts show those
 * lines joined again with "\r\n". The suites cover, in turn, how each statement is classified,
 * where statements are cut, which words the owner sees, which line is reported, and how SET TERM
 * and an owner-set Terminator change where later statements end. The Terminator is a public member
 * that persists across SetScript and Parse calls.
 */
#include "script/OrvFIBSQLParser.h"
#include "script/ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace krk;
using namespace krk::test;
using Log = std::vector<std::string>;

namespace {

// One row of a table: Name becomes the gtest parameter name, Script is split at '\n' by ParseAll,
// and Expected is the whole log in order.
struct TCase {
    const char* Name;
    std::string Script;
    Log Expected;
    // Set on the parser before SetScript; the empty_terminator case passes "" and shows that
    // nothing then ends a statement.
    std::string Terminator = ";";
};

// Found by gtest through argument-dependent lookup, so a failure prints the case name instead of
// the whole script and expected vector.
void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::string CaseName(const testing::TestParamInfo<TCase>& info)
{
    // gtest accepts only letters, digits and underscores here, and each name must be unique within
    // one instantiation.
    return info.param.Name;
}

} // namespace

// One statement each: the kind it gets, and the text or error it reports.
class ParserClassify : public testing::TestWithParam<TCase> {};

TEST_P(ParserClassify, ReportsTheKind)
{
    // The vectors are compared as a whole, so an extra, a missing or a reordered event fails the
    // case, not only a wrong text.
    EXPECT_EQ(ParseAll(GetParam().Script, GetParam().Terminator), GetParam().Expected);
}

// Each script is a single line, so every event reports @1. Keywords match in any case, but a tab
// does not separate words, so "SELECT\t*" is an unknown first word. SET NAMES is rebuilt with its
// last word upper-cased only when the terminator touches it. Refused SET forms, SHOW and EXIT
// carry their reason after "Invalid statement:", while unknown words get the bare message.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserClassify,
    testing::Values(
        TCase{"commit_alone", "COMMIT;", {"Commit@1 COMMIT"}},
        TCase{"commit_work_lower_case", "commit work;", {"Commit@1 commit work"}},
        TCase{"rollback", "ROLLBACK;", {"Rollback@1 ROLLBACK"}},
        TCase{"ifdef", "$IFDEF Wersja;", {"Directive@1 $IFDEF Wersja"}},
        TCase{"endif_alone_lower_case", "$endif;", {"Directive@1 $endif"}},
        TCase{"ifncheck_with_query", "$IFNCHECK SEL SELECT 1 FROM T;", {"Directive@1 $IFNCHECK SEL SELECT 1 FROM T"}},
        TCase{"unknown_word", "FOO;", {"error@1 Invalid statement | FOO"}},
        TCase{"dml_word_alone", "SELECT;", {"error@1 Invalid statement | SELECT"}},
        TCase{"insert", "insert into T values (1);", {"DML@1 insert into T values (1)"}},
        TCase{"delete", "DELETE FROM T;", {"DML@1 DELETE FROM T"}},
        TCase{"select", "SELECT * FROM T;", {"DML@1 SELECT * FROM T"}},
        TCase{"update", "Update T set A = 1;", {"DML@1 Update T set A = 1"}},
        TCase{"execute_procedure", "EXECUTE PROCEDURE P;", {"DML@1 EXECUTE PROCEDURE P"}},
        TCase{"describe", "DESCRIBE TABLE T;", {"DML@1 DESCRIBE TABLE T"}},
        TCase{"input_without_name", "INPUT;", {"error@1 Invalid statement | INPUT"}},
        TCase{"connect", "CONNECT 'x.fdb' USER 'SYSDBA';", {"Connect@1 CONNECT 'x.fdb' USER 'SYSDBA'"}},
        TCase{"create_database", "CREATE DATABASE 'x.fdb';", {"CreateDatabase@1 CREATE DATABASE 'x.fdb'"}},
        TCase{"create_schema_lower_case", "create schema 'x.fdb';", {"CreateDatabase@1 create schema 'x.fdb'"}},
        TCase{"create_table", "CREATE TABLE T (A INTEGER);", {"DDL@1 CREATE TABLE T (A INTEGER)"}},
        TCase{"drop_database", "DROP DATABASE;", {"DropDatabase@1 DROP DATABASE"}},
        TCase{"drop_table", "DROP TABLE T;", {"DDL@1 DROP TABLE T"}},
        TCase{"declare", "DECLARE EXTERNAL FUNCTION F;", {"DDL@1 DECLARE EXTERNAL FUNCTION F"}},
        TCase{"alter", "alter table T add B int;", {"DDL@1 alter table T add B int"}},
        TCase{"grant", "GRANT ALL ON T TO PUBLIC;", {"DDL@1 GRANT ALL ON T TO PUBLIC"}},
        TCase{"revoke", "REVOKE ALL ON T FROM PUBLIC;", {"DDL@1 REVOKE ALL ON T FROM PUBLIC"}},
        TCase{"set_generator", "SET GENERATOR G TO 5;", {"DDL@1 SET GENERATOR G TO 5"}},
        TCase{"set_names_rebuilt_last_word_upper", "SET NAMES win1250;", {"Set@1 NAMES WIN1250"}},
        TCase{"set_names_space_before_terminator", "set  names win1250 ;", {"Set@1 names win1250"}},
        TCase{"set_sql_dialect", "SET SQL DIALECT 3;", {"Set@1 SQL DIALECT 3"}},
        TCase{"set_sql_without_dialect", "SET SQL FOO 3;", {"error@1 Invalid statement | SET SQL FOO 3"}},
        TCase{"set_sql_dialect_no_number", "SET SQL DIALECT;", {"error@1 Invalid statement | SET SQL DIALECT"}},
        TCase{"set_autoddl", "SET AUTODDL off;", {"Set@1 AUTODDL OFF"}},
        TCase{"set_statistics", "SET STATISTICS ON;", {"Set@1 STATISTICS ON"}},
        TCase{"set_statistics_index", "SET STATISTICS INDEX X;", {"DDL@1 SET STATISTICS INDEX X"}},
        TCase{"set_statistics_four_other_words", "SET STATISTICS TABLE X;",
              {"error@1 Invalid statement | SET STATISTICS TABLE X"}},
        TCase{"set_term_without_terminator", "SET TERM;", {"error@1 Invalid statement | SET TERM"}},
        TCase{"set_term_accepted", "SET TERM ^;", {"Term@1 ^"}},
        TCase{"set_blob_display",
              "SET BLOB ALL;",
              {"error@1 Invalid statement: SET BLOB changes only what the interactive SQL tool displays; a step "
               "displays no results | SET BLOB ALL"}},
        TCase{"recreate_table", "RECREATE TABLE T (A INTEGER);", {"DDL@1 RECREATE TABLE T (A INTEGER)"}},
        TCase{"create_or_alter", "create or alter view V as select 1 x from rdb$database;",
              {"DDL@1 create or alter view V as select 1 x from rdb$database"}},
        TCase{"comment_on", "COMMENT ON TABLE T IS 'x';", {"DDL@1 COMMENT ON TABLE T IS 'x'"}},
        TCase{"comment_without_on", "COMMENT T;", {"error@1 Invalid statement | COMMENT T"}},
        TCase{"merge", "merge into T using S on T.A = S.A when not matched then insert values (S.A);",
              {"DML@1 merge into T using S on T.A = S.A when not matched then insert values (S.A)"}},
        TCase{"update_or_insert", "UPDATE OR INSERT INTO T VALUES (1) MATCHING (A);",
              {"DML@1 UPDATE OR INSERT INTO T VALUES (1) MATCHING (A)"}},
        TCase{"common_table_expression", "WITH X AS (SELECT 1 A FROM RDB$DATABASE) SELECT A FROM X;",
              {"DML@1 WITH X AS (SELECT 1 A FROM RDB$DATABASE) SELECT A FROM X"}},
        TCase{"savepoint", "SAVEPOINT S1;", {"DML@1 SAVEPOINT S1"}},
        TCase{"release_savepoint", "RELEASE SAVEPOINT S1 ONLY;", {"DML@1 RELEASE SAVEPOINT S1 ONLY"}},
        TCase{"rollback_to_savepoint_is_no_rollback", "ROLLBACK TO SAVEPOINT S1;", {"DML@1 ROLLBACK TO SAVEPOINT S1"}},
        TCase{"rollback_work", "ROLLBACK WORK;", {"Rollback@1 ROLLBACK WORK"}},
        TCase{"set_transaction_refused_with_its_reason",
              "SET TRANSACTION SNAPSHOT;",
              {"error@1 Invalid statement: a step runs its statements in the one read-committed, no-wait transaction "
               "the program starts, which SET TRANSACTION cannot change | SET TRANSACTION SNAPSHOT"}},
        TCase{"set_rowcount_refused",
              "SET ROWCOUNT 10;",
              {"error@1 Invalid statement: SET ROWCOUNT would leave statements or rows unexecuted; a step executes "
               "every statement and fetches every row | SET ROWCOUNT 10"}},
        TCase{"set_bail_refused", "SET BAIL ON;",
              {"error@1 Invalid statement: SET BAIL is a setting of the interactive SQL tool; a step always stops at "
               "its first error | SET BAIL ON"}},
        TCase{"show_refused", "show tables;",
              {"error@1 Invalid statement: SHOW is a command of the interactive SQL tool, not SQL; a step shows and "
               "writes nothing but its statements' work | show tables"}},
        TCase{"exit_refused", "EXIT;",
              {"error@1 Invalid statement: EXIT is a command of the interactive SQL tool; a step ends after its last "
               "statement, and COMMIT or ROLLBACK says what becomes of its work | EXIT"}},
        TCase{"set_two_words", "SET X;", {"error@1 Invalid statement | SET X"}},
        TCase{"dashes_start_no_comment", "-- note;", {"error@1 Invalid statement | -- note"}},
        TCase{"tab_stays_inside_first_word", "SELECT\t* FROM T;", {"error@1 Invalid statement | SELECT\t* FROM T"}}),
    CaseName);

// Where statements are cut, and the exact text each one reports.
class ParserCut : public testing::TestWithParam<TCase> {};

TEST_P(ParserCut, CutsAtTheTerminator)
{
    // Same body as ReportsTheKind; the suites differ only in their tables and the story each one
    // tells.
    EXPECT_EQ(ParseAll(GetParam().Script, GetParam().Terminator), GetParam().Expected);
}

// A terminator inside quotes, a doubled quote or a comment does not cut. An unclosed quote or
// comment inside a statement swallows the rest of the script, later terminators included. "--" is
// not a comment. Comments before a statement are dropped. The terminator is matched byte for byte
// with case, and only within one line. A last statement without a terminator is still reported.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserCut,
    testing::Values(
        TCase{"two_statements_on_one_line",
              "SELECT 1 FROM T; SELECT 2 FROM T;",
              {"DML@1 SELECT 1 FROM T", "DML@1 SELECT 2 FROM T"}},
        TCase{"terminator_in_single_quotes",
              "INSERT INTO T VALUES ('a;b');",
              {"DML@1 INSERT INTO T VALUES ('a;b')"}},
        TCase{"terminator_in_double_quotes", "SELECT \"a;b\" FROM T;", {"DML@1 SELECT \"a;b\" FROM T"}},
        TCase{"terminator_in_doubled_quote", "INSERT INTO T VALUES ('it''s;');", {"DML@1 INSERT INTO T VALUES ('it''s;')"}},
        TCase{"quote_over_two_lines",
              "INSERT INTO T VALUES ('a\n;b');\nCOMMIT;",
              {"DML@1 INSERT INTO T VALUES ('a\r\n;b')", "Commit@3 COMMIT"}},
        TCase{"comments_in_front_dropped", "/* one */ /* two */\nCOMMIT;", {"Commit@2 COMMIT"}},
        TCase{"comment_lines_in_front_dropped", "/* one\n  two */\n\n/* three */ COMMIT;", {"Commit@4 COMMIT"}},
        TCase{"comment_opener_in_quotes", "INSERT INTO T VALUES ('/*');\nCOMMIT;",
              {"DML@1 INSERT INTO T VALUES ('/*')", "Commit@2 COMMIT"}},
        TCase{"terminator_in_comment_inside_statement",
              "SELECT /* ; */ 1 FROM T;",
              {"DML@1 SELECT /* ; */ 1 FROM T"}},
        TCase{"comment_over_lines_inside_statement",
              "SELECT 1 /* a;\nb; */ FROM T;",
              {"DML@1 SELECT 1 /* a;\r\nb; */ FROM T"}},
        TCase{"slash_star_slash_is_whole_comment", "/*/COMMIT;", {"Commit@1 COMMIT"}},
        TCase{"comment_after_terminator", "COMMIT; /* x */ ROLLBACK;", {"Commit@1 COMMIT", "Rollback@1 ROLLBACK"}},
        TCase{"last_statement_without_terminator",
              "COMMIT;\nSELECT 1 FROM T",
              {"Commit@1 COMMIT", "DML@2 SELECT 1 FROM T"}},
        TCase{"blank_lines_and_comments_only", "\n   \n/* x */\n/* multi\nline */\n", {}},
        TCase{"statement_over_lines_keeps_crlf",
              "CREATE TABLE T (\n  A INTEGER\n);",
              {"DDL@1 CREATE TABLE T (\r\n  A INTEGER\r\n)"}},
        TCase{"blanks_before_terminator_stay_in_text", "COMMIT  ;", {"Commit@1 COMMIT  "}},
        TCase{"unclosed_quote_runs_to_the_end",
              "INSERT INTO T VALUES ('a;\nCOMMIT;",
              {"DML@1 INSERT INTO T VALUES ('a;\r\nCOMMIT;"}},
        TCase{"unclosed_comment_inside_statement_runs_to_the_end",
              "SELECT 1 /* x;\nCOMMIT;",
              {"DML@1 SELECT 1 /* x;\r\nCOMMIT;"}},
        TCase{"dashes_then_statement",
              "-- COMMIT;\nCOMMIT;",
              {"error@1 Invalid statement | -- COMMIT", "Commit@2 COMMIT"}},
        TCase{"two_character_terminator",
              "SELECT 1 FROM T!! SELECT '!!' FROM T!!",
              {"DML@1 SELECT 1 FROM T", "DML@1 SELECT '!!' FROM T"},
              "!!"},
        TCase{"terminator_split_over_lines_ends_nothing",
              "SELECT 1 FROM T!\n!",
              {"DML@1 SELECT 1 FROM T!\r\n!"},
              "!!"},
        TCase{"terminator_compared_with_case",
              "SELECT 1 FROM T go\nSELECT 2 FROM T GO",
              {"DML@1 SELECT 1 FROM T go\r\nSELECT 2 FROM T "},
              "GO"},
        TCase{"empty_terminator_ends_nothing",
              "SELECT 1 FROM T;\nCOMMIT;",
              {"DML@1 SELECT 1 FROM T;\r\nCOMMIT;"},
              ""}),
    CaseName);

// Builds the script line directly with SetScript, without Lines, so no byte passes through a
// split.
TEST(ParserCut, KeepsEveryByteOfTheText)
{
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    // Seven bytes: a quote, four bytes outside printable ASCII, a terminator the quotes must
    // protect, and the closing quote.
    const std::string value("'\x01\x7F\xFF\xB3;'", 7);
    parser.SetScript({"INSERT INTO T VALUES (" + value + ");"});
    parser.Parse();
    // The reported text must equal the input minus its terminator, byte for byte, with no byte
    // altered or dropped.
    EXPECT_EQ(recorder.Log, (Log{"DML@1 INSERT INTO T VALUES (" + value + ")"}));
}

// The server would read such a statement only up to the NUL byte: it is
// refused wherever the byte stands, and the statements around it still come.
TEST(ParserCut, StatementWithANulByteIsAnError)
{
    // The recorder's callbacks capture the parser by reference, so the parser must outlive every
    // Parse call made while they are attached.
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    // The std::string constructors with explicit lengths keep the embedded NUL bytes, which a
    // plain literal would cut at the first NUL.
    parser.SetScript({"COMMIT;", std::string("DELETE FROM T\0 WHERE A = 1;", 28), std::string("/* \0 */ COMMIT;", 16),
                      std::string("INSERT INTO T VALUES ('a\0b');", 30), "ROLLBACK;"});
    parser.Parse();
    EXPECT_EQ(recorder.Log, (Log{"Commit@1 COMMIT",
                                 "error@2 Invalid statement: it holds a NUL byte | DELETE FROM T<NUL> WHERE A = 1",
                                 "Commit@3 COMMIT",
                                 "error@4 Invalid statement: it holds a NUL byte | INSERT INTO T VALUES ('a<NUL>b')",
                                 "Rollback@5 ROLLBACK"}));
}

// The words an owner reads while it handles a statement.
struct TWordsCase {
    // Used as the gtest parameter name through the lambda at the end of the instantiation.
    const char* Name;
    std::string Script;
    // The exact list of words the parser holds while it reports the script's one statement.
    std::vector<std::string> Words;
};

// Prints only the case name in failure messages, as the PrintTo for TCase does.
void PrintTo(const TWordsCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ParserWords : public testing::TestWithParam<TWordsCase> {};

TEST_P(ParserWords, SplitsTheStatement)
{
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    parser.SetScript(Lines(GetParam().Script));
    parser.Parse();
    // Every script holds a single statement, so exactly one event is expected; ASSERT stops the
    // test before Words[0] could be read out of range.
    ASSERT_EQ(recorder.Words.size(), 1u);
    EXPECT_EQ(recorder.Words[0], GetParam().Words);
}

// Words split at blanks and line ends but not at tabs. A closing quote ends a word, so 'it''s'
// yields two words. A comment keeps its blanks inside one word. The last word is upper-cased only
// when the terminator follows it directly; a blank before the terminator, or no terminator at all,
// keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserWords,
    testing::Values(
        TWordsCase{"last_word_upper_cased", "$IFDEF Wersja;", {"$IFDEF", "WERSJA"}},
        TWordsCase{"space_before_terminator_keeps_case", "$IFDEF Wersja ;", {"$IFDEF", "Wersja"}},
        TWordsCase{"polish_letters_upper_cased", "$ifdef wersja\xB3\xB9\xBF;", {"$ifdef", "WERSJA\xA3\xA5\xAF"}},
        TWordsCase{"quotes_end_words",
                   "INSERT INTO T VALUES ('a b', \"c d\");",
                   {"INSERT", "INTO", "T", "VALUES", "('a b'", ",", "\"c d\"", ")"}},
        TWordsCase{"doubled_quote_makes_two_words", "SELECT 'it''s' FROM T;", {"SELECT", "'it'", "'s'", "FROM", "T"}},
        TWordsCase{"comment_is_part_of_its_word",
                   "SELECT /* a b */ x FROM T;",
                   {"SELECT", "/* a b */", "x", "FROM", "T"}},
        TWordsCase{"line_end_ends_a_word", "SELECT a,\n  b FROM T;", {"SELECT", "a,", "b", "FROM", "T"}},
        TWordsCase{"tab_stays_inside", "SELECT\t* FROM T;", {"SELECT\t*", "FROM", "T"}},
        TWordsCase{"last_statement_without_terminator_keeps_case", "$IFDEF Wersja", {"$IFDEF", "Wersja"}}),
    [](const testing::TestParamInfo<TWordsCase>& info) { return std::string(info.param.Name); });

// The line each statement reports: the line of its first word, whatever
// blanks and comments stand in front of it.
class ParserLines : public testing::TestWithParam<TCase> {};

TEST_P(ParserLines, ReportsTheStatementLine)
{
    // The same ParseAll comparison; here the number after @ is what the cases test.
    EXPECT_EQ(ParseAll(GetParam().Script, GetParam().Terminator), GetParam().Expected);
}

// The reported line is the line of the first word after blanks, trailing spaces and comments,
// counted from 1. An unclosed comment with no statement after it gives an "Invalid Comment" error,
// with empty text, at the line where the comment opens.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserLines,
    testing::Values(
        TCase{"after_blank_lines", "\n\n\n\n\n\nCOMMIT;", {"Commit@7 COMMIT"}},
        TCase{"trailing_blanks_of_previous_line",
              "\n\n\n\nCOMMIT;   \nROLLBACK;",
              {"Commit@5 COMMIT", "Rollback@6 ROLLBACK"}},
        TCase{"comment_after_trailing_blanks",
              "COMMIT;  \n/* note */ ROLLBACK;",
              {"Commit@1 COMMIT", "Rollback@2 ROLLBACK"}},
        TCase{"comment_lines_after_a_statement",
              "COMMIT; /* one\ntwo */\n\n  /* three */\n  ROLLBACK;",
              {"Commit@1 COMMIT", "Rollback@5 ROLLBACK"}},
        TCase{"same_line_after_terminator", "COMMIT; ROLLBACK;\nCOMMIT;",
              {"Commit@1 COMMIT", "Rollback@1 ROLLBACK", "Commit@2 COMMIT"}},
        TCase{"unclosed_comment_reports_where_it_opens", "COMMIT;\n\n/* never\nclosed",
              {"Commit@1 COMMIT", "error@3 Invalid Comment | "}},
        TCase{"fresh_line_after_terminator", "COMMIT;\n\n\nROLLBACK;", {"Commit@1 COMMIT", "Rollback@4 ROLLBACK"}},
        TCase{"leading_comment_lines_skipped", "\n/* header\n   comment */\nCOMMIT;", {"Commit@4 COMMIT"}},
        TCase{"error_reports_its_line", "COMMIT;\n\nFOO;", {"Commit@1 COMMIT", "error@3 Invalid statement | FOO"}},
        TCase{"statement_over_lines_reports_first",
              "COMMIT;\nSELECT 1\nFROM T;\nROLLBACK;",
              {"Commit@1 COMMIT", "DML@2 SELECT 1\r\nFROM T", "Rollback@4 ROLLBACK"}}),
    CaseName);

// SET TERM is reported as Term with the new terminator as text. Inside the procedure ';' no longer
// cuts, and "SET TERM ; ^" is itself ended by '^' before switching back, so the final COMMIT is
// cut at ';' again.
TEST(ParserTerm, ProcedureBodyIsOneStatementUntilTheTerminatorComesBack)
{
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    parser.SetScript(Lines("SET TERM ^ ;\n"
                           "CREATE PROCEDURE P AS\n"
                           "BEGIN\n"
                           "  INSERT INTO T VALUES (1);\n"
                           "END^\n"
                           "SET TERM ; ^\n"
                           "COMMIT;"));
    parser.Parse();
    EXPECT_EQ(recorder.Log, (Log{"Term@1 ^",
                                 "DDL@2 CREATE PROCEDURE P AS\r\nBEGIN\r\n  INSERT INTO T VALUES (1);\r\nEND",
                                 "Term@6 ;",
                                 "Commit@7 COMMIT"}));
    // The parser is left with the terminator of the last SET TERM it reported.
    EXPECT_EQ(parser.Terminator, ";");
}

// Checks that a terminator set by SET TERM stays on the parser after Parse returns and after the
// next SetScript.
TEST(ParserTerm, TerminatorSurvivesTheNextScriptAndParse)
{
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    parser.SetScript({"SET TERM ^;"});
    parser.Parse();
    EXPECT_EQ(parser.Terminator, "^");

    // With '^' still in force, ';' no longer cuts, so this line is reported as one invalid
    // statement that ends at '^'.
    parser.SetScript({"COMMIT; ROLLBACK^"});
    parser.Parse();
    // The recorder stays attached across both parses, so its log holds the events of both runs in
    // order.
    EXPECT_EQ(recorder.Log, (Log{"Term@1 ^", "error@1 Invalid statement | COMMIT; ROLLBACK"}));
}

TEST(ParserTerm, SwitchesAfterTheReportWhateverTheOwnerDid)
{
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    // Replaces the OnParse that Attach installed, so only kind and text are logged; the owner
    // changes Terminator while the Term event is being reported.
    parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
        recorder.Log.push_back(std::string(KindName(kind)) + " " + text);
        if (kind == pkTerm)
            parser.Terminator = "#";
    };
    parser.SetScript(Lines("SET TERM ^;\nCOMMIT^"));
    parser.Parse();
    EXPECT_EQ(recorder.Log, (Log{"Term ^", "Commit COMMIT"}));
}

// Checks that a Terminator set by the owner during a report does not cut the statement being
// reported and holds from the next one on.
TEST(ParserTerm, TerminatorSetByTheOwnerAppliesFromTheNextStatement)
{
    TOrvFIBSQLParser parser;
    Log log;
    // No recorder here: the callback logs each text and then sets '!', so the first statement is
    // still cut at ';', and from then on only '!' ends a statement.
    parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
        log.push_back(text);
        parser.Terminator = "!";
    };
    parser.SetScript(Lines("COMMIT; ROLLBACK ; WORK! ROLLBACK!"));
    parser.Parse();
    // "ROLLBACK ; WORK" shows that ';' stopped cutting once the owner had set '!'.
    EXPECT_EQ(log, (Log{"COMMIT", "ROLLBACK ; WORK", "ROLLBACK"}));
}
