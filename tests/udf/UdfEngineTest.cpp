// The functions declared by the shipped declarations file and called through
// SQL inside a real embedded engine.
#include "udf/FirebirdSandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace krk::test {
namespace {

struct SqlCase
{
    const char* name;
    const char* expression;
    std::optional<std::string> expected;
};

// Literals are Windows-1250 bytes; the database and the connection use NONE.
const SqlCase kSqlCases[] = {
    {"Win2IsoPolishWords", "WIN2ISO('za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1')",
     "za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1"},
    {"RoundTripPolishWords", "ISO2WIN(WIN2ISO('za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1'))",
     "za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
    {"Win2IsoEmpty", "WIN2ISO('')", ""},
    {"ChangeNonOverlapping", "CHANGESTRING('aaaa', 'aa', 'b')", "bb"},
    {"ChangeEmptyFind", "CHANGESTRING('abc', '', 'x')", "abc"},
    {"ChangeEmptyReplacement", "CHANGESTRING('abc', 'b', '')", "ac"},
    {"ChangeReplacementContainingFind", "CHANGESTRING('a', 'a', 'aa')", "aa"},
    {"CopyMiddle", "COPYSTRING('abcdef', 2, 3)", "bcd"},
    {"CopyStopsAtEnd", "COPYSTRING('abcdef', 5, 10)", "ef"},
    {"CopyPastEndIsNull", "COPYSTRING('abcdef', 7, 1)", std::nullopt},
    {"CopyStartZeroIsNull", "COPYSTRING('abcdef', 0, 2)", std::nullopt},
    {"CopyCountZeroIsNull", "COPYSTRING('abcdef', 1, 0)", std::nullopt},
    {"CopyNullIsTestedByIsNull", "IIF(COPYSTRING('abcdef', 7, 1) IS NULL, 1, 0)", "1"},
    {"LengthPolishWord", "LENGTHSTRING('za\xBF\xF3\xB3\xE6')", "6"},
    {"PosFound", "POSSTRING('cd', 'abcdcd')", "3"},
    {"PosAbsent", "POSSTRING('x', 'abc')", "0"},
    {"PosEmptySought", "POSSTRING('', 'abc')", "0"},
    {"PosCaseCounts", "POSSTRING('A', 'abc')", "0"},
    {"RandomOfOne", "RANDOM(1)", "0"},
    {"RandomOfZero", "RANDOM(0)", "0"},
    // SQL NULL with the shipped (plain) declarations: an empty string or 0 arrives.
    {"NullTextConvertsToEmpty", "WIN2ISO(NULL)", ""},
    {"NullTextHasLengthZero", "LENGTHSTRING(NULL)", "0"},
    {"NullFindCopiesText", "CHANGESTRING('abc', NULL, 'x')", "abc"},
    {"NullStartGivesNoString", "COPYSTRING('abc', NULL, 2)", std::nullopt},
    {"NullRangeGivesZero", "RANDOM(NULL)", "0"},
    // The same functions declared with NULL receive null pointers and must answer alike.
    {"NullPointerWin2Iso", "N_WIN2ISO(NULL)", ""},
    {"NullPointerChangeText", "N_CHANGESTRING(NULL, 'a', 'b')", ""},
    {"NullPointerChangeFind", "N_CHANGESTRING('abc', NULL, 'x')", "abc"},
    {"NullPointerChangeReplacement", "N_CHANGESTRING('abc', 'b', NULL)", "ac"},
    {"NullPointerCopyText", "N_COPYSTRING(NULL, 1, 1)", std::nullopt},
    {"NullPointerCopyStart", "N_COPYSTRING('abc', NULL, 1)", std::nullopt},
    {"NullPointerLength", "N_LENGTHSTRING(NULL)", "0"},
    {"NullPointerPos", "N_POSSTRING(NULL, NULL)", "0"},
    {"NullPointerRandom", "N_RANDOM(NULL)", "0"},
};

// The same entry points declared with NULL, so that SQL NULL arrives as a null pointer.
const char* const kNullDeclarations = R"(
DECLARE EXTERNAL FUNCTION N_WIN2ISO CSTRING(100) NULL RETURNS CSTRING(100) FREE_IT
    ENTRY_POINT 'WIN2ISO' MODULE_NAME 'orvUDF';
DECLARE EXTERNAL FUNCTION N_CHANGESTRING CSTRING(100) NULL, CSTRING(100) NULL, CSTRING(100) NULL
    RETURNS CSTRING(100) FREE_IT ENTRY_POINT 'CHANGESTRING' MODULE_NAME 'orvUDF';
DECLARE EXTERNAL FUNCTION N_COPYSTRING CSTRING(100) NULL, INTEGER NULL, INTEGER NULL
    RETURNS CSTRING(100) FREE_IT ENTRY_POINT 'COPYSTRING' MODULE_NAME 'orvUDF';
DECLARE EXTERNAL FUNCTION N_LENGTHSTRING CSTRING(100) NULL RETURNS INTEGER BY VALUE
    ENTRY_POINT 'LENGTHSTRING' MODULE_NAME 'orvUDF';
DECLARE EXTERNAL FUNCTION N_POSSTRING CSTRING(100) NULL, CSTRING(100) NULL RETURNS INTEGER BY VALUE
    ENTRY_POINT 'POSSTRING' MODULE_NAME 'orvUDF';
DECLARE EXTERNAL FUNCTION N_RANDOM INTEGER NULL RETURNS INTEGER BY VALUE
    ENTRY_POINT 'RANDOM' MODULE_NAME 'orvUDF';
COMMIT;
)";

const int kRandomDraws = 6000;

// Encodes each byte as two lowercase hex digits, high nibble first, so any bytes (including
// newlines) fit on one line of the pipe protocol below; for example "\n" becomes "0a".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Reverses Hex by reading two digits at a time; an odd trailing digit is dropped, and input made
// by Hex always has an even length.
std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// One record per query sent to the child: the returned rows in order, and the exception text if
// the query threw (empty when it succeeded).
struct QueryResult
{
    std::vector<FirebirdClient::Row> rows;
    std::string error;
};

// The engine runs in a forked child: it installs its own allocator into
// ib_util and keeps threads and handlers for the rest of the process, none of
// which the direct-call tests in this program may see.
std::vector<QueryResult> QueryInChild(const fs::path& root, const std::string& database,
    const std::string& script, const std::vector<std::string>& queries)
{
    // Each line the child writes is a tag plus optional hex payload: Q starts a query's record, V
    // is a value, N is a SQL NULL, E is a query error, and F is a failure before or around the
    // queries.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    pid_t child = fork();
    // The child buffers all output and writes only after the last query, so a crash inside the
    // engine leaves the parent with too few Q records; the check at the end reports that.
    if (child == 0) {
        close(fds[0]);
        std::string out;
        try {
            FirebirdClient client(root, database, FirebirdClient::Open::Create);
            client.RunScript(script);
            for (const auto& sql : queries) {
                // One Q per query, in query order, so the parent's result index matches the query
                // index even when a query yields no rows.
                out += "Q\n";
                try {
                    for (const auto& row : client.Query(sql))
                        out += row ? "V " + Hex(*row) + "\n" : "N\n";
                } catch (const std::exception& e) {
                    // A failing query is recorded and the loop goes on to the next one.
                    out += "E " + Hex(e.what()) + "\n";
                }
            }
        } catch (const std::exception& e) {
            // Reached when creating the database, running the script or opening the client throws;
            // the parent rethrows this text.
            out += "F " + Hex(e.what()) + "\n";
        }
        // Loops over partial writes; on a write error it stops quietly and the parent sees a short
        // record count.
        for (size_t done = 0; done < out.size();) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // _exit skips atexit handlers and static destructors, so the child runs none of the
        // cleanup inherited from the test process.
        _exit(0);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    std::string in;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        in.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);

    std::vector<QueryResult> results;
    std::istringstream lines(in);
    // N, V and E lines seen before any Q are ignored; an F line aborts parsing at once.
    for (std::string line; std::getline(lines, line);) {
        if (line == "Q")
            results.emplace_back();
        else if (line.rfind("F ", 0) == 0)
            throw std::runtime_error(Unhex(line.substr(2)));
        else if (!results.empty() && line == "N")
            results.back().rows.emplace_back();
        else if (!results.empty() && line.rfind("V ", 0) == 0)
            results.back().rows.emplace_back(Unhex(line.substr(2)));
        else if (!results.empty() && line.rfind("E ", 0) == 0)
            results.back().error = Unhex(line.substr(2));
    }
    // Fewer records than queries means the child stopped before writing them all, e.g. it crashed;
    // the wait status is included in the message.
    if (results.size() != queries.size())
        throw std::runtime_error("engine child ended early, status " + std::to_string(status));
    return results;
}

class UdfEngine : public ::testing::Test
{
public:
    // Runs every query in one child before any test; failures are stored rather than thrown so
    // that each test fails in SetUp with the message.
    static void SetUpTestSuite()
    {
        // The process id keeps concurrent runs apart, and remove_all clears anything left by an
        // earlier run with the same id.
        dir_ = fs::temp_directory_path() / ("orvudf-engine-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::path root = MakePrivateFirebirdRoot(dir_ / "root", FIREBIRD_SYSTEM_ROOT, ORVUDF_PATH);
        // An existing FIREBIRD_LOCK is kept; otherwise a private lock directory is set before the
        // fork so the child inherits it.
        if (!getenv("FIREBIRD_LOCK")) {
            fs::create_directories(dir_ / "lock");
            setenv("FIREBIRD_LOCK", (dir_ / "lock").c_str(), 1);
        }
        std::string database = (dir_ / "udf.fdb").string();
        // The fresh database receives the shipped declarations and then the N_ variants, both from
        // one script.
        std::string script = ReadFile(ORVUDF_SQL) + kNullDeclarations;

        // Query order is fixed: the kSqlCases in index order, then the truncation query, then the
        // random block; the tests locate their results by these positions.
        std::vector<std::string> queries;
        for (const auto& c : kSqlCases)
            queries.push_back(std::string("SELECT ") + c.expression + " FROM RDB$DATABASE");
        // Each 'a' becomes 'aa', so the 20000-character input would yield 40000 characters.
        queries.push_back("SELECT CHANGESTRING(RPAD('', 20000, 'a'), 'a', 'aa') FROM RDB$DATABASE");
        // Yields kRandomDraws rows, each from its own RANDOM(6) call.
        queries.push_back("EXECUTE BLOCK RETURNS (V INTEGER) AS DECLARE I INTEGER = 0; BEGIN WHILE (I < "
            + std::to_string(kRandomDraws) + ") DO BEGIN V = RANDOM(6); SUSPEND; I = I + 1; END END");
        try {
            results_ = QueryInChild(root, database, script, queries);
        } catch (const std::exception& e) {
            setupError_ = e.what();
        }
    }

    static void TearDownTestSuite() { fs::remove_all(dir_); }

protected:
    // Fails each test with the stored setup message when the suite setup did not produce results.
    void SetUp() override { ASSERT_EQ(setupError_, ""); }

    static inline fs::path dir_;
    static inline std::vector<QueryResult> results_;
    static inline std::string setupError_;
};

// The parameter indexes both kSqlCases and results_, which line up because the queries were built
// in kSqlCases order.
class UdfSqlCase : public UdfEngine, public ::testing::WithParamInterface<size_t> {};

TEST_P(UdfSqlCase, AnswersThroughSql)
{
    const SqlCase& c = kSqlCases[GetParam()];
    const QueryResult& result = results_[GetParam()];
    ASSERT_EQ(result.error, "") << c.expression;
    // Selecting from RDB$DATABASE gives exactly one row when the query succeeds.
    ASSERT_EQ(result.rows.size(), 1u) << c.expression;
    EXPECT_EQ(result.rows[0], c.expected) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(Engine, UdfSqlCase, ::testing::Range<size_t>(0, std::size(kSqlCases)),
    [](const auto& info) { return std::string(kSqlCases[info.param].name); });

TEST_F(UdfEngine, ResultLongerThanTheDeclarationIsATruncationError)
{
    // The second-to-last result belongs to the 20000-character CHANGESTRING query.
    const QueryResult& result = results_[results_.size() - 2];
    EXPECT_TRUE(result.rows.empty());
    EXPECT_NE(result.error.find("string right truncation"), std::string::npos) << result.error;
}

TEST_F(UdfEngine, RandomOfSixSpreadsOverZeroToFive)
{
    const QueryResult& result = results_.back();
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.rows.size(), static_cast<size_t>(kRandomDraws));
    std::map<std::string, int> counts;
    for (const auto& row : result.rows) {
        ASSERT_TRUE(row);
        ++counts[*row];
    }
    // The map orders its keys as strings; for the single digits 0 to 5 that is numeric order,
    // which the loop below relies on.
    ASSERT_EQ(counts.size(), 6u);
    int value = 0;
    for (const auto& [text, count] : counts) {
        EXPECT_EQ(text, std::to_string(value++));
        // With 6000 draws each value expects 1000; the bounds are 6000/6*8/10 = 800 and
        // 6000/6*12/10 = 1200, exclusive.
        EXPECT_GT(count, kRandomDraws / 6 * 8 / 10) << text;
        EXPECT_LT(count, kRandomDraws / 6 * 12 / 10) << text;
    }
}

}
}
