// The step runner: a range of steps through the executor, with the
// information window, the host window, the run log and the exit codes.

#include "app/KrokownikMain.h"

#include "support/Profilers.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace krk {

namespace {

const char kTimer[] = "Wykonywanie";

std::string ErrorMessage(const char* kind, const std::string& error, const std::string& sqlText, std::int32_t line)
{
    return std::string(kind) + " w linii " + std::to_string(line) + "\r\nError : \r\n\"" + error +
           "\"\r\nSQL : \r\n\"" + sqlText + "\"";
}

std::string RunTimeText(const char* prefix)
{
    std::int64_t seconds = Profilers.GetTimer(kTimer) / 1000;
    return std::string(prefix) + std::to_string(seconds / 60) + " min. " + std::to_string(seconds % 60) + " sek.";
}

// host:path and host/port:path name a database on a server; a single letter
// before the colon is a drive.
bool IsServerPath(const std::string& name)
{
    auto colon = name.find(':');
    return colon != std::string::npos && colon > 1;
}

} // namespace

void TKrokownikMain::BindScriptEvents()
{
    Skrypt.OnParse = [this](void*, TOrvFIBParseKind kind, std::string text) { SkryptParse(kind, text); };
    Skrypt.OnParseError = [this](void*, std::string error, std::string text, std::int32_t line) {
        SkryptParseError(error, text, line);
    };
    Skrypt.OnExecuteError = [this](void*, std::string error, std::string text, std::int32_t line, bool& ignore) {
        SkryptExecuteError(error, text, line, ignore);
    };
    Skrypt.OnDefinitionCheck = [this](TpOrvFIBScript*, std::string name, bool& state) {
        SkryptDefinitionCheck(name, state);
    };
    Skrypt.OnCheckCheck = [this](TpOrvFIBScript* sender, TOrvFIBCheckType type, std::string text, bool& result) {
        SkryptCheckCheck(*sender, type, text, result);
    };
    Skrypt.OnParamCheck = [this](TpOrvFIBScript* sender, bool&) { SkryptParamCheck(*sender); };
    Skrypt.OnBlobFileRequest = [this](TpOrvFIBScript*, std::string name, TStream& stream) {
        SkryptBlobFileRequest(name, stream);
    };
}

int TKrokownikMain::PercentOfScript()
{
    auto lines = Skrypt.Script().size();
    if (lines == 0)
        return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(Skrypt.CurrentLine()) / static_cast<double>(lines) * 100.0));
}

void TKrokownikMain::EndRun(bool completed)
{
    Info().HideWindow();
    Profilers.StopTimer(kTimer);
    if (EditorMode)
        ShowInfoMessage(RunTimeText(completed ? "Aktualizacja zako\xF1" "czona. Czas aktualizacji : "
                                              : "Krytyczny b\xB3\xB9" "d wykonania skryptu. Czas wykonywania : "));
    if (Skrypt.Connected())
        Skrypt.Disconnect();
    if (view_)
        view_->SetEnabled(true);
}

int TKrokownikMain::RunSteps(int first, int last)
{
    ProcessMessages();
    if (view_)
        view_->SetEnabled(false);
    Info().SetAbortButtonVisible(false);
    Profilers.StartTimer(kTimer);

    int completed = 0;
    const int n = last - first + 1;
    for (int i = first; i <= last; ++i) {
        const int k = i - first + 1;
        // Whatever arrived during the last statements of the previous step
        // (the abort button, the host's request) is seen before this one.
        ProcessMessages();
        Host.Poll();
        if (Info().IsAborting() || AbortRequested() || Ending) {
            Host.ClearAbortRequest();
            try {
                Info().SetAborting(false);
                Info().SetAbortButtonVisible(false);
                Info().SetComment("");
                Info().SetProgress(0);
                Info().HideWindow();
            } catch (const std::exception&) {
            }
            if (EditorMode) {
                if (view_)
                    view_->SetEnabled(true);
                mnuiUsunBazeClick();
            } else
                EndProgram(ecAborted);
            return completed;
        }

        Skrypt.Script().clear();
        Skrypt.SetTerminator(";");
        Scratch.Clear();

        // An index outside the list fails here, outside the protected part,
        // and reaches the application's handler like a missing entry.
        if (i < 0 || i >= Project.StepCount())
            throw EArchiveError("Krok " + std::to_string(i) + " nie istnieje");
        const TUpdateStep& step = Project.Steps[static_cast<std::size_t>(i)];
        const std::string name = step.Name;
        if (!Settings.Silent)
            Info().SetInfo("Prosz\xEA czeka\xE6. Trwa analiza skryptu \"" + name + "\"");

        std::string description;
        if (auto text = zip_->ReadEntry(DescriptionEntryName(step.Key)))
            description = JoinLines(SplitLines(*text));
        Info().SetComment(description);
        Info().SetCaption(description);

        auto script = zip_->ReadEntry(ScriptEntryName(step.Key));
        if (!script)
            throw EArchiveError("Brak wpisu " + ScriptEntryName(step.Key) + " w projekcie " + Project.FileName);
        Scratch.Data() = *script;
        Skrypt.Script() = SplitLines(Scratch.Data());

        if (!Settings.Silent)
            Info().SetInfo("Wykonywanie skryptu \"" + name + "\". Krok " + std::to_string(k) + " z " + std::to_string(n));
        if (Settings.HostWindow != 0)
            Host.SendCopyData(StepCopyDataText(name, Info().Caption()));
        progressWord_ = StepProgressWord(k, n);

        try {
            if (Settings.LogSteps)
                WriteLog("Wykonywanie skryptu \"" + name + "\"");
            stepFailed_ = false;
            Skrypt.ExecuteScript();
            if (!stepFailed_) {
                ++completed;
                if (Settings.LogSteps)
                    WriteLog("Wykonywanie skryptu \"" + name + "\" uko\xF1" "czone pomy\x9Clnie");
            }
        } catch (const std::exception& e) {
            if (view_)
                view_->SetEnabled(true);
            // The installer learns from the log what stopped the step.
            try {
                WriteLog(e.what());
            } catch (const std::exception&) {
            }
            if (!EditorMode)
                EndProgram(ecExecuteError);
            else if (!Ending) {
                ExitCode = ecExecuteError;
                WriteLog("Exit code: " + std::to_string(ecExecuteError));
            }
            EndRun(false);
            return completed;
        }
    }
    EndRun(true);
    return completed;
}

void TKrokownikMain::SkryptParse(TOrvFIBParseKind, const std::string& sqlText)
{
    const int percent = PercentOfScript();
    if (!Settings.Silent)
        Info().SetProgress(percent);
    // A round of the event loop after each of thousands of short statements
    // would cost more than the statements; a few milliseconds apart keeps
    // the windows and the abort button just as responsive.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastEvents_ >= std::chrono::milliseconds(5)) {
        lastEvents_ = now;
        ProcessMessages();
        Host.Poll();
    }
    if (Settings.LogStatements)
        WriteLog((Skrypt.Skipping() ? " Skipped : " : " Done : ") + sqlText);
    if (Settings.HostWindow != 0)
        Host.PostStepProgress(progressWord_, percent);
}

void TKrokownikMain::SkryptParseError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex)
{
    stepFailed_ = true;
    const std::string message = ErrorMessage("Parse error", error, sqlText, lineIndex);
    if (!EditorMode) {
        WriteLog(message);
        EndProgram(ecParseError);
    } else {
        ShowInfoMessage(message);
        RequestAbort();
    }
}

void TKrokownikMain::SkryptExecuteError(const std::string& error, const std::string& sqlText, std::int32_t lineIndex,
                                        bool& ignore)
{
    stepFailed_ = true;
    const std::string message = ErrorMessage("Execute error", error, sqlText, lineIndex);
    if (!EditorMode)
        WriteLog(message);
    else
        ShowInfoMessage(message);
    RequestAbort();
    ignore = false;
    if (!EditorMode)
        EndProgram(ecExecuteError);
}

void TKrokownikMain::RunAll()
{
    RunSteps(0, Project.StepCount() - 1);
}

void TKrokownikMain::RunFrom(int selected)
{
    if (selected >= 0)
        RunSteps(selected, Project.StepCount() - 1);
}

void TKrokownikMain::RunTo(int selected)
{
    if (selected >= 0)
        RunSteps(0, selected);
}

int TKrokownikMain::RunSingleStep(int selected)
{
    if (selected < 0)
        return selected;
    RunSteps(selected, selected);
    return selected + 1 < Project.StepCount() ? selected + 1 : selected;
}

void TKrokownikMain::mnuiUsunBazeClick()
{
    TFbConnection* db = Skrypt.Database();
    if (!db)
        return;
    const std::string name = db->DatabaseName;
    if (EditorMode && ShowMessageBox("Usun\xB9\xE6 baz\xEA " + name + " ?", mkConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (!name.empty()) {
        const std::string failed = "Nieudana pr\xF3" "ba usuni\xEA" "cia pliku " + name;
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
                Skrypt.Disconnect();
                struct stat st {};
                bool existed = ::stat(name.c_str(), &st) == 0;
                if (existed && std::remove(name.c_str()) != 0)
                    throw std::runtime_error(failed);
                removed = existed && ::stat(name.c_str(), &st) != 0;
            }
            if (!removed)
                ShowInfoMessage(failed);
            else if (EditorMode)
                ShowInfoMessage("Baza usuni\xEAta");
        } catch (const std::exception&) {
            ShowInfoMessage(failed);
        }
    }
    db->DatabaseName.clear();
    Skrypt.FreeDatabase();
}

} // namespace krk
