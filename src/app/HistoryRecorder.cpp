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

void THistoryRecorder::Warn(const std::string& text)
{
    // One line is enough: the same failure would repeat for every step.
    if (failureLogged_)
        return;
    failureLogged_ = true;
    log_(Message(TMessage::HistoryNote, {text}));
}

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

int THistoryRecorder::Prepare(const std::string& configuredName)
{
    historyRead_ = false;
    report_ = {};
    const std::optional<THistoryDatabase> db = ExpectedDatabase(configuredName);
    if (!db)
        return 0;
    try {
        history_.Open(*db);
    } catch (const EDatabaseError& e) {
        // Most often the first step creates the database.
        log_(Message(TMessage::HistoryDatabaseUnavailable, {db->Name, e.what()}));
        report_ = CompareHistory(project_, ProjectDigests(project_, zip_), {});
        historyRead_ = true;
        return 0;
    }
    try {
        if (ReadOnly && !history_.TablesExist()) {
            report_ = CompareHistory(project_, ProjectDigests(project_, zip_), {});
            historyRead_ = true;
            return 0;
        }
        if (!ReadOnly)
            history_.EnsureTables();
        if (TakesLock && !ReadOnly && !history_.Lock()) {
            log_(Message(TMessage::HistoryLocked, {db->Name}));
            return ecHistoryLocked;
        }
        report_ = CompareHistory(project_, ProjectDigests(project_, zip_), history_.Rows(HistoryProjectName(project_)));
        historyRead_ = true;
    } catch (const EDatabaseError& e) {
        Warn(Message(TMessage::HistoryNotRead, {db->Name, e.what()}));
    }
    return 0;
}

void THistoryRecorder::RunStarting()
{
    active_ = Forced || project_.RecordHistory;
    row_ = 0;
    noDatabaseLogged_ = false;
    failureLogged_ = false;
}

void THistoryRecorder::StepStarting(int)
{
    row_ = 0;
    connected_ = false;
}

int THistoryRecorder::Connected(int step, const TFbConnection& db)
{
    if (!active_ || step < 0 || step >= project_.StepCount())
        return 0;
    connected_ = true;
    const THistoryDatabase target{db.DatabaseName, db.UserName, db.Password, db.RoleName};
    if (row_ != 0 && history_.IsOpen() && history_.Database() == target)
        return 0;
    try {
        // The row belongs to the database the step connected to last.
        if (row_ != 0 && history_.IsOpen())
            history_.Forget(row_);
        row_ = 0;
        history_.Open(target);
        history_.EnsureTables();
        if (TakesLock && !history_.Lock()) {
            log_(Message(TMessage::HistoryLocked, {target.Name}));
            return ecHistoryLocked;
        }
        const TUpdateStep& s = project_.Steps[static_cast<std::size_t>(step)];
        const std::string script = zip_.ReadEntry(ScriptEntryName(s.Key)).value_or("");
        const std::string digest =
            StepDigest(script, [&](const std::string& name) { return zip_.ReadEntry(name + ExternalFileSuffix); });
        row_ = history_.BeginStep({HistoryProjectName(project_), s.Key, s.Name, digest});
    } catch (const EDatabaseError& e) {
        Warn(Message(TMessage::HistoryNotWritten, {target.Name, e.what()}));
    }
    return 0;
}

void THistoryRecorder::StepEnded(int step, TStepOutcome outcome, int exitCode, int committedLine)
{
    if (!active_)
        return;
    if (row_ != 0) {
        const THistoryOutcome o = outcome == TStepOutcome::Applied  ? THistoryOutcome::Applied
                                  : outcome == TStepOutcome::Failed ? THistoryOutcome::Failed
                                                                    : THistoryOutcome::Stopped;
        try {
            history_.EndStep(row_, o, exitCode, committedLine);
        } catch (const EDatabaseError& e) {
            Warn(Message(TMessage::HistoryNotWritten, {history_.Database().Name, e.what()}));
        }
    } else if (!connected_ && !noDatabaseLogged_ && step >= 0 && step < project_.StepCount()) {
        noDatabaseLogged_ = true;
        log_(Message(TMessage::HistoryStepWithoutDatabase, {project_.Steps[static_cast<std::size_t>(step)].Name}));
    }
    row_ = 0;
}

void THistoryRecorder::RunEnded()
{
    history_.Close();
}

} // namespace krk
