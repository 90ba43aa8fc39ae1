#pragma once
// The step history a database keeps of the runs applied to it: one row per
// step run (running, then applied, failed or stopped), a lock that keeps two
// runs from applying steps to one database at once, and the comparison of
// the history with a project that AUTO starts, drift checks, the project
// tool's status and the editor's step list share.
//
// The tables (created on first use; the KROKOWNIK$ prefix keeps them apart
// from an application's own tables):
//   KROKOWNIK$HISTORY   the rows, numbered by the sequence KROKOWNIK$HISTORY_ID
//   KROKOWNIK$RUN_LOCK  one row; a run holds it updated in an open transaction

#include "project/UpdateProject.h"
#include "script/FbClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krk {

class TProjectStore;

inline constexpr char HistoryTable[] = "KROKOWNIK$HISTORY";
inline constexpr char HistorySequence[] = "KROKOWNIK$HISTORY_ID";
inline constexpr char HistoryLockTable[] = "KROKOWNIK$RUN_LOCK";

// How a run of one step ended, as the OUTCOME column spells it.
enum class THistoryOutcome { Running, Applied, Failed, Stopped };
const char* OutcomeText(THistoryOutcome outcome);

// A database and how to attach to it.
struct THistoryDatabase {
    std::string Name;
    std::string User;
    std::string Password;
    std::string Role;
    bool operator==(const THistoryDatabase&) const = default;
};

struct THistoryRow {
    std::int64_t Id = 0;
    std::string Project;
    std::string StepKey;
    std::string StepName;
    std::string VersionTag;
    std::string Digest;
    std::string Started;
    std::string Finished;
    std::string Outcome; // "running", "applied", "failed", "stopped"
    std::optional<int> ExitCode;
    int CommittedLine = 0;
    std::string ProgramVersion;
    std::string OsUser;
    std::string Host;
};

// What a row records of the step it is about.
struct THistoryStep {
    std::string Project;
    std::string StepKey;
    std::string StepName;
    std::string Digest;
};

// An attachment of its own to one database: the rows are written in their
// own transactions, and the lock lives in a transaction left open until
// Close, so neither depends on what the steps do with theirs.
class TStepHistory {
public:
    TStepHistory();
    ~TStepHistory();
    TStepHistory(const TStepHistory&) = delete;
    TStepHistory& operator=(const TStepHistory&) = delete;

    // Attaches, unless already attached to that database. Throws EDatabaseError.
    void Open(const THistoryDatabase& database);
    bool IsOpen() const;
    const THistoryDatabase& Database() const { return database_; }
    // Rolls back the lock and detaches; never throws.
    void Close();

    // Creates the tables and the sequence when they are missing.
    void EnsureTables();
    bool TablesExist();

    // Takes the run's lock; false when another run holds it.
    bool Lock();
    bool Locked() const;

    // A "running" row, committed; its number.
    std::int64_t BeginStep(const THistoryStep& step);
    // Completes the row.
    void EndStep(std::int64_t id, THistoryOutcome outcome, int exitCode, int committedLine);
    // Removes a row (a step that went on to another database).
    void Forget(std::int64_t id);

    // The project's rows in the order they were written; none when the table
    // is missing.
    std::vector<THistoryRow> Rows(const std::string& project);

private:
    void ExecuteInOwnTransaction(const std::string& sql, const std::vector<std::string>& params);

    THistoryDatabase database_;
    std::unique_ptr<TFbConnection> connection_;
    std::unique_ptr<TFbTransaction> lock_;
};

// The name the history keeps a project under: its code name, or without
// one the project file's name without its folder and extension.
std::string HistoryProjectName(const TUpdateProject& project);

// SHA-256 (lower-case hex) of a step's script and of the external files it
// names (name and bytes; a missing file counts as missing).
std::string StepDigest(const std::string& script,
                       const std::function<std::optional<std::string>(const std::string&)>& externalFile);
// The digest of every step of an open project, in list order.
std::vector<std::string> ProjectDigests(const TUpdateProject& project, TProjectStore& zip);

// The external file names a script's :BLOB "name" parameters name, in order.
std::vector<std::string> ExternalFileNames(const std::string& script);

// The database a script names first (CONNECT or CREATE DATABASE) with the
// user, password and role written there; nothing when it names none.
std::optional<THistoryDatabase> FirstDatabaseOf(const std::string& script);

// The state of a step by its last history row.
enum class TStepState { Pending, Applied, Changed, Failed, Interrupted, Stopped };
const char* StepStateText(TStepState state);

struct TStepStatus {
    int Step = -1; // index in the project
    TStepState State = TStepState::Pending;
    std::optional<THistoryRow> Last;
};

struct THistoryReport {
    std::vector<TStepStatus> Steps;      // one per project step
    std::vector<THistoryRow> NotInProject; // the last row of each key the project no longer has
    // Steps recorded as applied whose digest differs from the project's.
    std::vector<int> Changed() const;
};

THistoryReport CompareHistory(const TUpdateProject& project, const std::vector<std::string>& digests,
                              const std::vector<THistoryRow>& rows);

// The start AUTO picks: after the last applied step when every step before
// it is applied and no step failed, was interrupted or stopped, or changed
// since it was applied. First is the project's step count when all are
// applied. Problems names each step in the way (empty when First is valid).
struct TAutoStart {
    int First = 0;
    std::vector<std::string> Problems;
};
TAutoStart ChooseAutoStart(const TUpdateProject& project, const THistoryReport& report);

// The operating-system user and the machine a row records.
std::string OsUserName();
std::string HostName();

} // namespace krk
