#pragma once
// The step runner: a range of steps through the executor, with the
// information window, the host window, the run log and the exit codes. It
// holds what it needs by reference; TKrokownikMain owns it and everything
// it refers to.

#include "app/HostCallbacks.h"
#include "app/HostWindow.h"
#include "app/InfoView.h"
#include "app/RunSettings.h"
#include "app/StepObserver.h"
#include "app/StopRequest.h"
#include "project/ProjectStore.h"
#include "project/UpdateProject.h"
#include "script/OrvFIBScript.h"
#include "support/Stream.h"
#include "support/Ui.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace krk {

// What the runner needs of the program around it.
class TRunOwner {
public:
    virtual ~TRunOwner() = default;
    virtual bool EditorMode() const = 0;
    // The program is ending (a batch failure, an abort): no further step.
    virtual bool Ending() const = 0;
    // Batch: ends the program with the code (the first code is final).
    virtual void EndProgram(int code) = 0;
    // Editor: the code the program would end with, noted in the log; the
    // program goes on.
    virtual void NoteExitCode(int code) = 0;
    virtual void WriteLog(const std::string& text) = 0;
    virtual TInfoView& Info() = 0;
    // Disables the main window during a run and enables it after.
    virtual void SetWindowEnabled(bool enabled) = 0;
    // Asked before steps first..last (0-based) run; false runs nothing.
    virtual bool ConfirmRun(int first, int last)
    {
        (void)first;
        (void)last;
        return true;
    }
};

// Where the last run stopped on an error: the step (0-based) and the script
// line the error names (1-based, 0 when it names none).
struct TRunFailure {
    int Step = -1;
    int Line = 0;
};

// How a run ended. Stopped is a stop asked for by a signal; Aborted one
// asked for by the abort button or the host window.
enum class TRunOutcome { Finished, Failed, Aborted, Stopped };

struct TRunResult {
    TRunOutcome Outcome = TRunOutcome::Finished;
    int Completed = 0;
    // The code the run ends a batch program with.
    int ExitCode = 0;
    TRunFailure Failure;
    // The step (0-based) that was running or next when the run ended; -1
    // when the run ended before its first step.
    int Step = -1;
    // The question before the run was answered No: nothing ran.
    bool Declined = false;
};

class TStepRunner {
public:
    TStepRunner(TRunOwner& owner, const TRunSettings& settings, TUpdateProject& project, TProjectStore& zip,
                TpOrvFIBScript& script, THostWindow& host, THostCallbacks& callbacks, TUiServices& ui);
    TStepRunner(const TStepRunner&) = delete;
    TStepRunner& operator=(const TStepRunner&) = delete;

    // Runs steps first..last (0-based) and returns how many completed.
    int RunSteps(int first, int last);
    // The run commands of the editor; selected is the selected step or -1.
    void RunAll();
    void RunFrom(int selected);
    void RunTo(int selected);
    // Runs the selected step and returns the step to select next.
    int RunSingleStep(int selected);
    // "Usuń stworzoną bazę", and after a run that failed or was stopped.
    // The editor offers only a database that a CREATE DATABASE of its runs
    // created and that still exists; from the menu it says when there is
    // none. After a run only one the failed step itself created is offered:
    // a database that earlier steps built on is never half-made.
    void DeleteDatabase(bool fromMenu = false);

    // How the last run ended.
    const TRunResult& LastRun() const { return run_; }
    // Told of every step of the runs from now on; null: none.
    void SetObserver(TStepObserver* observer) { observer_ = observer; }
    // The failure of the last run; Step is -1 when it stopped on none.
    const TRunFailure& LastFailure() const { return run_.Failure; }

    // The program's one stop request (see StopRequest.h).
    TStopRequest& Stop() { return stop_; }
    bool AbortRequested() const { return stop_.Requested(); }
    // The abort button (and whoever stands in for it).
    void RequestAbort() { RequestStop(TStopSource::AbortButton); }
    // Sets the stop request. A signal's, and the editor's abort button's,
    // also cancel the script: the statement that runs fails and nothing
    // after it starts. Callable from any thread (the signal watcher's).
    void RequestStop(TStopSource source, int signalNumber = 0);

private:
    void BindScriptEvents();
    // The pieces of RunSteps.
    void BeginRun();
    bool StopPending();
    void LoadStep(int index, int position, int count);
    bool RunStep(const std::string& name);
    // A step failed with this exit code; the first failure of a run counts.
    void Fail(int exitCode, int line);
    void StepFailed(const std::exception& error, int exitCode);
    // The log's line that says which signal stopped which step.
    void LogSignalStop(bool stepBegun);
    // The one end of every run: the exit code, the windows, the connection.
    void EndRun();
    void DeleteCreatedDatabase(bool fromMenu);

    // The executor's events.
    void ScriptParsed(const std::string& sqlText);
    void ParseError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex);
    void ExecuteError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex, bool& ignore);
    void ExternalFileRequest(TpOrvFIBScript& sender, const std::string& name, TStream& stream);
    int PercentOfScript();
    // A rollback the step did not ask for: in the log always, and shown in
    // the editor.
    void ReportRollback(const std::string& message);
    // What of the failed step's work stays in the database.
    std::string CommittedNote() const;

    TRunOwner& owner_;
    const TRunSettings& settings_;
    TUpdateProject& project_;
    TProjectStore& zip_;
    TpOrvFIBScript& script_;
    THostWindow& host_;
    THostCallbacks& callbacks_;
    TUiServices& ui_;
    void StepEnded(int index, bool applied);

    TStopRequest stop_;
    TRunResult run_;
    TStepObserver* observer_ = nullptr;
    bool stepFailed_ = false;
    int reportedCommit_ = 0; // the committed line the observer was told of
    bool stoppedInStep_ = false; // the stop ended the run inside a step that had begun
    // The databases the step that ended the run created (see DeleteDatabase).
    std::vector<std::string> createdInLastStep_;
    bool unexpected_ = false; // the failure was an exception, not an error the executor reported
    std::string stepName_; // of the step running now
    int currentStep_ = -1;
    std::chrono::steady_clock::time_point lastEvents_{};
    int shownPercent_ = -1;
    std::int32_t progressWord_ = 0;
};

} // namespace krk
