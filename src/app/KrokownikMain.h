#pragma once
// The main window's logic without the window: start-up and mode decision,
// command line and configuration file, step lookups, exit codes and the run
// log. T_frmKrokownikMain owns one and shows what it decides.

#include "app/HostWindow.h"
#include "app/InfoView.h"
#include "app/RunLog.h"
#include "app/RunSettings.h"
#include "project/ProjectArchive.h"
#include "project/UpdateProject.h"
#include "script/OrvFIBScript.h"
#include "support/Stream.h"
#include "support/Ui.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace krk {

// Exit codes of the program.
enum TExitCode : int {
    ecSuccess = 0,
    ecAborted = 1,
    ecParseError = 2,
    ecExecuteError = 3,
    ecApplicationError = 4,
    ecInvalidStartStep = 5,
    ecInvalidEndStep = 6,
    ecProjectMissing = 7,
    ecNothingRun = 8,
    ecExternalFileMissing = 9,
    ecConfigurationMissing = 10,
};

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
    bool IsAborting() override
    {
        AbortVisible = true;
        return Aborting;
    }
    void SetAbortButtonVisible(bool visible) override { AbortVisible = visible; }
    void SetCaption(const std::string& text) override { CaptionText = text; }
    std::string Caption() const override { return CaptionText; }
    void HideWindow() override { Visible = false; }

    std::string Info, Comment, CaptionText;
    int Progress = 0;
    bool Aborting = false, AbortVisible = false, Visible = false;
};

class TKrokownikMain : public TProjectView {
public:
    // view may be null (tests, no window).
    explicit TKrokownikMain(TMainView* view = nullptr, std::string logFolder = {});
    ~TKrokownikMain() override;

    // The start-up: reads the arguments (args[0] is the program), opens
    // or starts the project, looks up the steps and decides the mode; in
    // batch mode the steps run here.
    void FormCreate(const std::vector<std::string>& args);
    void FormDestroy();

    void ReadCommandLine(const std::vector<std::string>& args);
    void ReadConfigurationFile(const std::string& path);
    int FindStartStep(const std::string& tag) const;
    int FindStopStep(const std::string& tag) const;

    // Sets the exit code (the first one is final), logs it, and ends.
    void EndProgram(int code);
    void WriteLog(const std::string& message);
    // The application-level handler: an exception nobody handled.
    void AppException(const std::string& errorText);

    // The report of a start-up failure: the log in batch mode, an
    // information box otherwise.
    void Report(const std::string& message);

    TRunSettings Settings;
    TUpdateProject Project;
    TMemoryStream Scratch;
    bool EditorMode = false;
    int ExitCode = 0;
    bool Ending = false;
    bool AbortRequest = false;

    // The file name of the temporary project in the program folder.
    std::string TemporaryProjectName() const;

    TRunLog& Log() { return log_; }

    // The step runner: runs steps first..last (0-based) and returns how
    // many completed.
    int RunSteps(int first, int last);
    // The run commands of the editor; selected is the selected step or -1.
    void RunAll();
    void RunFrom(int selected);
    void RunTo(int selected);
    // Runs the selected step and returns the step to select next.
    int RunSingleStep(int selected);
    // "Usuń stworzoną bazę".
    void mnuiUsunBazeClick();

    // The executor's events.
    void SkryptParse(TOrvFIBParseKind kind, const std::string& sqlText);
    void SkryptParseError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex);
    void SkryptExecuteError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex, bool& ignore);
    void SkryptDefinitionCheck(const std::string& definition, bool& definitionState);
    void SkryptCheckCheck(TpOrvFIBScript& sender, TOrvFIBCheckType checkType, const std::string& checkString,
                          bool& checkResult);
    void SkryptParamCheck(TpOrvFIBScript& sender);
    void SkryptBlobFileRequest(const std::string& nazwa, TStream& stream);

    // The abort request: the abort button, the host's message, a failed step.
    bool AbortRequested() const { return Host.AbortRequested(); }
    void RequestAbort() { Host.RequestAbort(); }

    // The information window; a TInfoState until a window is attached.
    void SetInfoView(TInfoView* view) { info_ = view ? view : &infoState_; }
    TInfoView& Info() { return *info_; }

    TpOrvFIBScript Skrypt;
    THostWindow Host;
    TProjectArchive& Zip() { return *zip_; }

    // Status text of long archive operations; the window shows it.
    std::function<void(const std::string&)> OnArchiveProgress;

    // TProjectView
    void ProjectCaptionChanged(const std::string& caption) override;
    void ProjectCleared() override;

private:
    // Batch runs have nobody to answer a box: texts go to the log and
    // questions get their cautious answer (No, Cancel or OK).
    class TBatchUi : public TUiServices {
    public:
        explicit TBatchUi(TKrokownikMain& owner) : owner_(owner) {}
        int ShowMessageBox(const std::string& text, int kind, std::uint16_t buttons, int helpContext) override;
        void ShowInfoMessage(const std::string& text) override { ShowMessageBox(text, mkInformation, mbOK, 0); }
        void ProcessMessages() override
        {
            if (Previous)
                Previous->ProcessMessages();
        }
        TUiServices* Previous = nullptr;

    private:
        TKrokownikMain& owner_;
    };

    class TArchiveHostAdapter : public TArchiveHost {
    public:
        explicit TArchiveHostAdapter(TKrokownikMain& owner) : owner_(owner) {}
        bool EditorMode() const override { return owner_.EditorMode; }
        void WriteLog(const std::string& text) override { owner_.WriteLog(text); }
        void ArchiveProgress(const std::string& statusText) override;

    private:
        TKrokownikMain& owner_;
    };

    void BindScriptEvents();
    void EndRun(bool completed);
    void SetExitCodeAfterCrash();
    int PercentOfScript();
    void SetProjectFileName(const std::string& name);
    void AddUnique(std::vector<std::string>& list, const std::string& entry);

    TMainView* view_;
    TRunLog log_;
    TArchiveHostAdapter archiveHost_{*this};
    TBatchUi batchUi_{*this};
    std::unique_ptr<TProjectArchive> zip_;
    TInfoState infoState_;
    TInfoView* info_ = &infoState_;
    bool stepFailed_ = false;
    std::chrono::steady_clock::time_point lastEvents_{};
    std::int32_t progressWord_ = 0;
};

} // namespace krk
