/*
 * Tests how TOrvFIBSQLParser walks a script: each statement goes out through OnParse, each error
 * through OnError, and SetPaused stops and resumes the walk; INPUT is tested separately.
 * TParserRecorder, attached to a parser, logs events as "Kind@line text" or "error@line message |
 * text". The ParserPause fixture wraps the recorder's error handler so every error also pauses,
 * and the tests show that SetPaused(false) parses the rest of the script before it returns.
 * ParserInput runs each test in a fresh temporary current folder, because INPUT names are resolved
 * against it.
 */
#include "script/OrvFIBSQLParser.h"
#include "script/ParserTestSupport.h"
#include "support/Stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using namespace krk;
using namespace krk::test;
using Log = std::vector<std::string>;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

// An owner that behaves like the script executor: every error pauses.
class ParserPause : public testing::Test {
protected:
    void SetUp() override
    {
        // Attach comes first so that parser.OnError already holds the recorder's handler; the copy
        // captured by value is called before pausing, and reversing the order would lose the
        // recording.
        recorder.Attach(parser);
        auto record = parser.OnError;
        parser.OnError = [this, record](void* sender, std::string error, std::string text, std::int32_t line) {
            record(sender, error, text, line);
            parser.SetPaused(true);
        };
    }

    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
};

TEST_F(ParserPause, StopsAfterTheStatementAndResumesInsideSetPaused)
{
    parser.SetScript(Lines("COMMIT;\nFOO;\nROLLBACK;\nCOMMIT;"));
    parser.Parse();
    EXPECT_TRUE(parser.Paused());
    EXPECT_EQ(recorder.Log, (Log{"Commit@1 COMMIT", "error@2 Invalid statement | FOO"}));

    // Resuming parses the rest of the script inside this call, so the log is complete once it
    // returns.
    parser.SetPaused(false);
    EXPECT_FALSE(parser.Paused());
    EXPECT_EQ(recorder.Log,
              (Log{"Commit@1 COMMIT", "error@2 Invalid statement | FOO", "Rollback@3 ROLLBACK", "Commit@4 COMMIT"}));
}

TEST_F(ParserPause, ResumingInsideTheErrorCallbackRunsTheRestThereOnce)
{
    // The executor's answer to an ignored error: pause, then resume at once.
    int depth = 0;
    Log where;
    parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
        where.push_back(text + " at depth " + std::to_string(depth));
    };
    parser.OnError = [&](void*, std::string error, std::string text, std::int32_t) {
        where.push_back(error + " at depth " + std::to_string(depth));
        parser.SetPaused(true);
        ++depth;
        parser.SetPaused(false);
        --depth;
    };
    parser.SetScript(Lines("COMMIT;\nFOO;\nROLLBACK;\nBAR;\nCOMMIT;"));
    parser.Parse();
    EXPECT_EQ(where,
              (Log{"COMMIT at depth 0",
                   "Invalid statement at depth 0",
                   "ROLLBACK at depth 1",
                   "Invalid statement at depth 1",
                   "COMMIT at depth 2"}));
}

TEST_F(ParserPause, SettingTheSameValueDoesNothing)
{
    parser.SetScript(Lines("COMMIT;\nROLLBACK;"));
    // Unpausing a parser that is not paused starts nothing.
    parser.SetPaused(false);
    EXPECT_TRUE(recorder.Log.empty());

    parser.SetPaused(true);
    parser.SetPaused(true);
    EXPECT_TRUE(parser.Paused());
    EXPECT_TRUE(recorder.Log.empty());

    // Only a change from paused to not paused resumes, and here it runs from the first line
    // because Parse was never called.
    parser.SetPaused(false);
    EXPECT_EQ(recorder.Log, (Log{"Commit@1 COMMIT", "Rollback@2 ROLLBACK"}));
}

TEST_F(ParserPause, ParseStartsAgainFromTheFirstLine)
{
    parser.SetScript(Lines("COMMIT;\nFOO;\nROLLBACK;"));
    parser.Parse();
    parser.Parse();
    EXPECT_EQ(recorder.Log,
              (Log{"Commit@1 COMMIT", "error@2 Invalid statement | FOO", "Commit@1 COMMIT",
                   "error@2 Invalid statement | FOO"}));
    EXPECT_TRUE(parser.Paused());
}

TEST_F(ParserPause, SetScriptRewindsWithoutParsing)
{
    parser.SetScript(Lines("FOO;\nCOMMIT;"));
    parser.Parse();
    // SetScript clears the pause and sets ScriptLine to 0 without producing any event.
    parser.SetScript(Lines("ROLLBACK;"));
    EXPECT_FALSE(parser.Paused());
    EXPECT_EQ(parser.ScriptLine(), 0);
    EXPECT_EQ(recorder.Log, (Log{"error@1 Invalid statement | FOO"}));
    parser.Parse();
    EXPECT_EQ(recorder.Log, (Log{"error@1 Invalid statement | FOO", "Rollback@1 ROLLBACK"}));
}

TEST_F(ParserPause, OwnerErrorsGoOutWithTheCurrentLine)
{
    parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
        if (kind == pkRollback)
            parser.ReportError("no opening block", "");
    };
    parser.SetScript(Lines("COMMIT;\n\nROLLBACK;\nCOMMIT;"));
    parser.Parse();
    EXPECT_EQ(recorder.Log, (Log{"error@3 no opening block | "}));
    EXPECT_TRUE(parser.Paused());
}

TEST(ParserErrors, UnclosedCommentIsReportedOnceEvenWhenNobodyPauses)
{
    // The open comment swallows the rest of the script, so ROLLBACK is never reported, and the
    // error is reported once even though nothing pauses.
    auto log = ParseAll("COMMIT;\n/* never closed\nROLLBACK;\n");
    EXPECT_EQ(log, (Log{"Commit@1 COMMIT", "error@2 Invalid Comment | "}));
}

TEST_F(ParserPause, UnclosedCommentDoesNotComeBackOnResume)
{
    parser.SetScript(Lines("COMMIT;\n/* never closed\nROLLBACK;"));
    parser.Parse();
    ASSERT_TRUE(parser.Paused());
    parser.SetPaused(false);
    // Resuming after the comment error reports nothing more.
    EXPECT_EQ(recorder.Log, (Log{"Commit@1 COMMIT", "error@2 Invalid Comment | "}));
}

TEST(ParserErrors, InvalidStatementsDoNotStopAnOwnerThatIgnoresThem)
{
    EXPECT_EQ(ParseAll("FOO;\nSET TERM;\nCOMMIT;"),
              (Log{"error@1 Invalid statement | FOO", "error@2 Invalid statement | SET TERM", "Commit@3 COMMIT"}));
}

TEST(ParserErrors, ExceptionFromACallbackLeavesParse)
{
    TOrvFIBSQLParser parser;
    int reports = 0;
    parser.OnParse = [&](void*, TOrvFIBParseKind, std::string) {
        if (++reports == 2)
            throw std::runtime_error("stop");
    };
    parser.SetScript(Lines("COMMIT;\nROLLBACK;\nCOMMIT;"));
    // The exception leaves Parse at the second report; the next Parse starts over and reports all
    // three statements, so the count goes from 10 to 13.
    EXPECT_THROW(parser.Parse(), std::runtime_error);
    EXPECT_EQ(reports, 2);
    reports = 10;
    parser.Parse();
    EXPECT_EQ(reports, 13);
}

TEST(ParserErrors, NoCallbacksAssignedIsFine)
{
    TOrvFIBSQLParser parser;
    parser.SetScript(Lines("FOO;\n/* open"));
    parser.Parse();
    EXPECT_EQ(parser.ScriptLine(), 2);
}

TEST(ParserErrors, BinaryGarbageEnds)
{
    // Every byte value, in lines of several shapes, with each kind of
    // opener left dangling.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    for (const char* tail : {"", "'", "\"", "/*", "/*/", ";", "*/"}) {
        TOrvFIBSQLParser parser;
        int events = 0;
        parser.OnParse = [&](void*, TOrvFIBParseKind, std::string) { ++events; };
        parser.OnError = [&](void*, std::string, std::string, std::int32_t) { ++events; };
        // Four lines: every byte followed by the tail, the tail followed by every byte, the tail
        // alone, and the upper 128 bytes with the tail.
        parser.SetScript({all + tail, tail + all, std::string(tail), all.substr(128) + tail});
        parser.Parse();
        EXPECT_LT(events, 100) << "tail " << tail;
        // ScriptLine 4 shows that the parse reached the end of every line without hanging, and
        // fewer than 100 events shows that it did not repeat.
        EXPECT_EQ(parser.ScriptLine(), 4);
    }
}

// INPUT names are relative to the process's current folder: each test runs
// in a temporary one.
class ParserInput : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "krk-parser-XXXXXX").string();
        // mkdtemp replaces the X's in place and returns null on failure.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        previous = fs::current_path();
        fs::current_path(folder);
        recorder.Attach(parser);
    }
    void TearDown() override
    {
        // The old folder is restored before the temporary one is removed, so the process is not
        // left in a deleted folder.
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories((folder / name).parent_path());
        // Subfolders are made first, since names such as sub/b.sql need them.
        WriteFileAtomically((folder / name).string(), bytes);
    }
    Log Run(const std::string& script)
    {
        parser.SetScript(Lines(script));
        parser.Parse();
        // The log builds up across calls, so it holds the events of every Run in the test.
        return recorder.Log;
    }

    fs::path folder;
    fs::path previous;
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
};

TEST_F(ParserInput, FileStatementsComeBeforeTheRestOfTheScript)
{
    Write("a.sql", "INSERT INTO T VALUES (1);\r\n\r\nINSERT INTO T VALUES (2);\r\n");
    // The file's statements carry the line number of the INPUT, 2, and its CRLF and blank lines
    // add no statements.
    EXPECT_EQ(Run("COMMIT;\nINPUT 'a.sql';\nCOMMIT;"),
              (Log{"Commit@1 COMMIT", "DML@2 INSERT INTO T VALUES (1)", "DML@2 INSERT INTO T VALUES (2)",
                   "Commit@3 COMMIT"}));
    // Once the file has been read, no input lines remain waiting.
    EXPECT_TRUE(parser.InputLines().empty());
}

TEST_F(ParserInput, LineBreaksOfAnyKind)
{
    Write("a.sql", "INSERT INTO T\nVALUES (1);\rCOMMIT;\r\nROLLBACK;");
    // LF, CR and CRLF each end a line in the file, and a statement spread over two lines comes out
    // joined with CRLF.
    EXPECT_EQ(Run("INPUT a.sql ;"),
              (Log{"DML@1 INSERT INTO T\r\nVALUES (1)", "Commit@1 COMMIT", "Rollback@1 ROLLBACK"}));
}

struct TInputCase {
    const char* Name;
    std::string Script;
    Log Expected;
};

void PrintTo(const TInputCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ParserInputName : public ParserInput, public testing::WithParamInterface<TInputCase> {};

TEST_P(ParserInputName, LoadsTheNamedFile)
{
    // a.sql and A.SQL hold different statements, so the result shows which name was read: ROLLBACK
    // means the name was upper-cased.
    Write("a.sql", "COMMIT;");
    Write("A.SQL", "ROLLBACK;");
    Write("lower.sql", "DELETE FROM LOWER;");
    Write("sub/b.sql", "DELETE FROM B;");
    Write("sub/Mixed.Sql", "DELETE FROM MIXED;");
    EXPECT_EQ(Run(GetParam().Script), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParserInputName,
    testing::Values(
        // The name is upper-cased as the last word before the terminator.
        TInputCase{"last_word_upper_cased", "INPUT a.sql;", {"Rollback@1 ROLLBACK"}},
        // A closing quote ends the word: the terminator stands in a word of its own.
        TInputCase{"closing_quote_keeps_case", "INPUT 'a.sql';", {"Commit@1 COMMIT"}},
        TInputCase{"space_before_terminator_keeps_case", "INPUT 'a.sql' ;", {"Commit@1 COMMIT"}},
        TInputCase{"double_quotes", "INPUT \"a.sql\" ;", {"Commit@1 COMMIT"}},
        TInputCase{"unquoted", "INPUT a.sql ;", {"Commit@1 COMMIT"}},
        TInputCase{"upper_cased_name_finds_the_file", "INPUT lower.sql;", {"DML@1 DELETE FROM LOWER"}},
        TInputCase{"subfolder_found_without_regard_to_case", "INPUT sub/mixed.sql;", {"DML@1 DELETE FROM MIXED"}},
        TInputCase{"relative_subfolder", "INPUT 'sub/b.sql' ;", {"DML@1 DELETE FROM B"}}),
    [](const testing::TestParamInfo<TInputCase>& info) { return std::string(info.param.Name); });

TEST_F(ParserInput, AbsoluteName)
{
    Write("abs.sql", "COMMIT;");
    // An absolute name is used as given, wherever the current folder is.
    EXPECT_EQ(Run("INPUT '" + (folder / "abs.sql").string() + "' ;"), (Log{"Commit@1 COMMIT"}));
}

TEST_F(ParserInput, NamesInsideAnInputFileAreRelativeToTheCurrentFolder)
{
    Write("sub/a.sql", "INPUT 'b.sql' ;");
    Write("b.sql", "COMMIT;");
    Write("sub/b.sql", "ROLLBACK;");
    // b.sql is looked up in the current folder and not beside sub/a.sql, so COMMIT comes out
    // rather than ROLLBACK.
    EXPECT_EQ(Run("INPUT 'sub/a.sql' ;"), (Log{"Commit@1 COMMIT"}));
}

// Each file resumes after the INPUT that it holds, at any depth, and what
// follows an INPUT on its own line comes after the file it names.
TEST_F(ParserInput, NestedInputResumesTheFileThatNamedIt)
{
    Write("a.sql", "INSERT INTO T VALUES (1);\nINPUT 'b.sql' ; INSERT INTO T VALUES (5);\nINSERT INTO T VALUES (6);");
    Write("b.sql", "INSERT INTO T VALUES (2);\nINPUT 'c.sql' ;\nINSERT INTO T VALUES (4);");
    Write("c.sql", "INSERT INTO T VALUES (3);");
    // The order from 1 to 6 and then ROLLBACK shows that each INPUT's file is finished before the
    // rest of the line or the file that named it; every event carries the script line of the
    // outermost INPUT.
    EXPECT_EQ(Run("INPUT 'a.sql' ; ROLLBACK;\nCOMMIT;"),
              (Log{"DML@1 INSERT INTO T VALUES (1)", "DML@1 INSERT INTO T VALUES (2)", "DML@1 INSERT INTO T VALUES (3)",
                   "DML@1 INSERT INTO T VALUES (4)", "DML@1 INSERT INTO T VALUES (5)", "DML@1 INSERT INTO T VALUES (6)",
                   "Rollback@1 ROLLBACK", "Commit@2 COMMIT"}));
}

// The end of a file ends the statement begun in it: it does not run on into
// the lines after the INPUT.
TEST_F(ParserInput, LastStatementOfAFileEndsWithTheFile)
{
    Write("a.sql", "INSERT INTO T VALUES (1)");
    // The unterminated insert ends with the file, so COMMIT is a statement of its own.
    EXPECT_EQ(Run("INPUT 'a.sql' ;\nCOMMIT;"), (Log{"DML@1 INSERT INTO T VALUES (1)", "Commit@2 COMMIT"}));
}

TEST_F(ParserInput, MissingFileIsReportedAndTheScriptGoesOn)
{
    Log log = Run("INPUT missing.sql;\nCOMMIT;");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[0], StartsWith("error@1 "));
    EXPECT_THAT(log[0], HasSubstr("MISSING.SQL"));
    EXPECT_THAT(log[0], testing::EndsWith(" | INPUT missing.sql"));
    EXPECT_EQ(log[1], "Commit@2 COMMIT");
    EXPECT_TRUE(parser.InputLines().empty());
}

TEST_F(ParserInput, FolderIsNoFile)
{
    fs::create_directories(folder / "dir");
    Log log = Run("INPUT dir ;\nCOMMIT;");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[0], StartsWith("error@1 "));
    EXPECT_EQ(log[1], "Commit@2 COMMIT");
}

TEST_F(ParserInput, DeviceIsNoFile)
{
    // A device that never ends is refused as a file, and its name appears in the error.
    Log log = Run("INPUT '/dev/zero' ;\nCOMMIT;");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[0], HasSubstr("/dev/zero"));
    EXPECT_EQ(log[1], "Commit@2 COMMIT");
}

TEST_F(ParserInput, FileReadingItselfAgainIsReportedOnce)
{
    Write("a.sql", "INSERT INTO T VALUES (1);\nINPUT 'b.sql' ;\n");
    Write("b.sql", "INSERT INTO T VALUES (2);\nINPUT a.sql;");
    // The unquoted name in b.sql is upper-cased to A.SQL and still matched to the a.sql being
    // read, so the cycle is reported once and parsing goes on with COMMIT.
    EXPECT_EQ(Run("INPUT 'a.sql' ;\nCOMMIT;"),
              (Log{"DML@1 INSERT INTO T VALUES (1)", "DML@1 INSERT INTO T VALUES (2)",
                   "error@1 Recursive INPUT: the file \"A.SQL\" is already being read | INPUT a.sql",
                   "Commit@2 COMMIT"}));
}

// Files that each read the next one twice double the work with every level:
// the loads of one script are bounded, the rest is refused.
TEST_F(ParserInput, LoadsOfOneScriptAreBounded)
{
    // Each of f0 to f13 reads the next file twice, so without a limit f14's COMMIT would be
    // reported 2^14 = 16384 times; the test requires fewer than 10000, a refusal message, and the
    // script still reaching ROLLBACK.
    for (int i = 0; i < 14; ++i) {
        const std::string next = "INPUT 'f" + std::to_string(i + 1) + ".sql' ;";
        Write("f" + std::to_string(i) + ".sql", next + "\n" + next);
    }
    Write("f14.sql", "COMMIT;");
    const Log log = Run("INPUT 'f0.sql' ;\nROLLBACK;");
    const auto commits = std::count(log.begin(), log.end(), "Commit@1 COMMIT");
    EXPECT_GT(commits, 0);
    EXPECT_LT(commits, 10000);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("Too many INPUT files") != std::string::npos;
    }));
    EXPECT_EQ(log.back(), "Rollback@2 ROLLBACK");
}

TEST_F(ParserInput, SameFileFromTheScriptTwiceIsNoCycle)
{
    Write("a.sql", "COMMIT;");
    Write("b.sql", "INPUT 'a.sql' ;");
    // The second INPUT on line 1 comes after the file the first one loaded.
    EXPECT_EQ(Run("INPUT 'a.sql' ; INPUT 'a.sql' ;\nINPUT 'b.sql' ;\nINPUT 'b.sql' ;"),
              (Log{"Commit@1 COMMIT", "Commit@1 COMMIT", "Commit@2 COMMIT", "Commit@3 COMMIT"}));
}
