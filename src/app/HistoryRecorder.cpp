/*
 * Keeps a record of project steps in a history stored in the database the steps connect to, and
 * before a run compares that history with the project. Prepare finds the database: the first step
 * script that names one, or the configured name. It takes the local and history locks, reads the
 * project's rows and builds report_, which LogAppliedInRange then uses. During a run the calls go
 * RunStarting, then for each step StepStarting, Connected, Committed and StepEnded, and finally
 * RunEnded, which closes the history and releases the local lock. row_, active_ and the logged
 * flags carry state between these calls. Nonzero returns are TExitCode values.
 */
#include "app/HistoryRecorder.h"

#include "app/ExitCodes.h"
#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Messages.h"

namespace krk {

THistoryRecorder::THistoryRecorder(const TUpdateProject& project, TProjectStore& zip, TLog log)
    : project_(project), zip_(zip), log_(std::move(log))
{
}

// failureLogged_ is cleared only in RunStarting, so a run logs at most one such note from here.
void THistoryRecorder::Warn(const std::string& text)
{
    // One line is enough: the same failure would repeat for every step.
    if (failureLogged_)
        return;
    failureLogged_ = true;
    log_(Message(TMessage::HistoryNote, {text}));
}

// Steps are scanned in order, and steps without a script entry are skipped. A configured name
// replaces only the name: user, password and role still come from the first script's database, or
// stay default when none was found. So with a configured name the result is never empty.
std::optional<THistoryDatabase> THistoryRecorder::ExpectedDatabase(const std::string& configuredName)
{
    std::optional<THistoryDatabase> found;
    for (const TUpdateStep& step : project_.Steps) {
        if (auto script = zip_.ReadEntry(ScriptEntryName(step.Key)))
            found = FirstDatabaseOf(*script);
        if (found)
            break;
    }
    if (configuredName.empty())
        return found;
    THistoryDatabase db = found.value_or(THistoryDatabase{});
    db.Name = configuredName;
    return db;
}

// Rows are matched either by step keys or by the project's name, and the log message names the
// rows matched in whichever of the two ways was used.
std::vector<THistoryRow> THistoryRecorder::ProjectRows(bool logged)
{
    TProjectRows found = SelectProjectRows(project_, HistoryNames(project_), history_.AllRows());
    if (logged && !found.Matched.empty()) {
        std::string names;
        for (const std::string& name : found.Matched)
            names += (names.empty() ? "" : ", ") + name;
        log_(Message(found.ByKeys ? TMessage::HistoryFoundByKeys : TMessage::HistoryMatched,
                     found.ByKeys ? std::initializer_list<std::string_view>{names}
                                  : std::initializer_list<std::string_view>{HistoryProjectName(project_), names}));
    }
    return std::move(found.Rows);
}

// The local lock applies only to local databases and is tried before the lock inside the history.
// A failure to look up the holder is swallowed, so the log then just says the database is locked.
// Both failures return false without throwing.
bool THistoryRecorder::TakeLocks(const THistoryDatabase& db)
{
    if (IsLocalDatabase(db.Name) && !localLock_.Acquire(db.Name)) {
        const std::optional<TLockHolder> holder = TLocalRunLock::Holder(db.Name);
        log_(holder ? Message(TMessage::HistoryLockedBy, {db.Name, holder->Text()})
                    : Message(TMessage::HistoryLocked, {db.Name}));
        return false;
    }
    if (history_.IsOpen() && !history_.Lock()) {
        std::optional<TLockHolder> holder;
        try {
            holder = history_.LockHolder();
        } catch (const EDatabaseError&) {
        }
        log_(holder ? Message(TMessage::HistoryLockedBy, {db.Name, holder->Text()})
                    : Message(TMessage::HistoryLocked, {db.Name}));
        return false;
    }
    return true;
}

int THistoryRecorder::Prepare(const std::string& configuredName)
{
    // State from a previous Prepare is cleared, so an early return leaves no stale report.
    historyRead_ = false;
    noHistory_ = false;
    report_ = {};
    const std::optional<THistoryDatabase> db = ExpectedDatabase(configuredName);
    if (!db)
        return 0;
    const bool locks = TakesLock && !ReadOnly;
    try {
        // Before the database is opened: a second run on a local database
        // could not open it, and must not take that for an empty history.
        if (locks && IsLocalDatabase(db->Name) && !TakeLocks(*db))
            return ecHistoryLocked;
    } catch (const std::exception& e) {
        log_(Message(TMessage::HistoryUnavailable, {db->Name, e.what()}));
        return ecHistoryUnavailable;
    }
    try {
        // A database that does not exist yet is not an error: the report is built against no rows,
        // and the run goes on.
        history_.Open(*db, ReadOnly);
    } catch (const EDatabaseError& e) {
        if (!DatabaseMissing(db->Name, e)) {
            log_(Message(TMessage::HistoryUnavailable, {db->Name, e.what()}));
            return ecHistoryUnavailable;
        }
        // The first step creates it: the lock file keeps others away meanwhile.
        log_(Message(TMessage::HistoryDatabaseUnavailable, {db->Name, e.what()}));
        report_ = CompareHistory(project_, ReadProjectDigests(project_, zip_), {});
        historyRead_ = true;
        return 0;
    }
    try {
        std::vector<THistoryRow> rows;
        // Rows are logged here only when read-only. Otherwise they are read and logged again under
        // the lock below, so the match is reported once.
        if (history_.TablesExist())
            rows = ProjectRows(ReadOnly);
        // AUTO stops when the database has objects of its own but no rows for this project.
        if (Auto && rows.empty() && history_.HasOwnObjects()) {
            noHistory_ = true;
            log_(Message(TMessage::HistoryNoHistory, {db->Name}));
            return ecNoHistory;
        }
        if (!ReadOnly) {
            try {
                history_.EnsureTables();
                if (locks && !TakeLocks(*db))
                    return ecHistoryLocked;
                history_.CheckWritable();
            } catch (const EDatabaseError& e) {
                log_(Message(TMessage::HistoryUnwritable, {db->Name, e.what()}));
                return ecHistoryUnavailable;
            }
            // Read again under the lock: another run may have ended meanwhile.
            rows = ProjectRows(true);
        }
        report_ = CompareHistory(project_, ReadProjectDigests(project_, zip_), rows);
        historyRead_ = true;
    } catch (const EDatabaseError& e) {
        log_(Message(TMessage::HistoryUnavailable, {db->Name, e.what()}));
        return ecHistoryUnavailable;
    }
    return 0;
}

// Only steps within first..last inclusive that have a last row marked Applied or Changed are
// reported. The finish time is cut at its first '.', or kept whole if it has none. This returns
// false, logging nothing, when Prepare did not read the history.
bool THistoryRecorder::LogAppliedInRange(int first, int last)
{
    if (!historyRead_)
        return false;
    bool any = false;
    for (const TStepStatus& s : report_.Steps) {
        if (s.Step < first || s.Step > last || !s.Last)
            continue;
        if (s.State != TStepState::Applied && s.State != TStepState::Changed)
            continue;
        any = true;
        log_(Message(TMessage::HistoryAlreadyApplied,
                     {project_.Steps[static_cast<std::size_t>(s.Step)].ItemText(), s.Last->Finished.substr(0, s.Last->Finished.find('.'))}));
    }
    return any;
}

void THistoryRecorder::RunStarting()
{
    // Forced records history even when the project does not ask for it.
    active_ = Forced || project_.RecordHistory;
    row_ = 0;
    noDatabaseLogged_ = false;
    failureLogged_ = false;
}

void THistoryRecorder::StepStarting(int)
{
    // Clearing row_ keeps a step from writing into the previous step's row.
    row_ = 0;
    connected_ = false;
}

int THistoryRecorder::Connected(int step, const TFbConnection& db)
{
    // connected_ is set before any failure can occur, so StepEnded does not report a step without
    // a database when opening the history failed.
    if (!active_ || step < 0 || step >= project_.StepCount())
        return 0;
    connected_ = true;
    const THistoryDatabase target{db.DatabaseName, db.UserName, db.Password, db.RoleName};
    // Reconnecting to the same database keeps the open row. A connection to another database
    // forgets that row and starts a new one there.
    if (row_ != 0 && history_.IsOpen() && history_.Database() == target)
        return 0;
    try {
        // The row belongs to the database the step connected to last.
        if (row_ != 0 && history_.IsOpen())
            history_.Forget(row_);
        // Cleared before Open, so that if Open throws, row_ is 0 and Committed and StepEnded write
        // nothing.
        row_ = 0;
        history_.Open(target);
        history_.EnsureTables();
        if (TakesLock && !TakeLocks(target))
            return ecHistoryLocked;
        const TUpdateStep& s = project_.Steps[static_cast<std::size_t>(step)];
        const std::string script = zip_.ReadEntry(ScriptEntryName(s.Key)).value_or("");
        // The digest covers the script together with each external file, read from the archive by
        // name plus ExternalFileSuffix.
        const std::string digest =
            StepDigest(script, [&](const std::string& name) { return zip_.ReadEntry(name + ExternalFileSuffix); });
        row_ = history_.BeginStep({HistoryProjectName(project_), s.Key, s.Name, digest});
    } catch (const std::exception& e) {
        // A batch run asked for the history: no step runs unrecorded.
        if (TakesLock) {
            log_(Message(TMessage::HistoryUnwritable, {target.Name, e.what()}));
            return ecHistoryUnavailable;
        }
        Warn(Message(TMessage::HistoryNotWritten, {target.Name, e.what()}));
    }
    return 0;
}

// A failed write here only warns once. The step goes on, and its row may miss the committed line.
void THistoryRecorder::Committed(int, int committedLine)
{
    if (!active_ || row_ == 0)
        return;
    try {
        history_.SetCommittedLine(row_, committedLine);
    } catch (const EDatabaseError& e) {
        Warn(Message(TMessage::HistoryNotWritten, {history_.Database().Name, e.what()}));
    }
}

int THistoryRecorder::StepEnded(int step, TStepOutcome outcome, int exitCode, int committedLine)
{
    if (!active_)
        return 0;
    int code = 0;
    if (row_ != 0) {
        // Any outcome other than Applied or Failed is recorded as Stopped.
        const THistoryOutcome o = outcome == TStepOutcome::Applied  ? THistoryOutcome::Applied
                                  : outcome == TStepOutcome::Failed ? THistoryOutcome::Failed
                                                                    : THistoryOutcome::Stopped;
        try {
            history_.EndStep(row_, o, exitCode, committedLine);
        } catch (const EDatabaseError& e) {
            // In a batch run that takes the lock, an unfinished row for a valid step turns into
            // ecHistoryUnavailable. Otherwise it is only a warning.
            if (TakesLock && step >= 0 && step < project_.StepCount()) {
                log_(Message(TMessage::HistoryRowNotCompleted,
                             {project_.Steps[static_cast<std::size_t>(step)].Name, OutcomeText(o),
                              history_.Database().Name, e.what()}));
                code = ecHistoryUnavailable;
            } else
                Warn(Message(TMessage::HistoryNotWritten, {history_.Database().Name, e.what()}));
        }
    } else if (!connected_ && !noDatabaseLogged_ && step >= 0 && step < project_.StepCount()) {
        // Logged for the first such step of a run only.
        noDatabaseLogged_ = true;
        log_(Message(TMessage::HistoryStepWithoutDatabase, {project_.Steps[static_cast<std::size_t>(step)].Name}));
    }
    row_ = 0;
    return code;
}

// Closes the history and then releases the local lock.
void THistoryRecorder::RunEnded()
{
    history_.Close();
    localLock_.Release();
}

} // namespace krk
