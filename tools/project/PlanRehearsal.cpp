/*
 * Runs the program's batch rehearsal on a project file or an exported folder and prints each
 * step's outcome. The plan command's options become batch switches, and a folder is first packed
 * into a temporary project file. The main program object is then started on that file with a quiet
 * UI. Afterwards the step names and the rehearsal outcome are read from it. One line is printed
 * per step in the rehearsed range, then the run log, and the batch's exit code is returned.
 */
#include "PlanRehearsal.h"

#include "ProjectFolder.h"
#include "TextEscape.h"

#include "app/KrokownikMain.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <filesystem>
#include <stdexcept>

namespace krk::projecttool {

namespace {

namespace fs = std::filesystem;

// Private folder made by mkdtemp for the run. It is removed with everything in it when the object
// leaves scope, and removal errors are ignored.
struct TTempFolder {
    TTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "krokownik-proba-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        Path = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Path;
};

} // namespace

int PlanRehearsal(const std::string& project, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err)
{
    // The batch run's own switches, so that the range and the copy are the
    // program's.
    std::vector<std::string> batch{"krokownik", "/AUTORUN", "/LOG", "/REHEARSE"};
    bool database = false;
    // --rehearse is skipped and --keep takes no value. Every other known option takes the next
    // argument, converted from UTF-8 to CP1250. An unknown option, or a known one at the end of
    // the list, returns 2.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--rehearse")
            continue;
        if (a == "--keep") {
            batch.push_back("/KEEPREHEARSAL");
            continue;
        }
        const char* sw = a == "--after" ? "/STEPNAMESTART" : a == "--to" ? "/STEPNAMESTOP" : a == "--start" ? "/STEPSTART"
                         : a == "--database" ? "/DATABASENAME" : a == "--rehearsal-dir" ? "/REHEARSALDIR" : nullptr;
        if (!sw || i + 1 >= args.size()) {
            err << "krokownik-project: " << (sw ? a + " needs a value" : "unknown option " + a)
                << " (krokownik-project --help)\n";
            return 2;
        }
        database = database || a == "--database";
        batch.push_back(sw);
        batch.push_back(Utf8ToCp1250(args[++i]));
    }
    // The database is the only required option; the batch range and the other settings may be left
    // to the program's defaults.
    if (!database) {
        err << "krokownik-project: plan --rehearse needs --database DB (krokownik-project --help)\n";
        return 2;
    }

    TTempFolder work;
    std::string file = project;
    std::error_code ec;
    // A folder is imported and written as project.upr inside the temporary folder. A path that is
    // neither a folder nor a plain file returns 3.
    if (fs::is_directory(project, ec)) {
        file = work.Path + "/project.upr";
        WriteProjectFile(ImportFolder(project), file, true);
    } else if (!fs::is_regular_file(project, ec)) {
        err << "krokownik-project: " << project << ": no such file\n";
        return 3;
    }
    batch.push_back("/SCRIPTNAME");
    batch.push_back(file);

    InitSystemTools();
    TQuietUi ui;
    int code = 0;
    TRehearsalOutcome outcome;
    std::vector<std::string> names;
    {
        TKrokownikMain m(nullptr, &ui, work.Path + "/");
        m.Zip().AppDir = work.Path + "/";
        try {
            // An exception from Start is handed to AppException instead of leaving this function,
            // so the exit code and outcome are still collected.
            m.Start(batch);
        } catch (const std::exception& e) {
            m.AppException(e.what());
        }
        code = m.ExitCode();
        outcome = m.LastRehearsal();
        for (const auto& step : m.Project().Steps)
            names.push_back(step.ItemText());
        m.Finish();
    }

    // Only steps First..Last that exist are listed. For example, First 2, Completed 3 and
    // FailedStep 5 mark steps 2–4 ok and step 5 failed; the rest read "not run" unless one is
    // StopBefore.
    for (int i = outcome.First; i <= outcome.Last && i < static_cast<int>(names.size()); ++i) {
        std::string result = "not run";
        if (i < outcome.First + outcome.Completed)
            result = "ok";
        else if (i == outcome.FailedStep)
            result = "failed (exit code " + std::to_string(outcome.ExitCode) + ")";
        else if (i == outcome.StopBefore)
            result = "stopped: connects to " + Printable(outcome.OtherDatabase);
        out << Printable(names[static_cast<std::size_t>(i)]) << "  " << result << "\n";
    }
    // The run log says why; it goes with the plan.
    const std::string log = work.Path + "/krokownik.log";
    if (fs::exists(log))
        out << "\n" << Cp1250ToUtf8(ReadFileBytes(log));
    out << "Exit code: " << code << "\n";
    return code;
}

} // namespace krk::projecttool
