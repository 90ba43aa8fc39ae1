/*
 * Tests the client wrapper's connection, transaction and statement classes against a database that
 * each test creates in a temporary folder, and tests the free function ConvertNamedParams, which
 * rewrites named markers. The FbClientTest fixture creates a WIN1250 database in SetUp. Its
 * helpers Exec and Rows run SQL on the shared transaction tr and start it first when it is not
 * active, so the tests mix helper calls with explicit Commit and Start. Rows turns each fetched
 * field into an optional string, with nullopt for NULL, so results compare as plain vectors. Later
 * tests cover disconnecting, dropping, NUL bytes in text, the order in which objects are
 * destroyed, and cancelling from another thread, where a cancel stays set until ClearCancel.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ibase.h>
#include <thread>

#include "script/FbClient.h"
#include "common/TempFolder.h"
#include "support/Stream.h"

using namespace krk;

// The client library keeps process-wide state that it never frees: the SRP
// plugin's big numbers, iconv converters, ICU data. Only those are excused;
// a handle that our code leaks is allocated elsewhere and still reported.
extern "C" const char* __lsan_default_suppressions()
{
    // Each newline-separated "leak:" entry is a LeakSanitizer pattern matched against the
    // functions and modules on a leaked allocation's stack, so only leaks passing through these
    // frames or that library are silenced.
    return "leak:mp_init\nleak:__gconv_open\nleak:__gconv_lookup_cache\nleak:libicuuc.so\n";
}

namespace {

// One case for ConvertNamedParams: the input SQL, the text expected back, and the names expected
// in marker order, where an empty string stands for a plain ? marker; name labels the generated
// test.
struct TMarkerCase {
    const char* name;
    std::string sql;
    std::string expected;
    std::vector<std::string> names;
};
// gtest calls this overload when it shows a parameter, so a failure prints the case name instead
// of a byte dump of the struct.
void PrintTo(const TMarkerCase& c, std::ostream* os)
{
    *os << c.name;
}


class ConvertNamedParamsTest : public ::testing::TestWithParam<TMarkerCase> {};

TEST_P(ConvertNamedParamsTest, TurnsNamedMarkersIntoPositionalOnes)
{
    const TMarkerCase& c = GetParam();
    std::vector<std::string> names;
    // The function returns the rewritten SQL and fills names through the reference; starting from
    // an empty vector lets the whole result be compared with c.names.
    EXPECT_EQ(ConvertNamedParams(c.sql, names), c.expected);
    EXPECT_EQ(names, c.names);
}

// Only markers outside quotes, comments and q-strings become ?, and a colon before a digit is not
// a marker. A repeated name yields one entry per occurrence. In an EXECUTE BLOCK only the input
// list is rewritten and the body's :variables stay as written. An unclosed quote runs to the end
// of the text, so :B there is left alone.
INSTANTIATE_TEST_SUITE_P(
    Markers, ConvertNamedParamsTest,
    ::testing::Values(
        TMarkerCase{"no_markers", "INSERT INTO T VALUES (1)", "INSERT INTO T VALUES (1)", {}},
        TMarkerCase{"named_values", "INSERT INTO T VALUES (:A, :b_2)", "INSERT INTO T VALUES (?, ?)", {"A", "b_2"}},
        TMarkerCase{"positional_kept", "UPDATE T SET A = ? WHERE B = :B", "UPDATE T SET A = ? WHERE B = ?", {"", "B"}},
        TMarkerCase{"repeated_name", "SELECT 1 FROM T WHERE A = :X OR B = :X", "SELECT 1 FROM T WHERE A = ? OR B = ?",
                    {"X", "X"}},
        TMarkerCase{"single_quoted_string", "INSERT INTO T VALUES (':A', :B, 'it''s :C')",
                    "INSERT INTO T VALUES (':A', ?, 'it''s :C')", {"B"}},
        TMarkerCase{"double_quoted_identifier", "UPDATE \"T:X\" SET \"?\" = :V", "UPDATE \"T:X\" SET \"?\" = ?", {"V"}},
        TMarkerCase{"block_comment", "DELETE FROM T /* :A ? */ WHERE A = :B", "DELETE FROM T /* :A ? */ WHERE A = ?",
                    {"B"}},
        TMarkerCase{"line_comment", "DELETE FROM T -- :A ?\r\nWHERE A = :B", "DELETE FROM T -- :A ?\r\nWHERE A = ?",
                    {"B"}},
        TMarkerCase{"q_string", "INSERT INTO T VALUES (q'{a ' :A}', :B)", "INSERT INTO T VALUES (q'{a ' :A}', ?)",
                    {"B"}},
        TMarkerCase{"colon_before_digit", "SELECT A[1:2] FROM T", "SELECT A[1:2] FROM T", {}},
        TMarkerCase{"execute_block_body_untouched",
                    "EXECUTE BLOCK (P INTEGER = :P) AS DECLARE X INTEGER; BEGIN X = :P; INSERT INTO T VALUES (:X); "
                    "END",
                    "EXECUTE BLOCK (P INTEGER = ?) AS DECLARE X INTEGER; BEGIN X = :P; INSERT INTO T VALUES (:X); END",
                    {"P"}},
        TMarkerCase{"execute_block_without_inputs", "execute block as declare x int; begin x = :x; end",
                    "execute block as declare x int; begin x = :x; end", {}},
        TMarkerCase{"execute_block_input_with_nested_parens",
                    "EXECUTE /* c */ BLOCK (S VARCHAR(10) = :S, Q CHAR(1) = ')') RETURNS (R INT) AS BEGIN R = :S; END",
                    "EXECUTE /* c */ BLOCK (S VARCHAR(10) = ?, Q CHAR(1) = ')') RETURNS (R INT) AS BEGIN R = :S; END",
                    {"S"}},
        TMarkerCase{"unclosed_quote_at_end", "INSERT INTO T VALUES (:A, 'x :B", "INSERT INTO T VALUES (?, 'x :B",
                    {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Members are destroyed in reverse order, so tr goes first, then db, and the folder holding the
// database file is removed last; tr is built with &db, so db has to be declared before it.
class FbClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.DatabaseName = dir.File("client.fdb");
        // The default character set applies to text columns created without one, such as S in the
        // first test.
        db.CreateDatabase("CREATE DATABASE '" + db.DatabaseName + "' DEFAULT CHARACTER SET WIN1250");
        ASSERT_TRUE(db.Connected());
    }

    // NamedParams is off, so the text reaches the server unchanged and colons inside it, as in the
    // EXECUTE BLOCK of the cancel test, are not turned into markers. The statement is destroyed on
    // return, so Exec suits only statements whose rows are not needed.
    void Exec(const std::string& sql)
    {
        TFbStatement s(&db, &tr);
        s.NamedParams = false;
        s.SetSQL(sql);
        if (!tr.Active())
            tr.Start();
        s.Execute();
    }

    // Unlike Exec, this keeps the statement's default marker handling; it fetches until Fetch
    // fails and copies each field by index up to FieldCount.
    std::vector<std::vector<std::optional<std::string>>> Rows(const std::string& sql)
    {
        TFbStatement s(&db, &tr);
        s.SetSQL(sql);
        if (!tr.Active())
            tr.Start();
        s.Execute();
        std::vector<std::vector<std::optional<std::string>>> rows;
        while (s.Fetch()) {
            rows.emplace_back();
            for (int i = 0; i < s.FieldCount(); ++i)
                rows.back().push_back(s.Field(i));
        }
        return rows;
    }

    test::TTempFolder dir;
    TFbConnection db;
    TFbTransaction tr{&db};
};

TEST_F(FbClientTest, TextParametersAreConvertedToTheColumnTypes)
{
    Exec("CREATE TABLE T (I INTEGER, D DATE, N NUMERIC(9,2), S VARCHAR(10), B BLOB SUB_TYPE TEXT)");
    tr.Commit();
    tr.Start();
    TFbStatement s(&db, &tr);
    s.SetSQL("INSERT INTO T (I, D, N, S, B) VALUES (:I, :D, :N, :S, :I)");
    s.Prepare();
    ASSERT_EQ(s.Params().Count(), 4) << "one parameter per name";
    // The lookup here uses lowercase "i" while the SQL says :I, so the name found does not depend
    // on case.
    s.ParamByName("i")->SetAsString("42");
    s.ParamByName("D")->SetAsString("2024-02-29");
    s.ParamByName("N")->SetAsString("12.5");
    s.ParamByName("S")->SetAsString("\xB3\xF3\xBF");
    s.Execute();
    s.ParamByName("I")->Clear();
    s.ParamByName("S")->SetAsString("second");
    s.Execute();

    const auto rows = Rows("SELECT I, D, N, S, B FROM T ORDER BY I NULLS LAST");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "42");
    EXPECT_EQ(rows[0][1], "2024-02-29");
    EXPECT_EQ(rows[0][2], "12.50");
    EXPECT_EQ(rows[0][3], "\xB3\xF3\xBF");
    EXPECT_EQ(rows[0][4], "42") << "a text value for a blob parameter becomes the blob's bytes";
    EXPECT_EQ(rows[1][0], std::nullopt);
    EXPECT_EQ(rows[1][3], "second");
    EXPECT_EQ(rows[1][4], std::nullopt);
}

TEST_F(FbClientTest, BlobParameterTakesLargeBinaryContent)
{
    Exec("CREATE TABLE F (DATA BLOB SUB_TYPE BINARY)");
    tr.Commit();
    std::string bytes;
    // Since 7 and 256 share no factor, i * 7 % 256 takes every byte value, NUL included, across
    // the 200000 bytes.
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    TMemoryStream stream(bytes);
    tr.Start();
    TFbStatement s(&db, &tr);
    s.SetSQL("INSERT INTO F VALUES (:BLOB)");
    s.Prepare();
    s.ParamByName("BLOB")->LoadFromStream(stream);
    s.Execute();
    const auto rows = Rows("SELECT DATA FROM F");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], bytes);
}

TEST_F(FbClientTest, ErrorTextHoldsEveryLineOfTheStatus)
{
    try {
        Exec("SELECT X FROM NO_SUCH_TABLE");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        const std::string text = e.what();
        // The exception text joins the status lines with CRLF, so the test looks for each message
        // followed by the line that comes after it.
        EXPECT_NE(text.find("Dynamic SQL Error\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Table unknown\r\nNO_SUCH_TABLE"), std::string::npos) << text;
        EXPECT_EQ(e.SQLCode, -204);
    }
}

TEST_F(FbClientTest, CommitKeepsWorkAndDisconnectRollsBack)
{
    Exec("CREATE TABLE T (A INTEGER)");
    tr.Commit();
    Exec("INSERT INTO T VALUES (1)");
    tr.Commit();
    // This insert is never committed; the open cursor makes the statement active when the
    // connection goes away.
    Exec("INSERT INTO T VALUES (2)");
    TFbStatement open(&db, &tr);
    open.SetSQL("SELECT A FROM T");
    open.Execute();
    ASSERT_TRUE(open.Fetch());
    // Disconnect ends the transaction and unprepares the statement, after which Fetch returns
    // false rather than throwing.
    db.Disconnect();
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(open.Prepared());
    EXPECT_FALSE(open.Fetch());

    db.Connect();
    // Only the committed row 1 remains, which shows that the disconnect rolled back row 2.
    const auto rows = Rows("SELECT A FROM T");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
}

TEST_F(FbClientTest, StatementsThatReturnNoRowsFetchNothing)
{
    Exec("CREATE TABLE T (A INTEGER)");
    tr.Commit();
    tr.Start();
    TFbStatement s(&db, &tr);
    // An UPDATE has no cursor, and a SELECT on the empty table has one with no rows; Fetch returns
    // false for both, and only Type tells them apart.
    s.SetSQL("UPDATE T SET A = 1");
    s.Execute();
    EXPECT_EQ(s.Type(), TFbStatementType::Update);
    EXPECT_FALSE(s.Fetch());
    s.SetSQL("SELECT A FROM T");
    s.Execute();
    EXPECT_EQ(s.Type(), TFbStatementType::Select);
    EXPECT_FALSE(s.Fetch());
}

TEST_F(FbClientTest, CommitClosesOpenCursors)
{
    Exec("CREATE TABLE T (A INTEGER)");
    tr.Commit();
    tr.Start();
    TFbStatement s(&db, &tr);
    s.SetSQL("SELECT A FROM T");
    s.Execute();
    EXPECT_TRUE(s.CursorOpen());
    // Committing the transaction closes the cursors of statements that run in it.
    tr.Commit();
    EXPECT_FALSE(s.CursorOpen());
}

TEST_F(FbClientTest, DropDatabaseRemovesTheFileAndNeedsAConnection)
{
    Exec("CREATE TABLE T (A INTEGER)");
    // Dropping disconnects, ends tr and deletes the file; a second drop, with no connection left,
    // throws.
    db.DropDatabase();
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(std::filesystem::exists(dir.File("client.fdb")));
    EXPECT_THROW(db.DropDatabase(), EDatabaseError);
}

TEST_F(FbClientTest, OperationsWithoutAConnectionAreDatabaseErrors)
{
    db.Disconnect();
    EXPECT_THROW(tr.Start(), EDatabaseError);
    TFbStatement s(&db, &tr);
    s.SetSQL("SELECT 1 FROM RDB$DATABASE");
    // Running a statement without a connection fails with EDatabaseError, the same type that Start
    // and Connect throw.
    EXPECT_THROW(s.Execute(), EDatabaseError);
    TFbConnection missing;
    missing.DatabaseName = dir.File("missing.fdb");
    EXPECT_THROW(missing.Connect(), EDatabaseError);
    EXPECT_FALSE(missing.Connected());
}

// The client reads names and statements only up to a NUL byte: such a text
// is refused before it reaches the client, while a parameter value, which
// travels with its length, arrives whole.
TEST_F(FbClientTest, NulBytesCutNothing)
{
    Exec("CREATE TABLE T (A INTEGER, S VARCHAR(10))");
    tr.Commit();
    Exec("INSERT INTO T (A) VALUES (1)");
    tr.Commit();
    tr.Start();
    TFbStatement del(&db, &tr);
    // The explicit length keeps the NUL and the text after it. Execute throws, so no statement cut
    // at the NUL runs, and row 1 is still there below.
    del.SetSQL(std::string("DELETE FROM T\0 WHERE A = 2", 26));
    EXPECT_THROW(del.Execute(), EDatabaseError);

    TFbStatement ins(&db, &tr);
    ins.SetSQL("INSERT INTO T (A, S) VALUES (2, :S)");
    ins.Prepare();
    // The three bytes arrive whole: OCTET_LENGTH returns 3 for row 2.
    ins.ParamByName("S")->SetAsString(std::string("a\0b", 3));
    ins.Execute();
    EXPECT_EQ(Rows("SELECT A, S, OCTET_LENGTH(S) FROM T ORDER BY A"),
              (std::vector<std::vector<std::optional<std::string>>>{{"1", std::nullopt, std::nullopt},
                                                                    {"2", std::string("a\0b", 3), "3"}}));
    tr.Commit();

    // A name with a NUL and a suffix is refused rather than shortened to the existing database, as
    // is a password holding a NUL.
    const std::string cut = db.DatabaseName + std::string("\0.other", 7);
    TFbConnection other;
    other.DatabaseName = cut;
    EXPECT_THROW(other.Connect(), EDatabaseError);
    other.DatabaseName = db.DatabaseName;
    other.Password = std::string("pass\0word", 9);
    EXPECT_THROW(other.Connect(), EDatabaseError);
    EXPECT_FALSE(other.Connected());
    TFbConnection created;
    EXPECT_THROW(created.CreateDatabase("CREATE DATABASE '" + cut + "'"), EDatabaseError);
    // No file with the NUL taken out of the name was created.
    EXPECT_FALSE(std::filesystem::exists(db.DatabaseName + ".other"));
}

TEST_F(FbClientTest, ConnectionCharacterSetDecidesHowTextArrives)
{
    Exec("CREATE TABLE T (S VARCHAR(5) CHARACTER SET WIN1250)");
    tr.Commit();
    Exec("INSERT INTO T VALUES ('\xB3')");
    tr.Commit();
    db.Disconnect();
    // The character set is read at Connect, so it is changed between Disconnect and Connect.
    db.CharSet = "UTF8";
    db.Connect();
    auto rows = Rows("SELECT S FROM T");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "\xC5\x82") << "WIN1250 l-stroke read as UTF-8";
}

// Each of the three objects refers to the others, and they are destroyed here in an order
// different from the one they were created in.
TEST(FbClientLifetime, ObjectsMayGoInAnyOrder)
{
    test::TTempFolder dir;
    auto db = std::make_unique<TFbConnection>();
    db->CreateDatabase("CREATE DATABASE '" + dir.File("order.fdb") + "'");
    auto tr = std::make_unique<TFbTransaction>(db.get());
    auto st = std::make_unique<TFbStatement>(db.get(), tr.get());
    tr->Start();
    st->SetSQL("SELECT 1 FROM RDB$DATABASE");
    st->Execute();
    ASSERT_TRUE(st->Fetch());
    tr.reset();
    // Destroying the transaction clears the statement's pointer to it, and destroying the
    // connection clears its connection pointer; Execute then throws EDatabaseError.
    EXPECT_EQ(st->Transaction(), nullptr);
    db.reset();
    EXPECT_EQ(st->Connection(), nullptr);
    EXPECT_THROW(st->Execute(), EDatabaseError);
}

} // namespace

TEST_F(FbClientTest, CancelFromAnotherThreadEndsTheRunningStatement)
{
    Exec("CREATE TABLE T (A INTEGER)");
    tr.Commit();
    // The insert is left uncommitted, so the rollback below removes it and the last query finds no
    // rows.
    Exec("INSERT INTO T VALUES (1)");
    std::atomic<bool> stop{false};
    // Cancels again and again: the first call may come before the statement runs.
    std::thread canceller([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            db.Cancel();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    try {
        // Two billion iterations make the block run long enough that only the cancel ends it; the
        // check below limits the whole wait to ten seconds.
        Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000000000) DO I = I + 1; END");
    } catch (const EDatabaseError& e) {
        error = e.what();
    }
    stop = true;
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    // A request that finds nothing running does not keep the work from
    // being rolled back.
    db.Cancel();
    tr.Rollback();
    // The cancel holds until cleared: nothing else runs on the connection.
    EXPECT_THROW(Rows("SELECT A FROM T"), EDatabaseError);
    db.ClearCancel();
    EXPECT_TRUE(Rows("SELECT A FROM T").empty());
}

TEST(FbClientCancel, RacesWithConnectAndDisconnectAndIsKeptUntilCleared)
{
    test::TTempFolder dir;
    TFbConnection db;
    db.DatabaseName = dir.File("cancel.fdb");
    db.CreateDatabase("CREATE DATABASE '" + db.DatabaseName + "'");
    db.Disconnect();
    // A cancel before the attachment exists is not lost: the attach after it fails.
    db.Cancel();
    // A cancel made while disconnected makes the next Connect fail, and the connection stays
    // closed.
    EXPECT_THROW(db.Connect(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
    db.ClearCancel();
    std::atomic<bool> stop{false};
    // A tight loop of cancels races with the twenty connect and disconnect rounds; any failed
    // Connect must carry isc_cancelled rather than some other code.
    std::thread canceller([&] {
        while (!stop)
            db.Cancel();
    });
    for (int i = 0; i < 20; ++i) {
        db.Disconnect();
        try {
            db.Connect();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.GDSCode, isc_cancelled) << e.what();
        }
    }
    stop = true;
    canceller.join();
    // Clearing comes after the join, so no late Cancel from the thread can set the flag again
    // before the last Connect.
    db.Disconnect();
    db.ClearCancel();
    db.Connect();
    EXPECT_TRUE(db.Connected());
}
