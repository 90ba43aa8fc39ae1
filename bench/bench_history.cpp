// The step history's cost: the same batch run of 300 short steps with and
// without /HISTORY, side by side in one process run (ratio of medians), and
// krokownik-project status of 2,000 steps against 2,000 history rows next
// to plan of the same project (which reads no database).

#include "app/StepHistory.h"
#include "project/ProjectStore.h"
#include "script/FbClient.h"
#include "support/Ui.h"

#include "BenchTiming.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using krk::bench::Clock;
using krk::bench::Median;
using krk::bench::Ms;

class THost : public krk::TArchiveHost {
public:
    // Always reports editor mode to the store.
    bool EditorMode() const override { return true; }
};

// Steps named "S<i> [1.0.<i>]" whose scripts the callback writes.
void BuildProject(const std::string& path, const std::string& work, int steps, const std::string& database)
{
    // The work folder serves as the store's AppDir. The archive is built at TemporaryProjectPath()
    // and only renamed to path at the end.
    fs::create_directories(work);
    krk::TUpdateProject project;
    THost host;
    krk::TProjectStore zip(project, host);
    zip.AppDir = work + "/";
    zip.NewProject();
    {
        // The script entries and SaveProject are written inside one update that Commit completes.
        // The inner scope destroys the update before CloseArchive.
        krk::TArchiveUpdate update(zip);
        for (int i = 1; i <= steps; ++i) {
            const std::string key = "P" + std::to_string(i);
            project.Steps.push_back({i, "S" + std::to_string(i) + " [1.0." + std::to_string(i) + "]", key, {}});
            // Every step connects to the given database and inserts IDs i*10+k; step 3, for
            // example, inserts 30 to 34, so IDs never repeat across steps.
            std::string script = "CONNECT '" + database + "';\r\n";
            for (int k = 0; k < 5; ++k)
                script += "INSERT INTO T (ID, TXT) VALUES (" + std::to_string(i * 10 + k) + ", 'krok " +
                          std::to_string(i) + "');\r\n";
            script += "COMMIT;\r\n";
            zip.WriteEntry(krk::ScriptEntryName(key), script);
        }
        zip.SaveProject();
        update.Commit();
    }
    zip.CloseArchive();
    fs::rename(zip.TemporaryProjectPath(), path);
}

void CreateDatabase(const std::string& path)
{
    // Removing the old file first means each run starts with an empty table T.
    fs::remove(path);
    krk::TFbConnection db;
    db.UserName = "SYSDBA";
    db.CreateDatabase("CREATE DATABASE '" + path + "' DEFAULT CHARACTER SET WIN1250");
    krk::TFbTransaction tr(&db);
    tr.Start();
    krk::TFbStatement ddl(&db, &tr);
    ddl.NamedParams = false;
    ddl.SetSQL("CREATE TABLE T (ID INTEGER, TXT VARCHAR(100))");
    ddl.Execute();
    tr.Commit();
    db.Disconnect();
}

// Wall time, including process start. Exit codes 0 and 1 both count as success; a failed system()
// call or any other code ends the program.
double TimeCommand(const std::string& command)
{
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    const double ms = Ms(Clock::now() - start);
    if (rc == -1 || (WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) != 1)) {
        std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "krk-bench-history-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern names the created folder.
    if (!::mkdtemp(pattern.data()))
        return 1;
    const std::string dir = pattern;
    // Points Firebird's lock files into this run's folder, unless the caller already set
    // FIREBIRD_LOCK.
    if (!std::getenv("FIREBIRD_LOCK")) {
        fs::create_directories(dir + "/lock");
        ::setenv("FIREBIRD_LOCK", (dir + "/lock").c_str(), 1);
    }
    // The program writes its log beside itself: a link of its own.
    const std::string program = dir + "/krokownik";
    // A copy rather than the build's own binary, so its log lands in the temporary folder and is
    // removed with it.
    fs::copy_file(std::string(KROKOWNIK_BINARY_DIR) + "/bin/krokownik", program);
    const std::string tool = std::string(KROKOWNIK_BINARY_DIR) + "/bin/krokownik-project";

    const std::string database = dir + "/run.fdb";
    BuildProject(dir + "/p300.upr", dir + "/work300", 300, database);
    std::vector<double> without, with;
    // Each round runs without history and then with it, each on a fresh database, so both see the
    // same start and drift over time affects both.
    for (int round = 0; round < 3; ++round)
        for (bool history : {false, true}) {
            CreateDatabase(database);
            // env -u DISPLAY removes DISPLAY for the child; all of its output is discarded.
            const std::string command = "env -u DISPLAY " + program + " /AUTORUN /SCRIPTNAME " + dir + "/p300.upr" +
                                        (history ? " /HISTORY" : "") + " > /dev/null 2>&1";
            (history ? with : without).push_back(TimeCommand(command));
        }
    const double a = Median(without), b = Median(with);
    std::printf("300 steps (5 INSERTs and a COMMIT each), median of 3 runs: without history %.0f ms, with %.0f ms, "
                "ratio %.3f (target <= 1.10)\n",
                a, b, b / a);

    const std::string historyDb = dir + "/h.fdb";
    BuildProject(dir + "/p2000.upr", dir + "/work2000", 2000, historyDb);
    CreateDatabase(historyDb);
    {
        krk::TUpdateProject project;
        THost host;
        krk::TProjectStore zip(project, host);
        zip.OpenProject(dir + "/p2000.upr", {});
        // One digest per step, in the same order as project.Steps, which the loop below indexes in
        // parallel.
        const std::vector<std::string> digests = krk::ProjectDigests(project, zip);
        krk::TStepHistory h;
        h.Open({historyDb, "SYSDBA", "", ""});
        h.EnsureTables();
        // Writes 2,000 history rows, each step begun and at once ended as applied, for status to
        // read.
        for (int i = 0; i < 2000; ++i)
            h.EndStep(h.BeginStep({"p2000", project.Steps[static_cast<std::size_t>(i)].Key,
                                   project.Steps[static_cast<std::size_t>(i)].Name, digests[static_cast<std::size_t>(i)]}),
                      krk::THistoryOutcome::Applied, 0, 0);
        zip.CloseArchive();
    }
    std::vector<double> status, plan;
    // status and plan alternate within each round, so load on the machine touches both.
    for (int round = 0; round < 3; ++round) {
        status.push_back(TimeCommand(tool + " status " + dir + "/p2000.upr --database " + historyDb + " > /dev/null"));
        plan.push_back(TimeCommand(tool + " plan " + dir + "/p2000.upr > /dev/null"));
    }
    std::printf("status of 2000 steps against 2000 rows: %.0f ms; plan of the same project %.0f ms; ratio %.2f\n",
                Median(status), Median(plan), Median(status) / Median(plan));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
