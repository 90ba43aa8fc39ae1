#pragma once
// The step runner's observer that keeps the step history: a "running" row
// once a step is connected to its database, completed when the step ends,
// and in a batch run the lock that keeps a second run away. Before a batch
// run it reads the history for the AUTO start and the drift check.

#include "app/StepHistory.h"
#include "app/StepObserver.h"

#include <functional>
#include <string>

namespace krk {

class TProjectStore;

class THistoryRecorder : public TStepObserver {
public:
    using TLog = std::function<void(const std::string&)>;
    THistoryRecorder(const TUpdateProject& project, TProjectStore& zip, TLog log);

    // On whatever the project says (/HISTORY, AUTO); otherwise each run
    // follows the project's property.
    bool Forced = false;
    // A batch run takes the lock; the editor's runs only write rows.
    bool TakesLock = false;
    // Prepare only reads: a rehearsal that no real run follows never
    // writes to the original (no tables made, no lock).
    bool ReadOnly = false;
    // The run's start comes from the history (AUTO): a database with
    // objects of its own and no history of the project is refused.
    bool Auto = false;

    // The database a run of the project will use before any step runs: the
    // configured name, else the first one a step's script names, with the
    // credentials written there. Nothing when no step names one.
    std::optional<THistoryDatabase> ExpectedDatabase(const std::string& configuredName);

    // Before a batch run: takes the lock (a local database's lock file
    // first, then the database's own), makes sure rows can be written and
    // reads the project's history. Only a database that does not exist yet
    // has an empty history; one that cannot be opened or read refuses the
    // run. Returns 0, or the exit code that refuses it (the log says why).
    int Prepare(const std::string& configuredName);
    const THistoryReport& Report() const { return report_; }
    bool HistoryRead() const { return historyRead_; }
    bool NoHistory() const { return noHistory_; }

    // Steps of first..last the history records as applied are logged;
    // true when there are any.
    bool LogAppliedInRange(int first, int last);

    void RunStarting() override;
    void StepStarting(int step) override;
    int Connected(int step, const TFbConnection& db) override;
    void Committed(int step, int committedLine) override;
    int StepEnded(int step, TStepOutcome outcome, int exitCode, int committedLine) override;
    void RunEnded() override;

    TStepHistory& History() { return history_; }

private:
    void Warn(const std::string& text);
    std::vector<THistoryRow> ProjectRows(bool logged);
    // The run's locks on db: false when another run holds one (logged).
    bool TakeLocks(const THistoryDatabase& db);

    const TUpdateProject& project_;
    TProjectStore& zip_;
    TLog log_;
    TStepHistory history_;
    TLocalRunLock localLock_;
    THistoryReport report_;
    bool historyRead_ = false;
    bool noHistory_ = false;
    bool active_ = false;
    std::int64_t row_ = 0;
    bool connected_ = false;
    bool noDatabaseLogged_ = false;
    bool failureLogged_ = false;
};

} // namespace krk
