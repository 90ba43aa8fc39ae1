/*
 * Runs the program's start-up and its batch run: the command line and configuration files become
 * run settings, the project archive is opened, the history is prepared, the step range is resolved
 * and the steps run, possibly first on a rehearsal copy of the database. Start calls these in a
 * fixed order, and each stage may end the program through EndProgram, after which Start returns.
 * The ending_ flag, set once the exit code line is logged, silences WriteLog, and with it every
 * later log line. TProgramUi sends each message to a window, standard error or the log depending
 * on batch and headless mode.
 */
#include "app/KrokownikMain.h"

#include "app/Rehearsal.h"
#include "app/StepRange.h"

#include "support/AppFolders.h"
#include "support/IniFile.h"
#include "support/Messages.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace krk {

namespace {

std::vector<std::string> UnknownArgumentMessages(const std::vector<std::string>& arguments)
{
    std::vector<std::string> messages;
    for (const auto& a : arguments)
        messages.push_back(a.size() > 0 && a[0] == '/'
                               ? Message(TMessage::UnknownSwitch, {LocaleToCp1250Lossy(a)})
                               : Message(TMessage::StrayArgument, {LocaleToCp1250Lossy(a)}));
    return messages;
}

// What a switch's value must look like to mean anything: a parameter is
// NAME=VALUE, a host window a decimal number.
bool SwitchValueValid(const TStartupOption& option, const std::string& value)
{
    switch (option.Target) {
    case TOptionTarget::Parameters: {
        const auto eq = value.find('=');
        // eq > 0 refuses an empty name, so "=X" and "X" are invalid while "A=" is valid.
        return eq != std::string::npos && eq > 0;
    }
    case TOptionTarget::HostWindow: {
        std::uint32_t handle = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), handle);
        // from_chars must use up the whole text and fits uint32 only: "12a" stops early and "-1"
        // fails, so only plain decimal digits in range pass.
        return !value.empty() && error == std::errc() && end == value.data() + value.size();
    }
    case TOptionTarget::LogFile: {
        std::error_code ec;
        // A path that does not exist yet is accepted; only an existing directory is refused.
        return !value.empty() && !std::filesystem::is_directory(value, ec);
    }
    default:
        return true;
    }
}

void AddUnique(std::vector<std::string>& list, const std::string& entry)
{
    // The whole NAME=VALUE text is compared, so A=1 and a=1 count as one entry while A=1 and A=2
    // are both kept, the first of them being the one FindParameter finds.
    for (const auto& e : list)
        if (SameText(e, entry))
            return;
    list.push_back(entry);
}

// A positive number of bytes; anything else keeps the default (0).
std::uint64_t EntrySizeSetting(const std::string& text)
{
    const std::string t = Trim(text);
    // At most 18 digits keeps stoull from overflowing; "0" passes the checks and gives 0, the same
    // as invalid text.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18)
        return 0;
    return std::stoull(t);
}

// A number of backups from 0 to 1000; anything else keeps the default.
int BackupsSetting(const std::string& text)
{
    const std::string t = Trim(text);
    // At most four digits keeps stoi in range; 1001 to 9999 are refused after conversion, and -1
    // tells Start to keep the archive's default.
    if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int n = std::stoi(t);
    return n <= 1000 ? n : -1;
}

} // namespace

int TProgramUi::ShowMessageBox(const std::string& message, int kind, std::uint16_t buttons, int helpContext)
{
    const std::string text = prefix_ + message;
    // A dialog is shown only in an editor with a display; prefix_ goes before the text on every
    // path.
    if (!batch_ && !headless_)
        return windows_.ShowMessageBox(text, kind, buttons, helpContext);
    // A batch run's texts are in its log; a refused or editor start
    // without a display has only standard error.
    if (headless_ && !batch_)
        WriteStandardError("krokownik: " + EscapeControlBytes(MaskPasswords(text)) + "\n");
    // A failure to write the log is swallowed, so reporting a message never throws.
    if (batch_) {
        try {
            log_.WriteLog(text);
        } catch (const std::exception&) {
        }
    }
    // Without a dialog the answer is No when offered, else Cancel, else OK, so a question asked
    // without anyone to answer it takes the refusing answer.
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbCancel)
        return mrCancel;
    return mrOk;
}

void TProgramUi::ShowInfoMessage(const std::string& text)
{
    // Without a window the text goes through ShowMessageBox, which adds the prefix itself; with
    // one the prefix is added here.
    if (batch_ || headless_)
        ShowMessageBox(text, mkInformation, mbOK, 0);
    else
        windows_.ShowInfoMessage(prefix_ + text);
}

void TProgramUi::ShowErrorMessage(const std::string& text)
{
    if (batch_ || headless_)
        ShowMessageBox(text, mkError, mbOK, 0);
    else
        windows_.ShowErrorMessage(prefix_ + text);
}

TKrokownikMain::TKrokownikMain(TMainView* view, TUiServices* ui, std::string logFolder)
    : view_(view), log_(std::move(logFolder)), ui_(ui ? *ui : quietUi_, log_),
      zip_(std::make_unique<TProjectStore>(project_, archiveHost_)),
      callbacks_(project_, *zip_, settings_, log_),
      history_(project_, *zip_, [this](const std::string& text) { WriteLog(text); }),
      runner_(*this, settings_, project_, *zip_, skrypt_, host_, callbacks_, ui_)
{
    // ui_ falls back to quietUi_ when no services are given; the history recorder logs through
    // WriteLog, so it too falls silent after the exit code line.
    project_.View = this;
    // The runner reports each step's start, connection and end to the history recorder.
    runner_.SetObserver(&history_);
    // The environment is read before any switch is applied, so a switch or configuration line
    // given later overrides these values.
    if (const char* pw = std::getenv("KROKOWNIK_ARCHIVE_PASSWORD"))
        settings_.ArchivePassword = pw;
    if (const char* size = std::getenv("KROKOWNIK_MAX_ENTRY_SIZE"))
        settings_.MaxEntrySize = EntrySizeSetting(size);
    if (const char* kept = std::getenv("KROKOWNIK_BACKUPS"))
        settings_.BackupsKept = BackupsSetting(kept);
}

void TKrokownikMain::TArchiveHostAdapter::ArchiveProgress(const std::string& statusText)
{
    if (owner_.OnArchiveProgress)
        owner_.OnArchiveProgress(statusText);
    // The user interface handles its pending events after each archive progress report.
    owner_.ui_.ProcessMessages();
}

TKrokownikMain::~TKrokownikMain()
{
    project_.View = nullptr;
}

std::string TKrokownikMain::TemporaryProjectName() const
{
    // The fixed temporary name lies in the application data folder, found from the application
    // folder, or from ./ when SystemTools is not set.
    return AppDataDir(SystemTools ? SystemTools->AppDir : std::string("./")) + "undefined.upr";
}

void TKrokownikMain::ProjectCaptionChanged(const std::string& caption)
{
    if (view_)
        view_->SetCaption(caption);
}

const std::string& TKrokownikMain::StepsDatabase() const
{
    // The database named by switch or project wins; otherwise the script's current name is used.
    return project_.DatabaseName.empty() ? skrypt_.DatabaseName : project_.DatabaseName;
}

void TKrokownikMain::ForgetDatabase()
{
    skrypt_.FreeDatabase();
    skrypt_.DatabaseName.clear();
    // The script, the script's name and the project's name are all cleared, so StepsDatabase gives
    // an empty name afterwards.
    project_.DatabaseName.clear();
}

void TKrokownikMain::UseDatabase(const std::string& name)
{
    skrypt_.DatabaseName = name;
    project_.DatabaseName = name;
    // The caption is refreshed so it shows the new database.
    project_.UpdateCaption();
}

bool TKrokownikMain::EditProperties(
    const std::function<bool(TUpdateProject& project, std::string& databaseName)>& edit)
{
    // The callback gets the project and the script's database name by reference and may change
    // both; its answer is passed back.
    return edit(project_, skrypt_.DatabaseName);
}

void TKrokownikMain::SetProjectFileName(const std::string& name)
{
    settings_.ProjectFileName = name;
    project_.SetProjectFileName(name);
}

void TKrokownikMain::WriteLog(const std::string& message)
{
    // "Exit code: N" is the last line of a run: what the executor still
    // reports while the program ends is not part of it.
    if (ending_)
        return;
    log_.WriteLog(message);
}

void TKrokownikMain::EndProgram(int code)
{
    if (ending_)
        return;
    // During a rehearsal the program does not end: only the first code is kept for RehearseSteps,
    // and later calls only mark the rehearsal ended.
    if (rehearsal_.Running) {
        if (!rehearsal_.Ended)
            rehearsal_.Code = code;
        rehearsal_.Ended = true;
        return;
    }
    // The exit code line is written before ending_ is set, as WriteLog drops everything
    // afterwards; a second call returns at once.
    exitCode_ = code;
    WriteLog(Message(TMessage::ExitCodeLine, {std::to_string(code)}));
    ending_ = true;
    if (view_)
        view_->QuitMessageLoop();
}

void TKrokownikMain::NoteExitCode(int code)
{
    // Unlike EndProgram this records a code without ending; in a rehearsal only a first code is
    // kept, but the exit code line is logged every time.
    if (rehearsal_.Running && rehearsal_.Code < 0)
        rehearsal_.Code = code;
    exitCode_ = code;
    WriteLog(Message(TMessage::ExitCodeLine, {std::to_string(code)}));
}

void TKrokownikMain::SetWindowEnabled(bool enabled)
{
    if (view_)
        view_->SetEnabled(enabled);
}

bool TKrokownikMain::ConfirmRun(int first, int last)
{
    // A rehearsal asked before it copied the database.
    return !editorMode_ || rehearsal_.Running || !OnConfirmRun || OnConfirmRun(first, last);
}

void TKrokownikMain::AppException(const std::string& errorText)
{
    // The installer reading the log needs to know what went wrong, so in
    // batch mode the error's text precedes the exit code.
    if (!editorMode_ && !ending_ && !errorText.empty()) {
        try {
            WriteLog(errorText);
        } catch (const std::exception&) {
        }
    }
    // Every application error ends with ecApplicationError, in the editor too.
    EndProgram(ecApplicationError);
}

void TKrokownikMain::Report(const std::string& message)
{
    if (settings_.Batch)
        WriteLog(message);
    else
        ui_.ShowInfoMessage(message);
}

void TKrokownikMain::ApplyOption(const TStartupOption& option, const std::string& value, TOptionSource source)
{
    bool flag = false;
    // A flag on the command line is on by its presence; from a configuration file it is on only
    // when its value is a non-zero number, so 0 or text leaves it off.
    if (option.Kind == TOptionKind::Flag)
        flag = source == osCommandLine || StrToIntDef(value, 0) != 0;
    switch (option.Target) {
    case TOptionTarget::ConfigurationFile:
        // The file's lines are applied at once, between the command-line switches, so switches
        // after it override its lines and switches before it are overridden.
        ReadConfigurationFile(value);
        break;
    case TOptionTarget::DatabaseName:
        settings_.DatabaseName = value;
        // settings_ keeps the name for Prepare, the rehearsal and the run's log; the project gets
        // it too.
        project_.DatabaseName = value;
        break;
    case TOptionTarget::StartIndex:
        // Text that is not a number gives -1.
        settings_.StartIndex = StrToIntDef(value, -1);
        break;
    case TOptionTarget::StartName:
        settings_.StartName = value;
        break;
    case TOptionTarget::StopName:
        settings_.StopName = value;
        break;
    case TOptionTarget::ProjectFileName:
        SetProjectFileName(value);
        break;
    case TOptionTarget::Parameters:
        // The whole entry, value included, is upper-cased; a repeat of an entry already listed is
        // dropped.
        AddUnique(settings_.Parameters, AnsiUpperCase(value));
        break;
    case TOptionTarget::Definitions:
        // Without "=" the definition is off; whoever wrote it likely meant
        // otherwise, so the log says so.
        if (value.find('=') == std::string::npos)
            WriteLog(Message(TMessage::DefinitionWithoutValue, {value, AnsiUpperCase(value)}));
        AddUnique(settings_.Definitions, AnsiUpperCase(value));
        break;
    case TOptionTarget::HostWindow:
        // In a batch run a bad value was already refused while the command line was read;
        // otherwise a non-number gives 0, meaning no host window.
        settings_.HostWindow = static_cast<std::uint32_t>(StrToIntDef(value, 0));
        break;
    case TOptionTarget::EditorUnlocked:
        settings_.EditorUnlocked = flag;
        break;
    case TOptionTarget::LogSteps:
        settings_.LogSteps = flag;
        break;
    case TOptionTarget::LogStatements:
        settings_.LogStatements = flag;
        break;
    case TOptionTarget::Batch:
        settings_.Batch = flag;
        break;
    case TOptionTarget::Silent:
        settings_.Silent = flag;
        if (view_)
            view_->SetHidden(flag);
        break;
    case TOptionTarget::History:
        settings_.History = flag;
        break;
    case TOptionTarget::Strict:
        settings_.Strict = flag;
        break;
    case TOptionTarget::ArchivePassword:
        settings_.ArchivePassword = value;
        break;
    case TOptionTarget::MaxEntrySize:
        settings_.MaxEntrySize = EntrySizeSetting(value);
        break;
    case TOptionTarget::Rehearse:
        settings_.Rehearse = flag;
        break;
    case TOptionTarget::RehearsalFolder:
        settings_.RehearsalFolder = value;
        break;
    case TOptionTarget::KeepRehearsal:
        settings_.KeepRehearsal = flag;
        break;
    case TOptionTarget::ThenRun:
        settings_.ThenRun = flag;
        break;
    case TOptionTarget::BackupsKept:
        settings_.BackupsKept = BackupsSetting(value);
        break;
    case TOptionTarget::ArgumentEncoding:
    case TOptionTarget::LogFile:
        // Taken when the command line was read, before any value or line.
        break;
    }
}

void TKrokownikMain::RefuseStart(const std::vector<std::string>& messages)
{
    for (const auto& message : messages) {
        // In batch or headless starts each message also goes to standard error, escaped and with
        // passwords masked; Report then logs or shows it, and the start ends with
        // ecApplicationError.
        if (settings_.Batch || ui_.Headless())
            WriteStandardError("krokownik: " + EscapeControlBytes(MaskPasswords(message)) + "\n");
        Report(message);
    }
    EndProgram(ecApplicationError);
}

void TKrokownikMain::ReadCommandLine(const std::vector<std::string>& args)
{
    // The whole line is read before any switch has an effect: whether this
    // is a batch run decides how a missing configuration file is reported
    // and whether an argument the program does not know is refused.
    struct TSwitch {
        const TStartupOption* Option;
        std::string Value;
    };
    std::vector<TSwitch> switches;
    std::vector<std::string> unknown, unconvertible, invalid;
    // The encoding named outright counts for every value, wherever it stands.
    SetOutsideEncoding({});
    for (std::size_t k = 1; k + 1 < args.size(); ++k)
        if (AnsiUpperCase(args[k]) == "/ARGENCODING" && !SetOutsideEncoding(args[k + 1]))
            invalid.push_back(Message(TMessage::SwitchValueInvalid, {"/ARGENCODING", LocaleToCp1250Lossy(args[k + 1])}));
    std::vector<std::string> guesses;
    bool batch = false;
    std::size_t i = 1;
    while (i < args.size()) {
        const std::string sw = AnsiUpperCase(args[i]);
        // Switches are matched upper-cased, so case does not matter, and a bare "/" is no switch.
        const TStartupOption* option = sw.size() > 1 && sw[0] == '/' ? FindStartupOption(sw.substr(1), osCommandLine)
                                                                     : nullptr;
        if (!option) {
            // A switch with a value takes the next argument (or nothing
            // at the end); anything else is no argument of the program.
            unknown.push_back(args[i]);
            ++i;
            continue;
        }
        const bool takesValue = option->Kind != TOptionKind::Flag;
        const std::string name = "/" + std::string(option->Name);
        // The editor takes a switch without its value as one with an empty value.
        if (takesValue && i + 1 >= args.size())
            invalid.push_back(Message(TMessage::SwitchValueMissing, {name}));
        std::string value = takesValue && i + 1 < args.size() ? args[i + 1] : std::string();
        // Path values skip the encoding guess and the conversion; any other value is converted to
        // Windows-1250, and one that cannot be converted is collected and later refuses the start
        // in any mode.
        if (!option->Path) {
            if (const std::string guess = GuessedEncoding(value); !guess.empty())
                if (std::find(guesses.begin(), guesses.end(), guess) == guesses.end())
                    guesses.push_back(guess);
            if (auto converted = LocaleToCp1250(value))
                value = *converted;
            else
                unconvertible.push_back(name + " " + LocaleToCp1250Lossy(value));
        }
        // A missing value is not validated again, having been recorded as missing, so each bad
        // switch gives one message.
        const bool valid = takesValue && i + 1 < args.size() && SwitchValueValid(*option, value);
        if (takesValue && i + 1 < args.size() && !valid)
            invalid.push_back(Message(TMessage::SwitchValueInvalid, {name, LocaleToCp1250Lossy(value)}));
        if (option->Target == TOptionTarget::Batch)
            batch = true;
        // The log file is switched here, before anything is written, which is why ApplyOption
        // ignores it later.
        if (option->Target == TOptionTarget::LogFile && valid)
            log_.SetFile(value);
        switches.push_back({option, value});
        i += takesValue ? 2 : 1;
    }
    commandLineBatch_ = batch;
    // commandLineBatch_ keeps the command line's answer even if a configuration line later turns
    // Batch off.
    settings_.Batch = settings_.Batch || batch;
    if (batch)
        log_.Join();
    // Two runs sharing one log are told apart by their first lines.
    log_.SetRunName(RunNameLine(static_cast<long>(::getpid()), args));
    // A /LOGSTEPS switch announces the run before any refusal below is logged; one set by a
    // configuration file announces after the switches are applied.
    for (const auto& s : switches)
        if (s.Option->Target == TOptionTarget::LogSteps)
            log_.AnnounceRun();

    for (const auto& guess : guesses)
        WriteLog(Message(TMessage::ArgumentsReadAs, {guess}));
    // Values that cannot be converted refuse any start; unknown and invalid switches refuse only a
    // batch run, and the editor goes on with the values as given.
    if (!unconvertible.empty()) {
        std::vector<std::string> messages;
        for (const auto& v : unconvertible)
            messages.push_back(Message(TMessage::SwitchValueUnconvertible, {v}));
        RefuseStart(messages);
        return;
    }
    if (batch && (!unknown.empty() || !invalid.empty())) {
        std::vector<std::string> messages = UnknownArgumentMessages(unknown);
        messages.insert(messages.end(), invalid.begin(), invalid.end());
        RefuseStart(messages);
        return;
    }

    for (const auto& s : switches) {
        ApplyOption(*s.Option, s.Value, osCommandLine);
        // A switch may end the program, for example through a missing configuration file, and then
        // no later switch is applied.
        if (ending_)
            return;
    }
    if (settings_.LogSteps)
        log_.AnnounceRun();
    // A configuration file may have made this a batch run.
    if (settings_.Batch && !unknown.empty()) {
        RefuseStart(UnknownArgumentMessages(unknown));
        return;
    }

    const std::string& name = settings_.ProjectFileName;
    // The temporary project is exempt because it may not exist yet; a missing project ends a batch
    // run with ecProjectMissing, while the editor only says so and leaves the caption as it is.
    if (!name.empty() && name != TemporaryProjectName() && !FileExists(name)) {
        if (settings_.Batch)
            EndProgram(ecProjectMissing);
        else
            ui_.ShowInfoMessage(Message(TMessage::ProjectFileMissing, {LocaleToCp1250Lossy(name)}));
    } else
        project_.UpdateCaption();
}

bool TKrokownikMain::NeedsNoDisplay(const std::vector<std::string>& args)
{
    // A separate pass, made before any window exists, that applies and logs nothing: it decides
    // whether the start needs no display, that is a batch run that will stop for a missing
    // configuration file, or a silent batch run with no host window.
    bool batch = false, silent = false, missingConfiguration = false;
    std::uint32_t host = 0;
    auto apply = [&](const TStartupOption& option, const std::string& value, bool flag) {
        switch (option.Target) {
        case TOptionTarget::Batch:
            batch = flag;
            break;
        case TOptionTarget::Silent:
            silent = flag;
            break;
        case TOptionTarget::HostWindow:
            host = static_cast<std::uint32_t>(StrToIntDef(value, 0));
            break;
        default:
            break;
        }
    };
    for (std::size_t i = 1; i < args.size();) {
        const std::string sw = AnsiUpperCase(args[i]);
        const TStartupOption* option = sw.size() > 1 && sw[0] == '/' ? FindStartupOption(sw.substr(1), osCommandLine)
                                                                     : nullptr;
        if (!option) {
            ++i;
            continue;
        }
        const bool takesValue = option->Kind != TOptionKind::Flag;
        const std::string value = takesValue && i + 1 < args.size() ? args[i + 1] : std::string();
        i += takesValue ? 2 : 1;
        if (option->Target != TOptionTarget::ConfigurationFile) {
            // Command-line flags count as on by their presence, as in ApplyOption.
            apply(*option, value, true);
            continue;
        }
        try {
            if (!FileExists(value)) {
                // A batch start ends there with its exit code, no window shown.
                missingConfiguration = true;
                continue;
            }
            TMemIniFile ini;
            ini.SetText(IniFileText(ReadFileBytes(value)));
            for (const auto& section : ini.Sections())
                if (AnsiUpperCase(section.name) == "SETUP")
                    for (const auto& line : section.lines)
                        if (line.hasValue)
                            if (const TStartupOption* o = FindStartupOption(AnsiUpperCase(line.name), osSetup))
                                apply(*o, line.value, StrToIntDef(line.value, 0) != 0);
        } catch (const std::exception&) {
            // The start-up itself reports a file it cannot read.
        }
    }
    // Example: /BATCH /SILENT with no host window gives true, adding a /HWND value other than 0
    // gives false, and /SILENT alone gives false.
    return batch && (missingConfiguration || (silent && host == 0));
}

void TKrokownikMain::ApplyListSection(const TListSection& list, const TMemIniFile::Section& section)
{
    // A list section fills either the run parameters or the definitions; a replacing section first
    // clears the earlier entries, those from the command line too.
    std::vector<std::string>& entries =
        list.Target == TOptionTarget::Parameters ? settings_.Parameters : settings_.Definitions;
    if (list.Replaces)
        entries.clear();
    for (const auto& line : section.lines)
        if (line.hasValue)
            entries.push_back(AnsiUpperCase(line.name) + "=" + line.value);
    // The project is given the whole definitions list after each definitions section.
    if (list.Target == TOptionTarget::Definitions)
        project_.MergeDefinitions(settings_.Definitions);
}

void TKrokownikMain::ReadConfigurationFile(const std::string& path)
{
    if (!FileExists(path)) {
        // A missing file ends the program with ecConfigurationMissing; a dialog is shown only when
        // neither the settings so far nor the command line make this a batch run.
        if (!settings_.Batch && !commandLineBatch_)
            ui_.ShowInfoMessage(Message(TMessage::IniFileMissing, {LocaleToCp1250Lossy(path)}));
        EndProgram(ecConfigurationMissing);
        return;
    }
    // A file that exists but cannot be read raises, and the application
    // handler ends the program with code 4.
    TMemIniFile ini;
    ini.SetText(IniFileText(ReadFileBytes(path)));
    // Sections are applied in file order; SETUP lines go through ApplyOption as switches do, and
    // sections that are neither SETUP nor a known list are ignored.
    for (const auto& section : ini.Sections()) {
        const std::string sectionName = AnsiUpperCase(section.name);
        if (sectionName == "SETUP") {
            for (const auto& line : section.lines)
                if (line.hasValue)
                    if (const TStartupOption* option = FindStartupOption(AnsiUpperCase(line.name), osSetup))
                        ApplyOption(*option, line.value, osSetup);
        } else if (const TListSection* list = FindListSection(sectionName))
            ApplyListSection(*list, section);
    }
}

int TKrokownikMain::FindStopStep(const std::string& tag) const
{
    return krk::FindStopStep(project_, tag);
}

int TKrokownikMain::FindStartStep(const std::string& tag) const
{
    return krk::FindStartStep(project_, tag);
}

void TKrokownikMain::Start(const std::vector<std::string>& args)
{
    // Batch starts false, so only this command line and the configuration files it names can make
    // it true.
    settings_.Batch = false;
    ReadCommandLine(args);
    // The user interface takes batch behaviour before anything more is reported, even when reading
    // the command line already ended the program.
    if (settings_.Batch)
        ui_.SetBatch(true);
    if (ending_)
        return;
    if (!settings_.Batch)
        editorMode_ = true;

    skrypt_.DatabaseName = settings_.DatabaseName;
    if (!settings_.ArchivePassword.empty())
        zip_->Password = settings_.ArchivePassword;
    if (settings_.MaxEntrySize > 0)
        zip_->MaxEntrySize = settings_.MaxEntrySize;
    if (settings_.BackupsKept >= 0)
        zip_->BackupsKept = static_cast<unsigned>(settings_.BackupsKept);
    // A start that will be refused (neither /AUTORUN nor /EDITORUNLOCKED,
    // or an editor without a display) writes nothing but the backup: no new
    // project file, no temporary one.
    const bool refused = !settings_.Batch && (!settings_.EditorUnlocked || ui_.Headless());
    const std::string& projectName = settings_.ProjectFileName;
    const bool editor = !settings_.Batch && !refused;
    if (editor) {
        // Each editor works in its own temporary project; those of editors
        // that are gone are kept in the backups when they hold work.
        zip_->TemporaryName = "undefined-" + std::to_string(static_cast<long>(::getpid())) + ".upr";
        zip_->KeepLeftoverTemporaryProjects();
    }
    // A refused start opens only a project file that exists; with no project name an editor gets a
    // new project and a refused start none.
    if (!projectName.empty() && !(refused && !FileExists(projectName))) {
        try {
            zip_->OpenProject(projectName, settings_.Definitions);
            if (!zip_->ReadOnlyReason().empty())
                ui_.ShowInfoMessage(zip_->ReadOnlyReason());
        } catch (const EArchiveError& e) {
            // Outside the editor the archive error is rethrown.
            if (!editor)
                throw;
            // The editor says why and starts as without a project.
            ui_.ShowMessageBox(e.what(), mkError, mbOK, 0);
            SetProjectFileName({});
            zip_->NewProject();
        }
    } else if (projectName.empty() && !refused)
        zip_->NewProject();

    // AUTO is no tag: the start comes from the database's step history.
    const bool autoStart = SameText(Trim(settings_.StartName), "AUTO");
    if (autoStart)
        settings_.StartName.clear();
    // AUTO turns the history on even without /HISTORY.
    history_.Forced = settings_.History || autoStart;
    history_.TakesLock = settings_.Batch;
    history_.Auto = autoStart;
    // The original is only read by a rehearsal; with /THENRUN the real run
    // that follows holds the lock from the start.
    history_.ReadOnly = settings_.Rehearse && !settings_.ThenRun;
    // The history is prepared only in a batch run that records it; a non-zero result from Prepare
    // is the exit code that refuses the run.
    if (settings_.Batch && (history_.Forced || project_.RecordHistory)) {
        if (const int refused = history_.Prepare(settings_.DatabaseName)) {
            EndProgram(refused);
            return;
        }
        if (autoStart && !ChooseAutoStart(autoStart))
            return;
    }

    const TStepRange range = ResolveStepRange(project_, settings_);
    // Both ends of the range are written back to the settings that RunBatch reads.
    settings_.StartIndex = range.First;
    settings_.EndIndex = range.Last;

    if (range.ExitCode == ecInvalidStartStep) {
        Report(Message(TMessage::InvalidStartStep));
        EndProgram(ecInvalidStartStep);
        return;
    }
    if (range.ExitCode == ecInvalidEndStep) {
        Report(Message(TMessage::InvalidEndStep));
        EndProgram(ecInvalidEndStep);
        return;
    }
    // The editor's start ends here: without /EDITORUNLOCKED it is ended with ecApplicationError,
    // and with it Start runs no steps.
    if (!settings_.Batch) {
        editorMode_ = true;
        if (!settings_.EditorUnlocked)
            EndProgram(ecApplicationError);
        return;
    }

    if (!CheckDrift(range.First, range.Last))
        return;
    if (view_)
        view_->SetMinimized();
    editorMode_ = false;
    // The host handle is set only now, just before the batch run reports to it.
    host_.SetHandle(settings_.HostWindow);
    RunBatch();
}

void TKrokownikMain::RunBatch()
{
    // A rehearsal that fails, or any rehearsal without /THENRUN, ends the program with its code;
    // only a passed one with /THENRUN goes on to the real run.
    if (settings_.Rehearse) {
        const int code = RehearseSteps(settings_.StartIndex, settings_.EndIndex, settings_.DatabaseName);
        if (code != ecSuccess || !settings_.ThenRun) {
            EndProgram(code);
            return;
        }
        WriteLog(Message(TMessage::RehearsalPassed, {lastRehearsal_.Database}));
    }
    // The installer reading the log learns which database the run was told to use.
    if (settings_.LogSteps)
        WriteLog(settings_.DatabaseName.empty()
                     ? Message(TMessage::RunDatabaseFromScripts)
                     : Message(TMessage::RunDatabase, {LocaleToCp1250Lossy(settings_.DatabaseName)}));
    // The run ends the program with its exit code.
    runner_.RunSteps(settings_.StartIndex, settings_.EndIndex);
}

void TKrokownikMain::RehearsalMessage(const std::string& text)
{
    WriteLog(text);
    if (editorMode_)
        ui_.ShowInfoMessage(text);
}

int TKrokownikMain::RehearseSteps(int first, int last, const std::string& databaseName)
{
    // lastRehearsal_ is reset first, so even an early return leaves it describing this attempt's
    // range and exit code.
    lastRehearsal_ = {};
    lastRehearsal_.First = first;
    lastRehearsal_.Last = last;
    // An empty range, where first exceeds last, skips the confirmation.
    if (first <= last && !ConfirmRun(first, last))
        return lastRehearsal_.ExitCode = ecNothingRun;
    const TRehearsalPlan plan = PlanRehearsal(project_, *zip_, databaseName, first, last);
    if (plan.Database.empty()) {
        RehearsalMessage(Message(TMessage::RehearsalNoDatabase));
        return lastRehearsal_.ExitCode = ecApplicationError;
    }
    lastRehearsal_.Database = plan.Database;
    lastRehearsal_.StopBefore = plan.StopBefore;
    lastRehearsal_.OtherDatabase = plan.OtherDatabase;
    WriteLog(Message(TMessage::RehearsalOnCopy, {plan.Database}));
    // Leftovers of earlier rehearsals of this database are cleared first; each outcome is logged,
    // and none of them stops the rehearsal.
    const TLeftovers left = RemoveRehearsalLeftovers(plan.Database, settings_.RehearsalFolder);
    for (const std::string& name : left.Removed)
        WriteLog(Message(TMessage::RehearsalLeftoverRemoved, {name}));
    for (const auto& [name, why] : left.NotRemoved)
        WriteLog(Message(TMessage::RehearsalLeftoverNotRemoved, {name, why}));
    for (const std::string& name : left.Whole)
        WriteLog(Message(TMessage::RehearsalLeftoverWhole, {name}));
    TRehearsalCopy copy;
    try {
        copy = MakeRehearsalCopy(plan.Database, settings_.RehearsalFolder, plan.Login);
    } catch (const std::exception& e) {
        RehearsalMessage(Message(TMessage::RehearsalCopyFailed, {plan.Database, e.what()}));
        return lastRehearsal_.ExitCode = ecApplicationError;
    }
    WriteLog(Message(TMessage::RehearsalCopyMade,
                     {copy.Name, SecondsText(copy.BackupSeconds), SecondsText(copy.RestoreSeconds)}));

    // Every CONNECT and CREATE DATABASE of the run goes to the copy: the
    // plan let through only names of the copied database.
    const std::string runDatabase = skrypt_.DatabaseName;
    skrypt_.DatabaseName = copy.Name;
    // From here EndProgram and NoteExitCode only record the rehearsal's code instead of ending the
    // program.
    rehearsal_ = {true, false, -1};
    ui_.SetMessagePrefix(Message(TMessage::RehearsalMessagePrefix));
    // When the plan found a step naming another database the run stops just before it: first 2 and
    // StopBefore 5 run steps 2 to 4, and StopBefore equal to first runs nothing.
    const int lastRun = plan.StopBefore >= 0 ? plan.StopBefore - 1 : last;
    int completed = 0;
    auto restore = [&] {
        skrypt_.DatabaseName = runDatabase;
        ui_.SetMessagePrefix({});
        rehearsal_.Running = false;
    };
    try {
        if (lastRun >= first)
            completed = runner_.RunSteps(first, lastRun);
    } catch (...) {
        // On an exception the real database name and the prefix come back and the copy is dropped
        // before rethrowing, so the rehearsal leaves nothing behind.
        restore();
        rehearsal_ = {};
        DropRehearsalCopy(copy.Name, plan.Login);
        throw;
    }
    restore();
    int code = rehearsal_.Code;
    // The steps before the one naming another database may all succeed;
    // the rehearsal still did not cover the range.
    if ((code < 0 || code == ecSuccess) && plan.StopBefore >= 0) {
        code = ecRehearsalStopped;
        RehearsalMessage(Message(TMessage::RehearsalStopped,
                                 {project_.Steps[static_cast<std::size_t>(plan.StopBefore)].Name, plan.OtherDatabase}));
    } else if (code < 0)
        code = completed > 0 ? ecSuccess : ecNothingRun;
    rehearsal_ = {};
    lastRehearsal_.Copy = copy;
    lastRehearsal_.ExitCode = code;
    lastRehearsal_.Completed = completed;
    if (code != ecSuccess && code != ecRehearsalStopped)
        lastRehearsal_.FailedStep = runner_.LastFailure().Step >= 0 ? runner_.LastFailure().Step : first + completed;

    // A copy that cannot be dropped is only logged; it does not change the code.
    if (settings_.KeepRehearsal)
        WriteLog(Message(TMessage::RehearsalCopyKept, {copy.Name}));
    else if (const std::string failure = DropRehearsalCopy(copy.Name, plan.Login); failure.empty())
        WriteLog(Message(TMessage::RehearsalCopyDropped));
    else
        WriteLog(Message(TMessage::RehearsalCopyNotDropped, {copy.Name, failure}));
    // The rehearsal's own code is logged only when a real run follows it or in the editor;
    // otherwise RunBatch's EndProgram logs it as the exit code.
    if (settings_.ThenRun || editorMode_)
        WriteLog(Message(TMessage::RehearsalExitCode, {std::to_string(code)}));
    return code;
}

bool TKrokownikMain::ChooseAutoStart(bool)
{
    // AUTO needs a history that was read; without one the run ends with ecHistoryMismatch.
    if (!history_.HistoryRead()) {
        WriteLog(Message(TMessage::AutoStartNoHistory));
        EndProgram(ecHistoryMismatch);
        return false;
    }
    const TAutoStart start = krk::ChooseAutoStart(project_, history_.Report());
    if (!start.Problems.empty()) {
        WriteLog(Message(TMessage::AutoStartMismatch));
        for (const std::string& problem : start.Problems)
            WriteLog(problem);
        EndProgram(ecHistoryMismatch);
        return false;
    }
    settings_.StartIndex = start.First;
    // A start at or past the step count means the history records every step as applied.
    if (start.First >= project_.StepCount())
        WriteLog(Message(TMessage::AutoStartAllApplied));
    else
        WriteLog(Message(TMessage::AutoStartFirst, {project_.Steps[static_cast<std::size_t>(start.First)].ItemText()}));
    return true;
}

bool TKrokownikMain::CheckDrift(int first, int last)
{
    // Without a read history there is nothing to compare, and the run goes on.
    if (!history_.HistoryRead())
        return true;
    // A tag that names an older step than the history: said before it runs.
    if (history_.LogAppliedInRange(first, last) && settings_.Strict) {
        WriteLog(Message(TMessage::StrictAlreadyApplied));
        EndProgram(ecHistoryMismatch);
        return false;
    }
    bool changed = false;
    // Only changed steps before the range's start are reported, as those inside the range are run
    // now.
    for (int step : history_.Report().Changed()) {
        if (step >= first)
            continue;
        changed = true;
        WriteLog(Message(TMessage::StepChangedAfterApply, {project_.Steps[static_cast<std::size_t>(step)].ItemText()}));
    }
    if (changed && settings_.Strict) {
        WriteLog(Message(TMessage::StrictChanged));
        EndProgram(ecHistoryMismatch);
        return false;
    }
    return true;
}

void TKrokownikMain::Finish()
{
    // Only the editor has a temporary project to dispose of; a failure there must not keep the
    // archive from closing or the host from being told.
    if (editorMode_) {
        try {
            zip_->DisposeTemporaryProject();
        } catch (const std::exception&) {
        }
    }
    zip_->CloseArchive();
    project_.ClearProject();
    if (settings_.HostWindow != 0) {
        // The handle is set again because only a batch run set it in Start; the host is sent the
        // final exit code.
        host_.SetHandle(settings_.HostWindow);
        host_.PostRunFinished(ExitCode());
    }
}

} // namespace krk
