/*
 * Implements the status, baseline and repair commands over a project and the step history kept in
 * a database. The three commands share one argument parser, which tells them apart by args[0].
 * Status opens the project and checks for a run that holds the lock. It then reads the rows found
 * under the project's names and compares them with the project's step digests. It prints the
 * result as text or JSON and returns 0, 1 or 2, or 4 to 7 when it stops early. Baseline and repair
 * build a TRecording: the history opened and locked, with the tables made first when missing, plus
 * a fresh comparison. Through it they write rows marked applied for chosen steps, and nothing is
 * written when any chosen step is refused.
 */
#include "Status.h"

#include "ProjectFolder.h"
#include "ProjectTool.h"
#include "TextEscape.h"

#include "app/StepHistory.h"
#include "app/StepRange.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace krk::projecttool {

namespace {

// Usage lines: the *Usage functions return them, and ParseArgs puts them after "usage:
// krokownik-project " when required arguments are missing.
const char kBaselineUsage[] = "baseline PROJECT.upr|DIR --database DB --through TAG [--force] [--user U] "
                              "[--password P] [--role R] [--project NAME]";
const char kRepairUsage[] = "repair PROJECT.upr|DIR --database DB --step TAG [--step TAG ...] [--user U] "
                            "[--password P] [--role R] [--project NAME]";
const char kStatusUsage[] = "status PROJECT.upr|DIR --database DB [--user U] [--password P] [--role R] "
                            "[--project NAME] [--format text|json]";

std::string Json(const std::string& cp1250)
{
    std::string out = "\"";
    for (unsigned char c : Cp1250ToUtf8(cp1250)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// The database's text of a time without its fraction of a second.
std::string When(const std::string& timestamp)
{
    // Without a dot, find gives npos and substr keeps the whole text; "12:30:05.250" becomes
    // "12:30:05".
    return timestamp.substr(0, timestamp.find('.'));
}

// One line for a step: only the state's name when no history row exists, otherwise the row fields
// that state calls for (times, who ran it, exit code, committed line).
std::string Describe(TStepState state, const THistoryRow* r)
{
    std::string text = StepStateText(state);
    if (!r)
        return text;
    // "user@host, version", with "?" when the row has no program version.
    const std::string who = r->OsUser + "@" + r->Host + ", " + (r->ProgramVersion.empty() ? "?" : r->ProgramVersion);
    switch (state) {
    case TStepState::Applied:
        return text + " " + When(r->Finished) + " by " + who + (r->Note.empty() ? "" : " (" + r->Note + ")");
    case TStepState::Changed: return "changed since applied " + When(r->Finished) + " by " + who;
    case TStepState::Failed:
        // A failed row without an exit code shows 0.
        return text + " " + When(r->Finished) + " by " + who + ": exit code " + std::to_string(r->ExitCode.value_or(0)) +
               ", committed to line " + std::to_string(r->CommittedLine);
    case TStepState::Interrupted:
        return text + " (started " + When(r->Started) + " by " + who + ", committed to line " +
               std::to_string(r->CommittedLine) + ")";
    case TStepState::Stopped:
        return text + " " + When(r->Finished) + " by " + who + ": committed to line " + std::to_string(r->CommittedLine);
    case TStepState::Pending: return text;
    }
    return text;
}

// Writes the row as JSON members without braces, so callers place it inside an object after their
// own members; a missing exit code becomes null.
void JsonRow(std::ostream& out, const THistoryRow& r)
{
    out << "\"started\": " << Json(When(r.Started)) << ", \"finished\": " << Json(When(r.Finished))
        << ", \"outcome\": " << Json(r.Outcome) << ", \"exitCode\": "
        << (r.ExitCode ? std::to_string(*r.ExitCode) : std::string("null")) << ", \"committedLine\": " << r.CommittedLine
        << ", \"user\": " << Json(r.OsUser) << ", \"host\": " << Json(r.Host)
        << ", \"programVersion\": " << Json(r.ProgramVersion) << ", \"note\": " << Json(r.Note);
}

// The GDS code of a statement refused for lack of rights.
constexpr std::intptr_t kNoPrivilege = 335544352;

// What status found, when it is more than the steps' states.
struct TDatabaseState {
    // Stays null while nothing has stopped the status check; Status tests it after each stage to
    // decide whether to go on.
    const char* State = nullptr; // "running", "no history", "unreachable", "no access"
    // The exit code for that state: 4 running, 5 no history, 6 unreachable, 7 no access.
    int Code = 0;
    std::string Message; // UTF-8
};

} // namespace

namespace {

struct TStatusArgs {
    // Format defaults to "text"; Through is only set by baseline and Steps only by repair.
    std::string Path, Format = "text", ProjectName, Through;
    std::vector<std::string> Steps; // repair's --step tags
    THistoryDatabase Db;
    bool Force = false;
};

// args[0] is the command name, so parsing starts at index 1. --through and --force are only
// options for baseline and --step only for repair; for other commands they fall through to
// "unknown option". The first bare argument is the path and a second is an error. The final check
// runs for all three commands, so every one needs a path and --database and accepts only text or
// json as --format.
TStatusArgs ParseArgs(const std::vector<std::string>& args)
{
    TStatusArgs r;
    std::string& path = r.Path;
    std::string& format = r.Format;
    std::string& projectName = r.ProjectName;
    THistoryDatabase& db = r.Db;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as the option's value and skips it; throws when the option
        // is the last argument.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size())
                throw EStatusUsage(a + " needs a value");
            target = args[++i];
        };
        // For --step, emplace_back returns a reference to a new empty string, which value then
        // fills, so each --step adds one tag.
        if (a == "--database")
            value(db.Name);
        else if (a == "--user")
            value(db.User);
        else if (a == "--password")
            value(db.Password);
        else if (a == "--role")
            value(db.Role);
        else if (a == "--project")
            value(projectName);
        else if (a == "--format")
            value(format);
        else if (a == "--through" && args[0] == "baseline")
            value(r.Through);
        else if (a == "--step" && args[0] == "repair")
            value(r.Steps.emplace_back());
        else if (a == "--force" && args[0] == "baseline")
            r.Force = true;
        else if (!a.empty() && a[0] == '-')
            throw EStatusUsage("unknown option " + a);
        else if (path.empty())
            path = a;
        else
            throw EStatusUsage("unexpected argument " + a);
    }
    // The repair and baseline checks come before the general one so that those commands report
    // their own usage line.
    if (args[0] == "repair" && (path.empty() || db.Name.empty() || r.Steps.empty()))
        throw EStatusUsage(std::string("usage: krokownik-project ") + kRepairUsage);
    if (args[0] == "baseline" && (path.empty() || db.Name.empty() || r.Through.empty()))
        throw EStatusUsage(std::string("usage: krokownik-project ") + kBaselineUsage);
    if (path.empty() || db.Name.empty() || (format != "text" && format != "json"))
        throw EStatusUsage(std::string("usage: krokownik-project ") + kStatusUsage);
    return r;
}

// An explicit --project wins. Otherwise the project's code name is used, else the folder's name
// when the path is a directory, else the file's stem: "work/sales.upr" gives "sales".
std::string ProjectNameOf(const TStatusArgs& a, const TUpdateProject& project)
{
    std::string projectName = a.ProjectName;
    const std::string& path = a.Path;
    // Without a code name a run keeps the project under its file's name; an
    // exported folder's own name stands for that.
    if (projectName.empty()) {
        std::filesystem::path named = std::filesystem::path(path).lexically_normal();
        // "work/sales/" normalises to a path whose filename is empty, so the parent "work/sales"
        // supplies the name "sales".
        if (named.filename().empty())
            named = named.parent_path();
        projectName = !project.ApplicationCodeName.empty()  ? project.ApplicationCodeName
                      : std::filesystem::is_directory(path) ? named.filename().string()
                                                            : named.stem().string();
    }
    return projectName;
}

// The names the project's rows are found under: --project alone, else its
// identity and the name older programs used.
std::vector<std::string> NamesOf(const TStatusArgs& a, const TUpdateProject& project)
{
    // --project narrows the search to that one name.
    if (!a.ProjectName.empty())
        return {a.ProjectName};
    std::vector<std::string> names{ProjectNameOf(a, project)};
    // The identity goes first, ahead of the name derived from the path or code name.
    if (!project.Identity.empty())
        names.insert(names.begin(), project.Identity);
    return names;
}

void JsonState(std::ostream& out, const std::string& project, const std::string& database, const TDatabaseState& s)
{
    // Message is UTF-8 and Json expects CP1250, hence the conversion back; State is one of the
    // fixed texts and is written without escaping.
    out << "{\"project\": " << Json(project) << ", \"database\": " << Json(database) << ", \"state\": \"" << s.State
        << "\", \"message\": " << Json(Utf8ToCp1250(s.Message)) << ", \"exitCode\": " << s.Code << "}\n";
}

} // namespace

std::string StatusUsage()
{
    return kStatusUsage;
}

std::string BaselineUsage()
{
    return kBaselineUsage;
}

std::string RepairUsage()
{
    return kRepairUsage;
}

// Order matters: the local run lock is checked before the database is opened. Then a lock held
// inside the history is checked after the rows are read. A missing history beside objects of the
// database's own gives 5 only when no row matched the project. Any of these prints one line, puts
// the message on err and returns its code before the comparison is made.
int Status(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const TStatusArgs a = ParseArgs(args);
    const std::string& path = a.Path;
    const std::string& format = a.Format;
    const THistoryDatabase& db = a.Db;
    TOpenedProject opened(path);
    TUpdateProject& project = opened.Project;
    // The name shown in output; the rows themselves are looked up under every name from NamesOf.
    const std::string projectName = a.ProjectName.empty() ? HistoryProjectName(project) : a.ProjectName;
    const TProjectDigests digests = ReadProjectDigests(project, *opened.Archive);
    std::vector<THistoryRow> rows;
    std::vector<std::string> matched;
    TDatabaseState found;
    // db.Name is in the locale's encoding; messages get it converted to UTF-8, while the JSON
    // output passes db.Name to Json unconverted.
    const std::string dbName = Cp1250ToUtf8(LocaleToCp1250Lossy(db.Name));
    // Only for a local database, and before opening it.
    if (IsLocalDatabase(db.Name))
        if (auto holder = TLocalRunLock::Holder(db.Name))
            found = {"running", 4, "a run is applying steps to " + dbName + ": " + Cp1250ToUtf8(holder->Text())};
    if (!found.State) {
        TStepHistory history;
        try {
            history.Open(db);
        } catch (const EDatabaseError& e) {
            found = {"unreachable", 6, dbName + " cannot be opened: " + Cp1250ToUtf8(e.what())};
        }
        if (!found.State) {
            try {
                TProjectRows selected = SelectProjectRows(project, NamesOf(a, project), history.AllRows());
                rows = std::move(selected.Rows);
                matched = std::move(selected.Matched);
                if (auto holder = history.LockHolder())
                    found = {"running", 4, "a run is applying steps to " + dbName + ": " + Cp1250ToUtf8(holder->Text())};
                else if (rows.empty() && history.HasOwnObjects())
                    found = {"no history", 5,
                             dbName + " holds objects of its own but no step history of the project: record its "
                                      "state with krokownik-project baseline"};
            } catch (const EDatabaseError& e) {
                // A refusal for lack of rights becomes "no access" (7); any other database error
                // while reading is "unreachable" (6).
                found = e.GDSCode == kNoPrivilege
                            ? TDatabaseState{"no access", 7, "no rights to read the step history of " + dbName + ": " +
                                                                 Cp1250ToUtf8(e.what())}
                            : TDatabaseState{"unreachable", 6,
                                             "the step history of " + dbName + " cannot be read: " + Cp1250ToUtf8(e.what())};
            }
        }
    }
    if (found.State) {
        if (format == "json")
            JsonState(out, projectName, db.Name, found);
        else
            out << dbName << ": " << found.State << "\n";
        err << "krokownik-project: " << found.Message << "\n";
        return found.Code;
    }
    const THistoryReport report = CompareHistory(project, digests, rows);
    const TAutoStart start = ChooseAutoStart(project, report);

    // Missing states read as zero when printed, because operator[] inserts them.
    std::map<TStepState, int> counts;
    int pending = 0;
    for (const TStepStatus& s : report.Steps) {
        ++counts[s.State];
        if (s.State == TStepState::Pending)
            ++pending;
    }
    // Problems from ChooseAutoStart outrank pending steps: with two pending steps and one problem
    // the code is 2 ("disagrees").
    const int code = !start.Problems.empty() ? 2 : pending > 0 ? 1 : 0;

    if (format == "json") {
        out << "{\"project\": " << Json(projectName) << ", \"database\": " << Json(db.Name) << ", \"state\": \""
            << (code == 2 ? "disagrees" : code == 1 ? "pending" : "up to date") << "\", \"matched\": [";
        for (std::size_t i = 0; i < matched.size(); ++i)
            out << (i ? ", " : "") << Json(matched[i]);
        out << "], \"steps\": [";
        for (std::size_t i = 0; i < report.Steps.size(); ++i) {
            const TStepStatus& s = report.Steps[i];
            // s.Step is an index into project.Steps, so the output follows the report's order.
            const TUpdateStep& step = project.Steps[static_cast<std::size_t>(s.Step)];
            out << (i ? ",\n  " : "\n  ") << "{\"number\": " << step.Number << ", \"name\": " << Json(step.Name)
                << ", \"key\": " << Json(step.Key) << ", \"state\": \"" << StepStateText(s.State) << "\"";
            if (s.Last) {
                out << ", ";
                JsonRow(out, *s.Last);
            }
            out << "}";
        }
        out << "],\n \"notInProject\": [";
        for (std::size_t i = 0; i < report.NotInProject.size(); ++i) {
            const THistoryRow& r = report.NotInProject[i];
            out << (i ? ",\n  " : "\n  ") << "{\"name\": " << Json(r.StepName) << ", \"key\": " << Json(r.StepKey)
                << ", ";
            JsonRow(out, r);
            out << "}";
        }
        out << "],\n \"summary\": {\"steps\": " << report.Steps.size();
        // Summary members come in this fixed order, each keyed by the state's own text.
        for (TStepState state : {TStepState::Applied, TStepState::Pending, TStepState::Failed, TStepState::Interrupted,
                                 TStepState::Stopped, TStepState::Changed})
            out << ", \"" << StepStateText(state) << "\": " << counts[state];
        out << ", \"notInProject\": " << report.NotInProject.size() << "},\n \"problems\": [";
        for (std::size_t i = 0; i < start.Problems.size(); ++i)
            out << (i ? ", " : "") << Json(start.Problems[i]);
        out << "], \"exitCode\": " << code << "}\n";
        return code;
    }

    if (!matched.empty()) {
        // Shown only when rows were found, listing each name that matched.
        out << "history of " << Printable(projectName) << ", rows found under:";
        for (const std::string& name : matched)
            out << " " << Printable(name);
        out << "\n";
    }
    for (const TStepStatus& s : report.Steps) {
        const TUpdateStep& step = project.Steps[static_cast<std::size_t>(s.Step)];
        out << Printable(step.ItemText()) << ": " << Printable(Describe(s.State, s.Last ? &*s.Last : nullptr)) << "\n";
    }
    for (const THistoryRow& r : report.NotInProject)
        out << "- " << Printable(r.StepName) << " (" << Printable(r.StepKey)
            << "): in the database but no longer in the project, last " << Printable(r.Outcome) << " "
            << When(r.Finished.empty() ? r.Started : r.Finished) << "\n";
    out << report.Steps.size() << " steps: " << counts[TStepState::Applied] << " applied, " << pending << " pending, "
        << counts[TStepState::Failed] << " failed, " << counts[TStepState::Interrupted] << " interrupted, "
        << counts[TStepState::Stopped] << " stopped, " << counts[TStepState::Changed] << " changed since applied, "
        << report.NotInProject.size() << " no longer in the project\n";
    // The listing goes to out first; problems follow on err, each one on its own line.
    for (const std::string& problem : start.Problems)
        err << "krokownik-project: " << Cp1250ToUtf8(problem) << "\n";
    return code;
}

namespace {

// What baseline and repair record against: the database's history under
// the run lock (tables made when missing), and the project's steps read
// against it.
struct TRecording {
    // The history is opened, its tables are made when missing, and then the lock is taken. Report
    // is filled only when the lock was taken, so callers must check Locked before reading it.
    TRecording(const TStatusArgs& a, TOpenedProject& opened)
        : ProjectName(a.ProjectName.empty() ? HistoryProjectName(opened.Project) : a.ProjectName),
          Digests(ReadProjectDigests(opened.Project, *opened.Archive))
    {
        History.Open(a.Db);
        History.EnsureTables();
        Locked = History.Lock();
        if (Locked)
            Report = CompareHistory(opened.Project, Digests,
                                    SelectProjectRows(opened.Project, NamesOf(a, opened.Project), History.AllRows()).Rows);
    }
    std::string ProjectName;
    TProjectDigests Digests;
    TStepHistory History;
    bool Locked = false;
    THistoryReport Report;
};

} // namespace

// The tag is resolved before the database is touched, so an unknown tag is a usage error. Steps
// from the first through the tagged one are considered. Applied steps are left alone and pending
// ones are recorded without asking. Any other state makes the command refuse everything unless
// --force is given, and returns 2. A held lock returns 4.
int Baseline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const TStatusArgs a = ParseArgs(args);
    TOpenedProject opened(a.Path);
    TUpdateProject& project = opened.Project;
    const int last = FindStopStep(project, a.Through);
    if (last < 0)
        throw EStatusUsage("no step bears the tag " + Cp1250ToUtf8(a.Through));
    TRecording r(a, opened);
    if (!r.Locked) {
        err << "krokownik-project: a run is applying steps to " << a.Db.Name << "\n";
        return 4;
    }
    // A row a run wrote says more than the tag: it is replaced only when asked.
    std::vector<int> overwritten;
    for (int i = 0; i <= last; ++i) {
        // The loop indexes Report.Steps by project step position, which assumes the report lists
        // the steps in project order.
        const TStepStatus& s = r.Report.Steps[static_cast<std::size_t>(i)];
        if (s.State != TStepState::Applied && s.State != TStepState::Pending)
            overwritten.push_back(i);
    }
    for (int i : overwritten) {
        const TStepStatus& s = r.Report.Steps[static_cast<std::size_t>(i)];
        err << "krokownik-project: " << (a.Force ? "overwrites " : "would overwrite ")
            << Printable(project.Steps[static_cast<std::size_t>(i)].ItemText()) << ": "
            << Printable(Describe(s.State, s.Last ? &*s.Last : nullptr)) << "\n";
    }
    if (!overwritten.empty() && !a.Force) {
        err << "krokownik-project: nothing recorded; --force records these steps as applied\n";
        return 2;
    }
    int recorded = 0;
    for (int i = 0; i <= last; ++i) {
        const TStepStatus& s = r.Report.Steps[static_cast<std::size_t>(i)];
        if (s.State == TStepState::Applied)
            continue;
        const TUpdateStep& step = project.Steps[static_cast<std::size_t>(i)];
        r.History.EndStep(
            r.History.BeginStep({r.ProjectName, step.Key, step.Name, r.Digests.Current[static_cast<std::size_t>(i)], "baseline"}),
            THistoryOutcome::Applied, 0, 0);
        ++recorded;
    }
    // The count leaves out steps already applied: through the fifth step with two applied, 3 are
    // recorded.
    out << recorded << " steps recorded as applied, through " << Printable(project.Steps[static_cast<std::size_t>(last)].ItemText())
        << "\n";
    return 0;
}

// Each tag must name a step, and two tags naming the same step record it once. Every chosen step
// must be in the changed state, otherwise nothing is recorded and the code is 2. Each is then
// recorded as applied with its current digest, keeping the committed line of its last row.
int Repair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const TStatusArgs a = ParseArgs(args);
    TOpenedProject opened(a.Path);
    TUpdateProject& project = opened.Project;
    std::vector<int> steps;
    for (const std::string& tag : a.Steps) {
        const int step = FindStopStep(project, tag);
        if (step < 0)
            throw EStatusUsage("no step bears the tag " + Cp1250ToUtf8(tag));
        if (std::find(steps.begin(), steps.end(), step) == steps.end())
            steps.push_back(step);
    }
    TRecording r(a, opened);
    if (!r.Locked) {
        err << "krokownik-project: a run is applying steps to " << a.Db.Name << "\n";
        return 4;
    }
    // Only an applied step whose script changed: any other state is not
    // settled by recording a digest.
    bool refused = false;
    for (int i : steps) {
        const TStepStatus& s = r.Report.Steps[static_cast<std::size_t>(i)];
        if (s.State == TStepState::Changed)
            continue;
        refused = true;
        err << "krokownik-project: " << Printable(project.Steps[static_cast<std::size_t>(i)].ItemText())
            << " is not changed since applied: " << Printable(Describe(s.State, s.Last ? &*s.Last : nullptr)) << "\n";
    }
    if (refused) {
        err << "krokownik-project: nothing recorded\n";
        return 2;
    }
    for (int i : steps) {
        const TUpdateStep& step = project.Steps[static_cast<std::size_t>(i)];
        const TStepStatus& s = r.Report.Steps[static_cast<std::size_t>(i)];
        r.History.EndStep(
            r.History.BeginStep({r.ProjectName, step.Key, step.Name, r.Digests.Current[static_cast<std::size_t>(i)], "repair"}),
            THistoryOutcome::Applied, 0, s.Last->CommittedLine);
        out << Printable(step.ItemText()) << ": its current script recorded as applied (repair)\n";
    }
    return 0;
}

} // namespace krk::projecttool
