#include "app/StepRunner.h"

#include "app/ExitCodes.h"
#include "app/SignalWatcher.h"
#include "support/Messages.h"
#include "support/Profilers.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace krk {

namespace {

const char kTimer[] = "Wykonywanie";

std::string ErrorMessage(TMessage kind, const std::string& error, const std::string& sqlText, std::int32_t line,
                         const std::string& committed)
{
    return Message(kind, {std::to_string(line), committed, error, sqlText});
}

// The message with the run's time in minutes and seconds.
std::string RunTimeText(TMessage message)
{
    std::int64_t seconds = Profilers.GetTimer(kTimer) / 1000;
    return Message(message, {std::to_string(seconds / 60), std::to_string(seconds % 60)});
}

// host:path and host/port:path name a database on a server; a single letter
// before the colon is a drive.
bool IsServerPath(const std::string& name)
{
    auto colon = name.find(':');
    return colon != std::string::npos && colon > 1;
}

} // namespace

TStepRunner::TStepRunner(TRunOwner& owner, const TRunSettings& settings, TUpdateProject& project, TProjectStore& zip,
                         TpOrvFIBScript& script, THostWindow& host, THostCallbacks& callbacks, TUiServices& ui)
    : owner_(owner), settings_(settings), project_(project), zip_(zip), script_(script), host_(host),
      callbacks_(callbacks), ui_(ui)
{
    BindScriptEvents();
    host_.OnAbortRequest = [this] { RequestStop(TStopSource::Host); };
}

void TStepRunner::BindScriptEvents()
{
    script_.OnParse = [this](void*, TOrvFIBParseKind, std::string text) { ScriptParsed(text); };
    script_.OnParseError = [this](void*, std::string error, std::string text, std::int32_t line) {
        ParseError(error, text, line);
    };
    script_.OnExecuteError = [this](void*, std::string error, std::string text, std::int32_t line, bool& ignore) {
        ExecuteError(error, text, line, ignore);
    };
    script_.OnReconnectRollback = [this](TpOrvFIBScript*, std::string text, std::int32_t line) {
        ReportRollback(Message(TMessage::ReconnectRollback, {stepName_, text, std::to_string(line)}));
    };
    script_.OnDefinitionCheck = [this](TpOrvFIBScript*, std::string name, bool& state) {
        state = callbacks_.DefinitionEnabled(name);
    };
    script_.OnCheckCheck = [this](TpOrvFIBScript* sender, TOrvFIBCheckType type, std::string text, bool& result) {
        result = callbacks_.Check(*sender, type, text);
    };
    script_.OnParamCheck = [this](TpOrvFIBScript* sender, bool&) { callbacks_.FillParams(*sender); };
    script_.OnBlobFileRequest = [this](TpOrvFIBScript* sender, std::string name, TStream& stream) {
        ExternalFileRequest(*sender, name, stream);
    };
}

int TStepRunner::PercentOfScript()
{
    auto lines = script_.Script().size();
    if (lines == 0)
        return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(script_.CurrentLine()) / static_cast<double>(lines) * 100.0));
}

void TStepRunner::RequestStop(TStopSource source, int signalNumber)
{
    stop_.Request(source, signalNumber);
    // A signal ends the program, and the editor's abort button is meant
    // now: the running statement is cancelled and the step rolled back.
    // The host's request (and the batch window's button) stops the run
    // before its next step, the running step left to end.
    if (source == TStopSource::Signal || (source == TStopSource::AbortButton && owner_.EditorMode()))
        script_.Cancel();
}

void TStepRunner::BeginRun()
{
    run_ = {};
    createdInLastStep_.clear();
    unexpected_ = false;
    if (observer_)
        observer_->RunStarting();
    if (owner_.EditorMode())
        stop_.Reset();
    // A cancel of an earlier run does not stop this one; a stop that is
    // still asked for (a signal's) cancels it again, so that none is lost
    // between the two lines.
    script_.ResetCancel();
    if (stop_.Source() == TStopSource::Signal)
        script_.Cancel();
    ui_.ProcessMessages();
    owner_.SetWindowEnabled(false);
    owner_.Info().SetAbortButtonVisible(false);
    Profilers.StartTimer(kTimer);
}

bool TStepRunner::StopPending()
{
    // Whatever arrived during the last statements of the previous step
    // (the abort button, the host's request) is seen before the next one.
    ui_.ProcessMessages();
    host_.Poll();
    // From the first step on, the run can be aborted.
    owner_.Info().SetAbortButtonVisible(true);
    return stop_.Requested() || owner_.Ending();
}

void TStepRunner::LoadStep(int index, int position, int count)
{
    currentStep_ = index;
    script_.Script().clear();
    script_.SetTerminator(";");

    if (index < 0 || index >= project_.StepCount())
        throw EArchiveError(Message(TMessage::StepMissing, {std::to_string(index)}));
    const TUpdateStep& step = project_.Steps[static_cast<std::size_t>(index)];
    const std::string name = step.Name;
    TInfoView& info = owner_.Info();
    if (!settings_.Silent)
        info.SetInfo(Message(TMessage::StepAnalysing, {name}));

    std::string description;
    if (auto text = zip_.ReadEntry(DescriptionEntryName(step.Key)))
        description = JoinLines(SplitLines(*text));
    info.SetComment(description);
    // The title is one readable line; the description, which may run over
    // several lines, is shown in the window and stays the host's copy-data text.
    const bool titled = SystemTools && !SystemTools->ApplicationTitle.empty();
    info.SetCaption((titled ? SystemTools->ApplicationTitle : std::string("Krokownik")) + " - " + name);

    auto script = zip_.ReadEntry(ScriptEntryName(step.Key));
    if (!script)
        throw EArchiveError(Message(TMessage::ScriptEntryMissing, {ScriptEntryName(step.Key), project_.FileName}));
    script_.Script() = SplitLines(*script);

    if (!settings_.Silent)
        info.SetInfo(Message(TMessage::StepExecuting, {name, std::to_string(position), std::to_string(count)}));
    if (settings_.HostWindow != 0)
        host_.SendCopyData(StepCopyDataText(name, description));
    progressWord_ = StepProgressWord(position, count);
    shownPercent_ = -1;
}

bool TStepRunner::RunStep(const std::string& name)
{
    if (settings_.LogSteps)
        owner_.WriteLog(Message(TMessage::StepStarted, {name}));
    stepFailed_ = false;
    stepName_ = name;
    reportedCommit_ = 0;
    if (observer_)
        observer_->StepStarting(currentStep_);
    script_.ExecuteScript();
    if (stepFailed_)
        return false;
    // The rollback is by design, but never silent: a step that forgot its
    // COMMIT is told apart from one that had nothing to keep.
    if (script_.Uncommitted())
        ReportRollback(Message(TMessage::StepUncommitted, {name}));
    if (settings_.LogSteps)
        owner_.WriteLog(Message(TMessage::StepSucceeded, {name}));
    return true;
}

void TStepRunner::ReportRollback(const std::string& message)
{
    owner_.WriteLog(message);
    if (owner_.EditorMode())
        ui_.ShowInfoMessage(message);
}

std::string TStepRunner::CommittedNote() const
{
    // A step stopped halfway is told apart from one that changed nothing:
    // the installer knows what a run from the step's start would repeat.
    const std::int32_t line = script_.CommittedToLine();
    if (line > 0 && !script_.CommittedInputFile().empty())
        return Message(TMessage::CommittedToInputLine, {std::to_string(line), script_.CommittedInputFile(),
                                                        std::to_string(script_.CommittedInputLine())});
    if (line > 0)
        return Message(TMessage::CommittedToLine, {std::to_string(line)});
    return Message(TMessage::NothingCommitted);
}

void TStepRunner::LogSignalStop(bool stepBegun)
{
    const std::string signal = TSignalWatcher::SignalName(stop_.SignalNumber());
    const bool known = run_.Step >= 0 && run_.Step < project_.StepCount();
    const std::string name = known ? project_.Steps[static_cast<std::size_t>(run_.Step)].Name : std::string();
    std::string message;
    if (!known)
        message = Message(TMessage::SignalStop, {signal});
    else if (!stepBegun)
        message = Message(TMessage::SignalStopBeforeStep, {signal, name});
    else if (stepFailed_)
        message = Message(TMessage::SignalStopInStep, {name, signal, CommittedNote()});
    else
        message = Message(TMessage::SignalStopAfterStep, {signal, name});
    try {
        owner_.WriteLog(message);
    } catch (const std::exception&) {
    }
}

void TStepRunner::Fail(int exitCode, int line)
{
    stepFailed_ = true;
    if (run_.Outcome == TRunOutcome::Failed)
        return;
    run_.Outcome = TRunOutcome::Failed;
    run_.ExitCode = exitCode;
    run_.Failure = {currentStep_, line};
}

void TStepRunner::StepFailed(const std::exception& error, int exitCode)
{
    Fail(exitCode, 0);
    unexpected_ = true;
    // The installer learns from the log what stopped the step.
    try {
        owner_.WriteLog(error.what());
    } catch (const std::exception&) {
    }
    if (owner_.EditorMode() && exitCode == ecApplicationError)
        ui_.ShowErrorMessage(error.what());
}

void TStepRunner::StepEnded(int index, bool applied)
{
    if (!observer_)
        return;
    const int committedLine = applied ? 0 : script_.CommittedToLine();
    int code = 0;
    if (applied)
        code = observer_->StepEnded(index, TStepOutcome::Applied, ecSuccess, committedLine);
    else if (stop_.Requested())
        code = observer_->StepEnded(index, TStepOutcome::Stopped, ecAborted, committedLine);
    else
        code = observer_->StepEnded(index, TStepOutcome::Failed, run_.ExitCode, committedLine);
    // The observer logged why; no further step runs.
    if (code != 0 && run_.Outcome == TRunOutcome::Finished) {
        run_.Outcome = TRunOutcome::Failed;
        run_.ExitCode = code;
    }
}

void TStepRunner::EndRun()
{
    if (observer_)
        observer_->RunEnded();
    TRunResult& run = run_;
    if (run.Outcome == TRunOutcome::Finished)
        run.ExitCode = run.Completed > 0 ? ecSuccess : ecNothingRun;
    else if (run.Outcome != TRunOutcome::Failed)
        run.ExitCode = ecAborted;

    try {
        TInfoView& info = owner_.Info();
        info.SetAborting(false);
        info.SetAbortButtonVisible(false);
        if (run.Outcome == TRunOutcome::Aborted || run.Outcome == TRunOutcome::Stopped) {
            info.SetComment("");
            info.SetProgress(0);
        }
        info.HideWindow();
    } catch (const std::exception&) {
    }
    Profilers.StopTimer(kTimer);
    if (script_.Connected())
        script_.Disconnect();
    owner_.SetWindowEnabled(true);

    if (!owner_.EditorMode()) {
        owner_.EndProgram(run.ExitCode);
        return;
    }
    const std::string stepName = run.Step >= 0 && run.Step < project_.StepCount()
                                     ? project_.Steps[static_cast<std::size_t>(run.Step)].Name
                                     : std::string();
    switch (run.Outcome) {
    case TRunOutcome::Finished:
        if (run.Completed > 0)
            ui_.ShowInfoMessage(RunTimeText(TMessage::RunFinished));
        else
            ui_.ShowInfoMessage(Message(TMessage::NothingRun));
        break;
    case TRunOutcome::Failed:
        if (unexpected_) {
            owner_.NoteExitCode(run.ExitCode);
            if (run.ExitCode == ecExecuteError)
                ui_.ShowInfoMessage(RunTimeText(TMessage::CriticalError));
        } else {
            ui_.ShowInfoMessage(Message(TMessage::RunFailedInStep, {stepName, std::to_string(run.Completed)}));
            DeleteDatabase();
        }
        break;
    case TRunOutcome::Aborted:
        if (stoppedInStep_)
            ui_.ShowInfoMessage(
                Message(TMessage::StepAborted, {stepName, CommittedNote(), std::to_string(run.Completed)}));
        else
            ui_.ShowInfoMessage(Message(TMessage::RunAborted, {std::to_string(run.Completed)}));
        DeleteDatabase();
        break;
    case TRunOutcome::Stopped:
        // The editor ends after a signal: nobody is there to answer.
        break;
    }
}

int TStepRunner::RunSteps(int first, int last)
{
    if (first <= last && !owner_.ConfirmRun(first, last)) {
        run_ = {};
        run_.Declined = true;
        return 0;
    }
    BeginRun();
    TRunResult& run = run_;
    const int count = last - first + 1;
    bool stepBegun = false; // the step run.Step names had started
    for (int i = first; i <= last && run.Outcome == TRunOutcome::Finished; ++i) {
        run.Step = i;
        stepBegun = false;
        if (StopPending()) {
            run.Outcome = TRunOutcome::Aborted;
            break;
        }
        try {
            LoadStep(i, i - first + 1, count);
        } catch (const std::exception& e) {
            StepFailed(e, ecApplicationError);
            break;
        }
        stepBegun = true;
        const std::size_t createdBefore = script_.CreatedDatabases.size();
        bool applied = false;
        try {
            applied = RunStep(project_.Steps[static_cast<std::size_t>(i)].Name);
            StepEnded(i, applied);
            if (applied)
                ++run.Completed;
        } catch (const std::exception& e) {
            StepFailed(e, ecExecuteError);
            StepEnded(i, false);
        }
        const auto& created = script_.CreatedDatabases;
        if (!applied && createdBefore < created.size())
            createdInLastStep_.assign(created.begin() + static_cast<std::ptrdiff_t>(createdBefore), created.end());
    }
    // A stop asked for during the run ends it as stopped, also when the
    // statement it cancelled made the step fail. The button's or the host's
    // request during the last step of a run that then completed is not
    // acted on; a signal's always is, the program ends.
    const bool signalled = stop_.Source() == TStopSource::Signal;
    if (stop_.Requested() && (run.Outcome != TRunOutcome::Finished || signalled))
        run.Outcome = signalled ? TRunOutcome::Stopped : TRunOutcome::Aborted;
    if (run.Outcome == TRunOutcome::Stopped)
        LogSignalStop(stepBegun);
    stoppedInStep_ = stepBegun && run.Outcome == TRunOutcome::Aborted;
    EndRun();
    return run.Completed;
}

void TStepRunner::ScriptParsed(const std::string& sqlText)
{
    const int percent = PercentOfScript();
    const bool moved = percent != shownPercent_;
    if (moved && !settings_.Silent)
        owner_.Info().SetProgress(percent);
    shownPercent_ = percent;
    // One round of the event loop per progress update: a new percentage is
    // painted at once; between them, a round after each of thousands of
    // short statements would cost more than the statements, and a few
    // milliseconds apart keeps the windows and the abort button just as
    // responsive.
    const auto now = std::chrono::steady_clock::now();
    if (moved || now - lastEvents_ >= std::chrono::milliseconds(5)) {
        lastEvents_ = now;
        ui_.ProcessMessages();
        host_.Poll();
    }
    if (settings_.LogStatements)
        owner_.WriteLog((script_.Skipping() ? " Skipped : " : " Done : ") + sqlText);
    if (observer_ && script_.Connected() && !stepFailed_) {
        if (const int refused = observer_->Connected(currentStep_, *script_.Database())) {
            // Nothing more of the step runs; the observer logged why.
            Fail(refused, script_.CurrentLine());
            script_.Stop();
        }
    }
    if (observer_ && !stepFailed_ && script_.CommittedToLine() != reportedCommit_) {
        reportedCommit_ = script_.CommittedToLine();
        observer_->Committed(currentStep_, reportedCommit_);
    }
    if (settings_.HostWindow != 0)
        host_.PostStepProgress(progressWord_, percent);
}

void TStepRunner::ParseError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex)
{
    Fail(ecParseError, lineIndex);
    const std::string message = ErrorMessage(TMessage::ParseError, error, sqlText, lineIndex, CommittedNote());
    if (!owner_.EditorMode())
        owner_.WriteLog(message);
    else
        ui_.ShowErrorMessage(message);
}

void TStepRunner::ExecuteError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex,
                               bool& ignore)
{
    Fail(ecExecuteError, lineIndex);
    const std::string message = ErrorMessage(TMessage::ExecuteError, error, sqlText, lineIndex, CommittedNote());
    // The error of a statement a stop cancelled is no box of its own: the
    // run's end says that the step was stopped and what stays committed.
    if (!owner_.EditorMode())
        owner_.WriteLog(message);
    else if (!stop_.Requested())
        ui_.ShowErrorMessage(message);
    ignore = false;
}

void TStepRunner::ExternalFileRequest(TpOrvFIBScript& sender, const std::string& name, TStream& stream)
{
    if (auto bytes = callbacks_.ExternalFile(name)) {
        stream.WriteBytes(*bytes);
        return;
    }
    // The statement that needs the file is not executed: the step stops
    // there as on an execution error, its uncommitted work rolled back.
    Fail(ecExternalFileMissing, script_.CurrentLine());
    if (!owner_.EditorMode())
        owner_.WriteLog(Message(TMessage::ExternalFileMissingInStep, {name, stepName_, CommittedNote()}));
    else if (!settings_.Batch)
        ui_.ShowErrorMessage(Message(TMessage::ExternalFileMissing, {name}));
    sender.Stop();
}

void TStepRunner::RunAll()
{
    RunSteps(0, project_.StepCount() - 1);
}

void TStepRunner::RunFrom(int selected)
{
    if (selected >= 0)
        RunSteps(selected, project_.StepCount() - 1);
}

void TStepRunner::RunTo(int selected)
{
    if (selected >= 0)
        RunSteps(0, selected);
}

int TStepRunner::RunSingleStep(int selected)
{
    if (selected < 0)
        return selected;
    RunSteps(selected, selected);
    if (run_.Declined)
        return selected;
    return selected + 1 < project_.StepCount() ? selected + 1 : selected;
}

void TStepRunner::DeleteDatabase(bool fromMenu)
{
    if (owner_.EditorMode()) {
        DeleteCreatedDatabase(fromMenu);
        return;
    }
    TFbConnection* db = script_.Database();
    if (!db)
        return;
    const std::string name = db->DatabaseName;
    if (!name.empty()) {
        const std::string failed = Message(TMessage::DatabaseNotDeleted, {name});
        try {
            bool removed;
            if (IsServerPath(name)) {
                // A server's file cannot be deleted from here: the server
                // drops it, or nothing is reported as deleted.
                if (!db->Connected())
                    db->Connect();
                db->DropDatabase();
                removed = true;
            } else {
                script_.Disconnect();
                struct stat st {};
                bool existed = ::stat(name.c_str(), &st) == 0;
                if (existed && std::remove(name.c_str()) != 0)
                    throw std::runtime_error(failed);
                removed = existed && ::stat(name.c_str(), &st) != 0;
            }
            if (!removed)
                ui_.ShowInfoMessage(failed);
            else if (owner_.EditorMode())
                ui_.ShowInfoMessage(Message(TMessage::DatabaseDeleted));
        } catch (const std::exception&) {
            ui_.ShowInfoMessage(failed);
        }
    }
    db->DatabaseName.clear();
    script_.FreeDatabase();
}

void TStepRunner::DeleteCreatedDatabase(bool fromMenu)
{
    // The newest database a run of this editor created that is still there;
    // after a run, only one its last step created.
    std::vector<std::string>& created = script_.CreatedDatabases;
    const std::vector<std::string>& candidates = fromMenu ? created : createdInLastStep_;
    std::string name;
    for (auto it = candidates.rbegin(); it != candidates.rend() && name.empty(); ++it) {
        struct stat st {};
        if (IsServerPath(*it) || ::stat(it->c_str(), &st) == 0)
            name = *it;
    }
    if (name.empty()) {
        if (fromMenu)
            ui_.ShowInfoMessage(Message(TMessage::NoCreatedDatabase));
        return;
    }
    if (ui_.AskDefaultNo(Message(TMessage::DeleteDatabaseQuestion, {name}), mkConfirmation, mbYes | mbNo) != mrYes)
        return;
    const std::string failed = Message(TMessage::DatabaseNotDeleted, {name});
    TFbConnection* db = script_.Database();
    const bool connectedToIt = db && db->DatabaseName == name;
    try {
        bool removed = false;
        if (IsServerPath(name)) {
            // A server's file cannot be deleted from here: the server drops it.
            if (connectedToIt) {
                if (!db->Connected())
                    db->Connect();
                db->DropDatabase();
                removed = true;
            }
        } else {
            if (connectedToIt)
                script_.Disconnect();
            struct stat st {};
            if (std::remove(name.c_str()) != 0)
                throw std::runtime_error(failed);
            removed = ::stat(name.c_str(), &st) != 0;
        }
        if (removed) {
            created.erase(std::remove(created.begin(), created.end(), name), created.end());
            ui_.ShowInfoMessage(Message(TMessage::DatabaseDeleted));
        } else {
            ui_.ShowInfoMessage(failed);
        }
    } catch (const std::exception&) {
        ui_.ShowInfoMessage(failed);
    }
    if (connectedToIt) {
        db->DatabaseName.clear();
        script_.FreeDatabase();
    }
}

} // namespace krk
