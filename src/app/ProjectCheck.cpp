#include "app/ProjectCheck.h"

#include "project/ExternalFiles.h"
#include "script/FbClient.h"
#include "script/OrvFIBSQLParser.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace krk {

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kOpeners = {"$IFDEF", "$IFNDEF", "$IFCHECK", "$IFNCHECK"};

// Windows-1250 as UTF-8 for one line of a finding: bytes that would not
// show (control bytes, undefined ones) as <HH> between the brackets.
std::string Shown(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F || !Cp1250Defined(b)) {
            out += "\xE2\x9F\xA8";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
            out += "\xE2\x9F\xA9";
        } else {
            out += Cp1250ToUtf8(std::string_view(&c, 1));
        }
    }
    return out;
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// The statement's first line, short enough for one finding line.
std::string Excerpt(const std::string& statement)
{
    std::string first = Trim(statement);
    first = first.substr(0, first.find_first_of("\r\n"));
    if (first.size() > 60)
        first = first.substr(0, 57) + "...";
    return Shown(first);
}

bool StartsWithText(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && SameText(std::string_view(s).substr(0, prefix.size()), prefix);
}

bool EndsWithText(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && SameText(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// Where the parser stands at the end of text: inside a quote or a block
// comment ('\'', '"', '*') or not (0). The real parser decides, with no
// terminator, so the whole text is one statement.
char OpenAtEnd(const std::string& text)
{
    TOrvFIBSQLParser parser;
    parser.Terminator.clear();
    parser.SetScript(SplitLines(text));
    parser.Parse();
    return parser.StatementOpenAtEnd();
}

std::string OpenText(char open)
{
    return open == '*' ? "a block comment (\"/*\") that is never closed"
                       : std::string("a string (") + open + ") that is never closed";
}

// The real parser; INPUT files are read as the batch reads them, with
// relative names taken from the project's folder.
class TCheckParser : public TOrvFIBSQLParser {
public:
    struct TInput {
        int Line; // of the step
        std::string Name;
        bool Relative;
        bool Found;
    };
    explicit TCheckParser(std::string folder) : folder_(std::move(folder)) {}
    std::vector<TInput> Inputs;
    std::string CurrentInput; // the name of the outermost file being read
    std::string TerminatorAtInput;
    bool InputOpen = false;

protected:
    std::string ResolveInputFile(const std::string& fileName) override
    {
        name_ = fileName;
        fs::path p = fileName;
        if (p.is_relative())
            p = fs::path(folder_) / p;
        return TOrvFIBSQLParser::ResolveInputFile(p.string());
    }
    std::vector<std::string> ReadInputFile(const std::string& path) override
    {
        std::error_code ec;
        const bool found = fs::is_regular_file(path, ec);
        if (!ReadingInput()) {
            Inputs.push_back({StatementLine(), name_, fs::path(name_).is_relative(), found});
            CurrentInput = name_;
            TerminatorAtInput = Terminator;
            InputOpen = true;
        }
        if (!found)
            return {};
        return TOrvFIBSQLParser::ReadInputFile(path);
    }

private:
    std::string folder_;
    std::string name_;
};

// A data-changing statement whose work a reconnection would roll back.
bool ChangesData(const std::vector<std::string>& words)
{
    const std::string first = words.empty() ? std::string() : AnsiUpperCase(words.front());
    return first == "INSERT" || first == "UPDATE" || first == "DELETE" || first == "EXECUTE";
}

class TChecker {
public:
    explicit TChecker(const TCheckContext& c) : c_(c), zip_(c.Archive), project_(*c.Project) {}

    std::vector<TCheckFinding> Run()
    {
        std::map<std::string, int> keys;
        bool haveTag = false;
        TVersion lastVersion{};
        std::string lastTag;
        int lastTagged = 0;
        for (const TUpdateStep& step : project_.Steps) {
            step_ = &step;
            const std::size_t first = findings_.size();
            if (step.Key.empty())
                Add(0, true, "the step has no key");
            else if (auto [it, fresh] = keys.emplace(step.Key, step.Number); !fresh)
                Add(0, true, "the key " + Shown(step.Key) + " is also the key of step " + std::to_string(it->second));
            for (auto name : {ScriptEntryName(step.Key), DescriptionEntryName(step.Key), CommentEntryName(step.Key)})
                if (auto info = zip_->FindEntry(name))
                    used_.insert(AnsiUpperCase(info->Name));
            const std::string tag = ExtractVersionTag(step.Name);
            if (!tag.empty()) {
                const TVersion v = ParseVersionTag(tag);
                if (haveTag && v < lastVersion)
                    Add(0, false, "the version tag " + Shown(tag) + " is lower than " + Shown(lastTag) + " of step " +
                                      std::to_string(lastTagged));
                haveTag = true;
                lastVersion = v;
                lastTag = tag;
                lastTagged = step.Number;
            }
            const auto info = zip_->FindEntry(ScriptEntryName(step.Key));
            if (!info)
                Add(0, true, "the project holds no script entry " + Quoted(Shown(ScriptEntryName(step.Key))));
            else if (info->Size <= c_.MaxEntrySize)
                CheckScript(zip_->ReadEntry(info->Name).value_or(""));
            SortStep(first);
        }
        step_ = nullptr;
        CheckEntries();
        return std::move(findings_);
    }

    std::vector<TCheckFinding> Step(const std::string& script, int index)
    {
        if (index >= 0 && index < project_.StepCount())
            step_ = &project_.Steps[static_cast<std::size_t>(index)];
        CheckScript(script);
        SortStep(0);
        return std::move(findings_);
    }

private:
    void SortStep(std::size_t first)
    {
        std::stable_sort(findings_.begin() + static_cast<std::ptrdiff_t>(first), findings_.end(),
                         [](const TCheckFinding& a, const TCheckFinding& b) { return a.Line < b.Line; });
    }

    void Add(int line, bool error, std::string text)
    {
        TCheckFinding f;
        if (step_) {
            f.Step = step_->Number;
            f.StepName = step_->Name;
        }
        f.Line = line;
        f.Error = error;
        f.Text = std::move(text);
        findings_.push_back(std::move(f));
    }

    // One block of $IFDEF and the like: on, off, or decided only by the
    // database ($IFCHECK).
    enum TBlock { bOn, bOff, bUnknown };

    bool Skipping() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const auto& b) { return b.State == bOff; });
    }
    bool MaybeSkipping() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const auto& b) { return b.State != bOn; });
    }

    void CheckScript(const std::string& script)
    {
        blocks_.clear();
        connected_ = 0;
        unconnectedReported_ = false;
        uncommittedLine_ = 0;
        const std::vector<std::string> lines = SplitLines(script);
        TCheckParser parser(c_.ProjectFolder);
        // Where a finding inside an INPUT file is reported: the INPUT line
        // of the step, with the file and its line in the text.
        auto where = [&]() -> std::string {
            if (!parser.ReadingInput())
                return {};
            return "in the INPUT file " + Quoted(Shown(parser.CurrentInput)) + " (line " +
                   std::to_string(parser.InputLine()) + "): ";
        };
        auto leftInput = [&] {
            if (!parser.InputOpen || parser.ReadingInput())
                return;
            parser.InputOpen = false;
            if (parser.Terminator != parser.TerminatorAtInput)
                Add(parser.StatementLine(), false,
                    "the INPUT file " + Quoted(Shown(parser.CurrentInput)) + " leaves SET TERM " +
                        Shown(parser.Terminator) + " in force for the rest of the step");
        };
        // raw: text is the statement as written (SET and SET TERM come rebuilt).
        auto ending = [&](const std::string& text, const std::string& terminator, bool raw) {
            const int line = parser.StatementLine();
            if (char open = parser.StatementOpenAtEnd())
                Add(line, true, where() + "the statement runs to the end of the " +
                                    (parser.ReadingInput() ? "file" : "step") + " inside " + OpenText(open) + ": " +
                                    Excerpt(text));
            else if (!parser.StatementTerminated() && terminator != ";" && !terminator.empty() &&
                     text.find(';') != std::string::npos)
                Add(line, true, where() + "SET TERM " + Shown(terminator) + " is still in force: the statements "
                                "ended by \";\" run to the end of the " + (parser.ReadingInput() ? "file" : "step") +
                                " as one statement: " + Excerpt(text));
            if (raw && !parser.ReadingInput())
                DashComments(text, line, parser.StatementTerminated(), terminator);
        };
        parser.OnError = [&](void*, std::string error, std::string text, std::int32_t line) {
            leftInput();
            Add(line, true, where() + Shown(error) + (text.empty() ? "" : ": " + Excerpt(text)));
            ending(text, parser.Terminator, true);
        };
        parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
            leftInput();
            const int line = parser.StatementLine();
            const std::vector<std::string> words = parser.Words();
            const std::string terminator = parser.Terminator;
            if (kind == pkDirective)
                Directive(words, line, where());
            else if (!Skipping())
                Statement(kind, words, text, line, where());
            else if (kind == pkDML)
                Blob(text, line, where());
            ending(text, terminator, kind != pkSet && kind != pkTerm);
        };
        parser.Terminator = ";";
        parser.SetScript(lines);
        parser.Parse();
        leftInput();
        for (const auto& b : blocks_)
            Add(b.Line, true, b.Directive + " without $ENDIF");
        for (const auto& input : parser.Inputs) {
            const std::string name = Quoted(Shown(input.Name));
            if (!input.Relative && !input.Found)
                Add(input.Line, true, "the INPUT file " + name + " does not exist");
            else if (!input.Found)
                Add(input.Line, false, "the INPUT file " + name + " does not exist beside the project");
            else if (input.Relative)
                Add(input.Line, false, "the INPUT file " + name + " is named relative to the folder the batch "
                                       "starts in: it is found only when the batch starts in the project's folder");
        }
    }

    void Statement(TOrvFIBParseKind kind, const std::vector<std::string>& words, const std::string& text, int line,
                   const std::string& where)
    {
        const bool certain = !MaybeSkipping();
        switch (kind) {
        case pkConnect:
        case pkCreateDatabase:
            Reconnects(kind == pkConnect ? "CONNECT" : "CREATE DATABASE", line);
            connected_ = std::max(connected_, certain ? 2 : 1);
            return;
        case pkSet:
            if (words.size() > 1 && (SameText(words[1], "NAMES") || SameText(words[1], "SQL")))
                Reconnects(SameText(words[1], "NAMES") ? "SET NAMES" : "SET SQL DIALECT", line);
            return;
        case pkCommit:
        case pkRollback:
            uncommittedLine_ = 0;
            return;
        case pkDDL:
        case pkDML:
        case pkDropDatabase:
            break;
        default:
            return;
        }
        // Once a step: every statement after the first would say the same.
        if (connected_ < 2 && !unconnectedReported_) {
            unconnectedReported_ = true;
            Add(line, certain && connected_ == 0,
                where + "the statement needs a database, and no CONNECT or CREATE DATABASE " +
                    (connected_ == 0 ? "comes" : "surely comes") + " before it in this step: " + Excerpt(text));
        }
        if (kind == pkDML) {
            if (ChangesData(words) && uncommittedLine_ == 0)
                uncommittedLine_ = line;
            Blob(text, line, where);
        }
    }

    // The executor opens a new connection here; what was not committed is lost.
    void Reconnects(const std::string& what, int line)
    {
        if (uncommittedLine_ == 0)
            return;
        Add(line, false, what + " connects again and rolls back the changes made since line " +
                             std::to_string(uncommittedLine_) + ": put a COMMIT before it");
        uncommittedLine_ = 0;
    }

    void Directive(const std::vector<std::string>& words, int line, const std::string& where)
    {
        const std::string directive = AnsiUpperCase(words.front());
        if (directive == "$ENDIF") {
            // The executor reports this one itself and stops.
            if (blocks_.empty())
                Add(line, true, where + "$ENDIF without an opening $IFDEF, $IFNDEF, $IFCHECK or $IFNCHECK");
            else
                blocks_.pop_back();
            return;
        }
        if (!kOpeners.count(directive))
            return;
        TBlock state = bUnknown;
        if (directive == "$IFDEF" || directive == "$IFNDEF") {
            const int index = words.size() < 2 ? -1 : project_.FindDefinition(AnsiUpperCase(words[1]));
            const bool on = index >= 0 && project_.ConditionalDefinitions[static_cast<std::size_t>(index)].Enabled == 1;
            state = on == (directive == "$IFDEF") ? bOn : bOff;
            if (words.size() < 2)
                Add(line, false, where + directive + " names no definition");
            else if (index < 0)
                Add(line, false, where + "the definition " + Shown(words[1]) + " is not defined in the project");
        }
        blocks_.push_back({directive, line, state});
    }

    // The executor takes the first quoted name after ":BLOB" in the
    // statement's code (not in a string or a comment).
    void Blob(const std::string& text, int line, const std::string& where)
    {
        const std::size_t blob = FindInCode(text, ":BLOB");
        if (blob == std::string::npos) {
            if (FindInCode(AnsiUpperCase(text), ":BLOB") != std::string::npos)
                Add(line, true, where + "\":BLOB\" must be written in capitals: the executor reads no external "
                                "file for it and the server gets the quoted name: " + Excerpt(text));
            return;
        }
        const std::size_t open = text.find('"', blob + 5);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            return;
        const std::string key = text.substr(open + 1, close - open - 1);
        if (auto name = FindEntryName(key + ExternalFileSuffix))
            used_.insert(AnsiUpperCase(*name));
        else if (MaybeSkipping())
            Add(line, false, where + ":BLOB " + Quoted(Shown(key)) + " names an external file that the project does "
                             "not hold (in a block that is off with the project's definitions)");
        else
            Add(line, true, where + ":BLOB " + Quoted(Shown(key)) + " names an external file that the project does "
                             "not hold");
    }

    // As the archive looks a name up: exactly, then without regard to case.
    std::optional<std::string> FindEntryName(const std::string& name)
    {
        if (zip_) {
            auto info = zip_->FindEntry(name);
            return info ? std::optional<std::string>(info->Name) : std::nullopt;
        }
        const auto& names = c_.EntryNames;
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end())
            it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); });
        return it == names.end() ? std::nullopt : std::optional<std::string>(*it);
    }

    // "--" starts no comment for the statement parser, which cuts on: a
    // quote or the terminator after it counts there, not for the server.
    void DashComments(const std::string& text, int firstLine, bool terminated, const std::string& terminator)
    {
        int line = firstLine;
        std::set<int> reported;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                continue;
            }
            if (text[i] != '-' || text[i + 1] != '-' || reported.count(line))
                continue;
            if (OpenAtEnd(text.substr(0, i)) != 0)
                continue; // inside a string or a block comment
            std::size_t end = text.find_first_of("\r\n", i);
            const std::string rest = text.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
            if (rest.find_first_of("'\"") != std::string::npos) {
                Add(line, false, "\"--\" starts no comment here: the quote after it counts");
                reported.insert(line);
            } else if (end == std::string::npos && terminated && !terminator.empty()) {
                Add(line, false, "\"--\" starts no comment here: the terminator " + Quoted(Shown(terminator)) +
                                     " in this line ends a statement");
                reported.insert(line);
            }
        }
    }

    void CheckEntries()
    {
        for (const std::string& name : zip_->EntryNames("*.*")) {
            auto info = zip_->FindEntry(name);
            if (info && info->Name == name && info->Size > c_.MaxEntrySize)
                Add(0, true, "the entry " + Quoted(Shown(name)) + " has " + std::to_string(info->Size) +
                                 " bytes, more than the batch reads (" + std::to_string(c_.MaxEntrySize) + ")");
            if (used_.count(AnsiUpperCase(name)))
                continue;
            const bool sql = EndsWithText(name, ".sql");
            if (sql && StartsWithText(name, "O"))
                Add(0, false, "the description entry " + Quoted(Shown(name)) + " belongs to no step");
            else if (sql && StartsWithText(name, "K"))
                Add(0, false, "the comment entry " + Quoted(Shown(name)) + " belongs to no step");
            else if (EndsWithText(name, ExternalFileSuffix)) {
                std::string source = info ? info->Comment : std::string();
                Add(0, false, "the external file " + Quoted(Shown(name.substr(0, name.size() - 5))) +
                                  (source.empty() ? "" : " (" + Shown(source) + ")") + " is named by no :BLOB");
            }
        }
        // The batch looks an entry up exactly, then without regard to case:
        // of two names that differ only in case, one may stand for the other.
        std::map<std::string, std::string> byUpper;
        for (const std::string& name : zip_->EntryNames("*.*"))
            if (auto [it, fresh] = byUpper.emplace(AnsiUpperCase(name), name); !fresh && it->second != name)
                Add(0, false, "the entries " + Quoted(Shown(it->second)) + " and " + Quoted(Shown(name)) +
                                  " differ only in case: a lookup of a third spelling finds either");
    }

    struct TOpenBlock {
        std::string Directive;
        int Line;
        TBlock State;
    };

    const TCheckContext& c_;
    TProjectStore* zip_;
    const TUpdateProject& project_;
    const TUpdateStep* step_ = nullptr;
    std::vector<TOpenBlock> blocks_;
    int connected_ = 0; // 0 no CONNECT yet, 1 one in a block that may be off, 2 one that runs
    bool unconnectedReported_ = false;
    int uncommittedLine_ = 0; // the first data change since the last COMMIT
    std::set<std::string> used_; // entry names, upper-cased
    std::vector<TCheckFinding> findings_;
};

} // namespace

std::vector<TCheckFinding> CheckProject(const TCheckContext& context)
{
    return TChecker(context).Run();
}

std::vector<TCheckFinding> CheckStep(const std::string& script, const TCheckContext& context, int stepIndex)
{
    return TChecker(context).Step(script, stepIndex);
}

} // namespace krk
