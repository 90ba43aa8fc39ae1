#include "app/KrokownikMain.h"

#include "app/StepRange.h"

#include "support/IniFile.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <cstdlib>

namespace krk {

namespace {

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

} // namespace

TKrokownikMain::TKrokownikMain(TMainView* view, std::string logFolder)
    : view_(view), log_(std::move(logFolder)), zip_(std::make_unique<TProjectArchive>(Project, archiveHost_))
{
    Project.View = this;
    if (const char* pw = std::getenv("KROKOWNIK_ARCHIVE_PASSWORD"))
        Settings.ArchivePassword = pw;
    BindScriptEvents();
}

void TKrokownikMain::TArchiveHostAdapter::ArchiveProgress(const std::string& statusText)
{
    if (owner_.OnArchiveProgress)
        owner_.OnArchiveProgress(statusText);
    ProcessMessages();
}

TKrokownikMain::~TKrokownikMain()
{
    Project.View = nullptr;
    if (batchUi_.Previous)
        SetUi(batchUi_.Previous);
}

int TKrokownikMain::TBatchUi::ShowMessageBox(const std::string& text, int, std::uint16_t buttons, int)
{
    try {
        owner_.WriteLog(text);
    } catch (const std::exception&) {
    }
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbCancel)
        return mrCancel;
    return mrOk;
}

std::string TKrokownikMain::TemporaryProjectName() const
{
    return (SystemTools ? SystemTools->AppDir : std::string("./")) + "undefined.upr";
}

void TKrokownikMain::ProjectCaptionChanged(const std::string& caption)
{
    if (view_)
        view_->SetCaption(caption);
}

void TKrokownikMain::ProjectCleared()
{
    Scratch.Clear();
}

void TKrokownikMain::SetProjectFileName(const std::string& name)
{
    Settings.ProjectFileName = name;
    Project.SetProjectFileName(name);
}

void TKrokownikMain::WriteLog(const std::string& message)
{
    log_.WriteLog(message);
}

void TKrokownikMain::EndProgram(int code)
{
    if (Ending)
        return;
    ExitCode = code;
    WriteLog("Exit code: " + std::to_string(code));
    Ending = true;
    if (view_)
        view_->QuitMessageLoop();
}

void TKrokownikMain::AppException(const std::string& errorText)
{
    // The installer reading the log needs to know what went wrong, so in
    // batch mode the error's text precedes the exit code.
    if (!EditorMode && !Ending && !errorText.empty()) {
        try {
            WriteLog(errorText);
        } catch (const std::exception&) {
        }
    }
    EndProgram(ecApplicationError);
}

void TKrokownikMain::Report(const std::string& message)
{
    if (Settings.Batch)
        WriteLog(message);
    else
        ShowInfoMessage(message);
}

void TKrokownikMain::AddUnique(std::vector<std::string>& list, const std::string& entry)
{
    for (const auto& e : list)
        if (SameText(e, entry))
            return;
    list.push_back(entry);
}

void TKrokownikMain::ReadCommandLine(const std::vector<std::string>& args)
{
    std::size_t i = 1;
    auto value = [&]() { return i + 1 < args.size() ? args[i + 1] : std::string(); };
    while (i < args.size()) {
        const std::string sw = AnsiUpperCase(args[i]);
        std::size_t step = 2;
        if (sw == "/INI") {
            ReadConfigurationFile(value());
            if (Ending)
                return;
        } else if (sw == "/DATABASENAME") {
            Settings.DatabaseName = value();
            Project.DatabaseName = Settings.DatabaseName;
        } else if (sw == "/STEPSTART")
            Settings.StartIndex = StrToIntDef(value(), -1);
        else if (sw == "/STEPNAMESTART")
            Settings.StartName = value();
        else if (sw == "/STEPNAMESTOP")
            Settings.StopName = value();
        else if (sw == "/SCRIPTNAME")
            SetProjectFileName(value());
        else if (sw == "/PARAM")
            AddUnique(Settings.Parameters, AnsiUpperCase(value()));
        else if (sw == "/DEFINE")
            AddUnique(Settings.Definitions, AnsiUpperCase(value()));
        else if (sw == "/HWND")
            Settings.HostWindow = static_cast<std::uint32_t>(StrToIntDef(value(), 0));
        else {
            step = 1;
            if (sw == "/EDITORUNLOCKED")
                Settings.EditorUnlocked = true;
            else if (sw == "/LOG")
                Settings.LogSteps = true;
            else if (sw == "/LOGMAX")
                Settings.LogStatements = true;
            else if (sw == "/AUTORUN")
                Settings.Batch = true;
            else if (sw == "/SILENT") {
                Settings.Silent = true;
                if (view_)
                    view_->SetHidden(true);
            }
        }
        i += step;
    }

    const std::string& name = Settings.ProjectFileName;
    if (!name.empty() && name != TemporaryProjectName() && !FileExists(name)) {
        if (Settings.Batch)
            EndProgram(ecProjectMissing);
        else
            ShowInfoMessage("Plik skryptu " + name + " nie istnieje!");
    } else
        Project.UpdateCaption();
}

void TKrokownikMain::ReadConfigurationFile(const std::string& path)
{
    if (!FileExists(path)) {
        if (!Settings.Batch)
            ShowInfoMessage("Plik konfiguracyjny .ini " + Quoted(path) + " nie istnieje");
        EndProgram(ecConfigurationMissing);
        return;
    }
    // A file that exists but cannot be read raises, and the application
    // handler ends the program with code 4.
    TMemIniFile ini(path);
    for (const auto& section : ini.Sections()) {
        const std::string sectionName = AnsiUpperCase(section.name);
        if (sectionName == "SETUP") {
            for (const auto& line : section.lines) {
                if (!line.hasValue)
                    continue;
                const std::string key = AnsiUpperCase(line.name);
                const std::string& v = line.value;
                auto boolean = [&]() { return StrToIntDef(v, 0) != 0; };
                if (key == "DATABASENAME") {
                    Settings.DatabaseName = v;
                    Project.DatabaseName = v;
                } else if (key == "STEPSTART")
                    Settings.StartIndex = StrToIntDef(v, -1);
                else if (key == "STEPNAMESTART")
                    Settings.StartName = v;
                else if (key == "STEPNAMESTOP")
                    Settings.StopName = v;
                else if (key == "SCRIPTNAME")
                    SetProjectFileName(v);
                else if (key == "EDITORUNLOCKED")
                    Settings.EditorUnlocked = boolean();
                else if (key == "LOG")
                    Settings.LogSteps = boolean();
                else if (key == "LOGMAX")
                    Settings.LogStatements = boolean();
                else if (key == "AUTORUN")
                    Settings.Batch = boolean();
                else if (key == "SILENT") {
                    Settings.Silent = boolean();
                    if (view_)
                        view_->SetHidden(Settings.Silent);
                } else if (key == "HWND")
                    Settings.HostWindow = static_cast<std::uint32_t>(StrToIntDef(v, 0));
                else if (key == "ARCHIVEPASSWORD")
                    Settings.ArchivePassword = v;
            }
        } else if (sectionName == "PARAMS") {
            Settings.Parameters.clear();
            for (const auto& line : section.lines)
                if (line.hasValue)
                    Settings.Parameters.push_back(AnsiUpperCase(line.name) + "=" + line.value);
        } else if (sectionName == "DEFINES") {
            for (const auto& line : section.lines)
                if (line.hasValue)
                    Settings.Definitions.push_back(AnsiUpperCase(line.name) + "=" + line.value);
            Project.MergeDefinitions(Settings.Definitions);
        }
    }
}

int TKrokownikMain::FindStopStep(const std::string& tag) const
{
    return krk::FindStopStep(Project, tag);
}

int TKrokownikMain::FindStartStep(const std::string& tag) const
{
    return krk::FindStartStep(Project, tag);
}

void TKrokownikMain::FormCreate(const std::vector<std::string>& args)
{
    Settings.Batch = false;
    ReadCommandLine(args);
    if (Settings.Batch && !batchUi_.Previous) {
        batchUi_.Previous = &Ui();
        SetUi(&batchUi_);
    }
    if (Ending)
        return;
    if (!Settings.Batch)
        EditorMode = true;

    Skrypt.DatabaseName = Settings.DatabaseName;
    if (!Settings.ArchivePassword.empty())
        zip_->Password = Settings.ArchivePassword;
    if (!Settings.ProjectFileName.empty())
        zip_->OpenProject(Settings.ProjectFileName, Settings.Definitions);
    else
        zip_->NewProject();

    const TStepRange range = ResolveStepRange(Project, Settings);
    Settings.StartIndex = range.First;
    Settings.EndIndex = range.Last;

    if (range.ExitCode == ecInvalidStartStep) {
        Report("Nieprawid\xB3owy pocz\xB9tkowy krok aktualizacji");
        EndProgram(ecInvalidStartStep);
        return;
    }
    if (range.ExitCode == ecInvalidEndStep) {
        Report("Nieprawid\xB3owy ko\xF1" "cowy krok aktualizacji");
        EndProgram(ecInvalidEndStep);
        return;
    }
    if (!Settings.Batch) {
        EditorMode = true;
        if (!Settings.EditorUnlocked)
            EndProgram(ecApplicationError);
        return;
    }

    if (view_)
        view_->SetMinimized();
    EditorMode = false;
    Host.SetHandle(Settings.HostWindow);
    int completed = RunSteps(Settings.StartIndex, Settings.EndIndex);
    if (!Ending)
        EndProgram(completed > 0 ? ecSuccess : ecNothingRun);
}

void TKrokownikMain::FormDestroy()
{
    zip_->CloseArchive();
    Project.ClearProject();
    Scratch.Clear();
    if (Settings.HostWindow != 0) {
        Host.SetHandle(Settings.HostWindow);
        Host.PostRunFinished(ExitCode);
    }
}

} // namespace krk
