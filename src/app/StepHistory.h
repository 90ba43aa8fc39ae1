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
//   KROKOWNIK$RUN_LOCK  row 1: a run holds it updated in an open transaction;
//                       row 2: who holds it, committed, for readers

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
    std::string Note; // "baseline", "repair": a row no run of the step wrote
};

// What a row records of the step it is about.
struct THistoryStep {
    std::string Project;
    std::string StepKey;
    std::string StepName;
    std::string Digest;
    std::string Note;
};

// The run that holds a database's lock, as it wrote itself down.
struct TLockHolder {
    std::string Process;
    std::string Host;
    std::string User;
    std::string Since; // YYYY-MM-DD HH:MM:SS, local time of the holder
    std::string Text() const; // "PID 4242, jan@serwer, od 2026-..."
    static TLockHolder Parse(const std::string& text);
    static TLockHolder Me();
    std::string Serialized() const;
};

// A name the embedded engine opens itself: no server part.
bool IsLocalDatabase(const std::string& name);
// A failure to attach that means the database does not exist (yet).
bool DatabaseMissing(const std::string& name, const EDatabaseError& e);

// Two runs on one local database. The embedded engine lets one process at
// a time open the file, so a second run could not even read the history the
// first one writes; an OS lock on a file named after the database's path
// keeps them apart before either opens it. The lock belongs to the open
// file (not the process: a look at it from the same process neither sees
// through it nor drops it) and goes with the process, so a killed run
// holds nothing.
class TLocalRunLock {
public:
    TLocalRunLock() = default;
    ~TLocalRunLock();
    TLocalRunLock(const TLocalRunLock&) = delete;
    TLocalRunLock& operator=(const TLocalRunLock&) = delete;

    static std::string PathFor(const std::string& database);
    // False when another process holds it; throws std::runtime_error when
    // the lock file cannot be made.
    bool Acquire(const std::string& database);
    bool Held() const { return fd_ >= 0; }
    void Release();
    // Who holds the database's lock, without taking it.
    static std::optional<TLockHolder> Holder(const std::string& database);

private:
    int fd_ = -1;
    std::string path_;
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

    // Attaches, unless already attached to that database. Throws
    // EDatabaseError. A reader collects no garbage, so that reading the
    // history of a database only rehearsed changes none of its pages.
    void Open(const THistoryDatabase& database, bool reader = false);
    bool IsOpen() const;
    const THistoryDatabase& Database() const { return database_; }
    // Rolls back the lock and detaches; never throws.
    void Close();

    // Creates the tables and the sequence when they are missing, and brings
    // tables an older program made up to date (text columns in WIN1250,
    // the NOTE column).
    void EnsureTables();
    bool TablesExist();

    // Takes the run's lock; false when another run holds it. A reader's
    // probe holds it for a moment, so a conflict is tried again for 2 s.
    bool Lock();
    bool Locked() const;
    // Who holds the lock, when another attachment does (a probe: takes
    // and gives back the lock when nobody holds it).
    std::optional<TLockHolder> LockHolder();

    // Fails (EDatabaseError) unless rows can be written: a row made,
    // completed and removed in a transaction that is rolled back.
    void CheckWritable();
    // Tables, views, procedures, functions, generators, exceptions or
    // domains of the database's own (not the history's).
    bool HasOwnObjects();

    // A "running" row, committed; its number.
    std::int64_t BeginStep(const THistoryStep& step);
    // Completes the row.
    void EndStep(std::int64_t id, THistoryOutcome outcome, int exitCode, int committedLine);
    // A running step's COMMIT succeeded up to that line.
    void SetCommittedLine(std::int64_t id, int committedLine);
    // Removes a row (a step that went on to another database).
    void Forget(std::int64_t id);

    // The project's rows in the order they were written; none when the table
    // is missing.
    std::vector<THistoryRow> Rows(const std::string& project);
    // Every row, in the order they were written; none when the table is missing.
    std::vector<THistoryRow> AllRows();

private:
    void ExecuteInOwnTransaction(const std::string& sql, const std::vector<std::string>& params);
    std::vector<THistoryRow> ReadRows(const std::string* project);
    bool HasColumn(const char* table, const char* column);
    int CharacterSet(const char* table, const char* column);
    void Migrate();

    THistoryDatabase database_;
    std::unique_ptr<TFbConnection> connection_;
    std::unique_ptr<TFbTransaction> lock_;
};

// The name the history keeps a project under: its identity; a project
// without one (written by an older program) its code name, or the file's
// name without its folder and extension.
std::string HistoryProjectName(const TUpdateProject& project);
// The name older programs kept the project under.
std::string LegacyHistoryName(const TUpdateProject& project);

// Which rows are a project's: those under its identity, those under the
// name older programs used, and those of its steps' keys under any other
// name (a project without an identity that was renamed after a run).
// Matched gets the names the rows were found under, ByKeys whether some
// were found by their steps' keys alone.
struct TProjectRows {
    std::vector<THistoryRow> Rows;
    std::vector<std::string> Matched;
    bool ByKeys = false;
};
TProjectRows SelectProjectRows(const TUpdateProject& project, const std::vector<std::string>& names,
                               std::vector<THistoryRow> all);
// The names a project's rows are found under.
std::vector<std::string> HistoryNames(const TUpdateProject& project);

// SHA-256 (lower-case hex) of what the executor runs of a step: its
// statements as the executor cuts them, without comments and with white
// space only where it parts two words or two signs, and of the external
// files the script names (name and bytes; a missing file counts as missing).
// A change of comments or white space alone is no change of the step.
std::string StepDigest(const std::string& script,
                       const std::function<std::optional<std::string>(const std::string&)>& externalFile);
// The statements StepDigest takes, one a line.
std::string ExecutedText(const std::string& script);
// The digest older programs recorded: of the script's bytes.
std::string StepBytesDigest(const std::string& script,
                            const std::function<std::optional<std::string>(const std::string&)>& externalFile);

// The digests of every step of an open project, in list order: StepDigest,
// and StepBytesDigest that rows of older programs hold.
struct TProjectDigests {
    std::vector<std::string> Current;
    std::vector<std::string> Bytes;
    // A row with digest records step i as it is now (a step past the lists
    // matches anything).
    bool Matches(int i, const std::string& digest) const
    {
        const auto at = static_cast<std::size_t>(i);
        return at >= Current.size() || Current[at] == digest || (at < Bytes.size() && Bytes[at] == digest);
    }
};
TProjectDigests ReadProjectDigests(const TUpdateProject& project, TProjectStore& zip);
// StepDigest of every step, in list order.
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
THistoryReport CompareHistory(const TUpdateProject& project, const TProjectDigests& digests,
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
