#pragma once
// Cuts the text of one update step into statements: the current terminator
// ends a statement unless it stands inside quotes or a block comment; SET
// TERM and INPUT are carried out here, every other statement is reported to
// the owner. The parser never touches the database.
//
// Text is Windows-1250 bytes throughout; nothing is converted.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace krk {

// The kind of a statement, in its declared order.
enum TOrvFIBParseKind : int {
    pkDDL,
    pkDML,
    pkSet,
    pkConnect,
    pkDropDatabase,
    pkCreateDatabase,
    pkInput,
    pkEmpty,
    pkTerm,
    pkError,
    pkCommit,
    pkRollback,
    pkDirective,
};

// Sender is the object that reports: the parser for its own events, the
// executor when it passes them on under the same types.
using TOrvFIBSQLParseStmt = std::function<void(void* Sender, TOrvFIBParseKind AKind, std::string SQLText)>;
using TOrvFIBSQLParseError =
    std::function<void(void* Sender, std::string Error, std::string SQLText, std::int32_t LineIndex)>;

class TOrvFIBSQLParser {
public:
    TOrvFIBSQLParser();
    virtual ~TOrvFIBSQLParser();
    TOrvFIBSQLParser(const TOrvFIBSQLParser&) = delete;
    TOrvFIBSQLParser& operator=(const TOrvFIBSQLParser&) = delete;

    // Both may be left empty.
    TOrvFIBSQLParseError OnError;
    TOrvFIBSQLParseStmt OnParse;

    // The current terminator, compared with case. It survives Parse and
    // SetScript; the owner sets it before each run. An empty terminator
    // ends no statement (the rest of the text is one statement).
    std::string Terminator = ";";

    // The lines to parse, without line breaks. The owner may fill or clear
    // the list directly; SetScript copies the lines and also rewinds the
    // parser (not paused, no line taken, nothing pending, no input file).
    std::vector<std::string>& Script() { return FScript; }
    const std::vector<std::string>& Script() const { return FScript; }
    void SetScript(const std::vector<std::string>& lines);

    // Setting true lets the current statement finish and stops the loop
    // before the next one. Setting false while paused resumes the loop at
    // once: the rest of the script is parsed before SetPaused returns.
    // Setting the value it already has does nothing.
    bool Paused() const { return FPaused; }
    void SetPaused(bool value);

    // Rewinds to the first line and parses the whole script (until the end
    // or until a callback pauses). Exceptions from callbacks pass through.
    void Parse();

    // The words of the statement read last; only the last word before the
    // terminator is upper-cased, the others are as written.
    const std::vector<std::string>& Words() const { return FWords; }
    // The lines of the innermost INPUT file still being read (empty when
    // none is).
    const std::vector<std::string>& InputLines() const;

    // 1-based number of the Script line that holds the current statement's
    // first word; a statement read from an INPUT file reports the line of
    // the last statement that began in Script. Reported with errors, read
    // by the owner while it handles a statement.
    std::int32_t StatementLine() const { return FStatementLine; }
    // For a statement that began in an INPUT file: that file's path and
    // the 1-based line there; empty and 0 for one that began in Script.
    const std::string& StatementInputFile() const { return FStatementInputFile; }
    std::int32_t StatementInputLine() const { return FStatementInputLine; }
    // How the statement read last ended: by the terminator, or by the end
    // of its text; at such an end it may still stand inside a quote or a
    // block comment ('\'', '"', '*'; 0 when not).
    bool StatementTerminated() const { return FStatementTerminated; }
    char StatementOpenAtEnd() const { return FStatementOpen; }
    // Script lines taken so far (the index of the next one).
    std::int32_t ScriptLine() const { return FScriptLine; }
    // InputLines taken so far.
    std::int32_t InputLine() const;
    // The line taken last came from InputLines.
    bool ReadingInput() const { return FReadingInput; }

    // Call OnParse / OnError when assigned. The owner uses ReportError for
    // errors of its own so they go out with the current StatementLine.
    virtual void ReportStatement(TOrvFIBParseKind kind, const std::string& text);
    virtual void ReportError(const std::string& error, const std::string& sqlText);

    // The kind of a statement from its words, as the parse loop decides it.
    static TOrvFIBParseKind ClassifyStatement(const std::vector<std::string>& words);
    // Why a statement of the interactive SQL tool that the parse loop
    // refuses cannot run in a step; empty for text that is no statement.
    static std::string RefusalReason(const std::vector<std::string>& words);

protected:
    // The file an INPUT name stands for, relative to the current folder;
    // also the key under which a file already being read is recognised.
    virtual std::string ResolveInputFile(const std::string& fileName);
    // Reads that file into lines (line breaks CR LF, LF or CR); throws with
    // a message for the error report when it cannot.
    virtual std::vector<std::string> ReadInputFile(const std::string& path);

private:
    void RunLoop();
    bool AtEnd() const;
    bool FetchLines();
    bool SkipLeadingComments();
    std::string ReadStatement();
    void ReadWord(std::string& text, bool& inSingle, bool& inDouble, bool& inComment, bool& terminated);
    void LoadInputFile();
    bool InputExhausted() const;
    void ResetSources();
    void MarkStatementLine();

    // Pending is kept as a buffer and the offset of its first unconsumed
    // byte, so consuming from the front costs nothing; the buffer is
    // compacted when the consumed part outgrows the rest.
    std::size_t PendingSize() const { return FPending.size() - FPendingPos; }
    const char* PendingData() const { return FPending.data() + FPendingPos; }
    void ConsumePending(std::size_t count);
    void ClearPending();
    void TrimPendingLeft();
    bool PendingBlank() const;

    // An INPUT file being read. Rest is what followed the INPUT statement
    // on its own line: it is read again once the file is used up, so the
    // file that named it (or Script) resumes right after the statement.
    struct TInputFile {
        std::string Path;
        std::vector<std::string> Lines;
        std::int32_t Taken = 0;
        std::string Rest;
        std::int32_t RestLine = 0;
        bool RestFromInput = false;
    };
    // Where a line taken into Pending begins: an offset counted from the
    // first byte ever put into Pending, so compaction does not move it.
    struct TLineMark {
        std::size_t Offset;
        std::int32_t Line;
        bool FromInput;
        std::string InputFile;
    };

    std::vector<std::string> FScript;
    // The files INPUT statements opened, innermost last.
    std::vector<TInputFile> FInputs;
    static constexpr int kMaxInputLoads = 10000;
    int FInputLoads = 0; // since the script was rewound
    std::vector<std::string> FWords;
    std::string FPending;
    std::size_t FPendingPos = 0;
    std::size_t FPendingBase = 0; // counted offset of FPending[0]
    std::deque<TLineMark> FMarks;
    bool FPaused = false;
    std::int32_t FScriptLine = 0;
    std::int32_t FStatementLine = 0;
    bool FReadingInput = false;
    // The statement read last began in text taken from an INPUT file.
    bool FStatementFromInput = false;
    std::string FStatementInputFile;
    std::int32_t FStatementInputLine = 0;
    bool FStatementTerminated = false;
    char FStatementOpen = 0;
};

} // namespace krk
