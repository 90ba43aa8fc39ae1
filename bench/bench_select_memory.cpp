// Peak memory of a step whose SELECT returns 1,000,000 rows against one whose
// SELECT returns one row after reading the same 1,000,000 records (the
// embedded engine's page cache lives in the process and fills alike). Every
// row is fetched and dropped, so the two should cost the same; each run is a
// child process of its own, whose peak resident size the parent reads when
// it ends. Prints the peaks and the ratio of the two.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "script/OrvFIBScript.h"
#include "../tests/common/ScriptLines.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;

using krk::test::Lines;

// Runs the script in a child process; returns its peak resident size in
// KiB, or -1 when the script failed.
long RunChild(const std::string& script)
{
    const pid_t pid = fork();
    if (pid == 0) {
        krk::TpOrvFIBScript executor;
        bool failed = false;
        executor.OnParseError = [&](void*, std::string error, std::string, std::int32_t) {
            std::fprintf(stderr, "%s\n", error.c_str());
            failed = true;
        };
        executor.OnExecuteError = [&](void*, std::string error, std::string, std::int32_t, bool& ignore) {
            std::fprintf(stderr, "%s\n", error.c_str());
            failed = true;
            ignore = false;
        };
        executor.SetScript(Lines(script));
        executor.ExecuteScript();
        std::fflush(nullptr);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "krk-bench-select-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::string folder = pattern;
    if (!std::getenv("FIREBIRD_LOCK")) {
        fs::create_directories(folder + "/lock");
        setenv("FIREBIRD_LOCK", (folder + "/lock").c_str(), 1);
    }
    const std::string db = folder + "/rows.fdb";
    const std::string connect = "CONNECT '" + db + "';\n";
    const long setup = RunChild("CREATE DATABASE '" + db + "' DEFAULT CHARACTER SET WIN1250;\n"
                                "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40));\nSET TERM ^ ;\n"
                                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                                std::to_string(kRows) +
                                ") DO BEGIN I = I + 1; INSERT INTO T VALUES (:I, 'Pozycja numer ' || :I); END END^\n"
                                "SET TERM ; ^\nCOMMIT;");
    const long first = RunChild(connect + "SELECT FIRST 1 ID, NAME FROM T;");
    const long one = RunChild(connect + "SELECT MAX(ID), MAX(NAME) FROM T;");
    const long many = RunChild(connect + "SELECT ID, NAME FROM T;");
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (setup < 0 || first < 0 || one < 0 || many < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("peak resident size, SELECT FIRST 1 (reads one record):  %ld KiB\n", first);
    std::printf("peak resident size, SELECT of 1 row over every record:  %ld KiB\n", one);
    std::printf("peak resident size, SELECT of %d rows:             %ld KiB\n", kRows, many);
    std::printf("ratio of %d rows to 1 row over every record: %.3f\n", kRows,
                static_cast<double>(many) / static_cast<double>(one));
    return 0;
}
