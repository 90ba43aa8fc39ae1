#include "ProjectCheck.h"

#include "TextEscape.h"

#include "script/OrvFIBSQLParser.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace krk::projecttool {

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kOpeners = {"$IFDEF", "$IFNDEF", "$IFCHECK", "$IFNCHECK"};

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
    return Printable(first);
}

// The real parser, with INPUT files looked up beside the project and not
// read: their lines would be reported under the numbers of the step.
class TCheckParser : public TOrvFIBSQLParser {
public:
    explicit TCheckParser(std::string folder) : folder_(std::move(folder)) {}
    std::vector<std::pair<int, std::string>> MissingInputs;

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
        if (!fs::is_regular_file(path, ec))
            MissingInputs.emplace_back(StatementLine(), name_);
        return {};
    }

private:
    std::string folder_;
    std::string name_;
};

bool StartsWithText(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && SameText(std::string_view(s).substr(0, prefix.size()), prefix);
}

bool EndsWithText(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && SameText(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

class TChecker {
public:
    explicit TChecker(TOpenedProject& p) : p_(p), zip_(*p.Archive), project_(p.Project) {}

    std::vector<TFinding> Run()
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
                Add(0, true, "the key " + Printable(step.Key) + " is also the key of step " + std::to_string(it->second));
            for (auto name : {ScriptEntryName(step.Key), DescriptionEntryName(step.Key), CommentEntryName(step.Key)})
                if (auto info = zip_.FindEntry(name))
                    used_.insert(AnsiUpperCase(info->Name));
            const std::string tag = ExtractVersionTag(step.Name);
            if (!tag.empty()) {
                const TVersion v = ParseVersionTag(tag);
                if (haveTag && v < lastVersion)
                    Add(0, false, "the version tag " + Printable(tag) + " is lower than " + Printable(lastTag) +
                                      " of step " + std::to_string(lastTagged));
                haveTag = true;
                lastVersion = v;
                lastTag = tag;
                lastTagged = step.Number;
            }
            if (auto script = zip_.ReadEntry(ScriptEntryName(step.Key)))
                CheckScript(*script);
            else
                Add(0, true, "the project holds no script entry " + Quoted(Printable(ScriptEntryName(step.Key))));
            std::stable_sort(findings_.begin() + static_cast<std::ptrdiff_t>(first), findings_.end(),
                             [](const TFinding& a, const TFinding& b) { return a.Line < b.Line; });
        }
        step_ = nullptr;
        CheckEntries();
        return std::move(findings_);
    }

private:
    void Add(int line, bool error, std::string text)
    {
        TFinding f;
        if (step_) {
            f.Step = step_->Number;
            f.StepName = step_->Name;
        }
        f.Line = line;
        f.Error = error;
        f.Text = std::move(text);
        findings_.push_back(std::move(f));
    }

    void CheckScript(const std::string& script)
    {
        const std::vector<std::string> lines = SplitLines(script);
        TCheckParser parser(p_.ProjectFolder);
        std::vector<std::pair<std::string, int>> blocks; // open directives and their lines
        std::vector<std::pair<int, std::string>> terminators{{0, ";"}};
        parser.OnError = [&](void*, std::string error, std::string text, std::int32_t line) {
            Add(line, true, Printable(error) + (text.empty() ? "" : ": " + Excerpt(text)));
        };
        parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
            const int line = parser.StatementLine();
            const std::vector<std::string>& words = parser.Words();
            if (kind == pkTerm)
                terminators.emplace_back(line, text);
            else if (kind == pkDirective)
                Directive(words, line, blocks);
            else if (kind == pkDML)
                Blob(text, line);
        };
        parser.Terminator = ";";
        parser.SetScript(lines);
        parser.Parse();
        for (const auto& [directive, line] : blocks)
            Add(line, true, directive + " without $ENDIF");
        for (const auto& [line, name] : parser.MissingInputs)
            Add(line, false, "the INPUT file " + Quoted(Printable(name)) + " does not exist beside the project");
        DashLines(lines, terminators);
    }

    void Directive(const std::vector<std::string>& words, int line, std::vector<std::pair<std::string, int>>& blocks)
    {
        const std::string directive = AnsiUpperCase(words.front());
        if (directive == "$ENDIF") {
            if (blocks.empty())
                Add(line, true, "$ENDIF without an opening $IFDEF, $IFNDEF, $IFCHECK or $IFNCHECK");
            else
                blocks.pop_back();
            return;
        }
        if (!kOpeners.count(directive))
            return;
        blocks.emplace_back(directive, line);
        if (directive != "$IFDEF" && directive != "$IFNDEF")
            return;
        if (words.size() < 2)
            Add(line, false, directive + " names no definition");
        else if (project_.FindDefinition(words[1]) < 0)
            Add(line, false, "the definition " + Printable(words[1]) + " is not defined in the project");
    }

    // The executor takes the first quoted name after ":BLOB" in a DML statement.
    void Blob(const std::string& text, int line)
    {
        const std::size_t blob = text.find(":BLOB");
        if (blob == std::string::npos)
            return;
        const std::size_t open = text.find('"', blob + 5);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            return;
        const std::string key = text.substr(open + 1, close - open - 1);
        if (auto info = zip_.FindEntry(key + ExternalFileSuffix))
            used_.insert(AnsiUpperCase(info->Name));
        else
            Add(line, true, ":BLOB " + Quoted(Printable(key)) + " names an external file that the project does not hold");
    }

    // "--" starts no comment in this script language.
    void DashLines(const std::vector<std::string>& lines, const std::vector<std::pair<int, std::string>>& terminators)
    {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int line = static_cast<int>(i) + 1;
            const std::string text = TrimLeft(lines[i]);
            if (text.compare(0, 2, "--") != 0)
                continue;
            std::string terminator = ";";
            for (const auto& [at, t] : terminators)
                if (at < line)
                    terminator = t;
            if (text.find_first_of("'\"") != std::string::npos)
                Add(line, false, "\"--\" starts no comment here: the quote in this line counts");
            else if (!terminator.empty() && text.find(terminator) != std::string::npos)
                Add(line, false, "\"--\" starts no comment here: the terminator " + Quoted(Printable(terminator)) +
                                     " in this line ends a statement");
        }
    }

    void CheckEntries()
    {
        for (const std::string& name : zip_.EntryNames("*.*")) {
            if (used_.count(AnsiUpperCase(name)))
                continue;
            const bool sql = EndsWithText(name, ".sql");
            if (sql && StartsWithText(name, "O"))
                Add(0, false, "the description entry " + Quoted(Printable(name)) + " belongs to no step");
            else if (sql && StartsWithText(name, "K"))
                Add(0, false, "the comment entry " + Quoted(Printable(name)) + " belongs to no step");
            else if (EndsWithText(name, ExternalFileSuffix)) {
                auto info = zip_.FindEntry(name);
                std::string source = info ? info->Comment : std::string();
                Add(0, false, "the external file " + Quoted(Printable(name.substr(0, name.size() - 5))) +
                                  (source.empty() ? "" : " (" + Printable(source) + ")") + " is named by no :BLOB");
            }
        }
    }

    TOpenedProject& p_;
    TProjectArchive& zip_;
    TUpdateProject& project_;
    const TUpdateStep* step_ = nullptr;
    std::set<std::string> used_; // entry names, upper-cased
    std::vector<TFinding> findings_;
};

} // namespace

std::vector<TFinding> CheckProject(TOpenedProject& project)
{
    return TChecker(project).Run();
}

std::string FormatFinding(const std::string& path, const TFinding& f)
{
    std::string line = path + ": ";
    if (f.Step > 0)
        // A quote in the name is escaped: a name cannot end the quotes and fake a finding.
        line += "step " + std::to_string(f.Step) + " \"" + EncodeField(f.StepName, "\"") + "\": ";
    if (f.Line > 0)
        line += "line " + std::to_string(f.Line) + ": ";
    return line + (f.Error ? "error: " : "warning: ") + f.Text;
}

} // namespace krk::projecttool
