#include "ProjectTool.h"

#include "ProjectCheck.h"
#include "ProjectFolder.h"
#include "TextEscape.h"

#include "app/StepRange.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <functional>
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
    "\n"
    "export  writes the project as a folder of text files for version control\n"
    "        (DIR must be empty or absent)\n"
    "import  builds the project from such a folder; an existing PROJECT.upr is\n"
    "        replaced only with --force\n"
    "show    prints the whole project as one text (for git diff)\n"
    "check   checks the project without a database; one finding a line\n"
    "plan    lists the steps krokownik /AUTORUN would run with /STEPNAMESTART TAG\n"
    "        (--after), /STEPNAMESTOP TAG (--to) and /STEPSTART N (--start)\n"
    "\n"
    "krokownik-project COMMAND --help shows the command's synopsis;\n"
    "krokownik-project --version the version.\n"
    "\n"
    "Exit codes: 0 success, 1 warnings only (check), 2 errors in the input or\n"
    "on the command line, 3 I/O failure; plan ends with the batch run's code\n"
    "(0, 5, 6, 8).\n";

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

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
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link stays a link: --force replaces the file it points to.
    const fs::path target = fs::weakly_canonical(fs::absolute(upr), ec);
    if (ec)
        throw EToolError(EToolError::Io, "cannot resolve " + Quoted(upr) + ": " + ec.message());
    const fs::path input = fs::weakly_canonical(fs::absolute(dir), ec);
    if (!ec) {
        auto [inputEnd, targetAt] = std::mismatch(input.begin(), input.end(), target.begin(), target.end());
        if (inputEnd == input.end())
            throw EToolError(EToolError::Io, Quoted(upr) + " lies inside the folder " + Quoted(dir) +
                                                 " that is being imported; write the project outside it");
    }
    WriteProjectFile(ImportFolder(dir), target.string(), force);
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

namespace {

// One command: its operands, its options, and what it does with them.
struct TArgs {
    std::vector<std::string> Operands;
    std::set<std::string> Flags;
    std::map<std::string, std::string> Values;
};

struct TCommand {
    const char* Name;
    const char* Usage;                   // the synopsis line's arguments
    std::vector<const char*> Operands;   // names, for the message when one is missing
    std::set<std::string> Flags;         // options without a value
    std::set<std::string> ValueOptions;  // options with one
    std::function<int(const TArgs&, std::ostream& out, std::ostream& err)> Run;
};

const std::vector<TCommand>& Commands()
{
    static const std::vector<TCommand> commands = {
        {"export", "PROJECT.upr DIR", {"PROJECT.upr", "DIR"}, {}, {},
         [](const TArgs& a, std::ostream&, std::ostream&) { return Export(a.Operands[0], a.Operands[1]); }},
        {"import", "DIR PROJECT.upr [--force]", {"DIR", "PROJECT.upr"}, {"--force"}, {},
         [](const TArgs& a, std::ostream&, std::ostream&) {
             return Import(a.Operands[0], a.Operands[1], a.Flags.count("--force") > 0);
         }},
        {"show", "PROJECT.upr|DIR", {"PROJECT.upr|DIR"}, {}, {},
         [](const TArgs& a, std::ostream& out, std::ostream&) {
             out << ShowProject(a.Operands[0]);
             return static_cast<int>(teSuccess);
         }},
        {"check", "PROJECT.upr|DIR", {"PROJECT.upr|DIR"}, {}, {},
         [](const TArgs& a, std::ostream& out, std::ostream&) { return Check(a.Operands[0], out); }},
        {"plan", "PROJECT.upr|DIR [--after TAG] [--to TAG] [--start N]", {"PROJECT.upr|DIR"}, {},
         {"--after", "--to", "--start"},
         [](const TArgs& a, std::ostream& out, std::ostream& err) {
             // The same conversions as the batch start-up's switches.
             TRunSettings settings;
             if (auto it = a.Values.find("--after"); it != a.Values.end())
                 settings.StartName = it->second;
             if (auto it = a.Values.find("--to"); it != a.Values.end())
                 settings.StopName = it->second;
             if (auto it = a.Values.find("--start"); it != a.Values.end())
                 settings.StartIndex = StrToIntDef(it->second, -1);
             return Plan(a.Operands[0], settings, out, err);
         }},
    };
    return commands;
}

TArgs ParseArgs(const TCommand& command, const std::vector<std::string>& args)
{
    TArgs parsed;
    bool operandsOnly = false; // after "--"
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!operandsOnly && arg == "--") {
            operandsOnly = true;
        } else if (!operandsOnly && arg.size() > 1 && arg[0] == '-') {
            if (command.Flags.count(arg)) {
                parsed.Flags.insert(arg);
            } else if (command.ValueOptions.count(arg)) {
                if (i + 1 >= args.size())
                    throw EUsage(std::string(command.Name) + ": the option " + arg + " needs a value");
                parsed.Values[arg] = args[++i];
            } else {
                throw EUsage(std::string(command.Name) + ": unknown option " + arg);
            }
        } else {
            parsed.Operands.push_back(arg);
        }
    }
    if (parsed.Operands.size() < command.Operands.size())
        throw EUsage(std::string(command.Name) + ": missing " + command.Operands[parsed.Operands.size()]);
    if (parsed.Operands.size() > command.Operands.size())
        throw EUsage(std::string(command.Name) + ": unexpected argument " + parsed.Operands[command.Operands.size()]);
    return parsed;
}

} // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string name = args.empty() ? std::string() : args[0];
    std::string subject; // the file a failure message names
    try {
        if (name == "--help" || name == "-h" || name == "help") {
            out << kUsage;
            return teSuccess;
        }
        if (name == "--version") {
            out << "krokownik-project " << KROKOWNIK_VERSION_TEXT << "\n";
            return teSuccess;
        }
        const auto& commands = Commands();
        auto command = std::find_if(commands.begin(), commands.end(), [&](const TCommand& c) { return name == c.Name; });
        if (command == commands.end())
            throw EUsage(name.empty() ? "no command" : "unknown command " + name);
        if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
            out << "usage: krokownik-project " << command->Name << " " << command->Usage << "\n";
            return teSuccess;
        }
        const TArgs parsed = ParseArgs(*command, args);
        subject = parsed.Operands[0];
        return command->Run(parsed, out, err);
    } catch (const EUsage& e) {
        const auto& commands = Commands();
        auto command = std::find_if(commands.begin(), commands.end(), [&](const TCommand& c) { return name == c.Name; });
        err << "krokownik-project: " << e.what() << "\n";
        if (command != commands.end())
            err << "usage: krokownik-project " << command->Name << " " << command->Usage << "\n";
        else
            err << "(krokownik-project --help lists the commands)\n";
        return teInputErrors;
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
