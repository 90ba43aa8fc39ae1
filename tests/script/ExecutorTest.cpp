/*
 * Drives the script executor TpOrvFIBScript against real database files in a temporary folder and
 * checks what each script leaves behind. The fixture wires every event of the executor to lambdas
 * that log what they were told and asked, and that answer from fields a test sets before calling
 * Run. Run loads the text, executes it, and then requires that the run ended disconnected and no
 * longer executing. Results are read back through Column on a connection of the test's own, so
 * they show what the run committed. Parameterised suites cover transactions, conditional blocks,
 * connection options, statements returning rows, rollbacks forced by a new connection, the last
 * committed line, stops and check queries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "common/ScriptLines.h"
#include "common/TempFolder.h"
#include "script/OrvFIBScript.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

using namespace krk;

namespace {

using test::Lines;

// One OnParse event. Line and skipping are not passed by the event; the handler reads them from
// the executor while the event is being raised.
struct TReported {
    TOrvFIBParseKind kind;
    std::string text;
    std::int32_t line;
    bool skipping;
};

// Shared by parse errors, execute errors and reconnect rollbacks. For a rollback the error stays
// empty and only the statement text and its line are kept.
struct TErrorReport {
    std::string error;
    std::string text;
    std::int32_t line;
};

// The executor with every event answered the way a host would, and a log of
// what it was told and asked.
class ExecutorTest : public ::testing::Test {
protected:
    // Runs before each test body, so a test that swaps or clears a handler (sets it to nullptr)
    // must do so after SetUp, as several tests below do.
    void SetUp() override
    {
        // The sender must be this fixture's script; CurrentLine and Skipping are queried at this
        // moment, so a directive's own report already shows the state it opens or closes.
        script.OnParse = [this](void* sender, TOrvFIBParseKind kind, std::string text) {
            EXPECT_EQ(sender, &script);
            parsed.push_back({kind, text, script.CurrentLine(), script.Skipping()});
        };
        script.OnParseError = [this](void*, std::string error, std::string text, std::int32_t line) {
            parseErrors.push_back({error, text, line});
        };
        // Setting ignore from ignoreErrors lets a test choose whether a failing statement ends the
        // run or the executor goes on with the next one.
        script.OnExecuteError = [this](void*, std::string error, std::string text, std::int32_t line, bool& ignore) {
            executeErrors.push_back({error, text, line});
            ignore = ignoreErrors;
        };
        // Names are matched exactly, case included, against definitions; every question is logged
        // as "def NAME" so tests can check the order, including questions asked inside skipped
        // blocks.
        script.OnDefinitionCheck = [this](TpOrvFIBScript*, std::string name, bool& state) {
            asked.push_back("def " + name);
            state = definitions.count(name) > 0;
        };
        // A SEL check runs its query through the sender's own RunCheckQuery, so it sees the step's
        // uncommitted work; any other check type is answered by an exact match in paramChecks,
        // trailing blank included.
        script.OnCheckCheck = [this](TpOrvFIBScript* sender, TOrvFIBCheckType type, std::string check, bool& result) {
            asked.push_back(std::string(type == ctSelect ? "sel " : "param ") + check);
            result = type == ctSelect ? SelectFindsRow(*sender, check) : paramChecks.count(check) > 0;
        };
        // Walks every parameter in order, logging each name followed by ';'. A value is set only
        // when the upper-cased name has an entry, and never for the parameter named BLOB, whose
        // data comes from the blob request instead. Example: for (:A, :S, :B) with entries for A
        // and S the log reads "params A;S;B;" and B stays null.
        script.OnParamCheck = [this](TpOrvFIBScript* sender, bool& pause) {
            std::string names;
            for (int i = 0; i < sender->Params().Count(); ++i) {
                TFbParam& p = sender->Params()[i];
                names += p.Name() + ";";
                // The lookup upper-cases the name, so keys of parameters must be written in upper
                // case.
                auto it = parameters.find(AnsiUpperCase(p.Name()));
                if (it != parameters.end() && !SameText(p.Name(), "BLOB"))
                    p.SetAsString(it->second);
            }
            asked.push_back("params " + names);
            pause = pauseOnParams;
        };
        // The error field is left empty; the text and line are those of the statement that made
        // the executor open a new connection.
        script.OnReconnectRollback = [this](TpOrvFIBScript*, std::string text, std::int32_t line) {
            reconnectRollbacks.push_back({"", text, line});
        };
        // Writes the stored bytes only when the name is known; an unknown name leaves the stream
        // untouched, which the missing-file test expects to give a zero-length blob rather than
        // null.
        script.OnBlobFileRequest = [this](TpOrvFIBScript*, std::string name, TStream& stream) {
            asked.push_back("blob " + name);
            auto it = files.find(name);
            if (it != files.end())
                stream.WriteBytes(it->second);
        };
    }

    // What the host's SEL check does.
    static bool SelectFindsRow(TpOrvFIBScript& sender, const std::string& sql) { return sender.RunCheckQuery(sql); }

    // Used by most tests; the ones that expect ExecuteScript to throw, or that must keep a
    // terminator other than ";", call SetScript and ExecuteScript themselves instead.
    void Run(const std::string& text)
    {
        // Empties the script list first so SetScript starts from nothing, whatever an earlier Run
        // loaded.
        script.Script().clear();
        // Each Run starts with ";" as the terminator, so a test that needs another starting
        // terminator cannot go through Run.
        script.SetTerminator(";");
        script.SetScript(Lines(text));
        script.ExecuteScript();
        // Checked after every run, including runs that end on an error or a stop.
        EXPECT_FALSE(script.Connected()) << "every run ends disconnected";
        EXPECT_FALSE(script.Executing());
    }

    // Each test gets its own database file inside its own temporary folder, so tests never share
    // data.
    std::string Db() const { return dir.File("db.fdb"); }
    // WIN1250 matches the character set Column connects with by default.
    std::string Create() const { return "CREATE DATABASE '" + Db() + "' DEFAULT CHARACTER SET WIN1250;\n"; }
    // The name is quoted, so its case is kept; ConnectOpensTheDatabaseOfAnEarlierRun covers the
    // unquoted form.
    std::string Connect() const { return "CONNECT '" + Db() + "';\n"; }

    // The first column of a query, read on a connection of the test's own.
    std::vector<std::string> Column(const std::string& sql, const std::string& charSet = "WIN1250")
    {
        // A connection separate from the executor's, so only what the run committed, or left in a
        // table created and committed by AUTODDL, can be read.
        TFbConnection db;
        db.DatabaseName = Db();
        db.CharSet = charSet;
        db.Connect();
        TFbTransaction tr(&db);
        tr.Start();
        TFbStatement st(&db, &tr);
        st.SetSQL(sql);
        st.Execute();
        std::vector<std::string> values;
        // One entry per fetched row from the first column; a SQL NULL becomes "<null>", and no
        // rows give an empty vector, which TableExists relies on.
        while (st.Fetch())
            values.push_back(st.Field(0).value_or("<null>"));
        return values;
    }

    // Ordered by A so expected values can be written sorted.
    std::vector<std::string> ValuesOfT() { return Column("SELECT A FROM T ORDER BY A"); }
    bool TableExists(const std::string& name)
    {
        // The name is compared as stored in the system table, so unquoted table names must be
        // passed upper-cased, as "U" and "T" are.
        return !Column("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "'").empty();
    }

    test::TTempFolder dir;
    TpOrvFIBScript script;
    std::vector<TReported> parsed;
    std::vector<TErrorReport> parseErrors;
    std::vector<TErrorReport> executeErrors;
    std::vector<TErrorReport> reconnectRollbacks;
    std::vector<std::string> asked;
    // True lets the executor go on after each execute error; parse errors stop the run either way.
    bool ignoreErrors = false;
    // Answer given to every parameter check: true asks the executor to stop before the statement.
    bool pauseOnParams = false;
    // Names the definition check answers as defined.
    std::set<std::string> definitions;
    // Exact texts the PARAM check answers as true; the executor passes the words after PARAM with
    // a trailing blank.
    std::set<std::string> paramChecks;
    // Values handed to parameters by upper-cased name.
    std::map<std::string, std::string> parameters;
    // Bytes served for a :BLOB marker, keyed by the name written in its quotes.
    std::map<std::string, std::string> files;
};

// Formats reports as "[line] text: error", one per line, for failure messages; an empty result
// means no reports, which some tests assert directly.
std::string Errors(const std::vector<TErrorReport>& errors)
{
    std::string all;
    for (const auto& e : errors)
        all += "[" + std::to_string(e.line) + "] " + e.text + ": " + e.error + "\n";
    return all;
}

// ---- Transactions, DDL and DML

struct TTransactionCase {
    // Also the suffix of the test's name, through the name generator of the suite.
    const char* name;
    std::string body; // runs after CREATE DATABASE and a committed table T (A INTEGER)
    std::vector<std::string> values; // of T afterwards
    bool tableU;                     // whether table U exists afterwards
};
// Prints only the case name, so a failing case is identified by it instead of by its fields.
void PrintTo(const TTransactionCase& c, std::ostream* os)
{
    *os << c.name;
}


// Gives each case its own fixture, hence its own database and event log.
class ExecutorTransactionTest : public ExecutorTest, public ::testing::WithParamInterface<TTransactionCase> {};

// T is created in the same run and AUTODDL, on by default, commits its CREATE TABLE at once, so T
// exists and can be read even when the body rolls back.
TEST_P(ExecutorTransactionTest, WorkIsKeptOnlyWhenCommitted)
{
    const TTransactionCase& c = GetParam();
    // The script opens with CREATE DATABASE, so the executor is connected from the first line.
    Run(Create() + "CREATE TABLE T (A INTEGER);\n" + c.body);
    EXPECT_TRUE(parseErrors.empty()) << Errors(parseErrors);
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(ValuesOfT(), c.values);
    EXPECT_EQ(TableExists("U"), c.tableU);
}

// Unquoted words that touch the terminator are upper-cased, so "SET AUTODDL on;" is read as ON,
// while "on ;" keeps its case, is not ON, and leaves AUTODDL off so the ROLLBACK removes U. The
// drop and alter cases require that no statement prepared earlier keeps a table in use past a
// COMMIT, a ROLLBACK or a later DDL statement. In the last case, INSERT after SELECT on the same
// table must not fail on the open cursor.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorTransactionTest,
    ::testing::Values(
        TTransactionCase{"insert_without_commit_is_rolled_back_at_the_end", "INSERT INTO T VALUES (1);", {}, false},
        TTransactionCase{"insert_then_commit_stays", "INSERT INTO T VALUES (1);\nCOMMIT;", {"1"}, false},
        TTransactionCase{"commit_work_is_a_commit", "INSERT INTO T VALUES (1);\nCOMMIT WORK;", {"1"}, false},
        TTransactionCase{"rollback_undoes_only_uncommitted_work",
                         "INSERT INTO T VALUES (1); COMMIT;\nINSERT INTO T VALUES (2);\nROLLBACK;\n"
                         "INSERT INTO T VALUES (3); COMMIT;",
                         {"1", "3"}, false},
        TTransactionCase{"rollback_without_transaction_does_nothing",
                         "ROLLBACK;\nCOMMIT;\nINSERT INTO T VALUES (4);\nCOMMIT;", {"4"}, false},
        TTransactionCase{"autoddl_commits_each_ddl_statement", "CREATE TABLE U (A INTEGER);\nROLLBACK;", {}, true},
        TTransactionCase{"autoddl_off_ddl_is_undone_by_rollback",
                         "SET AUTODDL OFF;\nCREATE TABLE U (A INTEGER);\nROLLBACK;", {}, false},
        TTransactionCase{"autoddl_off_ddl_is_kept_by_commit",
                         "SET AUTODDL OFF;\nCREATE TABLE U (A INTEGER);\nCOMMIT;", {}, true},
        TTransactionCase{"autoddl_on_written_in_lower_case_counts_when_last",
                         "SET AUTODDL OFF;\nSET AUTODDL on;\nCREATE TABLE U (A INTEGER);\nROLLBACK;", {}, true},
        TTransactionCase{"autoddl_on_with_space_before_terminator_switches_off",
                         "SET AUTODDL on ;\nCREATE TABLE U (A INTEGER);\nROLLBACK;", {}, false},
        TTransactionCase{"statistics_switches_are_accepted",
                         "SET STATISTICS OFF;\nINSERT INTO T VALUES (5);\nSET STATISTICS ON;\nCOMMIT;", {"5"}, false},
        TTransactionCase{"execute_block_locals_are_not_parameters",
                         "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE X INTEGER = 6; BEGIN INSERT INTO T VALUES (:X); "
                         "END^\nSET TERM ; ^\nCOMMIT;",
                         {"6"}, false},
        TTransactionCase{"procedure_body_with_set_term",
                         "SET TERM ^ ;\nCREATE PROCEDURE P (V INTEGER) AS\nBEGIN\n  INSERT INTO T VALUES (:V);\n"
                         "END^\nSET TERM ; ^\nEXECUTE PROCEDURE P 7;\nCOMMIT;",
                         {"7"}, false},
        // A statement prepared before stays no longer than the transaction
        // or the next DDL: the table it names can be dropped.
        TTransactionCase{"table_written_and_committed_can_be_dropped",
                         "CREATE TABLE U (A INTEGER);\nINSERT INTO U VALUES (1);\nCOMMIT;\nDROP TABLE U;", {}, false},
        TTransactionCase{"table_read_and_rolled_back_can_be_dropped",
                         "CREATE TABLE U (A INTEGER);\nSELECT A FROM U;\nROLLBACK;\nDROP TABLE U;", {}, false},
        TTransactionCase{"table_altered_after_an_insert_elsewhere",
                         "CREATE TABLE U (A INTEGER);\nINSERT INTO U VALUES (1);\nCOMMIT;\n"
                         "ALTER TABLE U ADD B INTEGER;\nINSERT INTO U VALUES (2, 3);\nINSERT INTO T VALUES (1);\n"
                         "COMMIT;",
                         {"1"}, true},
        TTransactionCase{"select_then_insert_closes_the_cursor",
                         "INSERT INTO T VALUES (8);\nSELECT A FROM T;\nINSERT INTO T VALUES (9);\nCOMMIT;", {"8", "9"},
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Conditional blocks

struct TBlockCase {
    // Also the suffix of the test's name.
    const char* name;
    std::string body;
    // Names the definition check answers as defined for this case.
    std::set<std::string> definitions;
    // Values of T after the run, sorted.
    std::vector<std::string> values;
    // Every question the executor asked, in order, as the handlers log them.
    std::vector<std::string> asked;
};
// Prints only the case name when a case fails.
void PrintTo(const TBlockCase& c, std::ostream* os)
{
    *os << c.name;
}


// Each block case gets a fresh fixture and database.
class ExecutorBlockTest : public ExecutorTest, public ::testing::WithParamInterface<TBlockCase> {};

// A COMMIT is appended to each body so only whether a statement ran decides what T holds.
TEST_P(ExecutorBlockTest, RunsOnlyBlocksWhoseConditionsHold)
{
    const TBlockCase& c = GetParam();
    definitions = c.definitions;
    // The trailing blank is part of the text the executor is expected to pass, so the key must
    // carry it to match.
    paramChecks = {"WERSJA = '2' "};
    Run(Create() + "CREATE TABLE T (A INTEGER);\n" + c.body + "\nCOMMIT;");
    EXPECT_TRUE(parseErrors.empty()) << Errors(parseErrors);
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(ValuesOfT(), c.values);
    // Comparing the whole log checks that directives inside skipped blocks are still asked and
    // that unknown check kinds ask nothing.
    EXPECT_EQ(asked, c.asked);
}

// A $IFCHECK of an unknown kind counts as false and $IFNCHECK of one as true, with no question
// asked. A name followed by a blank keeps its case. An inner block of a skipped block is still
// asked, and its SEL query still runs, yet stays skipped. A SET TERM inside a skipped block still
// changes where statements end, so the text after it is cut correctly; here 3 alone is inserted.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorBlockTest,
    ::testing::Values(
        TBlockCase{"ifdef_on", "$IFDEF A;\nINSERT INTO T VALUES (1);\n$ENDIF;\nINSERT INTO T VALUES (2);", {"A"},
                   {"1", "2"}, {"def A"}},
        TBlockCase{"ifdef_off", "$IFDEF A;\nINSERT INTO T VALUES (1);\n$ENDIF;\nINSERT INTO T VALUES (2);", {},
                   {"2"}, {"def A"}},
        TBlockCase{"ifndef_off_runs", "$IFNDEF A;\nINSERT INTO T VALUES (1);\n$ENDIF;", {}, {"1"}, {"def A"}},
        TBlockCase{"ifndef_on_skips", "$IFNDEF A;\nINSERT INTO T VALUES (1);\n$ENDIF;", {"A"}, {}, {"def A"}},
        TBlockCase{"name_keeps_its_case_before_a_space", "$IFDEF Wersja ;\nINSERT INTO T VALUES (1);\n$ENDIF;",
                   {"Wersja"}, {"1"}, {"def Wersja"}},
        TBlockCase{"inner_block_of_a_skipped_block_is_asked_and_skipped",
                   "$IFDEF A;\nINSERT INTO T VALUES (1);\n$IFDEF B;\nINSERT INTO T VALUES (2);\n$ENDIF;\n"
                   "INSERT INTO T VALUES (3);\n$ENDIF;\nINSERT INTO T VALUES (4);",
                   {"B"}, {"4"}, {"def A", "def B"}},
        TBlockCase{"nested_blocks_both_on",
                   "$IFDEF A;\nINSERT INTO T VALUES (1);\n$IFDEF B;\nINSERT INTO T VALUES (2);\n$ENDIF;\n"
                   "INSERT INTO T VALUES (3);\n$ENDIF;",
                   {"A", "B"}, {"1", "2", "3"}, {"def A", "def B"}},
        TBlockCase{"inner_off_resumes_outer_after_its_endif",
                   "$IFDEF A;\n$IFDEF B;\nINSERT INTO T VALUES (2);\n$ENDIF;\nINSERT INTO T VALUES (3);\n$ENDIF;",
                   {"A"}, {"3"}, {"def A", "def B"}},
        TBlockCase{"ifcheck_unknown_kind_skips", "$IFCHECK FOO X;\nINSERT INTO T VALUES (1);\n$ENDIF;", {}, {}, {}},
        TBlockCase{"ifncheck_unknown_kind_runs", "$IFNCHECK FOO X;\nINSERT INTO T VALUES (1);\n$ENDIF;", {}, {"1"},
                   {}},
        TBlockCase{"ifcheck_sel_sees_the_steps_own_work",
                   "INSERT INTO T VALUES (1);\n$IFCHECK SEL SELECT A FROM T WHERE A = 1;\n"
                   "INSERT INTO T VALUES (2);\n$ENDIF;",
                   {}, {"1", "2"}, {"sel SELECT A FROM T WHERE A = 1 "}},
        TBlockCase{"ifncheck_sel_with_no_row_runs",
                   "$IFNCHECK SEL SELECT A FROM T WHERE A = 1;\nINSERT INTO T VALUES (2);\n$ENDIF;", {}, {"2"},
                   {"sel SELECT A FROM T WHERE A = 1 "}},
        TBlockCase{"ifcheck_param_gets_the_words_after_param",
                   "$IFCHECK PARAM WERSJA = '2';\nINSERT INTO T VALUES (1);\n$ENDIF;", {}, {"1"},
                   {"param WERSJA = '2' "}},
        TBlockCase{"skipped_block_still_runs_its_check_query",
                   "$IFDEF A;\n$IFCHECK SEL SELECT 1 FROM RDB$DATABASE;\nINSERT INTO T VALUES (1);\n$ENDIF;\n"
                   "$ENDIF;",
                   {}, {}, {"def A", "sel SELECT 1 FROM RDB$DATABASE "}},
        TBlockCase{"set_term_inside_a_skipped_block_still_cuts_statements",
                   "$IFDEF A;\nSET TERM ^ ;\nINSERT INTO T VALUES (1); INSERT INTO T VALUES (2)^\nSET TERM ; ^\n"
                   "$ENDIF;\nINSERT INTO T VALUES (3);",
                   {}, {"3"}, {"def A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reports in order: CREATE DATABASE, CREATE TABLE, $IFDEF, the INSERT, $ENDIF, COMMIT, six in all.
TEST_F(ExecutorTest, SkippedStatementsAreReportedWithSkipping)
{
    Run(Create() + "CREATE TABLE T (A INTEGER);\n$IFDEF A;\nINSERT INTO T VALUES (1);\n$ENDIF;\nCOMMIT;");
    ASSERT_EQ(parsed.size(), 6u);
    // With A undefined, the $IFDEF report already carries skipping true, and the $ENDIF report
    // carries false.
    EXPECT_EQ(parsed[2].kind, pkDirective);
    EXPECT_FALSE(parsed[1].skipping);
    EXPECT_TRUE(parsed[2].skipping) << "the $IFDEF opens the skipped block";
    EXPECT_EQ(parsed[3].text, "INSERT INTO T VALUES (1)");
    EXPECT_TRUE(parsed[3].skipping);
    // Lines count from 1, blank lines included: the INSERT is the fourth line of the script.
    EXPECT_EQ(parsed[3].line, 4);
    EXPECT_EQ(parsed[4].kind, pkDirective);
    EXPECT_FALSE(parsed[4].skipping) << "the $ENDIF closes it";
    EXPECT_EQ(parsed[5].kind, pkCommit);
}

// The run ends inside an open $IFDEF whose skipped SET TERM switched to "^"; both the executor's
// and the parser's terminator must be ";" again afterwards, and the next run must parse and
// execute normally.
TEST_F(ExecutorTest, RunEndingInsideASkippedBlockLeavesTheNextRunClean)
{
    Run(Create() + "CREATE TABLE T (A INTEGER);\n$IFDEF A;\nSET TERM ^ ;\nINSERT INTO T VALUES (1)^");
    EXPECT_EQ(script.Parser().Terminator, ";") << "the skipped SET TERM ends with the run";
    EXPECT_EQ(script.Terminator(), ";");
    Run(Connect() + "INSERT INTO T VALUES (2);\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_TRUE(parseErrors.empty()) << Errors(parseErrors);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"2"});
}

// ---- Errors

TEST_F(ExecutorTest, DmlWithoutConnectionIsAnExecuteError)
{
    // The leading newline puts the INSERT on the second line; with no CONNECT or CREATE DATABASE
    // there is no connection.
    Run("\nINSERT INTO T VALUES (1);\nCOMMIT;");
    ASSERT_EQ(executeErrors.size(), 1u);
    EXPECT_EQ(executeErrors[0].line, 2);
    EXPECT_EQ(executeErrors[0].text, "INSERT INTO T VALUES (1)");
    EXPECT_NE(executeErrors[0].error.find("not connected"), std::string::npos);
    // The failing statement is not reported through OnParse, and nothing after it runs.
    EXPECT_TRUE(parsed.empty()) << "the run stopped at the failing statement";
}

TEST_F(ExecutorTest, ServerErrorStopsTheRunAndCarriesTheFullMessage)
{
    // The missing table NOPE is on the fourth line; the first INSERT is uncommitted and the one
    // after NOPE must never run.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nINSERT INTO NOPE VALUES (1);\n"
                   "INSERT INTO T VALUES (2);\nCOMMIT;");
    ASSERT_EQ(executeErrors.size(), 1u) << Errors(executeErrors);
    EXPECT_EQ(executeErrors[0].line, 4);
    // The server's whole message must reach the handler, its parts joined with CR LF, not only its
    // first line.
    EXPECT_NE(executeErrors[0].error.find("Dynamic SQL Error\r\nSQL error code = -204\r\nTable unknown\r\nNOPE"),
              std::string::npos)
        << executeErrors[0].error;
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{}) << "nothing after the error ran; the rest was rolled back";
    // Only CREATE DATABASE, CREATE TABLE and the first INSERT are reported; the failing statement
    // is not.
    EXPECT_EQ(parsed.size(), 3u);
}

TEST_F(ExecutorTest, IgnoredErrorsLetTheStepGoOn)
{
    ignoreErrors = true;
    // Two failures, the missing table and a text that is no integer, on the third and fourth
    // lines; with both ignored the run must still insert 2 and commit on the sixth line.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO NOPE VALUES (1);\nINSERT INTO T VALUES ('x');\n"
                   "INSERT INTO T VALUES (2);\nCOMMIT;");
    ASSERT_EQ(executeErrors.size(), 2u) << Errors(executeErrors);
    EXPECT_EQ(executeErrors[0].line, 3);
    EXPECT_EQ(executeErrors[1].line, 4);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"2"});
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(parsed.back().kind, pkCommit);
    EXPECT_EQ(parsed.back().line, 6);
}

TEST_F(ExecutorTest, ManyIgnoredErrorsDoNotDeepenTheStack)
{
    // Three thousand failing statements in a row, each ignored: the run must report all of them
    // and still reach the last INSERT and COMMIT.
    ignoreErrors = true;
    std::string body = Create() + "CREATE TABLE T (A INTEGER);\n";
    for (int i = 0; i < 3000; ++i)
        body += "INSERT INTO T VALUES ('x');\n";
    Run(body + "INSERT INTO T VALUES (1);\nCOMMIT;");
    EXPECT_EQ(executeErrors.size(), 3000u);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"1"});
}

TEST_F(ExecutorTest, UnmatchedEndifIsAParseErrorThatStopsTheRun)
{
    // The $ENDIF opens no block: a parse error with empty text on the third line. T exists because
    // AUTODDL committed it, but the INSERT after the error never runs.
    Run(Create() + "CREATE TABLE T (A INTEGER);\n$ENDIF;\nINSERT INTO T VALUES (1);\nCOMMIT;");
    ASSERT_EQ(parseErrors.size(), 1u);
    // The expected message is converted from UTF-8 because the executor reports it as Windows-1250
    // bytes.
    EXPECT_EQ(parseErrors[0].error, Utf8ToCp1250("błędne zakończenie definicji warunkowej lub ifchecka - brak "
                                                 "instrukcji otwierającej dla $ENDIF"));
    EXPECT_EQ(parseErrors[0].text, "");
    EXPECT_EQ(parseErrors[0].line, 3);
    EXPECT_TRUE(TableExists("T"));
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{});
}

TEST_F(ExecutorTest, InvalidStatementIsAParseErrorThatStopsTheRun)
{
    // Ignoring errors covers execute errors only; an unknown statement is a parse error and still
    // stops the run before the INSERT.
    ignoreErrors = true;
    Run(Create() + "CREATE TABLE T (A INTEGER);\nFOO;\nINSERT INTO T VALUES (1);\nCOMMIT;");
    ASSERT_EQ(parseErrors.size(), 1u);
    EXPECT_EQ(parseErrors[0].error, "Invalid statement");
    EXPECT_EQ(parseErrors[0].text, "FOO");
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{});
}

TEST_F(ExecutorTest, FailingCreateDatabaseStopsEvenWhenIgnored)
{
    ignoreErrors = true;
    // The folder of the new database does not exist, so CREATE DATABASE fails on the first line;
    // even with ignoreErrors the run stops there, with no statement reported.
    Run("CREATE DATABASE '" + dir.File("no/such/folder/x.fdb") + "';\nCREATE TABLE T (A INTEGER);\nCOMMIT;");
    ASSERT_EQ(executeErrors.size(), 1u) << Errors(executeErrors);
    EXPECT_EQ(executeErrors[0].line, 1);
    EXPECT_NE(executeErrors[0].error.find("I/O error"), std::string::npos) << executeErrors[0].error;
    EXPECT_TRUE(parsed.empty());
}

TEST_F(ExecutorTest, DropDatabaseWithoutConnectionIsAnExecuteError)
{
    // A lone DROP DATABASE with nothing to drop must be an execute error carrying its text.
    Run("DROP DATABASE;");
    ASSERT_EQ(executeErrors.size(), 1u);
    EXPECT_EQ(executeErrors[0].text, "DROP DATABASE");
}

TEST_F(ExecutorTest, WithoutErrorHandlerTheErrorLeavesDisconnected)
{
    // With no handler the server error leaves ExecuteScript as an EDatabaseError, and the executor
    // must still disconnect, stop executing and drop the uncommitted INSERT.
    script.OnExecuteError = nullptr;
    script.SetScript(Lines(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nINSERT INTO NOPE "
                                      "VALUES (1);\nCOMMIT;"));
    EXPECT_THROW(script.ExecuteScript(), EDatabaseError);
    EXPECT_FALSE(script.Connected());
    EXPECT_FALSE(script.Executing());
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{});
}

TEST_F(ExecutorTest, NothingStaysAttachedAfterARunThatEndsOnAnException)
{
    // A transaction or attachment left behind would make the drop fail
    // with "object in use".
    script.OnExecuteError = nullptr;
    // Leaves an open cursor, an uncommitted INSERT and, with AUTODDL off, uncommitted DDL at the
    // moment of the failure.
    script.SetScript(Lines(Create() + "CREATE TABLE T (A INTEGER);\nSELECT A FROM T;\nINSERT INTO T VALUES (1);\n"
                                      "SET AUTODDL OFF;\nCREATE TABLE U (A INTEGER);\nINSERT INTO NOPE VALUES (1);"));
    EXPECT_THROW(script.ExecuteScript(), EDatabaseError);
    TFbConnection other;
    other.DatabaseName = Db();
    // A separate connection that can drop the database shows no attachment or transaction of the
    // failed run remained.
    other.Connect();
    EXPECT_NO_THROW(other.DropDatabase());
}

TEST_F(ExecutorTest, DialectThatIsNoNumberLeavesAsConversionError)
{
    // A dialect that is no number raises EConvertError out of ExecuteScript instead of calling
    // OnExecuteError; the run still ends disconnected and the earlier INSERT is gone.
    script.SetScript(Lines(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nSET SQL DIALECT x;"));
    EXPECT_THROW(script.ExecuteScript(), EConvertError);
    EXPECT_FALSE(script.Connected());
    EXPECT_TRUE(executeErrors.empty());
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{});
}

TEST_F(ExecutorTest, PauseFromParamCheckStopsBeforeTheStatement)
{
    pauseOnParams = true;
    // The parameter check answers pause for the INSERT's :A, so nothing is inserted and the COMMIT
    // never runs.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (:A);\nCOMMIT;");
    EXPECT_EQ(asked, std::vector<std::string>{"params A;"});
    EXPECT_TRUE(executeErrors.empty());
    // Reports are CREATE DATABASE, CREATE TABLE and the paused INSERT.
    EXPECT_EQ(parsed.size(), 3u) << "the paused statement is still reported, nothing after it";
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{});
}

// ---- Connections

TEST_F(ExecutorTest, ConnectOpensTheDatabaseOfAnEarlierRun)
{
    // The first run only creates the database and T, committed by AUTODDL.
    Run(Create() + "CREATE TABLE T (A INTEGER);");
    // Unquoted and last, the name is upper-cased by the parser; the file
    // is still the one written.
    Run("CONNECT " + Db() + ";\nINSERT INTO T VALUES (1);\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"1"});
    // Database() is still set after the run ended disconnected, and keeps the name as given.
    ASSERT_NE(script.Database(), nullptr) << "the connection object outlives the run";
    EXPECT_EQ(script.Database()->DatabaseName, Db());
}

TEST_F(ExecutorTest, DatabaseNameReplacesTheNameInTheScript)
{
    // DatabaseName replaces the name written in CREATE DATABASE and in CONNECT, so both runs use
    // the test's file and no file of the written name appears in the working folder, in either
    // case.
    script.DatabaseName = Db();
    Run("CREATE DATABASE 'elsewhere.fdb';\nCREATE TABLE T (A INTEGER);");
    Run("CONNECT 'elsewhere.fdb';\nINSERT INTO T VALUES (1);\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"1"});
    EXPECT_FALSE(std::filesystem::exists("elsewhere.fdb"));
    EXPECT_FALSE(std::filesystem::exists("ELSEWHERE.FDB"));
}

TEST_F(ExecutorTest, SecondConnectDropsUncommittedWorkOfTheFirst)
{
    // The second CONNECT drops the first connection's uncommitted INSERT of 1; only 2, inserted
    // and committed after it, stays.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\n" + Connect() +
        "INSERT INTO T VALUES (2);\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"2"});
}

struct TConnectCase {
    const char* name;
    // Text after the quoted name, terminator included.
    std::string options;
    // Expected user, password and role of the connection after the run.
    std::string user, password, role;
};
// Prints only the case name when a case fails.
void PrintTo(const TConnectCase& c, std::ostream* os)
{
    *os << c.name;
}


// Each connect case gets its own fixture and database.
class ExecutorConnectTest : public ExecutorTest, public ::testing::WithParamInterface<TConnectCase> {};

TEST_P(ExecutorConnectTest, OptionsFillTheConnectionParameters)
{
    const TConnectCase& c = GetParam();
    // A first run creates the database so the second has one to connect to.
    Run(Create());
    Run("CONNECT '" + Db() + "' " + c.options);
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    ASSERT_NE(script.Database(), nullptr);
    // Read from the connection object, which outlives the disconnected run.
    EXPECT_EQ(script.Database()->UserName, c.user);
    EXPECT_EQ(script.Database()->Password, c.password);
    EXPECT_EQ(script.Database()->RoleName, c.role);
}

// An unquoted last word touching the terminator is upper-cased: "masterkey;" gives MASTERKEY and
// "r1;" gives R1, while "masterkey ;", a quoted word or an unquoted word earlier in the text keep
// their case. An unknown option with its value, CACHE 100, is passed over and the options after it
// still count.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorConnectTest,
    ::testing::Values(
        TConnectCase{"unquoted_password_last_is_upper_cased", "USER 'sysdba' PASSWORD masterkey;", "sysdba",
                     "MASTERKEY", ""},
        TConnectCase{"space_before_terminator_keeps_case", "USER 'sysdba' PASSWORD masterkey ;", "sysdba",
                     "masterkey", ""},
        TConnectCase{"quoted_password_last_keeps_case", "USER 'sysdba' PASSWORD 'masterkey';", "sysdba",
                     "masterkey", ""},
        TConnectCase{"role_after_password", "user sysdba password \"masterkey\" role r1;", "sysdba", "masterkey",
                     "R1"},
        TConnectCase{"unknown_option_changes_nothing", "USER 'u' CACHE 100 PASSWORD 'p' ;", "u", "p", ""},
        TConnectCase{"no_options", ";", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The options must reach the server: the page size and character set are read back from the new
// database, and the user from the connection object.
TEST_F(ExecutorTest, CreateDatabaseOptionsReachTheServer)
{
    // LENGTH begins no option: passed over, the scan goes on.
    Run("CREATE DATABASE '" + Db() + "' USER 'SYSDBA' LENGTH 10 PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // The page size comes from the monitoring table of the database just created.
    EXPECT_EQ(Column("SELECT MON$PAGE_SIZE FROM MON$DATABASE"), std::vector<std::string>{"8192"});
    EXPECT_EQ(Column("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), std::vector<std::string>{"WIN1250"});
    EXPECT_EQ(script.Database()->UserName, "SYSDBA");
}

TEST_F(ExecutorTest, CreateDatabaseNameWithQuoteStaysOneLiteral)
{
    // DatabaseName holds a single quote; the file must be created under exactly that name, so the
    // quote must not end the literal early.
    script.DatabaseName = dir.File("o'brien.fdb");
    Run("CREATE DATABASE 'x.fdb';\nCREATE TABLE T (A INTEGER);");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_TRUE(std::filesystem::exists(dir.File("o'brien.fdb")));
}

TEST_F(ExecutorTest, DropDatabaseRemovesTheFile)
{
    // DROP DATABASE on the open connection must remove the file itself.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nDROP DATABASE;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_FALSE(std::filesystem::exists(Db()));
}

TEST_F(ExecutorTest, SetNamesDecidesTheConnectionCharacterSet)
{
    // The literal is UTF-8 bytes; only a UTF8 connection stores it as the
    // one letter it means.
    Run(Create() + "CREATE TABLE S (V VARCHAR(5) CHARACTER SET WIN1250);\nSET NAMES UTF8;\n"
                   "INSERT INTO S VALUES ('\xC5\x82');\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(Column("SELECT V FROM S"), std::vector<std::string>{"\xB3"});
}

TEST_F(ExecutorTest, SetNamesBeforeConnectAppliesToThatConnection)
{
    // T is not needed; S is created and committed by AUTODDL in a first run.
    Run(Create() + "CREATE TABLE S (V VARCHAR(5) CHARACTER SET WIN1250);");
    // SET NAMES comes before CONNECT in this run and must set the character set of the connection
    // CONNECT then opens.
    Run("SET NAMES UTF8;\n" + Connect() + "INSERT INTO S VALUES ('\xC5\x82');\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(script.Database()->CharSet, "UTF8");
    EXPECT_EQ(Column("SELECT V FROM S"), std::vector<std::string>{"\xB3"});
}

TEST_F(ExecutorTest, SqlDialectReconnectsWithTheNewDialect)
{
    // In dialect 1 a double-quoted text is a string; in dialect 3 a name.
    Run(Create() + "CREATE TABLE S (V VARCHAR(5));\nSET SQL DIALECT 1;\nINSERT INTO S VALUES (\"abc\");\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // The dialect set inside the run is not kept; SQLDialect is back to 3.
    EXPECT_EQ(script.SQLDialect, 3) << "the next run starts in the owner's dialect";
    EXPECT_EQ(Column("SELECT V FROM S"), std::vector<std::string>{"abc"});
    // The next run starts in dialect 3, where "abc" names a column, so the INSERT must fail with
    // an unknown column.
    Run(Connect() + "INSERT INTO S VALUES (\"abc\");");
    ASSERT_EQ(executeErrors.size(), 1u);
    EXPECT_NE(executeErrors[0].error.find("Column unknown"), std::string::npos) << executeErrors[0].error;
}

// ---- Parameters and :BLOB

TEST_F(ExecutorTest, NamedParametersTakeTheHostsValues)
{
    // S is given Windows-1250 bytes that must be stored unchanged; B has no entry and stays null.
    parameters = {{"A", "7"}, {"S", "\xB3\xF3\xBF"}};
    Run(Create() + "CREATE TABLE P (A INTEGER, S VARCHAR(10), B INTEGER, C VARCHAR(5));\n"
                   "INSERT INTO P (A, S, B, C) VALUES (:A, :S, :B, ':A');\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // ':A' inside the quoted literal is text, so only three parameters are asked for.
    EXPECT_EQ(asked, std::vector<std::string>{"params A;S;B;"});
    EXPECT_EQ(Column("SELECT A || '|' || S || '|' || COALESCE(CAST(B AS VARCHAR(10)), 'null') || '|' || C FROM P"),
              std::vector<std::string>{"7|\xB3\xF3\xBF|null|:A"});
}

TEST_F(ExecutorTest, RepeatedStatementDoesNotReuseEarlierValues)
{
    // The first run has no values for :A, so both inserted rows are null.
    Run(Create() + "CREATE TABLE P (A INTEGER);\nINSERT INTO P VALUES (:A);\nINSERT INTO P VALUES (:A);\nCOMMIT;");
    parameters = {{"A", "1"}};
    // Sets A only on the first call and then clears the map, so the second INSERT must not get the
    // 1 that the first statement was given.
    script.OnParamCheck = [this](TpOrvFIBScript* sender, bool&) {
        if (!parameters.empty())
            sender->ParamByName("A")->SetAsString("1");
        parameters.clear();
    };
    Run(Connect() + "INSERT INTO P VALUES (:A);\nINSERT INTO P VALUES (:A);\nCOMMIT;");
    // With nulls shown as 0, three of the four rows are null and only one holds 1.
    EXPECT_EQ(Column("SELECT COALESCE(A, 0) FROM P ORDER BY 1"), (std::vector<std::string>{"0", "0", "0", "1"}));
}

TEST_F(ExecutorTest, BlobStatementLoadsTheNamedExternalFile)
{
    // 100000 bytes cycling through 0 to 250, zero bytes included, so any truncation or reordering
    // changes the data read back.
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    files["0A1B.HASH-NAME"] = bytes;
    // The quoted name with a dot and a dash is also the table and column name; only the name after
    // :BLOB is requested as a file.
    Run(Create() + "CREATE TABLE \"0A1B.HASH-NAME\" (\"0A1B.HASH-NAME\" BLOB SUB_TYPE BINARY, N INTEGER);\n"
                   "INSERT INTO \"0A1B.HASH-NAME\" (\"0A1B.HASH-NAME\", N) VALUES (:BLOB \"0A1B.HASH-NAME\", 1);\n"
                   "COMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // The blob request comes first, then the parameter check, which lists the parameter as BLOB.
    EXPECT_EQ(asked, (std::vector<std::string>{"blob 0A1B.HASH-NAME", "params BLOB;"}));
    EXPECT_EQ(Column("SELECT \"0A1B.HASH-NAME\" FROM \"0A1B.HASH-NAME\""), std::vector<std::string>{bytes});
}

TEST_F(ExecutorTest, BlobWithoutParamCheckRunsWithNull)
{
    // With no parameter check the executor requests no file, and the blob goes in as null although
    // a file of that name exists.
    script.OnParamCheck = nullptr;
    files["F"] = "data";
    Run(Create() + "CREATE TABLE F (B BLOB);\nINSERT INTO F VALUES (:BLOB \"F\");\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Column("SELECT B FROM F"), std::vector<std::string>{"<null>"});
}

TEST_F(ExecutorTest, LowerCaseBlobMarkerIsNotRecognised)
{
    files["F"] = "data";
    // ":blob" in lower case is no marker; the statement fails to execute and no file is requested.
    Run(Create() + "CREATE TABLE F (B BLOB);\nINSERT INTO F VALUES (:blob \"F\");\nCOMMIT;");
    EXPECT_EQ(executeErrors.size(), 1u);
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), "blob F") == asked.end());
}

TEST_F(ExecutorTest, MissingExternalFileGivesAnEmptyBlob)
{
    // An unknown name gives an empty stream, so the blob stored has length 0, not null.
    Run(Create() + "CREATE TABLE F (B BLOB);\nINSERT INTO F VALUES (:BLOB \"NOFILE\");\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(Column("SELECT OCTET_LENGTH(B) FROM F"), std::vector<std::string>{"0"});
}

TEST_F(ExecutorTest, BlobMarkerInsideALiteralOrACommentIsText)
{
    // A file x exists, so any marker wrongly taken from a literal or a comment would be requested
    // and logged.
    files["F"] = "data";
    files["x"] = "wrong";
    Run(Create() + "CREATE TABLE F (S VARCHAR(40), B BLOB);\n"
                   "INSERT INTO F (S) VALUES ('see :BLOB \"x\" here');\n"
                   "INSERT INTO F (S) VALUES ('c') /* :BLOB \"x\" */;\n"
                   "INSERT INTO F (S, B) VALUES (':BLOB \"x\" :A', :BLOB \"F\");\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // Only the marker outside literals and comments requests a file; the literal keeps its text,
    // ':A' included.
    EXPECT_EQ(asked, (std::vector<std::string>{"blob F", "params BLOB;"}));
    EXPECT_EQ(Column("SELECT S || '|' || COALESCE(CAST(B AS VARCHAR(10)), 'null') FROM F ORDER BY S"),
              (std::vector<std::string>{":BLOB \"x\" :A|data", "c|null", "see :BLOB \"x\" here|null"}));
}

// A host without the file stops the run inside the request: the statement
// is not executed and the step's uncommitted work goes with the run.
TEST_F(ExecutorTest, HostStoppingTheRunInABlobRequestExecutesNothing)
{
    // Stops the run from inside the request, before the INSERT with the blob executes.
    script.OnBlobFileRequest = [this](TpOrvFIBScript* sender, std::string name, TStream&) {
        asked.push_back("blob " + name);
        sender->Stop();
    };
    Run(Create() + "CREATE TABLE F (A INTEGER, B BLOB);\nINSERT INTO F VALUES (1, NULL);\n"
                   "INSERT INTO F VALUES (2, :BLOB \"NOFILE\");\nINSERT INTO F VALUES (3, NULL);\nCOMMIT;");
    // A stop is no error. T stays empty because the earlier INSERT of 1 was never committed, yet
    // Uncommitted reports it as left open.
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(asked, (std::vector<std::string>{"blob NOFILE"}));
    EXPECT_TRUE(Column("SELECT A FROM F").empty());
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(parsed.back().text, "INSERT INTO F VALUES (1, NULL)") << "the stopped statement is not reported done";
    EXPECT_TRUE(script.Uncommitted());
}

TEST_F(ExecutorTest, SelCheckKeepsTheLineBreaksOfItsQuery)
{
    // The first check carries a line comment and a newline before WHERE 1 = 0, so it finds no row
    // and 1 is skipped; the second finds a row across two lines; the third keeps lower case
    // because a blank comes before the terminator.
    Run(Create() + "CREATE TABLE T (A INTEGER);\n"
                   "$IFCHECK SEL SELECT 1 FROM RDB$DATABASE -- note\nWHERE 1 = 0;\nINSERT INTO T VALUES (1);\n$ENDIF;\n"
                   "$IFCHECK SEL SELECT 1\n  FROM rdb$database;\nINSERT INTO T VALUES (2);\n$ENDIF;\n"
                   "$IFCHECK SEL SELECT 1 FROM rdb$database ;\nINSERT INTO T VALUES (3);\n$ENDIF;\nCOMMIT;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // Lines of a check query are joined with CR LF, and an unquoted last word touching the
    // terminator is upper-cased; each query ends with a blank.
    EXPECT_EQ(asked, (std::vector<std::string>{"sel SELECT 1 FROM RDB$DATABASE -- note\r\nWHERE 1 = 0 ",
                                               "sel SELECT 1\r\n  FROM RDB$DATABASE ",
                                               "sel SELECT 1 FROM rdb$database "}));
    EXPECT_EQ(ValuesOfT(), (std::vector<std::string>{"2", "3"}));
}

TEST_F(ExecutorTest, CreateDatabaseOptionsGoAsWritten)
{
    // An equals sign, a line break and a lower-case character set name must still reach the server
    // as written.
    Run("CREATE DATABASE '" + Db() + "' PAGE_SIZE = 8192\n  DEFAULT CHARACTER SET win1250;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(Column("SELECT MON$PAGE_SIZE FROM MON$DATABASE"), std::vector<std::string>{"8192"});
    EXPECT_EQ(Column("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), std::vector<std::string>{"WIN1250"});
}

// Whatever a run sets for itself is gone when the next one starts.
TEST_F(ExecutorTest, NothingARunSetsReachesTheNextRun)
{
    // The run turns AUTODDL off, sets UTF8 names and dialect 1, and ends with a $IFNDEF block open
    // and "^" as terminator, followed by an unclosed $IFDEF.
    Run(Create() + "CREATE TABLE T (A INTEGER, S VARCHAR(5));\nSET AUTODDL OFF;\nSET NAMES UTF8;\n"
                   "SET SQL DIALECT 1;\n$IFNDEF A;\nSET TERM ^ ;\n$IFDEF A^");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // Each of these is back to the value the run started from: AUTODDL on, dialect 3, terminator
    // ";", no open block.
    EXPECT_TRUE(script.AutoDDL);
    EXPECT_EQ(script.SQLDialect, 3);
    EXPECT_EQ(script.Terminator(), ";");
    EXPECT_EQ(script.Parser().Terminator, ";");
    EXPECT_TRUE(script.Blocks().empty());

    // In dialect 3 "A" names the column A, so S gets the text of A, giving "1|1".
    Run(Connect() + "CREATE TABLE U (A INTEGER);\nINSERT INTO T (A, S) VALUES (1, 'abc');\n"
                    "UPDATE T SET S = \"A\";\nCOMMIT;");
    EXPECT_TRUE(parseErrors.empty()) << Errors(parseErrors);
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_TRUE(TableExists("U")) << "DDL committed by AUTODDL again";
    EXPECT_EQ(Column("SELECT A || '|' || S FROM T"), (std::vector<std::string>{"1|1"}))
        << "dialect 3: a double-quoted word is a name";
    // SET NAMES of the earlier run must not reach the new connection: its character set stays
    // empty.
    EXPECT_EQ(script.Database()->CharSet, "");
}

TEST_F(ExecutorTest, OwnersSettingsAreWhereEachRunStarts)
{
    Run(Create() + "CREATE TABLE T (A INTEGER);");
    // Set directly on the executor and not through Run, which would reset the terminator to ";".
    script.AutoDDL = false;
    script.SetTerminator("^");
    // The CONNECT ends at "^" on the next line; the run itself turns AUTODDL on and the terminator
    // back to ";", so U is committed at once without any COMMIT.
    script.SetScript(Lines(Connect() + "^\nSET AUTODDL ON^\nSET TERM ; ^\nCREATE TABLE U (A INTEGER);"));
    script.ExecuteScript();
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_TRUE(TableExists("U"));
    // After the run the owner's values, AUTODDL off and "^", are in place again.
    EXPECT_FALSE(script.AutoDDL);
    EXPECT_EQ(script.Terminator(), "^");
    EXPECT_EQ(script.Parser().Terminator, "^");
}

struct TUncommittedCase {
    const char* name;
    // Runs after T is created and committed.
    std::string body;
    // Expected value of Uncommitted after the run.
    bool uncommitted;
};

// Prints only the case name when a case fails.
void PrintTo(const TUncommittedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture and database.
class ExecutorUncommittedTest : public ExecutorTest, public ::testing::WithParamInterface<TUncommittedCase> {};

TEST_P(ExecutorUncommittedTest, TellsWhetherTheRunLeftWorkUncommitted)
{
    // The COMMIT before the body leaves nothing open, so only the body decides the result.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nCOMMIT;\n" + GetParam().body);
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(script.Uncommitted(), GetParam().uncommitted);
}

// A SELECT and DDL committed by AUTODDL leave nothing open; DDL with AUTODDL off, or any write
// after the last COMMIT, does.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorUncommittedTest,
    ::testing::Values(TUncommittedCase{"nothing_after_commit", "", false},
                      TUncommittedCase{"insert_committed", "INSERT INTO T VALUES (1);\nCOMMIT;", false},
                      TUncommittedCase{"insert_left", "INSERT INTO T VALUES (1);", true},
                      TUncommittedCase{"insert_rolled_back", "INSERT INTO T VALUES (1);\nROLLBACK;", false},
                      TUncommittedCase{"select_only", "SELECT A FROM T;", false},
                      TUncommittedCase{"autoddl_ddl", "CREATE TABLE U (A INTEGER);", false},
                      TUncommittedCase{"ddl_without_autoddl", "SET AUTODDL OFF;\nCREATE TABLE U (A INTEGER);", true},
                      TUncommittedCase{"commit_then_more", "INSERT INTO T VALUES (1);\nCOMMIT;\nDELETE FROM T;",
                                       true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Statements that return rows

struct TRowsCase {
    // Also the suffix of the test's name.
    const char* name;
    std::string body; // after a table T (A INTEGER), a sequence G and the procedures below, all committed
    std::vector<std::string> values; // of T afterwards
    std::string generator;           // G afterwards
    std::int32_t errorLine;          // 0: no error
    bool uncommitted;                // at the end of a run without errors
};
// Prints only the case name when a case fails.
void PrintTo(const TRowsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture and database.
class ExecutorRowsTest : public ExecutorTest, public ::testing::WithParamInterface<TRowsCase> {};

// The work and the errors of a statement that returns rows happen while its
// rows are fetched; they count as the statement's own, as the server's own
// tool has them.
TEST_P(ExecutorRowsTest, EveryRowIsFetchedSoItsWorkAndErrorsHappen)
{
    const TRowsCase& c = GetParam();
    // P_INS inserts and returns one row per value up to K; P_FAIL returns a row and then divides
    // by zero before its second; P_OUT inserts its input and returns it without suspending. All
    // are committed before the run under test.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nCREATE SEQUENCE G;\nSET TERM ^ ;\n"
        "CREATE PROCEDURE P_INS (K INTEGER) RETURNS (N INTEGER) AS BEGIN N = 0; WHILE (N < K) DO BEGIN "
        "N = N + 1; INSERT INTO T VALUES (:N); SUSPEND; END END^\n"
        "CREATE PROCEDURE P_FAIL RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; N = 1 / 0; SUSPEND; END^\n"
        "CREATE PROCEDURE P_OUT (V INTEGER) RETURNS (W INTEGER) AS BEGIN INSERT INTO T VALUES (:V); W = V; END^\n"
        "SET TERM ; ^\nCOMMIT;");
    // The setup run must succeed or nothing below means anything.
    ASSERT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    // CONNECT is the first line, so the body starts on the second.
    Run(Connect() + c.body);
    EXPECT_TRUE(parseErrors.empty()) << Errors(parseErrors);
    // Uncommitted is checked only for runs without errors; after an error the run has rolled back.
    if (c.errorLine == 0) {
        EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
        EXPECT_EQ(script.Uncommitted(), c.uncommitted);
    } else {
        ASSERT_EQ(executeErrors.size(), 1u) << Errors(executeErrors);
        EXPECT_EQ(executeErrors[0].line, c.errorLine);
    }
    EXPECT_EQ(ValuesOfT(), c.values);
    // GEN_ID with 0 reads the sequence without moving it; a sequence is not undone by a rollback,
    // so it shows how many rows were fetched even when the run failed.
    EXPECT_EQ(Column("SELECT GEN_ID(G, 0) FROM RDB$DATABASE"), std::vector<std::string>{c.generator});
}

// A procedure's inserts happen only as its rows are fetched, and are uncommitted until a COMMIT.
// The division error of the fourth line, or of P_FAIL's second row, is reported on the statement's
// line. The sequence moves once per fetched row: twice for two rows of T, 1000 and 7 for one row
// each.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorRowsTest,
    ::testing::Values(
        TRowsCase{"selectable_procedure_that_writes", "SELECT N FROM P_INS(3);\nCOMMIT;", {"1", "2", "3"}, "0", 0,
                  false},
        TRowsCase{"its_writes_are_uncommitted_work", "SELECT N FROM P_INS(1);", {}, "0", 0, true},
        TRowsCase{"a_query_that_writes_nothing_leaves_nothing", "SELECT N FROM P_INS(0);\nSELECT A FROM T;", {},
                  "0", 0, false},
        TRowsCase{"execute_block_that_suspends",
                  "SET TERM ^ ;\nEXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN N = 0; WHILE (N < 4) DO BEGIN "
                  "N = N + 1; INSERT INTO T VALUES (:N * 10); SUSPEND; END END^\nSET TERM ; ^\nCOMMIT;",
                  {"10", "20", "30", "40"}, "0", 0, false},
        TRowsCase{"generator_in_a_query", "SELECT GEN_ID(G, 1000) FROM RDB$DATABASE;", {}, "1000", 0, false},
        TRowsCase{"generator_once_per_row",
                  "INSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\nSELECT NEXT VALUE FOR G FROM T;\nCOMMIT;",
                  {"1", "2"}, "2", 0, false},
        TRowsCase{"common_table_expression", "WITH X AS (SELECT GEN_ID(G, 7) V FROM RDB$DATABASE) SELECT V FROM X;",
                  {}, "7", 0, false},
        TRowsCase{"division_by_zero_while_fetching", "INSERT INTO T VALUES (1);\nCOMMIT;\nSELECT 1/0 FROM RDB$DATABASE;",
                  {"1"}, "0", 4, false},
        TRowsCase{"error_in_a_later_row", "SELECT N FROM P_FAIL;", {}, "0", 2, false},
        TRowsCase{"execute_procedure_with_outputs", "EXECUTE PROCEDURE P_OUT 5;\nCOMMIT;", {"5"}, "0", 0, false},
        TRowsCase{"insert_returning", "INSERT INTO T VALUES (6) RETURNING A;\nCOMMIT;", {"6"}, "0", 0, false},
        TRowsCase{"update_or_insert_returning",
                  "UPDATE OR INSERT INTO T (A) VALUES (8) MATCHING (A) RETURNING A;\nCOMMIT;", {"8"}, "0", 0,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A new connection inside a step

struct TReconnectCase {
    const char* name;
    // Text may hold <db>, replaced by the database's path before the run.
    std::string body; // after CONNECT on line 1 to a database with a committed table T
    std::vector<std::string> values;
    // Script lines count from the CONNECT on the first line.
    std::vector<std::string> said; // "line: statement" of each rollback the executor reported
};
// Prints only the case name when a case fails.
void PrintTo(const TReconnectCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture and database.
class ExecutorReconnectTest : public ExecutorTest, public ::testing::WithParamInterface<TReconnectCase> {};

TEST_P(ExecutorReconnectTest, RollbackBeforeANewConnectionIsReported)
{
    const TReconnectCase& c = GetParam();
    // A first run creates the database and T, committed by AUTODDL.
    Run(Create() + "CREATE TABLE T (A INTEGER);");
    Run(Connect() + ReplaceAll(c.body, "<db>", Db()));
    EXPECT_TRUE(parseErrors.empty()) << Errors(parseErrors);
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    std::vector<std::string> said;
    for (const auto& r : reconnectRollbacks)
        said.push_back(std::to_string(r.line) + ": " + ReplaceAll(r.text, Db(), "<db>"));
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(ValuesOfT(), c.values);
}

// A rollback is reported only when uncommitted work is dropped: SET NAMES, a different dialect,
// CONNECT and CREATE DATABASE do so, the same dialect keeps the connection, and nothing is
// reported after a COMMIT or ROLLBACK. In each_time the third SET NAMES drops nothing, since the
// INSERT of 2 went with the second. Work done while fetching an EXECUTE BLOCK counts.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorReconnectTest,
    ::testing::Values(
        TReconnectCase{"set_names", "INSERT INTO T VALUES (1);\nSET NAMES WIN1250;\nINSERT INTO T VALUES (2);\nCOMMIT;",
                       {"2"}, {"3: SET NAMES WIN1250"}},
        TReconnectCase{"other_dialect", "INSERT INTO T VALUES (1);\nSET SQL DIALECT 1;\nCOMMIT;", {},
                       {"3: SET SQL DIALECT 1"}},
        TReconnectCase{"same_dialect_keeps_the_connection", "INSERT INTO T VALUES (1);\nSET SQL DIALECT 3;\nCOMMIT;",
                       {"1"}, {}},
        TReconnectCase{"connect", "INSERT INTO T VALUES (1);\n\nCONNECT '<db>' PASSWORD 'tajne';\nCOMMIT;", {},
                       {"4: CONNECT '<db>' PASSWORD '***'"}},
        TReconnectCase{"create_database",
                       "INSERT INTO T VALUES (1);\nCREATE DATABASE '<db>2';\nCOMMIT;", {},
                       {"3: CREATE DATABASE '<db>2'"}},
        TReconnectCase{"committed_work_is_not_said", "INSERT INTO T VALUES (1);\nCOMMIT;\nSET NAMES WIN1250;", {"1"},
                       {}},
        TReconnectCase{"rolled_back_work_is_not_said", "INSERT INTO T VALUES (1);\nROLLBACK;\nSET NAMES WIN1250;", {},
                       {}},
        TReconnectCase{"a_query_that_wrote",
                       "SET TERM ^ ;\nEXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN INSERT INTO T VALUES (3); N = 1; "
                       "SUSPEND; END^\nSET TERM ; ^\nSET NAMES WIN1250;",
                       {}, {"5: SET NAMES WIN1250"}},
        TReconnectCase{"each_time", "INSERT INTO T VALUES (1);\nSET NAMES WIN1250;\nINSERT INTO T VALUES (2);\n"
                                    "SET NAMES UTF8;\nSET NAMES WIN1250;",
                       {}, {"3: SET NAMES WIN1250", "5: SET NAMES UTF8"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecutorTest, ReconnectRollbackLeavesNoUncommittedWorkBehind)
{
    // All in one run: the INSERT is dropped by the new connection SET NAMES opens, and nothing is
    // left for the end of the run.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nSET NAMES WIN1250;");
    EXPECT_EQ(reconnectRollbacks.size(), 1u);
    EXPECT_FALSE(script.Uncommitted()) << "the end of the step has nothing left to roll back";
}

// ---- What a step that stopped had committed

struct TCommittedCase {
    const char* name;
    // Can hold <other>, replaced by a second database's path in the folder.
    std::string body; // line 1 connects to a database with a committed table T
    // Line of the last point where the run's work was committed; 0 when none.
    std::int32_t committedTo;
};
// Prints only the case name when a case fails.
void PrintTo(const TCommittedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture and database.
class ExecutorCommittedTest : public ExecutorTest, public ::testing::WithParamInterface<TCommittedCase> {};

TEST_P(ExecutorCommittedTest, KnowsTheLineUpToWhichWorkIsCommitted)
{
    Run(Create() + "CREATE TABLE T (A INTEGER);");
    // An INSERT into a missing table is appended so every case ends on an execute error, after
    // which the committed line is read.
    Run(Connect() + ReplaceAll(GetParam().body, "<other>", dir.File("other.fdb")) + "\nINSERT INTO BRAK VALUES (1);");
    ASSERT_EQ(executeErrors.size(), 1u) << Errors(executeErrors);
    EXPECT_EQ(script.CommittedToLine(), GetParam().committedTo);
}

// A COMMIT counts on its own line, blank lines included, so COMMIT WORK on the fifth line gives 5.
// DDL under AUTODDL counts only when no uncommitted work came before it. With AUTODDL off, the
// DROP after the COMMIT does not move the mark. CREATE DATABASE counts on its line.
INSTANTIATE_TEST_SUITE_P(
    Executor, ExecutorCommittedTest,
    ::testing::Values(TCommittedCase{"nothing", "INSERT INTO T VALUES (1);", 0},
                      TCommittedCase{"a_commit", "INSERT INTO T VALUES (1);\nCOMMIT;\nINSERT INTO T VALUES (2);", 3},
                      TCommittedCase{"the_last_commit", "COMMIT;\nINSERT INTO T VALUES (1);\n\nCOMMIT WORK;", 5},
                      TCommittedCase{"a_rollback_commits_nothing", "INSERT INTO T VALUES (1);\nROLLBACK;", 0},
                      TCommittedCase{"ddl_under_autoddl_with_nothing_before_it",
                                     "COMMIT;\nCREATE TABLE U (A INTEGER);\nINSERT INTO U VALUES (1);", 3},
                      TCommittedCase{"ddl_under_autoddl_after_uncommitted_work",
                                     "INSERT INTO T VALUES (1);\nCREATE TABLE U (A INTEGER);", 0},
                      TCommittedCase{"ddl_without_autoddl_waits_for_commit",
                                     "SET AUTODDL OFF;\nCREATE TABLE U (A INTEGER);\nCOMMIT;\nDROP TABLE U;", 4},
                      TCommittedCase{"create_database", "CREATE DATABASE '<other>';", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The runner's view

TEST_F(ExecutorTest, FreeDatabaseForgetsTheConnection)
{
    // The first run leaves Database() set; FreeDatabase must clear both the connection and the
    // transaction.
    Run(Create() + "CREATE TABLE T (A INTEGER);");
    ASSERT_NE(script.Database(), nullptr);
    script.FreeDatabase();
    EXPECT_EQ(script.Database(), nullptr);
    EXPECT_EQ(script.Transaction(), nullptr);
    // With the connection forgotten, a run without CONNECT has nothing to execute on and fails.
    Run("INSERT INTO T VALUES (1);");
    EXPECT_EQ(executeErrors.size(), 1u);
    Run(Connect() + "INSERT INTO T VALUES (1);\nCOMMIT;");
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"1"});
}

TEST_F(ExecutorTest, DirectiveBeforeConnectInALaterRunIsNoError)
{
    // A is defined, so the block runs; the definition check must need no connection, since it
    // comes before CONNECT.
    definitions = {"A"};
    Run(Create() + "CREATE TABLE T (A INTEGER);");
    Run("$IFDEF A;\n" + Connect() + "INSERT INTO T VALUES (1);\nCOMMIT;\n$ENDIF;");
    EXPECT_TRUE(executeErrors.empty()) << Errors(executeErrors);
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"1"});
}

} // namespace

// A stop asked for at any moment of a run: nothing after it starts, no
// COMMIT after it begins, the run ends on the client's "cancelled" error
// with the uncommitted work rolled back. Each row stops the script at one
// moment, from the event the executor raises there or from another thread.
struct TStopCase {
    const char* name;
    // CONNECT comes first, so body statements are reported from the second onward.
    std::string body; // after CONNECT; T holds 1 before it
    // Sets the stop for the case: cancels at once, or fills the OnParse or blob-request hook that
    // the test calls after its own logging.
    std::function<void(TpOrvFIBScript&, std::function<void()>& onParse, std::function<void()>& onBlob)> arm;
    // Values of T afterwards, sorted.
    std::vector<std::string> rows; // of T afterwards
    // After this statement another thread stops the script 200 ms later,
    // as a signal's watcher does (0: none).
    int threadAfterStatement = 0;
};
// Prints only the case name when a case fails.
void PrintTo(const TStopCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture and database.
class ExecutorStopTest : public ExecutorTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(ExecutorStopTest, NothingAfterTheStopRunsOrCommits)
{
    const TStopCase& c = GetParam();
    // T starts with 1 committed; B receives the large blob in the upload case.
    Run(Create() + "CREATE TABLE T (A INTEGER, B BLOB SUB_TYPE 0);\nINSERT INTO T (A) VALUES (1);\nCOMMIT;");
    ASSERT_EQ(Errors(executeErrors), "");
    // A 4 MiB file, so the upload case has real data to send.
    files["BIG"] = std::string(4u << 20, 'x');
    std::function<void()> onParse, onBlob;
    // Each handler is wrapped, not replaced, so the fixture's logging goes on and the case's hook
    // runs after it.
    const auto parse = script.OnParse;
    script.OnParse = [&](void* sender, TOrvFIBParseKind kind, std::string text) {
        parse(sender, kind, text);
        if (onParse)
            onParse();
    };
    const auto blob = script.OnBlobFileRequest;
    script.OnBlobFileRequest = [&](TpOrvFIBScript* sender, std::string name, TStream& stream) {
        blob(sender, name, stream);
        if (onBlob)
            onBlob();
    };
    // Armed before the thread case fills onParse, so the thread's hook replaces any hook arm set.
    c.arm(script, onParse, onBlob);
    std::thread canceller;
    int statements = 0;
    // Counts reported statements; once the chosen one is reported, a thread waits 200 ms and
    // cancels, meant to fall inside the long fetch that follows.
    if (c.threadAfterStatement > 0)
        onParse = [&] {
            if (++statements == c.threadAfterStatement)
                canceller = std::thread([this] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    script.Cancel();
                });
        };
    Run(Connect() + c.body);
    // Joined before the checks so the thread cannot outlive the script it cancels.
    if (canceller.joinable())
        canceller.join();
    ASSERT_EQ(executeErrors.size(), 1u) << Errors(executeErrors);
    // Every stop must end as one execute error whose text holds "cancelled".
    EXPECT_NE(executeErrors[0].error.find("cancelled"), std::string::npos) << executeErrors[0].error;
    // The stop stays in force until reset, so it is cleared before the checks.
    script.ResetCancel();
    EXPECT_EQ(ValuesOfT(), c.rows);
}

// Stops at the n-th statement the executor reports (counted from 1).
auto StopAtStatement(int n)
{
    // The count lives in a shared_ptr because the lambda is not mutable and every copy of it must
    // share one count. Example: with n = 3, the CONNECT and two INSERTs are reported before the
    // cancel, so a following COMMIT never runs.
    return [n](TpOrvFIBScript& s, std::function<void()>& onParse, std::function<void()>&) {
        auto count = std::make_shared<int>(0);
        onParse = [&s, count, n] {
            if (++*count == n)
                s.Cancel();
        };
    };
}

// Expected rows follow from where the stop falls: before the COMMIT only 1 remains; stopping at
// the third statement of before_a_second_connect comes after its COMMIT, so 2 stays; the blob case
// cancels during the upload of the second INSERT; the fetching case cancels from another thread
// during a four-way cross join.
const TStopCase kStopCases[] = {
    {"before_commit", "INSERT INTO T (A) VALUES (2);\nINSERT INTO T (A) VALUES (3);\nCOMMIT;", StopAtStatement(3),
     {"1"}},
    {"between_statements", "INSERT INTO T (A) VALUES (2);\nINSERT INTO T (A) VALUES (3);\nCOMMIT;",
     StopAtStatement(2), {"1"}},
    {"before_connect", "INSERT INTO T (A) VALUES (2);\nCOMMIT;",
     [](TpOrvFIBScript& s, auto&, auto&) { s.Cancel(); }, {"1"}},
    {"before_a_second_connect", "INSERT INTO T (A) VALUES (2);\nCOMMIT;\nCONNECT 'x';\nINSERT INTO T (A) VALUES (3);\nCOMMIT;",
     StopAtStatement(3), {"1", "2"}},
    {"before_a_blob_upload", "INSERT INTO T (A) VALUES (2);\nINSERT INTO T (A, B) VALUES (3, :BLOB \"BIG\");\nCOMMIT;",
     [](TpOrvFIBScript& s, auto&, std::function<void()>& onBlob) { onBlob = [&s] { s.Cancel(); }; }, {"1"}},
    {"while_fetching",
     "INSERT INTO T (A) VALUES (2);\nSELECT A.RDB$TYPE FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D;\nCOMMIT;",
     [](TpOrvFIBScript&, auto&, auto&) {}, {"1"}, 2},
};

// Cases come from the table above, named by their name field.
INSTANTIATE_TEST_SUITE_P(Table, ExecutorStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecutorTest, AStopOfAnEarlierRunEndsWithItsReset)
{
    // An ordinary run first creates the database and T.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nCOMMIT;");
    // A stop requested and reset between runs must leave the next run to insert and commit
    // normally.
    script.Cancel();
    script.ResetCancel();
    Run(Connect() + "INSERT INTO T (A) VALUES (5);\nCOMMIT;");
    EXPECT_EQ(Errors(executeErrors), "");
    EXPECT_EQ(ValuesOfT(), std::vector<std::string>{"5"});
}

// A $IFCHECK SEL query is a query of the step: a failure is an execution
// error on its line (never a condition answered false), and all its rows
// are fetched, so that what it does happens whole; its first row decides.
struct TCheckQueryCase {
    const char* name;
    // Placed on the second line of the script, right after CONNECT.
    std::string check;     // the directive's line
    bool fails;            // an execution error on the check's line
    // Only checked when the run succeeds.
    std::string generator; // G afterwards ("" when the run failed)
};
// Prints only the case name when a case fails.
void PrintTo(const TCheckQueryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture and database.
class ExecutorCheckQueryTest : public ExecutorTest, public ::testing::WithParamInterface<TCheckQueryCase> {};

TEST_P(ExecutorCheckQueryTest, FailsAsAStatementAndRunsToTheEnd)
{
    const TCheckQueryCase& c = GetParam();
    // N gets 2000 rows from a cross join of a system table limited with ROWS, so a check query
    // over N fetches 2000 rows.
    Run(Create() + "CREATE TABLE T (A INTEGER);\nCREATE TABLE N (K INTEGER);\nCREATE SEQUENCE G;\n"
                   "INSERT INTO N SELECT 1 FROM RDB$TYPES A, RDB$TYPES B ROWS 2000;\nCOMMIT;");
    ASSERT_EQ(Errors(executeErrors), "");
    // The check opens a block around the INSERT of 1; the INSERT of 2 and the COMMIT follow the
    // block.
    Run(Connect() + c.check + "\nINSERT INTO T VALUES (1);\n$ENDIF;\nINSERT INTO T VALUES (2);\nCOMMIT;");
    if (c.fails) {
        ASSERT_EQ(executeErrors.size(), 1u);
        EXPECT_EQ(executeErrors[0].line, 2);
        // A failed check ends the step: neither INSERT stays, not even the one after the block.
        EXPECT_TRUE(ValuesOfT().empty()) << "the step went on after its check failed";
        return;
    }
    EXPECT_EQ(Errors(executeErrors), "");
    // The sequence shows how many rows of the check query were fetched.
    EXPECT_EQ(Column("SELECT GEN_ID(G, 0) FROM RDB$DATABASE"), std::vector<std::string>{c.generator});
}

// In error_on_a_later_row the divisor reaches 0 on the thousandth row, so only fetching past the
// first row raises the error. every_row_fetched leaves G at 2000 although the first row alone
// decides. A query with no rows is false and moves nothing.
const TCheckQueryCase kCheckQueryCases[] = {
    {"misspelt_table", "$IFNCHECK SEL SELECT 1 FROM NIE_MA_TAKIEJ;", true, ""},
    {"division_by_zero", "$IFNCHECK SEL SELECT 1/0 FROM RDB$DATABASE;", true, ""},
    {"error_on_a_later_row", "$IFCHECK SEL SELECT 1000 / (1000 - GEN_ID(G, 1)) FROM N;", true, ""},
    {"every_row_fetched", "$IFCHECK SEL SELECT GEN_ID(G, 1) FROM N;", false, "2000"},
    {"no_row_is_false", "$IFCHECK SEL SELECT GEN_ID(G, 1) FROM N WHERE 1 = 0;", false, "0"},
};

// Cases come from the table above, named by their name field.
INSTANTIATE_TEST_SUITE_P(Table, ExecutorCheckQueryTest, ::testing::ValuesIn(kCheckQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });
