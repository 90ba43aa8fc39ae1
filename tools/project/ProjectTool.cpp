#include "ProjectTool.h"

#include "ProjectCheck.h"
#include "ProjectFolder.h"
#include "Status.h"
#include "TextEscape.h"

#include "app/StepRange.h"
#include "support/Text.h"

#include <map>
#include <set>
#include <sstream>

namespace krk::projecttool {

namespace {

const char kUsage[] =
    "usage: krokownik-project export PROJECT.upr DIR\n"
    "       krokownik-project import DIR PROJECT.upr [--force]\n"
    "       krokownik-project show PROJECT.upr|DIR\n"
    "       krokownik-project check PROJECT.upr|DIR\n"
    "       krokownik-project plan PROJECT.upr|DIR [--after TAG] [--to TAG] [--start N]\n"
    "       krokownik-project status PROJECT.upr|DIR --database DB [--user U --password P]\n"
    "                         [--role R] [--project NAME] [--format text|json]\n"
    "       krokownik-project baseline PROJECT.upr|DIR --database DB --through TAG\n"
    "                         [--user U --password P] [--role R] [--project NAME]\n"
    "\n"
    "export  writes the project as a folder of text files for version control\n"
    "        (DIR must be empty or absent)\n"
    "import  builds the project from such a folder; an existing PROJECT.upr is\n"
    "        replaced only with --force\n"
    "show    prints the whole project as one text (for git diff)\n"
    "check   checks the project without a database; one finding a line\n"
    "plan    lists the steps krokownik /AUTORUN would run with /STEPNAMESTART TAG\n"
    "        (--after), /STEPNAMESTOP TAG (--to) and /STEPSTART N (--start)\n"
    "status  each step against the step history of the database (host:path for\n"
    "        a server); exit 0 nothing pending, 1 steps pending, 2 the history\n"
    "        disagrees with the project (gaps, failures, drift), 3 failure\n"
    "baseline records the steps through the last one bearing TAG as applied in\n"
    "        the step history (a database updated by tags before it had one)\n"
    "\n"
    "Exit codes: 0 success, 1 warnings only (check), 2 errors in the input,\n"
    "3 usage or I/O failure; plan ends with the batch run's code (0, 5, 6, 8).\n";

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void Indented(std::ostream& out, const std::string& text)
{
    std::istringstream lines(EncodeText(text));
    for (std::string line; std::getline(lines, line);)
        out << (line.empty() ? "" : "    ") << line << "\n";
}

int Export(const std::string& upr, const std::string& dir)
{
    ExportFolder(ReadProjectFileEntries(upr), dir);
    return teSuccess;
}

int Import(const std::string& dir, const std::string& upr, bool force)
{
    WriteProjectFile(ImportFolder(dir), upr, force);
    return teSuccess;
}

int Check(const std::string& path, std::ostream& out)
{
    std::vector<TFinding> findings;
    try {
        TOpenedProject p(path);
        findings = CheckProject(p);
    } catch (const EToolError& e) {
        if (e.Kind != EToolError::Input)
            throw;
        // A project the program cannot open is a finding, not a failure of the check.
        TFinding f;
        f.Error = true;
        f.Text = e.what();
        findings.push_back(f);
    }
    bool errors = false;
    for (const TFinding& f : findings) {
        out << FormatFinding(path, f) << "\n";
        errors = errors || f.Error;
    }
    return errors ? teInputErrors : findings.empty() ? teSuccess : teFindings;
}

int Plan(const std::string& path, const TRunSettings& settings, std::ostream& out, std::ostream& err)
{
    TOpenedProject p(path);
    const TStepRange range = ResolveStepRange(p.Project, settings);
    if (range.ExitCode != 0) {
        err << path << ": the batch run would refuse this range: "
            << (range.ExitCode == 5 ? "Nieprawidłowy początkowy krok aktualizacji"
                                    : "Nieprawidłowy końcowy krok aktualizacji")
            << " (exit code " << range.ExitCode << ")\n";
        return range.ExitCode;
    }
    // The runner goes from First to Last; an end before the start runs nothing.
    if (range.First > range.Last) {
        err << path << ": the batch run would run no step (exit code 8)\n";
        return 8;
    }
    for (int i = range.First; i <= range.Last; ++i) {
        if (i < 0 || i >= p.Project.StepCount()) {
            err << path << ": the batch run would stop at step index " << i
                << ", which the project does not have (exit code 4)\n";
            return 4;
        }
        out << Printable(p.Project.Steps[static_cast<std::size_t>(i)].ItemText()) << "\n";
    }
    return 0;
}

std::string Need(const std::vector<std::string>& args, std::size_t i, const char* what)
{
    if (i >= args.size())
        throw EUsage(std::string("missing ") + what);
    return args[i];
}

} // namespace

std::string ShowProject(const std::string& path)
{
    TOpenedProject p(path);
    TUpdateProject& project = p.Project;
    TProjectArchive& zip = *p.Archive;
    const std::vector<TRawEntry> entries = p.ReadEntries();
    std::map<std::string, const TRawEntry*> byName;
    for (const TRawEntry& e : entries)
        byName.emplace(AnsiUpperCase(e.Name), &e);
    std::set<std::string> shown = {AnsiUpperCase(StepNamesEntry), AnsiUpperCase(StepKeysEntry),
                                   AnsiUpperCase(DefinitionsEntry), AnsiUpperCase(DefinitionValuesEntry),
                                   AnsiUpperCase(TableNamesEntry)};

    std::ostringstream out;
    // No path: git's textconv shows a temporary file's name for the old side.
    out << "Steps: " << project.StepCount() << "\n";
    for (const TUpdateStep& step : project.Steps) {
        out << "\nStep " << step.Number << ": " << Printable(step.Name) << "\n";
        out << "  Key: " << Printable(step.Key) << "\n";
        const std::pair<const char*, std::string> parts[] = {{"Description", DescriptionEntryName(step.Key)},
                                                             {"Comment", CommentEntryName(step.Key)},
                                                             {"Script", ScriptEntryName(step.Key)}};
        for (const auto& [label, name] : parts) {
            auto it = byName.find(AnsiUpperCase(name));
            if (it == byName.end()) {
                out << "  " << label << ": (no entry)\n";
                continue;
            }
            shown.insert(it->first);
            out << "  " << label << ":\n";
            Indented(out, it->second->Data);
        }
    }
    out << "\nDefinitions:\n";
    for (const auto& d : project.ConditionalDefinitions)
        out << "  " << Printable(d.Name) << "=" << d.Enabled << "\n";
    out << "\nTable names:\n";
    for (const auto& t : project.TableNames)
        out << "  " << Printable(t) << "\n";
    out << "\nExternal files:\n";
    for (const TRawEntry& e : entries) {
        const std::string upper = AnsiUpperCase(e.Name);
        if (upper.size() <= 5 || upper.compare(upper.size() - 5, 5, ".HASH") != 0 || !shown.insert(upper).second)
            continue;
        out << "  " << Printable(e.Name.substr(0, e.Name.size() - 5)) << "  " << e.Data.size() << " bytes  "
            << Printable(e.Comment) << "\n";
    }
    bool header = false;
    for (const TRawEntry& e : entries) {
        if (!shown.insert(AnsiUpperCase(e.Name)).second)
            continue;
        if (!header)
            out << "\nOther entries:\n";
        header = true;
        out << "  " << Printable(e.Name) << "  " << e.Data.size() << " bytes"
            << (e.Comment.empty() ? "" : "  " + Printable(e.Comment)) << "\n";
        (void)zip;
    }
    return out.str();
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string command = args.empty() ? std::string() : args[0];
    std::string subject; // the file a failure message names
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            out << kUsage;
            return teSuccess;
        }
        if (command == "export") {
            subject = Need(args, 1, "PROJECT.upr");
            std::string dir = Need(args, 2, "DIR");
            if (args.size() > 3)
                throw EUsage("unexpected argument " + args[3]);
            return Export(subject, dir);
        }
        if (command == "import") {
            bool force = false;
            std::vector<std::string> rest;
            for (std::size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "--force")
                    force = true;
                else
                    rest.push_back(args[i]);
            }
            if (rest.size() != 2)
                throw EUsage("import takes DIR and PROJECT.upr");
            subject = rest[0];
            return Import(rest[0], rest[1], force);
        }
        if (command == "show" || command == "check") {
            subject = Need(args, 1, "PROJECT.upr");
            if (args.size() > 2)
                throw EUsage("unexpected argument " + args[2]);
            if (command == "check")
                return Check(subject, out);
            out << ShowProject(subject);
            return teSuccess;
        }
        if (command == "plan") {
            subject = Need(args, 1, "PROJECT.upr");
            TRunSettings settings;
            for (std::size_t i = 2; i < args.size(); i += 2) {
                const std::string value = Need(args, i + 1, (args[i] + " needs a value").c_str());
                // The same conversions as the batch start-up's switches.
                if (args[i] == "--after")
                    settings.StartName = value;
                else if (args[i] == "--to")
                    settings.StopName = value;
                else if (args[i] == "--start")
                    settings.StartIndex = StrToIntDef(value, -1);
                else
                    throw EUsage("unknown option " + args[i]);
            }
            return Plan(subject, settings, out, err);
        }
        if (command == "status" || command == "baseline") {
            subject = args.size() > 1 ? args[1] : std::string();
            try {
                return command == "status" ? Status(args, out, err) : Baseline(args, out, err);
            } catch (const EStatusUsage& e) {
                throw EUsage(e.what());
            }
        }
        throw EUsage(command.empty() ? "no command" : "unknown command " + command);
    } catch (const EUsage& e) {
        err << "krokownik-project: " << e.what() << " (krokownik-project --help)\n";
        return teFailure;
    } catch (const EToolError& e) {
        std::string text = e.what();
        if (!subject.empty() && text.find(subject) == std::string::npos)
            text = subject + ": " + text;
        err << "krokownik-project: " << text << "\n";
        return e.Kind;
    } catch (const std::exception& e) {
        err << "krokownik-project: " << (subject.empty() ? "" : subject + ": ") << Cp1250ToUtf8(e.what()) << "\n";
        return teFailure;
    }
}

} // namespace krk::projecttool
