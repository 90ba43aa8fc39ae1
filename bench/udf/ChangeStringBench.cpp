// Times CHANGESTRING against the engine's REPLACE over a table, and
// CHANGESTRING alone on long texts to show that its cost grows linearly.
//   udf_changestring_bench [rows]
#include "udf/FirebirdSandbox.h"
#include "udf/OrvUdfLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace krk::test;

namespace {

// Runs the body the given number of times and returns the fastest wall time in milliseconds. It
// starts from 1e300 so that the first real run always replaces it, and it returns 1e300 if runs is
// zero.
template <typename Body>
double BestMilliseconds(int runs, Body body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Each text is "ab" repeated until it reaches the size. The sizes are all even, so the text is
// exactly that long. Each "a" becomes "xyz", so the result is twice the input: 128 KiB (65,536
// pairs) gives 65,536 × 4 = 262,144 bytes. Equal ns/byte across the sizes shows linear cost.
void LongTexts()
{
    OrvUdfLibrary lib(ORVUDF_PATH);
    std::printf("CHANGESTRING(text, 'a', 'xyz') on \"abab...\" (one occurrence per 2 bytes)\n");
    for (size_t bytes : {size_t(128) << 10, size_t(256) << 10, size_t(512) << 10, size_t(1) << 20, size_t(4) << 20}) {
        std::string text;
        text.reserve(bytes);
        while (text.size() < bytes)
            text += "ab";
        size_t length = 0;
        // The strlen and the free happen inside the timed body, so the best time includes one pass
        // over the result and its release.
        double ms = BestMilliseconds(5, [&] {
            char* result = lib.changestring(text.c_str(), "a", "xyz");
            length = std::strlen(result);
            std::free(result);
        });
        std::printf("  %7zu KiB: %8.3f ms  %6.2f ns/byte  (result %zu bytes)\n", bytes >> 10, ms,
            ms * 1e6 / double(bytes), length);
    }
}

// Runs each query once and throws if the results differ, so a timing is only printed for two
// queries that agree. It then alternates single runs of the two queries for five rounds and keeps
// the fastest of each, so both meet the same conditions in turn.
void Compare(FirebirdClient& client, int rows, const char* udfName, const std::string& udf,
    const char* builtinName, const std::string& builtin)
{
    auto udfSum = client.Query(udf), builtinSum = client.Query(builtin);
    if (udfSum != builtinSum)
        throw std::runtime_error(std::string(udfName) + " and " + builtinName + " disagree");
    double udfMs = 1e300, builtinMs = 1e300;
    for (int round = 0; round < 5; ++round) {
        udfMs = std::min(udfMs, BestMilliseconds(1, [&] { client.Query(udf); }));
        builtinMs = std::min(builtinMs, BestMilliseconds(1, [&] { client.Query(builtin); }));
    }
    std::printf("%d rows, best of 5 runs each, alternating (checked sum %s)\n", rows, udfSum[0]->c_str());
    // A ratio above 1 means the external function is slower than the built-in one.
    std::printf("  %-13s %8.1f ms\n  %-13s %8.1f ms\n  ratio %s/%s: %.2f\n", udfName, udfMs, builtinName,
        builtinMs, udfName, builtinName, udfMs / builtinMs);
}

// Builds a throwaway Firebird setup in a temporary folder named after the process id. Anything
// left in that folder from before is removed first. FIREBIRD_LOCK is pointed into the folder only
// when the caller has not set it.
void AgainstReplace(int rows)
{
    fs::path dir = fs::temp_directory_path() / ("orvudf-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::path root = MakePrivateFirebirdRoot(dir / "root", FIREBIRD_SYSTEM_ROOT, ORVUDF_PATH);
    if (!getenv("FIREBIRD_LOCK")) {
        fs::create_directories(dir / "lock");
        setenv("FIREBIRD_LOCK", (dir / "lock").c_str(), 1);
    }
    {
        // The client lives in this inner block so that it is destroyed before the folder holding
        // its database is removed.
        FirebirdClient client(root, (dir / "bench.fdb").string(), FirebirdClient::Open::Create);
        client.RunScript(ReadFile(ORVUDF_SQL));
        client.Execute("CREATE TABLE T (S VARCHAR(200))");
        // Fills the table inside the engine in one statement. Every row holds many "ab"
        // occurrences for both replace functions to work on.
        client.Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows)
            + ") DO BEGIN INSERT INTO T VALUES ('step ' || :I || ': alter table ab add ab, drop ab; "
              "update ab set ab = ab where ab is null'); I = I + 1; END END");

        Compare(client, rows, "CHANGESTRING", "SELECT SUM(CHAR_LENGTH(CHANGESTRING(S, 'ab', 'xyz'))) FROM T",
            "REPLACE", "SELECT SUM(CHAR_LENGTH(REPLACE(S, 'ab', 'xyz'))) FROM T");
        // The engine's cost of calling any external function, for scale.
        Compare(client, rows, "LENGTHSTRING", "SELECT SUM(LENGTHSTRING(S)) FROM T",
            "CHAR_LENGTH", "SELECT SUM(CHAR_LENGTH(S)) FROM T");
    }
    fs::remove_all(dir);
}

}

int main(int argc, char** argv)
{
    // atoi gives 0 for a non-numeric argument, which yields an empty table.
    int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    try {
        LongTexts();
        AgainstReplace(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
