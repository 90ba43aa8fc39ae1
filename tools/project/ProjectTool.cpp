/*
 * The command-line front end of the project tool. RunTool takes the arguments with the command
 * name first. It hands status, baseline and repair to their own functions, and looks every other
 * command up in the Commands table, checks its operands and options with ParseArgs, and runs its
 * lambda. Export and import convert between a project file and a folder; show, check and plan open
 * the project through TOpenedProject, and show reads the entries itself through TEntryReader
 * (libzip). Failures travel as exceptions that RunTool turns into a message and an exit code:
 * EUsage for the command line, EToolError with its own code, anything else as teFailure.
 */
#include "ProjectTool.h"

#include "ProjectCheck.h"
#include "PlanRehearsal.h"
#include "ProjectFolder.h"
#include "Status.h"
#include "TextEscape.h"

#include "app/StepRange.h"
#include "project/ArchiveFileSource.h"
#include "project/ExternalFiles.h"
#include "support/Messages.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <gcrypt.h>
#include <zip.h>
#include <set>
#include <sstream>

namespace krk::projecttool {

namespace {

// The full help, printed for --help, -h and help. Each command's synopsis in Commands() is a
// separate string, so an option added there appears here only if it is written here too.
const char kUsage[] =
    "usage: krokownik-project export PROJECT.upr DIR\n"
    "       krokownik-project import DIR PROJECT.upr [--force]\n"
    "       krokownik-project show PROJECT.upr|DIR\n"
    "       krokownik-project check PROJECT.upr|DIR\n"
    "       krokownik-project plan PROJECT.upr|DIR [--after TAG] [--to TAG] [--start N]\n"
    "       krokownik-project plan PROJECT.upr|DIR --rehearse --database DB [--after TAG] [--to TAG]\n"
    "                         [--start N] [--rehearsal-dir DIR] [--keep]\n"
    "       krokownik-project status PROJECT.upr|DIR --database DB [--user U --password P]\n"
    "                         [--role R] [--project NAME] [--format text|json]\n"
    "       krokownik-project baseline PROJECT.upr|DIR --database DB --through TAG\n"
    "                         [--user U --password P] [--role R] [--project NAME]\n"
    "       krokownik-project repair PROJECT.upr|DIR --database DB --step TAG [--step TAG ...]\n"
    "                         [--user U --password P] [--role R] [--project NAME]\n"
    "\n"
    "export  writes the project as a folder of text files for version control\n"
    "        (DIR must be empty or absent)\n"
    "import  builds the project from such a folder; an existing PROJECT.upr is\n"
    "        replaced only with --force\n"
    "show    prints the whole project as one text (for git diff)\n"
    "check   checks the project without a database; one finding a line\n"
    "plan    lists the steps krokownik /AUTORUN would run with /STEPNAMESTART TAG\n"
    "        (--after), /STEPNAMESTOP TAG (--to) and /STEPSTART N (--start);\n"
    "        with --rehearse the steps run on a copy of DB (krokownik /REHEARSE)\n"
    "        and each step's outcome is listed, then the run log\n"
    "status  each step against the step history of the database (host:path for\n"
    "        a server); exit 0 nothing pending, 1 steps pending, 2 the history\n"
    "        disagrees with the project (gaps, failures, drift), 3 failure\n"
    "baseline records the steps through the last one bearing TAG as applied in\n"
    "        the step history (a database updated by tags before it had one)\n"
    "repair  records the current script of steps changed since they were\n"
    "        applied as applied (an edit that needs no new run)\n"
    "\n"
    "krokownik-project COMMAND --help shows the command's synopsis;\n"
    "krokownik-project --version the version.\n"
    "\n"
    "Exit codes: 0 success, 1 warnings only (check), 2 errors in the input or\n"
    "on the command line, 3 I/O failure; plan ends with the batch run's code\n"
    "(0, 5, 6, 8).\n";

// A mistake on the command line. RunTool catches it, prints the text and the command's synopsis,
// and ends with teInputErrors.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No escaping: a quote inside s is printed as it stands.
std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Each line of the encoded text is written four spaces in, and an empty line stays empty, so no
// trailing blanks appear. getline drops the final newline, so every line ends with one: "a\n\nb"
// becomes "    a\n\n    b\n".
void Indented(std::ostream& out, const std::string& text)
{
    std::istringstream lines(EncodeText(text));
    for (std::string line; std::getline(lines, line);)
        out << (line.empty() ? "" : "    ") << line << "\n";
}

// streamed is set, so the lists and other non-text entries go to the folder in pieces instead of
// being held in memory. The trailer goes with them, so an import can restore it.
int Export(const std::string& upr, const std::string& dir)
{
    std::string trailer;
    auto entries = ReadProjectFileEntries(upr, &trailer, true);
    ExportFolder(entries, dir, trailer);
    return teSuccess;
}

// Builds the project file from the folder. It refuses a target inside that folder, because the
// file would then be written into the folder that is being read.
int Import(const std::string& dir, const std::string& upr, bool force)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link stays a link: --force replaces the file it points to.
    const fs::path target = fs::weakly_canonical(fs::absolute(upr), ec);
    if (ec)
        throw EToolError(EToolError::Io, "cannot resolve " + Quoted(upr) + ": " + ec.message());
    // If the folder cannot be resolved, the check below is skipped and the folder is left to
    // ImportFolder.
    const fs::path input = fs::weakly_canonical(fs::absolute(dir), ec);
    if (!ec) {
        // The target lies inside the folder when all of the folder's components form a prefix of
        // the target's. For example, /p/dir against /p/dir/x.upr leaves inputEnd at the end of
        // input. A target equal to the folder matches too.
        auto [inputEnd, targetAt] = std::mismatch(input.begin(), input.end(), target.begin(), target.end());
        if (inputEnd == input.end())
            throw EToolError(EToolError::Io, Quoted(upr) + " lies inside the folder " + Quoted(dir) +
                                                 " that is being imported; write the project outside it");
    }
    std::string trailer;
    auto entries = ImportFolder(dir, &trailer);
    // The resolved path is written, so with --force a link's destination is replaced, not the
    // link.
    WriteProjectFile(entries, target.string(), force, trailer);
    return teSuccess;
}

// Prints one line per finding and returns teInputErrors if any finding is an error, teFindings if
// there are only warnings, and teSuccess if there are none. Two warnings therefore end with
// teFindings.
int Check(const std::string& path, std::ostream& out)
{
    std::vector<TFinding> findings;
    try {
        TOpenedProject p(path);
        findings = CheckProject(p);
    } catch (const EToolError& e) {
        // Only Input errors become a finding. I/O errors propagate to RunTool, which ends with
        // code 3.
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

// Follows the batch run's range logic without running anything. A nonzero code from
// ResolveStepRange is reported and returned: 5 is named as a bad start step, and any other code as
// a bad end step.
int Plan(const std::string& path, const TRunSettings& settings, std::ostream& out, std::ostream& err)
{
    TOpenedProject p(path);
    const TStepRange range = ResolveStepRange(p.Project, settings);
    if (range.ExitCode != 0) {
        err << path << ": the batch run would refuse this range: "
            << MessageUtf8(range.ExitCode == 5 ? TMessage::InvalidStartStep : TMessage::InvalidEndStep)
            << " (exit code " << range.ExitCode << ")\n";
        return range.ExitCode;
    }
    // The runner goes from First to Last; an end before the start runs nothing.
    if (range.First > range.Last) {
        err << path << ": the batch run would run no step (exit code 8)\n";
        return 8;
    }
    // Every index is checked before its step is printed. A range that runs past the project prints
    // the steps before it and then ends with 4.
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

namespace {

// The project file's entries as libzip reads them, one at a time: show
// keeps the texts it prints, and of everything else only a digest.
class TEntryReader {
public:
    // The source is created with CreateProjectFileSource. If zip_open_from_source fails, libzip
    // does not take ownership of the source, so it is freed here. The error text is copied before
    // zip_error_fini releases it, and the failure is treated as bad input.
    explicit TEntryReader(const std::string& path) : path_(path)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = CreateProjectFileSource(path, false, &error);
        zip_ = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
        if (!zip_) {
            std::string why = zip_error_strerror(&error);
            if (src)
                zip_source_free(src);
            zip_error_fini(&error);
            throw EToolError(EToolError::Input, "cannot read " + Quoted(path) + ": " + why);
        }
        zip_error_fini(&error);
    }
    // Opened read-only, so the archive is closed without writing anything.
    ~TEntryReader() { zip_discard(zip_); }

    // ZIP_FL_ENC_RAW keeps names as the bytes stored in the archive, with no conversion. Every
    // name returned can then be looked up exactly by Comment and Read.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (zip_int64_t i = 0, n = zip_get_num_entries(zip_, 0); i < n; ++i)
            names.emplace_back(zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
        return names;
    }
    // As the batch looks a name up: exactly, else without regard to case.
    std::optional<std::string> Locate(const std::string& name) const
    {
        zip_int64_t i = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
        if (i < 0)
            i = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
        if (i < 0)
            return std::nullopt;
        return std::string(zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    }
    // Exact lookup only; callers pass names taken from Names or Locate. A missing entry and an
    // entry without a comment both give an empty string.
    std::string Comment(const std::string& name) const
    {
        zip_uint32_t length = 0;
        const zip_int64_t i = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
        const char* comment = i < 0 ? nullptr : zip_file_get_comment(zip_, static_cast<zip_uint64_t>(i), &length, ZIP_FL_ENC_RAW);
        return comment ? std::string(comment, length) : std::string();
    }
    // Hands the entry's bytes to sink in pieces; returns the size.
    std::uint64_t Read(const std::string& name, const std::function<void(const char*, std::size_t)>& sink)
    {
        const zip_int64_t i = zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
        // Each entry is opened with the archive password read when the reader was built.
        zip_file_t* file = i < 0 ? nullptr : zip_fopen_index_encrypted(zip_, static_cast<zip_uint64_t>(i), 0, password_.c_str());
        if (!file)
            throw EToolError(EToolError::Input, "cannot read the entry " + Quoted(Printable(name)) + " of " +
                                                    Quoted(path_) + ": " + zip_error_strerror(zip_get_error(zip_)));
        std::uint64_t size = 0;
        // 64 KiB at a time. zip_fread returns 0 at the end and a negative value on error, which
        // ends the loop.
        std::vector<char> buffer(1 << 16);
        zip_int64_t got;
        while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
            sink(buffer.data(), static_cast<std::size_t>(got));
            size += static_cast<std::uint64_t>(got);
        }
        // The error text is taken before zip_fclose, because closing releases the file's error
        // state.
        const std::string why = got < 0 ? zip_error_strerror(zip_file_get_error(file)) : "";
        zip_fclose(file);
        if (got < 0)
            throw EToolError(EToolError::Input, "cannot read the entry " + Quoted(Printable(name)) + " of " +
                                                    Quoted(path_) + ": " + why);
        // The size counts the uncompressed bytes handed to the sink.
        return size;
    }
    std::string ReadAll(const std::string& name)
    {
        std::string data;
        Read(name, [&](const char* p, std::size_t n) { data.append(p, n); });
        return data;
    }

private:
    std::string path_;
    // Fetched once per reader, before the constructor opens the archive, because members are
    // initialised in the order they are declared.
    std::string password_ = ArchivePassword();
    zip_t* zip_ = nullptr;
};

// "N bytes  sha256 HEX" of an entry, read in pieces.
std::string SizeAndDigest(TEntryReader& reader, const std::string& name)
{
    // Each entry is hashed piece by piece as Read delivers it, so a large entry never has to sit
    // in memory.
    gcry_md_hd_t md = nullptr;
    if (gcry_md_open(&md, GCRY_MD_SHA256, 0) != 0)
        throw EToolError(EToolError::Io, "cannot compute SHA-256");
    std::uint64_t size;
    try {
        size = reader.Read(name, [&](const char* p, std::size_t n) { gcry_md_write(md, p, n); });
    } catch (...) {
        gcry_md_close(md);
        throw;
    }
    const unsigned char* digest = gcry_md_read(md, GCRY_MD_SHA256);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // A SHA-256 digest has 32 bytes, written as 64 lowercase hex digits, high nibble first: the
    // byte 0xa3 becomes "a3".
    for (int i = 0; i < 32; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    gcry_md_close(md);
    return std::to_string(size) + " bytes  sha256 " + text;
}

} // namespace

// The project is opened as the batch run opens it, with a folder first imported into a temporary
// file. The entries are then read from p.File. The output contains the steps with their texts,
// then the definitions and table names, every remaining entry by name with its size and digest,
// and finally the trailer.
std::string ShowProject(const std::string& path)
{
    TOpenedProject p(path);
    TUpdateProject& project = p.Project;
    TEntryReader reader(p.File);
    // The lists are left out of the per-entry sections because their contents already appear as
    // steps, definitions and table names. The table list is located like any other entry, so a
    // differently cased stored name is matched too.
    std::set<std::string> shown = {StepNamesEntry, StepKeysEntry, DefinitionsEntry, DefinitionValuesEntry};
    if (auto tables = reader.Locate(TableNamesEntry))
        shown.insert(*tables);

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
            // The entry the batch reads, under its own name.
            const auto found = reader.Locate(name);
            // A step whose entry is missing still gets a line, so a missing script shows up in a
            // diff.
            if (!found) {
                out << "  " << label << ": (no entry)\n";
                continue;
            }
            // The stored name is recorded, so an entry found without regard to case is not listed
            // a second time among the rest.
            shown.insert(*found);
            const std::string comment = reader.Comment(*found);
            out << "  " << label << " (" << Printable(*found)
                << (comment.empty() ? "" : ", comment " + Printable(comment)) << "):\n";
            Indented(out, reader.ReadAll(*found));
        }
    }
    out << "\nDefinitions:\n";
    for (const auto& d : project.ConditionalDefinitions)
        out << "  " << Printable(d.Name) << "=" << d.Enabled << "\n";
    out << "\nTable names:\n";
    for (const auto& t : project.TableNames)
        out << "  " << Printable(t) << "\n";

    // The rest by name, so that the archive's order, which a save may
    // change, changes no line.
    std::vector<std::string> rest;
    for (const std::string& name : reader.Names())
        if (!shown.count(name))
            rest.push_back(name);
    std::sort(rest.begin(), rest.end());
    // A name counts as an external file when it is longer than five characters and its last five
    // match ExternalFileSuffix without regard to case.
    auto external = [](const std::string& name) {
        return name.size() > 5 && SameText(std::string_view(name).substr(name.size() - 5), ExternalFileSuffix);
    };
    out << "\nExternal files:\n";
    for (const std::string& name : rest) {
        if (!external(name))
            continue;
        const std::string comment = reader.Comment(name);
        out << "  " << Printable(name) << "  " << SizeAndDigest(reader, name)
            << (comment.empty() ? "" : "  " + Printable(comment)) << "\n";
    }
    // The heading is written only when at least one entry that is not an external file remains.
    bool header = false;
    for (const std::string& name : rest) {
        if (external(name))
            continue;
        if (!header)
            out << "\nOther entries:\n";
        header = true;
        const std::string comment = reader.Comment(name);
        out << "  " << Printable(name) << "  " << SizeAndDigest(reader, name)
            << (comment.empty() ? "" : "  " + Printable(comment)) << "\n";
    }
    // Only a file that has a trailer gets this section. It uses the same text form as trailer.txt,
    // with each line indented.
    if (const std::string trailer = ReadProjectTrailer(p.File); !trailer.empty()) {
        out << "\nTrailer:\n";
        std::istringstream lines(TrailerText(trailer));
        for (std::string line; std::getline(lines, line);)
            out << "  " << line << "\n";
    }
    return out.str();
}

namespace {

// One command: its operands, its options, and what it does with them.
struct TArgs {
    // Flags is a set, so a flag given twice counts once. Values is a map, so a value option given
    // twice keeps the last value.
    std::vector<std::string> Operands;
    std::set<std::string> Flags;
    std::map<std::string, std::string> Values;
};

// Run is called only after ParseArgs has checked that the operand count equals Operands.size(), so
// the lambdas can index Operands directly.
struct TCommand {
    const char* Name;
    const char* Usage;                   // the synopsis line's arguments
    std::vector<const char*> Operands;   // names, for the message when one is missing
    std::set<std::string> Flags;         // options without a value
    std::set<std::string> ValueOptions;  // options with one
    std::function<int(const TArgs&, std::ostream& out, std::ostream& err)> Run;
};

// Built once, on the first call.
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
        {"plan",
         "PROJECT.upr|DIR [--after TAG] [--to TAG] [--start N] [--rehearse --database DB [--rehearsal-dir DIR] "
         "[--keep]]",
         {"PROJECT.upr|DIR"}, {"--rehearse", "--keep"},
         {"--after", "--to", "--start", "--database", "--rehearsal-dir"},
         [](const TArgs& a, std::ostream& out, std::ostream& err) {
             // The options are passed on as a list: the flags (including --rehearse itself) in
             // sorted order, then each value option followed by its value, also sorted. The order
             // typed on the command line is therefore not kept.
             if (a.Flags.count("--rehearse")) {
                 // The rehearsal reads its own options, as checked above.
                 std::vector<std::string> options;
                 for (const std::string& flag : a.Flags)
                     options.push_back(flag);
                 for (const auto& [name, value] : a.Values) {
                     options.push_back(name);
                     options.push_back(value);
                 }
                 return PlanRehearsal(a.Operands[0], options, out, err);
             }
             // Without --rehearse, these three options would have no effect, so they are refused.
             if (a.Flags.count("--keep") || a.Values.count("--database") || a.Values.count("--rehearsal-dir"))
                 throw EUsage("plan: --database, --rehearsal-dir and --keep go with --rehearse");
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

// Starts at args[1], because args[0] is the command name. A lone "-" counts as an operand. A value
// option takes the next argument even if it starts with "-": "--after --to" sets --after to
// "--to". After "--", every argument is an operand, so a path such as "-x" can be given.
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
    // The count must match exactly. The message names the first missing operand: export with only
    // PROJECT.upr gives "missing DIR".
    if (parsed.Operands.size() < command.Operands.size())
        throw EUsage(std::string(command.Name) + ": missing " + command.Operands[parsed.Operands.size()]);
    if (parsed.Operands.size() > command.Operands.size())
        throw EUsage(std::string(command.Name) + ": unexpected argument " + parsed.Operands[command.Operands.size()]);
    return parsed;
}

} // namespace

// subject names the file in a failure message. It stays empty until the operands are known, so
// usage errors name no file.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string name = args.empty() ? std::string() : args[0];
    std::string subject; // the file a failure message names
    try {
        if (name == "--help" || name == "-h" || name == "help") {
            out << kUsage;
            return teSuccess;
        }
        if (name == "status" || name == "baseline" || name == "repair") {
            subject = args.size() > 1 ? args[1] : std::string();
            // A "--help" anywhere after the command shows the synopsis instead of running, even
            // where it would otherwise be an option's value.
            if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
                out << "usage: krokownik-project "
                    << (name == "status" ? StatusUsage() : name == "baseline" ? BaselineUsage() : RepairUsage()) << "\n";
                return teSuccess;
            }
            try {
                // These three commands parse their own arguments and do not use the Commands
                // table.
                return name == "status"     ? Status(args, out, err)
                       : name == "baseline" ? Baseline(args, out, err)
                                            : Repair(args, out, err);
            } catch (const EStatusUsage& e) {
                // Not 2: for status that says the history disagrees.
                err << "krokownik-project: " << e.what() << "\n";
                return teFailure;
            }
        }
        if (name == "--version") {
            out << "krokownik-project " << KROKOWNIK_VERSION_TEXT << "\n";
            return teSuccess;
        }
        const auto& commands = Commands();
        auto command = std::find_if(commands.begin(), commands.end(), [&](const TCommand& c) { return name == c.Name; });
        if (command == commands.end())
            throw EUsage(name.empty() ? "no command" : "unknown command " + name);
        // As for status, "--help" anywhere among the arguments wins, even when the rest would not
        // parse.
        if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
            out << "usage: krokownik-project " << command->Name << " " << command->Usage << "\n";
            return teSuccess;
        }
        const TArgs parsed = ParseArgs(*command, args);
        // ParseArgs has required at least one operand for every command in the table, so
        // Operands[0] exists.
        subject = parsed.Operands[0];
        return command->Run(parsed, out, err);
    } catch (const EUsage& e) {
        // The command is looked up again because the iterator from the try block is out of scope.
        // For an unknown or missing command, the message points to --help instead.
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
        // The file is added in front only when the message does not already name it, so it never
        // appears twice.
        if (!subject.empty() && text.find(subject) == std::string::npos)
            text = subject + ": " + text;
        err << "krokownik-project: " << text << "\n";
        // Returns the kind's own number: 2 for input and 3 for I/O.
        return e.Kind;
    } catch (const std::exception& e) {
        // Other exceptions carry Windows-1250 text, which is converted to UTF-8 before printing.
        err << "krokownik-project: " << (subject.empty() ? "" : subject + ": ") << Cp1250ToUtf8(e.what()) << "\n";
        return teFailure;
    }
}

} // namespace krk::projecttool
