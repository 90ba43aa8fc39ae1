#pragma once
// The main window's logic without the window: start-up and mode decision,
// command line and configuration file, step lookups, exit codes and the run
// log. T_frmKrokownikMain owns one and shows what it decides.

#include "app/RunLog.h"
#include "app/RunSettings.h"
#include "project/UpdateProject.h"
#include "support/Stream.h"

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

    // Opening and starting projects; set by the owner of the archive.
    std::function<void(const std::string& fileName)> OnOpenProject;
    std::function<void()> OnNewProject;
    // The batch run of the chosen range; returns the steps completed.
    std::function<int(int first, int last)> OnRunSteps;

    TRunLog& Log() { return log_; }

    // TProjectView
    void ProjectCaptionChanged(const std::string& caption) override;
    void ProjectCleared() override;

private:
    void SetProjectFileName(const std::string& name);
    void AddUnique(std::vector<std::string>& list, const std::string& entry);

    TMainView* view_;
    TRunLog log_;
};

} // namespace krk
