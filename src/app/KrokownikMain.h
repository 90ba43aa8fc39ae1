#pragma once
// The start-up without the window: the command line and the configuration
// file (through the option table), the project, the mode decision, the exit
// code and the run log. It owns the step runner and the host callbacks that
// a run uses. T_frmKrokownikMain owns one and shows what it decides.

#include "app/ExitCodes.h"
#include "app/HistoryRecorder.h"
#include "app/HostCallbacks.h"
#include "app/HostWindow.h"
#include "app/InfoView.h"
#include "app/Rehearsal.h"
#include "app/RunLog.h"
#include "app/RunSettings.h"
#include "app/StartupOptions.h"
#include "app/StepRunner.h"
#include "project/ProjectStore.h"
#include "project/UpdateProject.h"
#include "script/OrvFIBScript.h"
#include "support/IniFile.h"
#include "support/Ui.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace krk {

// What the logic needs of the main window itself.
class TMainView {
public:
    virtual ~TMainView() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void SetMinimized() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Leave the message loop once it runs (or do not enter it).
    virtual void QuitMessageLoop() = 0;
};

// The information window's state when there is no window (tests, tools).
class TInfoState : public TInfoView {
public:
    void SetInfo(const std::string& text) override
    {
        Info = text;
        Visible = true;
    }
    void SetComment(const std::string& text) override { Comment = text; }
    void SetProgress(int percent) override { Progress = percent; }
    void SetAborting(bool aborting) override { Aborting = aborting; }
    bool IsAborting() const override { return Aborting; }
    void SetAbortButtonVisible(bool visible) override { AbortVisible = visible; }
    void SetCaption(const std::string& text) override { CaptionText = text; }
    std::string Caption() const override { return CaptionText; }
    void HideWindow() override { Visible = false; }

    std::string Info, Comment, CaptionText;
    int Progress = 0;
    bool Aborting = false, AbortVisible = false, Visible = false;
};

// The program's services: the windows' until the start-up decides on a batch
// run; from then on nobody is there to answer a box, so texts go to the log
// and questions get their cautious answer (No, Cancel or OK). Without a
// display (headless) no box can be seen either: outside a batch run every
// text goes to standard error and questions get the same cautious answer. Window
// events are processed by the windows' services either way.
class TProgramUi : public TUiServices {
public:
    TProgramUi(TUiServices& windows, TRunLog& log) : windows_(windows), log_(log) {}
    int ShowMessageBox(const std::string& text, int kind, std::uint16_t buttons, int helpContext) override;
    void ShowInfoMessage(const std::string& text) override;
    void ShowErrorMessage(const std::string& text) override;
    void ProcessMessages() override { windows_.ProcessMessages(); }
    int AskDefaultNo(const std::string& text, int kind, std::uint16_t buttons) override
    {
        return batch_ ? ShowMessageBox(text, kind, buttons, 0) : windows_.AskDefaultNo(text, kind, buttons);
    }
    void SetBatch(bool batch) { batch_ = batch; }
    void SetHeadless(bool headless) { headless_ = headless; }
    // Put before every text while a rehearsal runs, so that its boxes are
    // not taken for a run's.
    void SetMessagePrefix(std::string prefix) { prefix_ = std::move(prefix); }
    bool Headless() const { return headless_; }

private:
    TUiServices& windows_;
    TRunLog& log_;
    bool batch_ = false;
    bool headless_ = false;
    std::string prefix_;
};

class TKrokownikMain : public TProjectView, private TRunOwner {
public:
    // view and ui may be null (tests, tools): no window, and the questions
    // get the quiet answers.
    explicit TKrokownikMain(TMainView* view = nullptr, TUiServices* ui = nullptr, std::string logFolder = {});
    ~TKrokownikMain() override;

    // The start-up: reads the arguments (args[0] is the program), opens
    // or starts the project, looks up the steps and decides the mode; in
    // batch mode the steps run here.
    void Start(const std::vector<std::string>& args);
    void Finish();

    void ReadCommandLine(const std::vector<std::string>& args);
    // Read ahead, without effect, of what the arguments (and the
    // configuration files they name) will decide: a batch run that shows no
    // window and reports to no host window needs no display at all.
    static bool NeedsNoDisplay(const std::vector<std::string>& args);
    void ReadConfigurationFile(const std::string& path);
    int FindStartStep(const std::string& tag) const;
    int FindStopStep(const std::string& tag) const;

    // Sets the exit code (the first one is final), logs it, and ends.
    void EndProgram(int code) override;
    void WriteLog(const std::string& message) override;
    // The application-level handler: an exception nobody handled.
    void AppException(const std::string& errorText);

    // The report of a start-up failure: the log in batch mode, an
    // information box otherwise.
    void Report(const std::string& message);

    const TRunSettings& Settings() const { return settings_; }
    bool EditorMode() const override { return editorMode_; }
    bool Ending() const override { return ending_ || rehearsal_.Ended; }
    int ExitCode() const { return exitCode_; }

    // A rehearsal of steps first..last: the database (databaseName, or the
    // one the steps name) is copied through the services interface, the
    // steps run on the copy with every setting as given, and the copy is
    // dropped unless /KEEPREHEARSAL. Returns the exit code the run gave on
    // the copy; the program goes on (the caller ends it or runs for real).
    // The original is read by the backup and never attached otherwise.
    int RehearseSteps(int first, int last, const std::string& databaseName);
    // The database the last rehearsal copied.
    const std::string& RehearsedDatabase() const { return lastRehearsal_.Database; }
    const TRehearsalOutcome& LastRehearsal() const { return lastRehearsal_; }

    // The file name of the temporary project in the program folder.
    std::string TemporaryProjectName() const;

    TRunLog& Log() { return log_; }
    // The services every question of the engine goes through.
    TUiServices& Ui() { return ui_; }
    // No display: no box can be answered (see TProgramUi).
    void SetHeadless(bool headless) { ui_.SetHeadless(headless); }

    TStepRunner& Runner() { return runner_; }

    // The information window; a TInfoState until a window is attached.
    void SetInfoView(TInfoView* view) { info_ = view ? view : &infoState_; }
    TInfoView& Info() override { return *info_; }

    const TUpdateProject& Project() const { return project_; }
    // The editor's step list model edits the steps here; the windows read
    // the project through Project() and change it through the operations
    // below.
    TUpdateProject& EditedProject() { return project_; }
    TProjectStore& Zip() { return *zip_; }
    // The executor of the runs; tests reach its connection here.
    TpOrvFIBScript& Script() { return skrypt_; }
    // A statement under way is cancelled (a stop request).

    // The database the runs use: the command line's or the one chosen last.
    const std::string& DatabaseName() const { return skrypt_.DatabaseName; }
    // The database the steps apply to: the project's own when it names one.
    const std::string& StepsDatabase() const;
    // Another project is opened next: the connection is freed and neither
    // the runs nor the project keep the old database.
    void ForgetDatabase();
    // The database for the runs and the project's caption.
    void UseDatabase(const std::string& name);
    // edit changes the project's properties and the runs' database; false
    // when it was cancelled.
    bool EditProperties(const std::function<bool(TUpdateProject& project, std::string& databaseName)>& edit);
    // The channel that reaches the host window; nullptr detaches it.
    void SetHostChannel(THostChannel* channel) { host_.SetChannel(channel); }

    // A stop signal (SIGTERM, SIGINT, SIGHUP) that reached the open editor,
    // called on the signal watcher's thread. Unset: the signal ends the
    // program as the system would. Batch runs and the start-up stop their run.
    std::function<void(int)> OnEditorStopSignal;

    // Status text of long archive operations; the window shows it.
    std::function<void(const std::string&)> OnArchiveProgress;

    // Asked before an editor run (or rehearsal) of steps first..last
    // (0-based); false runs nothing. Unset: every run goes ahead.
    std::function<bool(int first, int last)> OnConfirmRun;

    // TProjectView
    void ProjectCaptionChanged(const std::string& caption) override;
    void ProjectCleared() override {}

private:
    class TArchiveHostAdapter : public TArchiveHost {
    public:
        explicit TArchiveHostAdapter(TKrokownikMain& owner) : owner_(owner) {}
        bool EditorMode() const override { return owner_.EditorMode(); }
        void ArchiveProgress(const std::string& statusText) override;

    private:
        TKrokownikMain& owner_;
    };

    // TRunOwner
    void NoteExitCode(int code) override;
    void SetWindowEnabled(bool enabled) override;
    bool ConfirmRun(int first, int last) override;

    void ApplyOption(const TStartupOption& option, const std::string& value, TOptionSource source);
    void ApplyListSection(const TListSection& list, const TMemIniFile::Section& section);
    void SetProjectFileName(const std::string& name);
    void RunBatch();
    void RehearsalMessage(const std::string& text);
    // AUTO and the drift check of a batch run with history; false when the
    // program ends instead.
    bool ChooseAutoStart(bool autoStart);
    bool CheckDrift(int first, int last);
    // Ends the start-up with code 4 before anything happened: the messages go
    // to the log (a batch run) or a box, and to standard error.
    void RefuseStart(const std::vector<std::string>& messages);

    // Before the archive, the callbacks and the runner, which refer to them.
    TUpdateProject project_;
    TpOrvFIBScript skrypt_;
    THostWindow host_;
    TMainView* view_;
    TRunSettings settings_;
    bool editorMode_ = false;
    bool commandLineBatch_ = false; // /AUTORUN anywhere on the command line
    bool ending_ = false;
    int exitCode_ = 0;
    // While a rehearsal runs, the end of its run is recorded here instead
    // of ending the program.
    struct TRehearsalState {
        bool Running = false;
        bool Ended = false;
        int Code = -1;
    } rehearsal_;
    TRehearsalOutcome lastRehearsal_;
    TRunLog log_;
    TQuietUi quietUi_;
    TProgramUi ui_;
    TArchiveHostAdapter archiveHost_{*this};
    std::unique_ptr<TProjectStore> zip_;
    THostCallbacks callbacks_;
    THistoryRecorder history_;
    TStepRunner runner_;
    TInfoState infoState_;
    TInfoView* info_ = &infoState_;
};

} // namespace krk
