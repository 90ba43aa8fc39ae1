/*
 * Tests how a database string is split into a service target and how TFbServices backs up and
 * restores, using databases in each test's temporary folder. ServiceTargetOf yields the service
 * manager name, the path and a Remote flag, and WithPath puts a path back into that target. The
 * fixture creates a database with page size 8192 and fills it through test::ExecuteOn; Content
 * reads the rows, the view count, the generator value and the page size so that two databases
 * compare as one vector of strings.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/DatabaseRows.h"
#include "common/TempFolder.h"
#include "script/FbServices.h"

using namespace krk;

namespace {

struct TTargetCase {
    const char* name;
    const char* database;
    const char* manager;
    const char* path;
    bool remote;
};

// A colon names a server only when the part before it cannot be a path: a drive letter, a leading
// ./ or /, or a colon inside a path keeps the target local, and a host/port keeps the port in the
// manager name.
TEST(ServiceTarget, NamesAServerOnlyBeforeAColonThatIsNoPath)
{
    const TTargetCase cases[] = {
        {"plain", "/data/a.fdb", "service_mgr", "/data/a.fdb", false},
        {"relative", "baza.fdb", "service_mgr", "baza.fdb", false},
        {"colon_in_path", "/data/a:b.fdb", "service_mgr", "/data/a:b.fdb", false},
        {"dot_path", "./a:b.fdb", "service_mgr", "./a:b.fdb", false},
        {"drive", "C:\\data\\a.fdb", "service_mgr", "C:\\data\\a.fdb", false},
        {"host", "srv:/data/a.fdb", "srv:service_mgr", "/data/a.fdb", true},
        {"host_port", "localhost/3051:/data/a.fdb", "localhost/3051:service_mgr", "/data/a.fdb", true},
        {"host_alias", "srv:employee", "srv:service_mgr", "employee", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFbServiceTarget t = ServiceTargetOf(c.database);
        EXPECT_EQ(t.Manager, c.manager);
        EXPECT_EQ(t.Path, c.path);
        EXPECT_EQ(t.Remote, c.remote);
        // Putting the parsed path back into the target rebuilds the original string exactly.
        EXPECT_EQ(WithPath(t, t.Path), c.database);
    }
}

class FbServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + original + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1250");
        // The creating connection is closed before ExecuteOn opens the file to fill it.
        c.Disconnect();
        test::ExecuteOn(original, {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), B BLOB)",
                                   "CREATE GENERATOR G", "SET GENERATOR G TO 41",
                                   "CREATE VIEW V AS SELECT ID FROM T WHERE ID > 1",
                                   "INSERT INTO T VALUES (1, 'zielony \xB3\xB9k', NULL)",
                                   "INSERT INTO T SELECT 2, NULL, CAST(LPAD('', 30000, 'x') AS BLOB) || LPAD('', 30000, 'y') || LPAD('', 10000, 'z') FROM RDB$DATABASE"});
    }

    std::vector<std::string> Content(const std::string& database)
    {
        // The blob is compared by its length, 30000 + 30000 + 10000 = 70000 bytes for row 2, and
        // GEN_ID with an increment of 0 reads the generator without moving it.
        auto rows = test::DatabaseRows(database, "SELECT ID, TXT, OCTET_LENGTH(B), (SELECT COUNT(*) FROM V), "
                                                 "GEN_ID(G, 0) FROM T ORDER BY ID");
        // Appending the page size makes a copy restored with another page size compare as
        // different.
        auto pageSize = test::DatabaseRows(database, "SELECT MON$PAGE_SIZE FROM MON$DATABASE");
        rows.insert(rows.end(), pageSize.begin(), pageSize.end());
        return rows;
    }

    test::TTempFolder dir;
    std::string original = dir.File("original.fdb");
};

TEST_F(FbServicesTest, BackupAndRestoreMakeACopyWithTheSameContent)
{
    const auto before = Content(original);
    TFbServices services;
    std::vector<std::string> lines;
    services.Verbose = true;
    services.OnLine = [&](const std::string& line) { lines.push_back(line); };
    services.Backup(original, dir.File("copy.fbk"), {});
    services.Restore(dir.File("copy.fbk"), dir.File("copy.fdb"), {});

    EXPECT_EQ(Content(dir.File("copy.fdb")), before);
    // The backup must leave the source unchanged.
    EXPECT_EQ(Content(original), before);
    EXPECT_GT(lines.size(), 4u) << "the verbose output reaches the caller";
}

TEST_F(FbServicesTest, FailuresAreDatabaseErrorsAndReplaceNothing)
{
    TFbServices services;
    EXPECT_THROW(services.Backup(dir.File("missing.fdb"), dir.File("m.fbk"), {}), EDatabaseError);

    services.Backup(original, dir.File("copy.fbk"), {});
    // A restore never goes over an existing database.
    test::ExecuteOn(original, {"INSERT INTO T VALUES (3, 'po kopii', NULL)"});
    // The restore onto the existing database throws, and the count of 3 shows the newer row
    // survives, so the two rows from the backup did not replace it.
    EXPECT_THROW(services.Restore(dir.File("copy.fbk"), original, {}), EDatabaseError);
    EXPECT_EQ(test::DatabaseRows(original, "SELECT COUNT(*) FROM T"), std::vector<std::string>{"3"});

    EXPECT_THROW(services.Restore(dir.File("no.fbk"), dir.File("x.fdb"), {}), EDatabaseError);
    // A failed restore from a missing backup leaves no target file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.fdb")));
}

} // namespace
