/*
 * Checks an update project without running it and returns findings, each an error or a warning
 * with English and Polish text, the step and the line. TChecker walks the steps in order: it
 * checks keys, version tag order and the script entry, then parses each script with a subclass of
 * the real statement parser. The parser's callbacks keep per-script state about open $IF blocks,
 * connections, uncommitted data changes, INPUT files and terminators. Entries marked as used along
 * the way let CheckEntries then judge the whole archive. CheckProject checks every step; CheckStep
 * checks one script text.
 */
#include "app/ProjectCheck.h"

#include "project/ExternalFiles.h"
#include "script/FbClient.h"
#include "script/OrvFIBSQLParser.h"
#include "support/Messages.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace krk {

namespace fs = std::filesystem;

namespace {

// Only these directives open a block; $ENDIF closes one, and Directive ignores every other
// directive.
const std::set<std::string> kOpeners = {"$IFDEF", "$IFNDEF", "$IFCHECK", "$IFNCHECK"};

// Windows-1250 as UTF-8 for one line of a finding: bytes that would not
// show (control bytes, undefined ones) as <HH> between the brackets.
std::string Shown(std::string_view bytes)
{
    // Each byte is checked alone; a control byte other than tab, DEL, or a byte with no
    // Windows-1250 character is written as two hex digits between the bracket characters, so byte
    // 0x1F gives hex[1] and hex[15], that is "1F".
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
            // Windows-1250 has one byte per character, so converting the bytes one at a time gives
            // the same text as converting them all at once.
            out += Cp1250ToUtf8(std::string_view(&c, 1));
        }
    }
    return out;
}

// A finding's text in both its forms.
struct TBoth {
    // One string fills both forms, for numbers, names and excerpts that need no translation;
    // Polish is declared first, so it is copied before English takes the moved string.
    TBoth(std::string both = {}) : Polish(both), English(std::move(both)) {}
    TBoth(std::string polish, std::string english) : Polish(std::move(polish)), English(std::move(english)) {}
    std::string Polish;
    std::string English;
};

// Joins the texts form by form; this is how where() is put in front of the parser's untranslated
// error text.
TBoth operator+(const TBoth& a, const TBoth& b)
{
    return {a.Polish + b.Polish, a.English + b.English};
}

// The values may themselves be in both forms.
TBoth Say(TMessage id, std::initializer_list<TBoth> values = {})
{
    // Builds one form's list from the matching member of each value; the switch spells the count
    // out as a braced list because the message functions take an initializer_list, and every call
    // here passes at most three values.
    auto filled = [&](std::string (*message)(TMessage, std::initializer_list<std::string_view>),
                      std::string TBoth::*form) {
        std::string_view v[9];
        std::size_t n = 0;
        for (const TBoth& value : values)
            v[n++] = value.*form;
        switch (n) {
        case 0: return message(id, {});
        case 1: return message(id, {v[0]});
        case 2: return message(id, {v[0], v[1]});
        default: return message(id, {v[0], v[1], v[2]});
        }
    };
    // The Polish form comes from MessageUtf8 and the English form from MessageEnglish, each filled
    // with the values' own form.
    return {filled(&MessageUtf8, &TBoth::Polish), filled(&MessageEnglish, &TBoth::English)};
}

// The statement's first line, short enough for one finding line.
std::string Excerpt(const std::string& statement)
{
    // The text is trimmed and cut at the first line break, then capped at 60 characters: a
    // 100-character first line keeps 57 characters plus "...", which is 60.
    std::string first = Trim(statement);
    first = first.substr(0, first.find_first_of("\r\n"));
    if (first.size() > 60)
        first = first.substr(0, 57) + "...";
    return Shown(first);
}

// Case-insensitive through SameText; a string shorter than the prefix never matches.
bool StartsWithText(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && SameText(std::string_view(s).substr(0, prefix.size()), prefix);
}

// The same as StartsWithText, but compared at the end; the project uses it for file extensions.
bool EndsWithText(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && SameText(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// Where the parser stands at the end of text: inside a quote or a block
// comment ('\'', '"', '*') or not (0). The real parser decides, with no
// terminator, so the whole text is one statement.
char OpenAtEnd(const std::string& text)
{
    // With no terminator nothing ends before the end of the text, so StatementOpenAtEnd tells
    // whether the text stops inside a quote or a block comment. DashComments asks this of the text
    // before each "--".
    TOrvFIBSQLParser parser;
    parser.Terminator.clear();
    parser.SetScript(SplitLines(text));
    parser.Parse();
    return parser.StatementOpenAtEnd();
}

TBoth OpenText(char open)
{
    // For an open quote, the quote character itself goes into the message.
    return open == '*' ? Say(TMessage::FindingOpenComment) : Say(TMessage::FindingOpenString, {std::string(1, open)});
}

// The real parser; INPUT files are read as the batch reads them, with
// relative names taken from the project's folder.
class TCheckParser : public TOrvFIBSQLParser {
public:
    // One INPUT in the step's own text: the step line it stands on, the name as written, whether
    // that name is relative, and whether the file exists.
    struct TInput {
        int Line; // of the step
        std::string Name;
        bool Relative;
        bool Found;
    };
    explicit TCheckParser(std::string folder) : folder_(std::move(folder)) {}
    std::vector<TInput> Inputs;
    std::string CurrentInput; // the name of the outermost file being read
    // The terminator in force when the outermost INPUT began; leftInput compares it with the
    // terminator in force after the file ends.
    std::string TerminatorAtInput;
    // Set when an outermost INPUT is recorded, and cleared by the first callback that comes after
    // the file ends.
    bool InputOpen = false;

protected:
    // ReadInputFile receives only the resolved path, so the name as written is kept in name_;
    // relative names are joined to the project folder before the base class resolves them.
    std::string ResolveInputFile(const std::string& fileName) override
    {
        name_ = fileName;
        fs::path p = fileName;
        if (p.is_relative())
            p = fs::path(folder_) / p;
        return TOrvFIBSQLParser::ResolveInputFile(p.string());
    }
    // Only an INPUT read while no file is being read, that is one in the step's own text, is
    // recorded; nested INPUTs are read but not listed. A missing file gives no lines, so parsing
    // goes on with the step.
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
    // The first word is upper-cased before the comparison; an empty statement counts as no change,
    // and EXECUTE counts as a change.
    const std::string first = words.empty() ? std::string() : AnsiUpperCase(words.front());
    return first == "INSERT" || first == "UPDATE" || first == "DELETE" || first == "EXECUTE";
}

class TChecker {
public:
    // context.Project must point to a project; Run also needs context.Archive, while Step can work
    // from context.EntryNames without one.
    explicit TChecker(const TCheckContext& c) : c_(c), zip_(c.Archive), project_(*c.Project) {}

    std::vector<TCheckFinding> Run()
    {
        // Maps each key to the number of the step that first used it, so when step 7 repeats step
        // 3's key, the finding names step 3.
        std::map<std::string, int> keys;
        bool haveTag = false;
        TVersion lastVersion{};
        std::string lastTag;
        int lastTagged = 0;
        for (const TUpdateStep& step : project_.Steps) {
            step_ = &step;
            const std::size_t first = findings_.size();
            if (step.Key.empty())
                Add(0, true, Say(TMessage::FindingStepWithoutKey));
            else if (auto [it, fresh] = keys.emplace(step.Key, step.Number); !fresh)
                Add(0, true, Say(TMessage::FindingKeyRepeated, {Shown(step.Key), std::to_string(it->second)}));
            // The script, description and comment entries of a step are marked as used, under the
            // archive's own spelling upper-cased, so CheckEntries does not report them as orphans.
            for (auto name : {ScriptEntryName(step.Key), DescriptionEntryName(step.Key), CommentEntryName(step.Key)})
                if (auto info = zip_->FindEntry(name))
                    used_.insert(AnsiUpperCase(info->Name));
            // Tags must not go down from one tagged step to the next: an equal tag is accepted,
            // and steps without a tag neither break nor reset the comparison.
            const std::string tag = ExtractVersionTag(step.Name);
            if (!tag.empty()) {
                const TVersion v = ParseVersionTag(tag);
                if (haveTag && v < lastVersion)
                    Add(0, false, Say(TMessage::FindingVersionTagLower,
                                      {Shown(tag), Shown(lastTag), std::to_string(lastTagged)}));
                haveTag = true;
                lastVersion = v;
                lastTag = tag;
                lastTagged = step.Number;
            }
            // A script larger than MaxEntrySize is not read here; CheckEntries reports it. If
            // reading fails, the step is checked as an empty script.
            const auto info = zip_->FindEntry(ScriptEntryName(step.Key));
            if (!info)
                Add(0, true, Say(TMessage::FindingScriptEntryMissing, {Shown(ScriptEntryName(step.Key))}));
            else if (info->Size <= c_.MaxEntrySize)
                CheckScript(zip_->ReadEntry(info->Name).value_or(""));
            SortStep(first);
        }
        // Findings about archive entries belong to no step.
        step_ = nullptr;
        CheckEntries();
        return std::move(findings_);
    }

    // An index out of range leaves step_ null, and the findings then carry no step; keys, tags and
    // entries are not checked on this path.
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

    // The English text goes to Text and the Polish text to Polish; the step's number and name are
    // filled in only while a step is being checked.
    void Add(int line, bool error, TBoth text)
    {
        TCheckFinding f;
        if (step_) {
            f.Step = step_->Number;
            f.StepName = step_->Name;
        }
        f.Line = line;
        f.Error = error;
        f.Text = std::move(text.English);
        f.Polish = std::move(text.Polish);
        findings_.push_back(std::move(f));
    }

    // One block of $IFDEF and the like: on, off, or decided only by the
    // database ($IFCHECK).
    enum TBlock { bOn, bOff, bUnknown };

    // Skipping: some enclosing block is surely off, so the statement surely does not run.
    // MaybeSkipping: some block is not surely on. For example, $IFCHECK inside an enabled $IFDEF
    // gives false and true.
    bool Skipping() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const auto& b) { return b.State == bOff; });
    }
    bool MaybeSkipping() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const auto& b) { return b.State != bOn; });
    }

    // The per-script state is reset so that each step is judged alone; used_ and findings_ carry
    // over from one step to the next.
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
        auto where = [&]() -> TBoth {
            if (!parser.ReadingInput())
                return {};
            return Say(TMessage::FindingInInput,
                       {"\"" + Shown(parser.CurrentInput) + "\"", std::to_string(parser.InputLine())});
        };
        auto leftInput = [&] {
            // Called first in every callback and once after parsing, so that the first event after
            // the outermost INPUT ends reports a file that changed the terminator with SET TERM
            // and did not set it back.
            if (!parser.InputOpen || parser.ReadingInput())
                return;
            parser.InputOpen = false;
            if (parser.Terminator != parser.TerminatorAtInput)
                Add(parser.StatementLine(), false,
                    Say(TMessage::FindingInputLeavesTerm, {Shown(parser.CurrentInput), Shown(parser.Terminator)}));
        };
        // raw: text is the statement as written (SET and SET TERM come rebuilt).
        auto ending = [&](const std::string& text, const std::string& terminator, bool raw) {
            // The first check is a statement still open in a quote or a comment. Otherwise a
            // statement that reached the end without its terminator is reported when the
            // terminator is not ";" but the text holds a ";", as with "CREATE TABLE T (A INT);"
            // after SET TERM ^.
            const int line = parser.StatementLine();
            if (char open = parser.StatementOpenAtEnd())
                Add(line, true,
                    Say(parser.ReadingInput() ? TMessage::FindingOpenToFileEnd : TMessage::FindingOpenToStepEnd,
                        {where(), OpenText(open), Excerpt(text)}));
            else if (!parser.StatementTerminated() && terminator != ";" && !terminator.empty() &&
                     text.find(';') != std::string::npos)
                Add(line, true,
                    Say(parser.ReadingInput() ? TMessage::FindingTermToFileEnd : TMessage::FindingTermToStepEnd,
                        {where(), Shown(terminator), Excerpt(text)}));
            // Dash comments are checked only in the step's own text, whose lines count from the
            // statement's step line.
            if (raw && !parser.ReadingInput())
                DashComments(text, line, parser.StatementTerminated(), terminator);
        };
        // The parser's error is recorded with the place it happened, and then the statement's end
        // is checked like any other statement's.
        parser.OnError = [&](void*, std::string error, std::string text, std::int32_t line) {
            leftInput();
            // The parser's own text, as the run's "Parse error" shows it.
            Add(line, true, where() + TBoth(Shown(error) + (text.empty() ? "" : ": " + Excerpt(text))));
            ending(text, parser.Terminator, true);
        };
        parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
            leftInput();
            const int line = parser.StatementLine();
            const std::vector<std::string> words = parser.Words();
            const std::string terminator = parser.Terminator;
            // Directives are handled even inside skipped blocks so that the nesting stays right;
            // DML in a block that is surely off still goes through Blob, so the entries it names
            // count as used.
            if (kind == pkDirective)
                Directive(words, line, where());
            else if (!Skipping())
                Statement(kind, words, text, line, where());
            else if (kind == pkDML)
                Blob(text, line, where());
            // SET and SET TERM arrive rebuilt, so their text is not checked for dash comments.
            ending(text, terminator, kind != pkSet && kind != pkTerm);
        };
        // Every script starts with ";" as its terminator, whatever the previous step left.
        parser.Terminator = ";";
        parser.SetScript(lines);
        parser.Parse();
        leftInput();
        // Blocks still open when the script ends were never closed by $ENDIF.
        for (const auto& b : blocks_)
            Add(b.Line, true, Say(TMessage::FindingBlockWithoutEndif, {b.Directive}));
        // An absolute name that is missing is an error; a relative name that is missing is a
        // warning, since it was looked for in the project folder; a relative name that was found
        // is a warning; an absolute name that was found gives no finding.
        for (const auto& input : parser.Inputs) {
            const std::string name = Shown(input.Name);
            if (!input.Relative && !input.Found)
                Add(input.Line, true, Say(TMessage::FindingInputMissing, {name}));
            else if (!input.Found)
                Add(input.Line, false, Say(TMessage::FindingInputNotBesideProject, {name}));
            else if (input.Relative)
                Add(input.Line, false, Say(TMessage::FindingInputRelative, {name}));
        }
    }

    void Statement(TOrvFIBParseKind kind, const std::vector<std::string>& words, const std::string& text, int line,
                   const TBoth& where)
    {
        // A CONNECT raises connected_ to 2 only when it surely runs; std::max keeps an uncertain
        // CONNECT from lowering that.
        const bool certain = !MaybeSkipping();
        switch (kind) {
        case pkConnect:
        case pkCreateDatabase:
            Reconnects(kind == pkConnect ? "CONNECT" : "CREATE DATABASE", line);
            connected_ = std::max(connected_, certain ? 2 : 1);
            return;
        case pkSet:
            // Only SET NAMES and SET SQL DIALECT reconnect; other SET statements pass.
            if (words.size() > 1 && (SameText(words[1], "NAMES") || SameText(words[1], "SQL")))
                Reconnects(SameText(words[1], "NAMES") ? "SET NAMES" : "SET SQL DIALECT", line);
            return;
        case pkCommit:
        case pkRollback:
            // COMMIT or ROLLBACK ends the pending data change, so a later reconnection loses
            // nothing.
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
            // Reported as an error only when the statement surely runs and no CONNECT came at all;
            // otherwise it is a warning.
            unconnectedReported_ = true;
            Add(line, certain && connected_ == 0,
                Say(connected_ == 0 ? TMessage::FindingNoConnection : TMessage::FindingNoSureConnection,
                    {where, Excerpt(text)}));
        }
        // uncommittedLine_ keeps the first change; later changes before a COMMIT do not move it.
        if (kind == pkDML) {
            if (ChangesData(words) && uncommittedLine_ == 0)
                uncommittedLine_ = line;
            Blob(text, line, where);
        }
    }

    // The executor opens a new connection here; what was not committed is lost.
    void Reconnects(const std::string& what, int line)
    {
        // The warning names the line of the first uncommitted change; the reset gives one warning
        // for each run of changes.
        if (uncommittedLine_ == 0)
            return;
        Add(line, false, Say(TMessage::FindingReconnects, {what, std::to_string(uncommittedLine_)}));
        uncommittedLine_ = 0;
    }

    void Directive(const std::vector<std::string>& words, int line, const TBoth& where)
    {
        const std::string directive = AnsiUpperCase(words.front());
        if (directive == "$ENDIF") {
            // The executor reports this one itself and stops.
            if (blocks_.empty())
                Add(line, true, Say(TMessage::FindingEndifWithoutOpening, {where}));
            else
                blocks_.pop_back();
            return;
        }
        // Directives that open no block, other than $ENDIF, change nothing here.
        if (!kOpeners.count(directive))
            return;
        TBlock state = bUnknown;
        if (directive == "$IFDEF" || directive == "$IFNDEF") {
            // A definition is on only when its Enabled is 1, and an unknown name counts as off:
            // $IFDEF X with X enabled is bOn, and $IFNDEF X is bOff. $IFCHECK stays bUnknown.
            const int index = words.size() < 2 ? -1 : project_.FindDefinition(AnsiUpperCase(words[1]));
            const bool on = index >= 0 && project_.ConditionalDefinitions[static_cast<std::size_t>(index)].Enabled == 1;
            state = on == (directive == "$IFDEF") ? bOn : bOff;
            if (words.size() < 2)
                Add(line, false, Say(TMessage::FindingDirectiveWithoutName, {where, directive}));
            else if (index < 0)
                Add(line, false, Say(TMessage::FindingDefinitionUnknown, {where, Shown(words[1])}));
        }
        // The block is pushed even when the name is missing or unknown, so that its $ENDIF still
        // pairs with it.
        blocks_.push_back({directive, line, state});
    }

    // The executor takes the first quoted name after ":BLOB" in the
    // statement's code (not in a string or a comment).
    void Blob(const std::string& text, int line, const TBoth& where)
    {
        // The search is case-sensitive. When only the upper-cased text holds ":BLOB", the
        // statement uses a lower-case form that the executor will not see.
        const std::size_t blob = FindInCode(text, ":BLOB");
        if (blob == std::string::npos) {
            if (FindInCode(AnsiUpperCase(text), ":BLOB") != std::string::npos)
                Add(line, true, Say(TMessage::FindingBlobLowerCase, {where, Excerpt(text)}));
            return;
        }
        // 5 is the length of ":BLOB"; without a closing quote no name is checked.
        const std::size_t open = text.find('"', blob + 5);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            return;
        const std::string key = text.substr(open + 1, close - open - 1);
        // A BLOB names an entry as its key plus ExternalFileSuffix. A missing entry is only a
        // warning inside a block that may be off, and an error otherwise.
        if (auto name = FindEntryName(key + ExternalFileSuffix))
            used_.insert(AnsiUpperCase(*name));
        else if (MaybeSkipping())
            Add(line, false, Say(TMessage::FindingBlobMissingInOffBlock, {where, Shown(key)}));
        else
            Add(line, true, Say(TMessage::FindingBlobMissing, {where, Shown(key)}));
    }

    // As the archive looks a name up: exactly, then without regard to case.
    std::optional<std::string> FindEntryName(const std::string& name)
    {
        // With an archive, the archive's own lookup decides; without one, the list is searched
        // exactly and then without regard to case, and the stored spelling is returned.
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
        // The walk counts lines at each '\n' and reports a line at most once. OpenAtEnd parses the
        // whole text up to each "--" again, to skip dashes inside strings and block comments.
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
            // A quote after "--" on the same line opens a string for the parser. Otherwise, when
            // the dash is on the statement's last line and the statement was terminated, the
            // terminator behind the dash ended it for the parser while the server sees that
            // terminator as part of the comment.
            if (rest.find_first_of("'\"") != std::string::npos) {
                Add(line, false, Say(TMessage::FindingDashBeforeQuote));
                reported.insert(line);
            } else if (end == std::string::npos && terminated && !terminator.empty()) {
                Add(line, false, Say(TMessage::FindingDashBeforeTerminator, {Shown(terminator)}));
                reported.insert(line);
            }
        }
    }

    void CheckEntries()
    {
        // An entry is reported as too large only when the lookup returns that exact name, so a
        // case twin is not measured under the other's name.
        for (const std::string& name : zip_->EntryNames("*.*")) {
            auto info = zip_->FindEntry(name);
            if (info && info->Name == name && info->Size > c_.MaxEntrySize)
                Add(0, true, Say(TMessage::FindingEntryTooLarge,
                                 {Shown(name), std::to_string(info->Size), std::to_string(c_.MaxEntrySize)}));
            if (used_.count(AnsiUpperCase(name)))
                continue;
            // An unused .sql entry is a description when its name starts with O and a comment when
            // it starts with K; an unused external file is listed with its entry comment as its
            // source, when that comment is not empty.
            const bool sql = EndsWithText(name, ".sql");
            if (sql && StartsWithText(name, "O"))
                Add(0, false, Say(TMessage::FindingDescriptionOrphan, {Shown(name)}));
            else if (sql && StartsWithText(name, "K"))
                Add(0, false, Say(TMessage::FindingCommentOrphan, {Shown(name)}));
            else if (EndsWithText(name, ExternalFileSuffix)) {
                std::string source = info ? info->Comment : std::string();
                Add(0, false, Say(TMessage::FindingExternalFileUnused,
                                  {Shown(name.substr(0, name.size() - 5)), source.empty() ? "" : " (" + Shown(source) + ")"}));
            }
        }
        // The batch looks an entry up exactly, then without regard to case:
        // of two names that differ only in case, one may stand for the other.
        std::map<std::string, std::string> byUpper;
        // Keeps the first spelling of each upper-cased name; a later, different spelling gives a
        // warning that names both.
        for (const std::string& name : zip_->EntryNames("*.*"))
            if (auto [it, fresh] = byUpper.emplace(AnsiUpperCase(name), name); !fresh && it->second != name)
                Add(0, false, Say(TMessage::FindingEntriesDifferInCase, {Shown(it->second), Shown(name)}));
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
    // The open $IF blocks, innermost last; $ENDIF pops the last one.
    std::vector<TOpenBlock> blocks_;
    int connected_ = 0; // 0 no CONNECT yet, 1 one in a block that may be off, 2 one that runs
    bool unconnectedReported_ = false;
    int uncommittedLine_ = 0; // the first data change since the last COMMIT
    std::set<std::string> used_; // entry names, upper-cased
    std::vector<TCheckFinding> findings_;
};

} // namespace

// Checks every step of the project and then its archive entries.
std::vector<TCheckFinding> CheckProject(const TCheckContext& context)
{
    return TChecker(context).Run();
}

// Checks one script text as the step at stepIndex, with the same per-script checks as a full run.
std::vector<TCheckFinding> CheckStep(const std::string& script, const TCheckContext& context, int stepIndex)
{
    return TChecker(context).Step(script, stepIndex);
}

} // namespace krk
