/*
 * Runs each case's script twice on fresh databases, once through TpOrvFIBScript and once through
 * isql-fb, then compares what the two databases hold. Dump reads one database into text: every
 * user table's rows, every generator's current value, and one line per user object from the system
 * tables. CompareWithIsql builds both scripts from the same CREATE DATABASE line plus the case
 * body, collects the executor's errors, runs isql-fb with -bail, and checks that both sides failed
 * or succeeded together and left identical dumps. kCases holds the shared table of cases, and
 * TTarget chooses where the databases live.
 */
#pragma once
// The same statements through the executor and through the server's own
// interactive tool (isql-fb), each on a fresh database: afterwards both
// databases hold the same rows, generator values and objects. One table of
// cases, run on local databases (the embedded engine) and through a server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "common/ScriptLines.h"
#include "common/Shell.h"
#include "common/TempFolder.h"
#include "script/OrvFIBScript.h"
#include "support/Text.h"

namespace krk::test {

// Where the databases of a comparison live and who opens them.
struct TTarget {
    // The database name for a file of that name: a path, or host/port:path.
    std::function<std::string(const std::string& file)> Database;
    // Used both to connect in Dump and in the CREATE DATABASE line; when User is empty,
    // CompareWithIsql adds no USER/PASSWORD clause.
    std::string User;
    std::string Password;
    // What isql-fb needs besides the script (a login).
    std::string IsqlOptions;
};

// Asks the shell whether isql-fb is on the PATH; only a zero exit status from command -v counts as
// installed.
inline bool IsqlInstalled()
{
    return test::RunShell("command -v isql-fb >/dev/null 2>&1") == 0;
}

// Everything a script can leave in a database that the comparison covers:
// the rows of every table (sorted, as the tables have no order), every
// generator's value, and the user objects with their states and comments.
inline std::string Dump(const TTarget& target, const std::string& database)
{
    // Opens its own connection with the target's login, so it can read either database, including
    // one isql-fb created.
    TFbConnection db;
    db.DatabaseName = database;
    db.UserName = target.User;
    db.Password = target.Password;
    db.Connect();
    // Every query of the dump runs in this single transaction, so all the parts come from one view
    // of the database.
    TFbTransaction tr(&db);
    tr.Start();
    // Turns a query's result into text: each field followed by "|" ("<null>" for NULL), one row
    // per line. For example, the row (3, NULL) becomes "3|<null>|".
    auto rows = [&](const std::string& sql, bool sorted) {
        TFbStatement st(&db, &tr);
        st.SetSQL(sql);
        st.Execute();
        std::vector<std::string> lines;
        while (st.Fetch()) {
            std::string line;
            for (int i = 0; i < st.FieldCount(); ++i)
                line += st.Field(i).value_or("<null>") + "|";
            lines.push_back(line);
        }
        // Rows are sorted only for table contents, where the engine gives no order; the
        // system-table queries carry their own ORDER BY.
        if (sorted)
            std::sort(lines.begin(), lines.end());
        std::string out;
        for (const auto& line : lines)
            out += line + "\n";
        return out;
    };
    // Gives the names a query returns, one per entry, each still ending in the "|" that rows
    // appends.
    auto names = [&](const std::string& sql) { return Lines(rows(sql, false)); };

    std::string dump;
    // RDB$VIEW_BLR IS NULL leaves views out, so only tables have their rows dumped; views appear
    // among the objects below.
    for (std::string table : names("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                                   "AND RDB$VIEW_BLR IS NULL ORDER BY 1")) {
        // An empty entry is skipped, so no query runs on an empty name.
        if (table.empty())
            continue;
        // Strips the trailing "|" that rows added, leaving the bare name for the quoted identifier
        // below.
        table.pop_back();
        dump += "rows of " + table + ":\n" + rows("SELECT * FROM \"" + table + "\"", true);
    }
    // GEN_ID with a step of 0 reads each generator's value without moving it, so taking the dump
    // leaves the comparison unchanged.
    for (std::string generator :
         names("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1")) {
        if (generator.empty())
            continue;
        generator.pop_back();
        // Produces lines such as "generator G: 1016|", which a case's holds can name.
        dump += "generator " + generator + ": " + rows("SELECT GEN_ID(\"" + generator + "\", 0) FROM RDB$DATABASE", false);
    }
    // Each query tags its lines with the object kind, so two kinds that share a name cannot
    // produce matching lines. Source text, states, descriptions and statistics are included, so a
    // change such as an inactive index or a comment counts as a difference.
    const char* const objects[] = {
        "SELECT 'database', RDB$DESCRIPTION FROM RDB$DATABASE",
        "SELECT 'relation', TRIM(RDB$RELATION_NAME), RDB$RELATION_TYPE, RDB$VIEW_SOURCE, RDB$DESCRIPTION "
        "FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
        "SELECT 'field', TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME), RDB$FIELD_POSITION, RDB$DESCRIPTION, "
        "RDB$NULL_FLAG FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2, 4",
        "SELECT 'domain', TRIM(RDB$FIELD_NAME), RDB$FIELD_TYPE, RDB$DEFAULT_SOURCE, RDB$VALIDATION_SOURCE "
        "FROM RDB$FIELDS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$FIELD_NAME NOT STARTING WITH 'RDB$' ORDER BY 2",
        "SELECT 'procedure', TRIM(RDB$PROCEDURE_NAME), RDB$PACKAGE_NAME, RDB$PROCEDURE_SOURCE, RDB$DESCRIPTION "
        "FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2, 3",
        "SELECT 'function', TRIM(RDB$FUNCTION_NAME), RDB$PACKAGE_NAME, RDB$MODULE_NAME, RDB$ENTRYPOINT, "
        "RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2, 3",
        "SELECT 'package', TRIM(RDB$PACKAGE_NAME), RDB$PACKAGE_HEADER_SOURCE, RDB$PACKAGE_BODY_SOURCE "
        "FROM RDB$PACKAGES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
        "SELECT 'trigger', TRIM(RDB$TRIGGER_NAME), RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_INACTIVE, "
        "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
        "SELECT 'index', TRIM(RDB$INDEX_NAME), RDB$RELATION_NAME, RDB$UNIQUE_FLAG, RDB$INDEX_INACTIVE, "
        "RDB$STATISTICS FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
        "SELECT 'exception', TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$SYSTEM_FLAG = 0 "
        "ORDER BY 2",
        "SELECT 'role', TRIM(RDB$ROLE_NAME), RDB$DESCRIPTION FROM RDB$ROLES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
        "SELECT 'privilege', TRIM(RDB$USER), RDB$USER_TYPE, RDB$PRIVILEGE, TRIM(RDB$RELATION_NAME), "
        "RDB$FIELD_NAME, RDB$GRANT_OPTION FROM RDB$USER_PRIVILEGES WHERE RDB$USER <> CURRENT_USER "
        "ORDER BY 2, 3, 4, 5, 6",
    };
    // Not sorted here; each query orders its own rows, and the database query yields a single row.
    for (const char* sql : objects)
        dump += rows(sql, false);
    return dump;
}

// One row of the comparison table, run alike against every target.
struct TCase {
    const char* name;
    std::string body; // after CREATE DATABASE
    // Must match both sides: the executor reported an error, and isql-fb exited with a non-zero
    // status.
    bool fails;       // the script stops on an error (isql: -bail)
    // Must equal a whole dump line, including its trailing "|", because CompareWithIsql searches
    // for it followed by a newline.
    std::string holds; // a line the dump of both databases must hold
};
inline void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the case's script through the executor and through isql-fb on two
// fresh databases of the target and compares what they hold.
inline void CompareWithIsql(const TCase& c, const TTarget& target)
{
    // Skips the case instead of failing it on a machine without isql-fb.
    if (!IsqlInstalled())
        GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
    TTempFolder dir;
    // Both scripts begin with the same CREATE DATABASE line, differing only in the database name,
    // so each side starts from an empty database of the same character set.
    auto create = [&](const std::string& database) {
        std::string login;
        if (!target.User.empty())
            login = " USER '" + target.User + "' PASSWORD '" + target.Password + "'";
        return "CREATE DATABASE '" + database + "'" + login + " DEFAULT CHARACTER SET WIN1250;\n" + c.body;
    };

    // The case name plus a per-side suffix keeps the two databases apart.
    const std::string ours = target.Database(std::string(c.name) + "-executor.fdb");
    TpOrvFIBScript script;
    std::string errors;
    // Parse errors are collected the same way as execute errors, so either one makes errors
    // non-empty and counts as a failure.
    script.OnParseError = [&](void*, std::string error, std::string text, std::int32_t line) {
        errors += "parse error at " + std::to_string(line) + ": " + error + " | " + text + "\n";
    };
    script.OnExecuteError = [&](void*, std::string error, std::string text, std::int32_t line, bool& ignore) {
        errors += "execute error at " + std::to_string(line) + ": " + error + " | " + text + "\n";
        // Setting ignore to false tells the executor not to pass over the error, which the -bail
        // run of isql-fb mirrors.
        ignore = false;
    };
    // The executor receives the script as separate lines, while isql-fb receives the same text as
    // a file.
    script.SetScript(Lines(create(ours)));
    script.ExecuteScript();

    const std::string theirs = target.Database(std::string(c.name) + "-isql.fdb");
    const std::string input = dir.File("script.sql");
    // Written in binary mode so the text reaches isql-fb byte for byte, with its newlines
    // unchanged.
    std::ofstream(input, std::ios::binary) << create(theirs) << "\n";
    std::string output;
    // -q suppresses isql-fb's banner, -bail stops at the first error, stdin comes from /dev/null
    // so nothing waits for input, and stderr is merged into output for the failure message.
    const int status = RunShell("isql-fb -q -bail " + target.IsqlOptions + " -i " + ShellQuote(input) +
                                " 2>&1 </dev/null", &output);

    // Both outcomes are checked against fails separately, so a case in which only one tool fails
    // is reported.
    EXPECT_EQ(!errors.empty(), c.fails) << errors;
    EXPECT_EQ(status != 0, c.fails) << output;
    // The isql-fb database is the reference; the executor's dump must equal it exactly.
    const std::string expected = Dump(target, theirs);
    EXPECT_EQ(Dump(target, ours), expected) << "executor: " << errors << "isql: " << output;
    // Checks that the expected state was actually reached, so two dumps that are equal but both
    // empty do not pass. For example, division_by_zero_while_fetching_stops_the_script must still
    // hold row 1, which was committed before the failing SELECT.
    EXPECT_NE(expected.find(c.holds + "\n"), std::string::npos) << expected;
}

// Common prefix of most cases: table T, sequence G, P_INS, which inserts and suspends N = 1..K,
// and P_OUT, which inserts V and returns V * 2, all committed before the case's own statements.
inline const char kProcedures[] =
    "CREATE TABLE T (A INTEGER, B VARCHAR(20));\nCREATE SEQUENCE G;\nSET TERM ^ ;\n"
    "CREATE PROCEDURE P_INS (K INTEGER) RETURNS (N INTEGER) AS BEGIN N = 0; WHILE (N < K) DO BEGIN N = N + 1; "
    "INSERT INTO T (A) VALUES (:N); SUSPEND; END END^\n"
    "CREATE PROCEDURE P_OUT (V INTEGER) RETURNS (W INTEGER) AS BEGIN INSERT INTO T (A) VALUES (:V); W = V * 2; END^\n"
    "SET TERM ; ^\nCOMMIT;\n";

// In generators_moved_by_queries, GEN_ID(G, 1000) gives 1000, NEXT VALUE gives 1001, and the
// recursive query adds 1 + 2 + 3 + 4 + 5 = 15, which leaves 1016. In
// selectable_procedure_that_writes, fetching P_INS(3) inserts rows 1 to 3, so "3|<null>|" must
// appear.
inline const TCase kCases[] = {
        TCase{"queries_that_change_nothing",
              std::string(kProcedures) +
                  "INSERT INTO T (A) VALUES (7);\nCOMMIT;\nSELECT COUNT(*) FROM T;\nSELECT 1 FROM RDB$DATABASE;\n"
                  "SELECT GEN_ID(G, 0) FROM RDB$DATABASE;\nSET TERM ^ ;\nEXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN "
                  "FOR SELECT A FROM T INTO :N DO SUSPEND; END^\nSET TERM ; ^\nSELECT A, B FROM T WHERE A > 0;\n"
                  "SELECT * FROM T WITH LOCK;\nCOMMIT;",
              false, "7|<null>|"},
        TCase{"selectable_procedure_that_writes", std::string(kProcedures) + "SELECT N FROM P_INS(3);\nCOMMIT;",
              false, "3|<null>|"},
        TCase{"execute_block_that_suspends_and_inserts",
              std::string(kProcedures) +
                  "SET TERM ^ ;\nEXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN N = 0; WHILE (N < 3) DO BEGIN N = N + 1; "
                  "INSERT INTO T (A, B) VALUES (:N, 'blok'); SUSPEND; END END^\nSET TERM ; ^\nCOMMIT;",
              false, "2|blok|"},
        TCase{"generators_moved_by_queries",
              std::string(kProcedures) +
                  "SELECT GEN_ID(G, 1000) FROM RDB$DATABASE;\nSELECT NEXT VALUE FOR G FROM RDB$DATABASE;\n"
                  "WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 5) "
                  "SELECT GEN_ID(G, N) FROM R;",
              false, "generator G: 1016|"},
        TCase{"division_by_zero_while_fetching_stops_the_script",
              std::string(kProcedures) +
                  "INSERT INTO T (A) VALUES (1);\nCOMMIT;\nSELECT 1/0 FROM RDB$DATABASE;\nINSERT INTO T (A) VALUES (2);\n"
                  "COMMIT;",
              true, "1|<null>|"},
        TCase{"execute_procedure_and_returning",
              std::string(kProcedures) +
                  "EXECUTE PROCEDURE P_OUT 4;\nINSERT INTO T (A) VALUES (5) RETURNING A, B;\n"
                  "DELETE FROM T WHERE A = 4 RETURNING A;\nCOMMIT;",
              false, "5|<null>|"},
        TCase{"merge_and_update_or_insert",
              std::string(kProcedures) +
                  "INSERT INTO T (A, B) VALUES (1, 'stary');\nCOMMIT;\n"
                  "UPDATE OR INSERT INTO T (A, B) VALUES (1, 'nowy') MATCHING (A);\n"
                  "UPDATE OR INSERT INTO T (A, B) VALUES (2, 'drugi') MATCHING (A) RETURNING A;\n"
                  "MERGE INTO T USING (SELECT 2 A FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE) S "
                  "ON T.A = S.A WHEN MATCHED THEN UPDATE SET B = 'scalony' WHEN NOT MATCHED THEN "
                  "INSERT (A, B) VALUES (S.A, 'dodany');\nCOMMIT;",
              false, "2|scalony|"},
        TCase{"savepoints",
              std::string(kProcedures) +
                  "INSERT INTO T (A) VALUES (1);\nSAVEPOINT S1;\nINSERT INTO T (A) VALUES (2);\n"
                  "ROLLBACK TO SAVEPOINT S1;\nSAVEPOINT S2;\nINSERT INTO T (A) VALUES (3);\nRELEASE SAVEPOINT S2;\n"
                  "COMMIT;",
              false, "3|<null>|"},
        TCase{"autoddl_off_and_rollback",
              std::string(kProcedures) +
                  "SET AUTODDL OFF;\nCREATE TABLE U (A INTEGER);\nINSERT INTO T (A) VALUES (1);\nROLLBACK;\n"
                  "CREATE TABLE V (A INTEGER);\nCOMMIT;\nSET AUTODDL ON;\nCREATE TABLE W (A INTEGER);\nROLLBACK;",
              false, "relation|W|0|<null>|<null>|"},
        TCase{"recreate_and_create_or_alter",
              "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nCOMMIT;\n"
              "RECREATE TABLE T (A INTEGER, B INTEGER);\nRECREATE VIEW V AS SELECT A FROM T;\n"
              "RECREATE EXCEPTION E 'pierwszy';\nRECREATE EXCEPTION E 'drugi';\nRECREATE SEQUENCE G;\n"
              "SET TERM ^ ;\nCREATE OR ALTER PROCEDURE P RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
              "CREATE OR ALTER PROCEDURE P RETURNS (X INTEGER) AS BEGIN X = 2; SUSPEND; END^\n"
              "CREATE OR ALTER FUNCTION F (V INTEGER) RETURNS INTEGER AS BEGIN RETURN V + 1; END^\n"
              "CREATE OR ALTER TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.B = NEXT VALUE FOR G; END^\n"
              "SET TERM ; ^\nINSERT INTO T (A) VALUES (F(1));\nCOMMIT;",
              false, "2|1|"},
        TCase{"objects_of_every_kind",
              "CREATE DOMAIN D_KOD AS VARCHAR(10) DEFAULT 'x' NOT NULL;\nALTER DOMAIN D_KOD SET DEFAULT 'y';\n"
              "CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, K D_KOD);\nALTER TABLE T ADD C INTEGER;\n"
              "ALTER TABLE T DROP C;\nCREATE GLOBAL TEMPORARY TABLE TMP (A INTEGER) ON COMMIT DELETE ROWS;\n"
              "CREATE INDEX IX_K ON T (K);\nINSERT INTO T (A) VALUES (1);\nCOMMIT;\nSET STATISTICS INDEX IX_K;\n"
              "ALTER INDEX IX_K INACTIVE;\nCREATE DESCENDING INDEX IX_A ON T (A);\nDROP INDEX IX_A;\n"
              "CREATE SEQUENCE G;\nALTER SEQUENCE G RESTART WITH 40;\nCREATE GENERATOR G2;\nSET GENERATOR G2 TO 7;\n"
              "CREATE EXCEPTION E 'stary';\nALTER EXCEPTION E 'nowy';\nCREATE OR ALTER EXCEPTION E2 'inny';\n"
              "DROP EXCEPTION E2;\nCREATE VIEW V AS SELECT A FROM T;\nALTER VIEW V AS SELECT A, K FROM T;\n"
              "CREATE ROLE R_CZYT;\nGRANT SELECT ON T TO ROLE R_CZYT;\nGRANT R_CZYT TO PUBLIC;\n"
              "GRANT UPDATE (K) ON T TO PUBLIC WITH GRANT OPTION;\nREVOKE GRANT OPTION FOR UPDATE ON T FROM PUBLIC;\n"
              "COMMENT ON TABLE T IS 'tabela';\nCOMMENT ON COLUMN T.K IS 'kod';\nCOMMENT ON DATABASE IS 'baza';\n"
              "COMMENT ON ROLE R_CZYT IS 'rola';\n"
              "SET TERM ^ ;\nCREATE PACKAGE PK AS BEGIN FUNCTION POD (X INTEGER) RETURNS INTEGER; END^\n"
              "CREATE PACKAGE BODY PK AS BEGIN FUNCTION POD (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X * 2; END "
              "END^\nCREATE TRIGGER TR_T FOR T ACTIVE AFTER INSERT AS BEGIN END^\nSET TERM ; ^\n"
              "ALTER TRIGGER TR_T INACTIVE;\n"
              "DECLARE EXTERNAL FUNCTION F_ZEW INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'abs' MODULE_NAME 'ib_udf';\n"
              "INSERT INTO T (A) VALUES (PK.POD(21));\nCOMMIT;",
              false, "generator G2: 7|"},
};

} // namespace krk::test
