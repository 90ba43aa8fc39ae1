#include "script/OrvFIBSQLParser.h"

#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace krk {

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool IsBlank(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return IsBlank(c); });
}

bool IsOneOf(const std::string& w, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), w) != names.end();
}

// The script names its INPUT file in upper case when the name stands last
// before the terminator; on a case-sensitive file system that name would
// miss the file it means. A component that does not exist as written is
// looked up in its folder without regard to case.
std::filesystem::path ResolveCaseInsensitive(const std::filesystem::path& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (name.empty() || fs::exists(name, ec))
        return name;
    fs::path resolved;
    for (const fs::path& part : name) {
        fs::path candidate = resolved / part;
        if (resolved.empty())
            candidate = part;
        if (fs::exists(candidate, ec) || part == "/" || part == "." || part == "..") {
            resolved = candidate;
            continue;
        }
        fs::path folder = resolved.empty() ? fs::path(".") : resolved;
        std::vector<std::string> matches;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            if (SameText(entry, part.string()))
                matches.push_back(entry);
        }
        if (matches.empty())
            return name;
        std::sort(matches.begin(), matches.end());
        resolved = resolved.empty() ? fs::path(matches.front()) : resolved / matches.front();
    }
    return resolved;
}

// Line breaks CR LF, LF or CR; a break at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = bytes.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        lines.emplace_back(bytes, start, end - start);
        if (end < n && bytes[end] == '\r')
            ++end;
        if (end < n && bytes[end] == '\n')
            ++end;
        start = end;
    }
    return lines;
}

} // namespace

TOrvFIBSQLParser::TOrvFIBSQLParser() = default;
TOrvFIBSQLParser::~TOrvFIBSQLParser() = default;

const std::vector<std::string>& TOrvFIBSQLParser::InputLines() const
{
    static const std::vector<std::string> none;
    return FInputs.empty() ? none : FInputs.back().Lines;
}

std::int32_t TOrvFIBSQLParser::InputLine() const
{
    return FInputs.empty() ? 0 : FInputs.back().Taken;
}

void TOrvFIBSQLParser::ResetSources()
{
    FInputLoads = 0;
    FScriptLine = 0;
    FStatementLine = 0;
    FStatementFromInput = false;
    FStatementInputFile.clear();
    FStatementInputLine = 0;
    FInputs.clear();
    ClearPending();
}

void TOrvFIBSQLParser::SetScript(const std::vector<std::string>& lines)
{
    if (&lines != &FScript)
        FScript = lines;
    FPaused = false;
    ResetSources();
}

void TOrvFIBSQLParser::SetPaused(bool value)
{
    if (value == FPaused)
        return;
    FPaused = value;
    if (!value)
        RunLoop();
}

void TOrvFIBSQLParser::Parse()
{
    ResetSources();
    FPaused = false;
    RunLoop();
}

void TOrvFIBSQLParser::ReportStatement(TOrvFIBParseKind kind, const std::string& text)
{
    // A copy, so that a handler may reassign the callback while it runs.
    if (TOrvFIBSQLParseStmt handler = OnParse)
        handler(this, kind, text);
}

void TOrvFIBSQLParser::ReportError(const std::string& error, const std::string& sqlText)
{
    if (TOrvFIBSQLParseError handler = OnError)
        handler(this, error, sqlText, FStatementLine);
}

TOrvFIBParseKind TOrvFIBSQLParser::ClassifyStatement(const std::vector<std::string>& words)
{
    const std::size_t n = words.size();
    if (n == 0)
        return pkEmpty;
    const std::string w0 = AnsiUpperCase(words[0]);
    const std::string w1 = n > 1 ? AnsiUpperCase(words[1]) : std::string();
    if (w0 == "COMMIT")
        return pkCommit;
    if (IsOneOf(w0, {"$IFDEF", "$IFNDEF", "$ENDIF", "$IFCHECK", "$IFNCHECK"}))
        return pkDirective;
    // ROLLBACK TO SAVEPOINT undoes only part of the transaction: the server
    // does it inside the step's transaction.
    if (w0 == "ROLLBACK" && w1 == "TO")
        return pkDML;
    if (w0 == "ROLLBACK")
        return pkRollback;
    if (n == 1)
        return pkError;
    if (IsOneOf(w0, {"INSERT", "DELETE", "SELECT", "UPDATE", "EXECUTE", "DESCRIBE", "MERGE", "WITH", "SAVEPOINT"})
        || (w0 == "RELEASE" && w1 == "SAVEPOINT"))
        return pkDML;
    if (w0 == "INPUT")
        return pkInput;
    if (w0 == "CONNECT")
        return pkConnect;
    if (w0 == "CREATE" && (w1 == "DATABASE" || w1 == "SCHEMA"))
        return pkCreateDatabase;
    if (w0 == "DROP" && w1 == "DATABASE")
        return pkDropDatabase;
    if (IsOneOf(w0, {"DECLARE", "CREATE", "ALTER", "RECREATE", "GRANT", "REVOKE", "DROP"})
        || (w0 == "COMMENT" && w1 == "ON") || (w0 == "SET" && w1 == "GENERATOR")
        || (w0 == "SET" && w1 == "STATISTICS" && n == 4 && AnsiUpperCase(words[2]) == "INDEX"))
        return pkDDL;
    if (w0 != "SET")
        return pkError;
    if (w1 == "TERM")
        return n == 3 ? pkTerm : pkError;
    if (w1 == "NAMES")
        return n == 3 ? pkSet : pkError;
    if (w1 == "SQL")
        return n == 4 && AnsiUpperCase(words[2]) == "DIALECT" ? pkSet : pkError;
    if (w1 == "AUTODDL" || w1 == "STATISTICS")
        return n == 3 ? pkSet : pkError;
    return pkError;
}

std::string TOrvFIBSQLParser::RefusalReason(const std::vector<std::string>& words)
{
    if (words.empty())
        return std::string();
    const std::string w0 = AnsiUpperCase(words[0]);
    const std::string w1 = words.size() > 1 ? AnsiUpperCase(words[1]) : std::string();
    if (IsOneOf(w0, {"SHOW", "HELP", "OUTPUT", "OUT", "SHELL", "EDIT", "BLOBDUMP", "BLOBVIEW", "ADD", "COPY"}))
        return w0 + " is a command of the interactive SQL tool, not SQL; a step shows and writes nothing but its "
                    "statements' work";
    if (IsOneOf(w0, {"EXIT", "QUIT"}))
        return w0 + " is a command of the interactive SQL tool; a step ends after its last statement, and COMMIT "
                    "or ROLLBACK says what becomes of its work";
    if (w0 != "SET")
        return std::string();
    if (w1 == "TRANSACTION")
        return "a step runs its statements in the one read-committed, no-wait transaction the program starts, "
               "which SET TRANSACTION cannot change";
    if (IsOneOf(w1, {"PLANONLY", "ROWCOUNT", "MAXROWS"}))
        return "SET " + w1 + " would leave statements or rows unexecuted; a step executes every statement and "
                             "fetches every row";
    if (w1 == "BAIL")
        return "SET BAIL is a setting of the interactive SQL tool; a step always stops at its first error";
    if (IsOneOf(w1, {"BLOB", "BLOBDISPLAY", "COUNT", "ECHO", "EXPLAIN", "HEADING", "LIST", "PLAN", "SQLDA_DISPLAY",
                     "STATS", "TIME", "WIDTH", "WARNINGS", "WNG", "PER_TABLE_STATS"}))
        return "SET " + w1 + " changes only what the interactive SQL tool displays; a step displays no results";
    return std::string();
}

void TOrvFIBSQLParser::RunLoop()
{
    for (;;) {
        if (AtEnd() || FPaused)
            return;
        const std::string text = ReadStatement();
        // The server reads a statement only up to a NUL byte, while the log
        // would show all of it: such a statement is refused, never cut.
        if (text.find('\0') != std::string::npos) {
            ReportError("Invalid statement: it holds a NUL byte", ReplaceAll(text, std::string(1, '\0'), "<NUL>"));
            continue;
        }
        const TOrvFIBParseKind kind = ClassifyStatement(FWords);
        // A handler may resume the loop inside itself and so overwrite
        // Words: everything taken from them is copied before the report.
        switch (kind) {
        case pkSet: {
            std::string rebuilt;
            for (std::size_t i = 1; i < FWords.size(); ++i) {
                if (i > 1)
                    rebuilt += ' ';
                rebuilt += FWords[i];
            }
            ReportStatement(pkSet, rebuilt);
            break;
        }
        case pkInput: {
            std::string failure;
            bool failed = false;
            try {
                LoadInputFile();
            } catch (const std::exception& e) {
                failed = true;
                failure = e.what();
            }
            if (failed)
                ReportError(failure, text);
            break;
        }
        case pkEmpty:
            break;
        case pkTerm: {
            const std::string newTerminator = FWords[2];
            ReportStatement(pkTerm, newTerminator);
            Terminator = newTerminator;
            break;
        }
        case pkError: {
            const std::string reason = RefusalReason(FWords);
            ReportError(reason.empty() ? std::string("Invalid statement") : "Invalid statement: " + reason, text);
            break;
        }
        default:
            ReportStatement(kind, text);
            break;
        }
    }
}

bool TOrvFIBSQLParser::InputExhausted() const
{
    for (const TInputFile& file : FInputs)
        if (file.Taken < static_cast<std::int64_t>(file.Lines.size()) || !IsBlank(std::string_view(file.Rest)))
            return false;
    return true;
}

bool TOrvFIBSQLParser::AtEnd() const
{
    return FScriptLine >= static_cast<std::int64_t>(FScript.size()) && PendingBlank() && InputExhausted();
}

bool TOrvFIBSQLParser::FetchLines()
{
    // A used-up input file gives way to what named it: first the rest of
    // the line that held the INPUT statement, then the lines after it.
    while (!FInputs.empty() && FInputs.back().Taken >= static_cast<std::int64_t>(FInputs.back().Lines.size())) {
        TInputFile done = std::move(FInputs.back());
        FInputs.pop_back();
        if (!IsBlank(std::string_view(done.Rest))) {
            FMarks.push_back({FPendingBase + FPending.size(), done.RestLine, done.RestFromInput,
                              done.RestFromInput && !FInputs.empty() ? FInputs.back().Path : std::string()});
            FPending += done.Rest;
            FReadingInput = done.RestFromInput;
            return true;
        }
    }
    std::vector<std::string>* source;
    std::int32_t* taken;
    if (!FInputs.empty()) {
        source = &FInputs.back().Lines;
        taken = &FInputs.back().Taken;
        FReadingInput = true;
    } else {
        source = &FScript;
        taken = &FScriptLine;
        FReadingInput = false;
    }
    if (*taken < 0 || *taken >= static_cast<std::int64_t>(source->size()))
        return false;
    // Pending only needs a full scan once: after that each new line decides.
    bool blank = PendingBlank();
    do {
        const std::string& line = (*source)[static_cast<std::size_t>(*taken)];
        FMarks.push_back({FPendingBase + FPending.size(), *taken + 1, FReadingInput,
                          FReadingInput ? FInputs.back().Path : std::string()});
        FPending += "\r\n";
        FPending += line;
        ++*taken;
        if (blank)
            blank = IsBlank(std::string_view(line));
    } while (*taken < static_cast<std::int64_t>(source->size()) && blank);
    return true;
}

void TOrvFIBSQLParser::MarkStatementLine()
{
    // The line that holds the first unconsumed byte of Pending.
    const std::size_t at = FPendingBase + FPendingPos;
    while (FMarks.size() > 1 && FMarks[1].Offset <= at)
        FMarks.pop_front();
    if (FMarks.empty() || FMarks.front().Offset > at)
        return;
    FStatementFromInput = FMarks.front().FromInput;
    FStatementInputFile = FMarks.front().InputFile;
    FStatementInputLine = FStatementFromInput ? FMarks.front().Line : 0;
    if (!FStatementFromInput)
        FStatementLine = FMarks.front().Line;
}

bool TOrvFIBSQLParser::SkipLeadingComments()
{
    TrimPendingLeft();
    while (PendingSize() >= 2 && PendingData()[0] == '/' && PendingData()[1] == '*') {
        // The opening asterisk may close the comment too: "/*/" is whole.
        std::size_t from = 0;
        std::size_t close;
        for (;;) {
            close = std::string_view(PendingData(), PendingSize()).find("*/", from);
            if (close != std::string_view::npos)
                break;
            from = PendingSize() - 1;
            if (!FetchLines())
                return false;
        }
        ConsumePending(close + 2);
        TrimPendingLeft();
        if (PendingSize() == 0) {
            FetchLines();
            TrimPendingLeft();
        }
    }
    TrimPendingLeft();
    return true;
}

std::string TOrvFIBSQLParser::ReadStatement()
{
    FWords.clear();
    if (PendingSize() == 0)
        FetchLines();
    // Blanks left after the previous terminator are no statement: the
    // statement then begins on a later line, and comments in front of it
    // are dropped there too, so its text starts with its first word. An
    // unclosed comment is reported on the line where it opens.
    TrimPendingLeft();
    while (PendingSize() == 0 && FetchLines())
        TrimPendingLeft();
    MarkStatementLine();
    bool skipped = SkipLeadingComments();
    while (skipped && PendingSize() == 0 && FetchLines())
        skipped = SkipLeadingComments();
    if (!skipped) {
        // Every source is used up at this point. The unclosed comment is
        // dropped so that the error comes once, whether or not the owner
        // pauses.
        ClearPending();
        FStatementTerminated = false;
        FStatementOpen = 0;
        ReportError("Invalid Comment", std::string());
        return std::string();
    }
    MarkStatementLine();
    std::string text;
    bool inSingle = false;
    bool inDouble = false;
    bool inComment = false;
    bool terminated = false;
    const std::size_t depth = FInputs.size();
    for (;;) {
        if (terminated)
            break;
        // The end of an input file ends the statement begun in it, as the
        // end of the text does: it never runs on into the lines after INPUT.
        if (PendingSize() == 0 && FStatementFromInput && depth > 0 && FInputs.size() == depth
            && FInputs.back().Taken >= static_cast<std::int64_t>(FInputs.back().Lines.size()))
            break;
        if (PendingSize() == 0 && !FetchLines())
            break;
        ReadWord(text, inSingle, inDouble, inComment, terminated);
    }
    FStatementTerminated = terminated;
    FStatementOpen = inSingle ? '\'' : inDouble ? '"' : inComment ? '*' : 0;
    return text;
}

void TOrvFIBSQLParser::ReadWord(std::string& text, bool& inSingle, bool& inDouble, bool& inComment, bool& terminated)
{
    const char* s = PendingData();
    const std::size_t n = PendingSize();
    const char* term = Terminator.data();
    const std::size_t termLen = Terminator.size();
    std::size_t i = 0;
    bool finished = false;
    while (i < n && !finished) {
        if (!inSingle && !inDouble && !inComment && termLen > 0 && n - i >= termLen
            && std::memcmp(s + i, term, termLen) == 0) {
            text.append(s, i);
            std::string word = Trim(AnsiUpperCase(std::string_view(s, i)));
            ConsumePending(i + termLen);
            if (!word.empty())
                FWords.push_back(std::move(word));
            terminated = true;
            return;
        }
        if (!inSingle && !inDouble && i + 1 < n && s[i] == '/' && s[i + 1] == '*')
            inComment = true;
        if (inComment && i > 0 && s[i] == '/' && s[i - 1] == '*')
            inComment = false;
        if (!inComment) {
            const char c = s[i];
            if (c == ' ' && !inSingle && !inDouble) {
                finished = true;
            } else if (c == '"' && !inSingle) {
                finished = inDouble;
                inDouble = !inDouble;
            } else if (c == '\'' && !inDouble) {
                finished = inSingle;
                inSingle = !inSingle;
            }
        }
        ++i;
    }
    while (i < n && IsBlank(s[i]))
        ++i;
    text.append(s, i);
    std::string word = Trim(std::string_view(s, i));
    ConsumePending(i);
    if (!word.empty())
        FWords.push_back(std::move(word));
}

void TOrvFIBSQLParser::LoadInputFile()
{
    std::string name = FWords.size() > 1 ? FWords[1] : std::string();
    if (!name.empty() && (name.front() == '\'' || name.front() == '"'))
        name.erase(0, 1);
    if (!name.empty() && (name.back() == '\'' || name.back() == '"'))
        name.pop_back();
    // A file that reads itself again, directly or through others, would
    // repeat its statements for ever.
    const std::string path = ResolveInputFile(name);
    for (const TInputFile& open : FInputs)
        if (open.Path == path)
            throw std::runtime_error("Recursive INPUT: the file \"" + name + "\" is already being read");
    // Files that each read several others again multiply the work with
    // every level; far more loads than any real step needs end it.
    if (++FInputLoads > kMaxInputLoads)
        throw std::runtime_error("Too many INPUT files: more than " + std::to_string(kMaxInputLoads) + " in one script");
    TInputFile file;
    file.Path = path;
    file.Lines = ReadInputFile(path);
    // What follows the INPUT statement on its line waits for the file's end.
    file.Rest.assign(PendingData(), PendingSize());
    file.RestLine = FReadingInput ? (FInputs.empty() ? 0 : FInputs.back().Taken) : FScriptLine;
    file.RestFromInput = FReadingInput;
    ClearPending();
    FInputs.push_back(std::move(file));
}

std::string TOrvFIBSQLParser::ResolveInputFile(const std::string& fileName)
{
    namespace fs = std::filesystem;
    const fs::path path = ResolveCaseInsensitive(fs::path(fileName));
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    return ec || canonical.empty() ? path.string() : canonical.string();
}

std::vector<std::string> TOrvFIBSQLParser::ReadInputFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A device or a pipe could be read for ever; only plain files are
    // script files.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec))
        throw EFOpenError("Cannot open file \"" + path + "\": not a regular file");
    return SplitLines(ReadFileBytes(path));
}

void TOrvFIBSQLParser::ConsumePending(std::size_t count)
{
    FPendingPos += count;
    if (FPendingPos >= FPending.size()) {
        ClearPending();
    } else if (FPendingPos >= 4096 && FPendingPos > FPending.size() / 2) {
        FPending.erase(0, FPendingPos);
        FPendingBase += FPendingPos;
        FPendingPos = 0;
    }
}

void TOrvFIBSQLParser::ClearPending()
{
    FPendingBase += FPending.size();
    FPending.clear();
    FPendingPos = 0;
    FMarks.clear();
}

void TOrvFIBSQLParser::TrimPendingLeft()
{
    std::size_t i = 0;
    const std::size_t n = PendingSize();
    const char* s = PendingData();
    while (i < n && IsBlank(s[i]))
        ++i;
    ConsumePending(i);
}

bool TOrvFIBSQLParser::PendingBlank() const
{
    return IsBlank(std::string_view(PendingData(), PendingSize()));
}

} // namespace krk
