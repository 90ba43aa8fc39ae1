/*
 * Colours SQL and PSQL script text in a QsciScintilla pane as a custom lexer. styleText lexes
 * whole lines with LexLine, carrying each line's end state in the pane's per-line state. It maps
 * every token to a style through TokenStyle and WordStyle: the fixed word lists first, then the
 * table names, else identifier. Modified runs before each insertion or deletion and shifts two
 * bounds, validEnd_ and dirtyEnd_, along with the text. These bounds let styleText stop as soon as
 * a line past the change ends in its old state. Invalidate clears both bounds and restarts styling
 * from the top.
 */
#include "editor/SqlHighlighter.h"

#include "editmodel/SqlLexer.h"
#include "support/Text.h"

#include <Qsci/qsciscintilla.h>

#include <QFont>

#include <algorithm>
#include <unordered_map>

namespace krk {

namespace {

// Entries are upper case because lookups use the upper-cased word. FixedWords overwrites entries,
// so a word in several lists gets the style of the last list added.
const char* const kKeywords[] = {
    "ACTION", "ACTIVE", "ADD", "ADMIN", "AFTER", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "ASCENDING", "AT", "AUTO",
    "BEFORE", "BETWEEN", "BLOCK", "BODY", "BOTH", "BY", "CALLER", "CASCADE", "CASE", "CHARACTER", "CHECK", "COLLATE",
    "COLLATION", "COLUMN", "COMMENT", "COMMIT", "COMMITTED", "COMPUTED", "CONDITIONAL", "CONNECT", "CONSTRAINT",
    "CONTAINING", "CREATE", "CROSS", "CURRENT", "DATA", "DATABASE", "DEFAULT", "DELETE", "DESC", "DESCENDING",
    "DESCRIBE", "DETERMINISTIC", "DISCONNECT", "DISTINCT", "DOMAIN", "DROP", "ENGINE", "ENTRY", "ESCAPE", "EXISTS",
    "EXTERNAL", "FILTER", "FIRST", "FOREIGN", "FREE_IT", "FROM", "FULL", "FUNCTION", "GENERATED", "GENERATOR",
    "GLOBAL", "GRANT", "GRANTED", "GROUP", "HAVING", "IDENTITY", "IGNORE", "INACTIVE", "INCREMENT", "INDEX", "INNER",
    "INSERT", "IS", "ISOLATION", "JOIN", "KEY", "LAST", "LEADING", "LEFT", "LENGTH", "LEVEL", "LIKE", "LOCK",
    "MATCHED", "MATCHING", "MERGE", "MODULE_NAME", "NAME", "NAMES", "NATURAL", "NO", "NOT", "NULL", "NULLS", "OF",
    "ON", "ONLY", "OPTION", "OR", "ORDER", "OUTER", "OVER", "OVERRIDING", "PACKAGE", "PAGE", "PAGES", "PAGE_SIZE",
    "PARAMETER", "PARTITION", "PASSWORD", "PLAN", "PRESERVE", "PRIMARY", "PRIVILEGES", "PROCEDURE", "PROTECTED",
    "PUBLIC", "READ", "RECREATE", "REFERENCES", "RELEASE", "RESTART", "RESTRICT", "RETAIN", "RETURNING", "REVOKE",
    "RIGHT", "ROLE", "ROLLBACK", "ROWS", "SAVEPOINT", "SCHEMA", "SECURITY", "SELECT", "SEQUENCE", "SET", "SHADOW",
    "SHARED", "SINGULAR", "SIZE", "SKIP", "SNAPSHOT", "SOME", "SORT", "SOURCE", "SQL", "START", "STARTING",
    "STATISTICS", "SUB_TYPE", "SYSTEM", "TABLE", "TEMPORARY", "TO", "TRAILING", "TRIGGER", "TYPE", "UNCOMMITTED",
    "UNION", "UNIQUE", "UPDATE", "UPDATE_OR_INSERT", "USER", "USING", "VALUE", "VALUES", "VIEW", "WAIT", "WITH",
    "WORK", "WRITE", "RDB$DB_KEY", "RDB$RECORD_VERSION", "DIALECT", "COMPUTED_BY", "INVOKER", "DEFINER", "OWNER"};

// Words styled as data types.
const char* const kDataTypes[] = {"BIGINT", "BLOB", "BOOLEAN", "CHAR", "CSTRING", "DATE", "DECIMAL", "DOUBLE",
                                  "FLOAT", "INT", "INT64", "INTEGER", "NATIONAL", "NCHAR", "NUMERIC", "PRECISION",
                                  "REAL", "SEGMENT", "SMALLINT", "TIME", "TIMESTAMP", "VARCHAR", "VARYING"};

// Built-in function names. They are matched as plain words, whether or not a parenthesis follows.
const char* const kFunctions[] = {
    "ABS", "ACOS", "ASCII_CHAR", "ASCII_VAL", "ASIN", "ATAN", "ATAN2", "AVG", "BIN_AND", "BIN_NOT", "BIN_OR",
    "BIN_SHL", "BIN_SHR", "BIN_XOR", "BIT_LENGTH", "CAST", "CEIL", "CEILING", "CHAR_LENGTH", "CHARACTER_LENGTH",
    "CHAR_TO_UUID", "COALESCE", "CORR", "COS", "COSH", "COT", "COUNT", "COVAR_POP", "COVAR_SAMP", "CURRENT_CONNECTION",
    "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER",
    "DATEADD", "DATEDIFF", "DECODE", "DENSE_RANK", "EXP", "EXTRACT", "FIRST_VALUE", "FLOOR", "GEN_ID", "GEN_UUID",
    "HASH", "IIF", "LAG", "LAST_VALUE", "LEAD", "LIST", "LN", "LOG", "LOG10", "LOWER", "LPAD", "MAX", "MAXVALUE",
    "MIN", "MINVALUE", "MOD", "NEXT", "NTH_VALUE", "NULLIF", "OCTET_LENGTH", "OVERLAY", "PI", "PLACING", "POSITION",
    "POWER", "RAND", "RANK", "RDB$GET_CONTEXT", "RDB$SET_CONTEXT", "REPLACE", "REVERSE", "ROUND", "ROW_NUMBER",
    "RPAD", "SIGN", "SIN", "SINH", "SQRT", "STDDEV_POP", "STDDEV_SAMP", "SUBSTRING", "SUM", "TAN", "TANH", "TRIM",
    "TRUNC", "UPPER", "UUID_TO_CHAR", "VAR_POP", "VAR_SAMP", "WEEK", "WEEKDAY", "YEARDAY", "YEAR", "MONTH", "DAY",
    "HOUR", "MINUTE", "SECOND", "MILLISECOND"};

// Words styled as PSQL words.
const char* const kPsqlWords[] = {"AUTONOMOUS", "BEGIN", "BREAK", "CLOSE", "CONTINUE", "CURSOR", "DECLARE",
                                  "DELETING", "DO", "ELSE", "END", "EXECUTE", "EXIT", "FETCH", "FOR", "GDSCODE",
                                  "IF", "IN", "INSERTING", "INTO", "LEAVE", "NEW", "OLD", "OPEN", "OUT",
                                  "POST_EVENT", "RETURNS", "RETURNING_VALUES", "ROW_COUNT", "SQLCODE", "SQLSTATE",
                                  "STATEMENT", "SUSPEND", "THEN", "TRANSACTION", "UPDATING", "VARIABLE", "WHEN",
                                  "WHILE"};

// Words styled as exceptions.
const char* const kExceptions[] = {"EXCEPTION"};

// Script statements and directives. TokenStyle keeps this style even for Variable and Directive
// tokens, so "$IFDEF" and ":BLOB" stay script words.
const char* const kScriptWords[] = {"TERM", "INPUT", "AUTODDL", "$IFDEF", "$IFNDEF", "$IFCHECK", "$IFNCHECK",
                                    "$ENDIF", ":BLOB"};

// A function-local static, built once on first use and shared by all highlighters.
const std::unordered_map<std::string, int>& FixedWords()
{
    static const auto words = [] {
        std::unordered_map<std::string, int> w;
        auto add = [&w](const auto& list, int style) {
            for (const char* word : list)
                w[word] = style;
        };
        add(kKeywords, TSqlHighlighter::sKeyword);
        add(kDataTypes, TSqlHighlighter::sDataType);
        add(kFunctions, TSqlHighlighter::sFunction);
        add(kPsqlWords, TSqlHighlighter::sPsql);
        add(kExceptions, TSqlHighlighter::sException);
        add(kScriptWords, TSqlHighlighter::sScriptWord);
        return w;
    }();
    return words;
}

QFont PaneFont(bool bold = false)
{
    // Every style uses this monospaced font. Only the bold flag varies.
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(13 * 72.0 / 96.0); // 13 pixels at 96 dpi; Scintilla takes points
    f.setBold(bold);
    return f;
}

} // namespace

TSqlHighlighter::TSqlHighlighter(QObject* parent) : QsciLexerCustom(parent) {}

QString TSqlHighlighter::description(int style) const
{
    // Indexed by TStyle and sized sStyleCount, so each new style needs a name added here in enum
    // order.
    static const char* const names[sStyleCount] = {"Default", "Comment", "Keyword", "Data type", "Function",
                                                   "PSQL word", "Exception", "Package", "Number", "String",
                                                   "Script statement", "Table name", "Variable", "Identifier",
                                                   "Symbol"};
    // An unknown style number gives an empty string.
    return style >= 0 && style < sStyleCount ? QString::fromLatin1(names[style]) : QString();
}

QColor TSqlHighlighter::defaultColor(int style) const
{
    switch (style) {
    case sComment:
        return QColor(0x80, 0x80, 0x80);
    case sKeyword:
    case sDataType:
    case sFunction:
    case sPsql:
    case sException:
        // All five word classes share this colour and differ only in their names.
        return QColor(0x00, 0x00, 0x80);
    case sPackage:
        return QColor(0xFF, 0x00, 0x00);
    case sNumber:
    case sString:
        return QColor(0x00, 0x80, 0x00);
    case sScriptWord:
        return QColor(0xFF, 0x00, 0xFF);
    case sTableName:
        return QColor(128, 0, 255);
    default:
        return QColor(0, 0, 0);
    }
}

QColor TSqlHighlighter::defaultPaper(int style) const
{
    switch (style) {
    case sScriptWord:
        return QColor(0xE0, 0xE0, 0xE0); // the inactive caption text colour
    case sVariable:
        return QColor(0xF0, 0xF0, 0xF0); // the menu colour
    default:
        return QColor(0xFF, 0xFF, 0xFF);
    }
}

QFont TSqlHighlighter::defaultFont(int style) const
{
    // Only table names are bold.
    return PaneFont(style == sTableName);
}

const char* TSqlHighlighter::wordCharacters() const
{
    // '$' counts as a word character, so words such as RDB$DB_KEY are selected as one word.
    return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$";
}

void TSqlHighlighter::setEditor(QsciScintilla* editor)
{
    // Drops the old pane's connections to this lexer, so edits in a pane it no longer styles stop
    // moving validEnd_ and dirtyEnd_.
    if (QsciScintilla* old = this->editor())
        disconnect(old, nullptr, this, nullptr);
    QsciLexerCustom::setEditor(editor);
    if (editor)
        connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
                [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                    Modified(position, type, length);
                });
}

void TSqlHighlighter::Modified(int position, int type, int length)
{
    // Only the before-insert and before-delete notifications are used. Their position and length
    // refer to the text as it was before the change.
    if (!(type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE)))
        return;
    std::int64_t styledEnd = editor()->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    bool insert = type & QsciScintillaBase::SC_MOD_BEFOREINSERT;
    // Maps an old position to its new one. An insertion moves positions strictly after it by
    // length. A deletion of [position, position+length) moves later positions back by length and
    // pulls positions inside it onto position. For example, deleting 5 at 10 gives 20→15, 12→10
    // and 8→8.
    auto shift = [&](std::int64_t p) -> std::int64_t {
        if (insert)
            return position < p ? p + length : p;
        if (position + length <= p)
            return p - length;
        return position < p ? position : p;
    };
    // With no change pending, everything styled so far is valid; with one
    // pending, only what lies after it.
    const bool pending = dirtyEnd_ > styledEnd;
    validEnd_ = shift(pending ? validEnd_ : std::max(validEnd_, styledEnd));
    // The changed text ends after the inserted bytes, or at the deletion point for a deletion.
    const std::int64_t changeEnd = insert ? position + length : position;
    // dirtyEnd_ never passes validEnd_. For example, with nothing pending, styledEnd 100 and
    // validEnd_ 0, inserting 3 at 40 gives validEnd_ 103 and dirtyEnd_ min(43, 103) = 43.
    dirtyEnd_ = std::min(pending ? std::max(shift(dirtyEnd_), changeEnd) : changeEnd, validEnd_);
}

int TSqlHighlighter::TokenStyle(std::string_view line, const TSqlToken& token, std::string& word) const
{
    // Every token kind except words, variables and directives has a fixed style. Those three are
    // looked up by their upper-cased text.
    switch (token.Kind) {
    case TSqlTokenKind::Blank:
        return sDefault;
    case TSqlTokenKind::Comment:
        return sComment;
    case TSqlTokenKind::String:
        return sString;
    case TSqlTokenKind::QuotedName:
        return sIdentifier;
    case TSqlTokenKind::Number:
        return sNumber;
    case TSqlTokenKind::Symbol:
        return sSymbol;
    case TSqlTokenKind::Word:
    case TSqlTokenKind::Variable:
    case TSqlTokenKind::Directive:
        break;
    }
    const std::string_view bytes = line.substr(token.Start, token.End - token.Start);
    // A token with bytes ≥ 0x80 is treated as UTF-8 and converted to Windows-1250 before
    // upper-casing, so it can match the Windows-1250 table names. Plain ASCII skips the
    // conversion.
    const bool high = std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    word = high ? AnsiUpperCase(Utf8ToCp1250(bytes)) : AnsiUpperCase(bytes);
    const int style = WordStyle(word);
    // A variable or directive is a script word only if its text is in the script word list.
    // Otherwise variables get sVariable and directives get sIdentifier, whatever a keyword list
    // says.
    if (token.Kind == TSqlTokenKind::Variable && style != sScriptWord)
        return sVariable;
    if (token.Kind == TSqlTokenKind::Directive && style != sScriptWord)
        return sIdentifier;
    return style;
}

int TSqlHighlighter::WordStyle(const std::string& upperWord) const
{
    // Fixed words win over table names, so a table named like a keyword is styled as the keyword.
    const auto& fixed = FixedWords();
    if (auto it = fixed.find(upperWord); it != fixed.end())
        return it->second;
    if (tableNames_.count(upperWord))
        return sTableName;
    return sIdentifier;
}

void TSqlHighlighter::SetTableNames(const std::vector<std::string>& names)
{
    // Upper-casing merges names that differ only in case, as well as duplicates.
    std::unordered_set<std::string> upper;
    for (const auto& name : names)
        upper.insert(AnsiUpperCase(name));
    // An unchanged set returns early, which avoids restyling the whole pane.
    if (upper == tableNames_)
        return;
    tableNames_ = std::move(upper);
    Invalidate();
}

void TSqlHighlighter::Invalidate()
{
    // With both bounds at zero, no old style is kept, and the next pass restyles until it reaches
    // the requested end.
    validEnd_ = 0;
    dirtyEnd_ = 0;
    if (QsciScintilla* e = editor()) {
        // Setting the styling position to 0 makes the pane ask for styling again from the start.
        // The viewport update repaints the visible part.
        e->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0ul, 0l);
        e->viewport()->update();
    }
}

void TSqlHighlighter::styleText(int start, int end)
{
    QsciScintilla* e = editor();
    if (!e || end <= start)
        return;
    using B = QsciScintillaBase;
    // Clamps stop, the end of the line holding end - 1, to the document length, because for the
    // last line POSITIONFROMLINE gives no position within the text.
    const std::int64_t length = e->SendScintilla(B::SCI_GETLENGTH);
    long line = e->SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine = e->SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end - 1));
    std::int64_t stop = e->SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
    if (stop < 0 || stop > length)
        stop = length;
    // A single pointer covers the whole range. Each line is then a view into it, read before any
    // styles are set.
    const auto* text = reinterpret_cast<const unsigned char*>(
        e->SendScintilla(B::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(stop - start)));
    if (!text)
        return;
    auto state = static_cast<TSqlLineState>(
        line > 0 ? e->SendScintilla(B::SCI_GETLINESTATE, static_cast<unsigned long>(line - 1)) : 0);
    startStyling(start);

    std::int64_t pos = start;
    while (pos < stop) {
        // Each line is lexed on its own and ends at the next line's start, or at stop.
        std::int64_t next = e->SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        if (next < 0 || next > stop)
            next = stop;
        const std::string_view lineText(reinterpret_cast<const char*>(text + (pos - start)),
                                        static_cast<std::size_t>(next - pos));
        state = LexLine(lineText, state, tokens_);
        for (const TSqlToken& token : tokens_)
            setStyling(static_cast<int>(token.End - token.Start), TokenStyle(lineText, token, word_));
        // Counts the bytes actually lexed, so a caller can check that an edit restyled only a few
        // lines.
        StyledBytes += lineText.size();
        // The old state is read before it is overwritten, so the two can be compared below.
        const int old = static_cast<int>(e->SendScintilla(B::SCI_GETLINESTATE, static_cast<unsigned long>(line)));
        e->SendScintilla(B::SCI_SETLINESTATE, static_cast<unsigned long>(line), static_cast<long>(state));
        pos = next;
        ++line;
        if (pos >= dirtyEnd_) {
            // Past the change: a line that ends as it ended before leaves
            // the styles after it as they were.
            if (state == old && pos < stop && stop <= validEnd_) {
                dirtyEnd_ = 0;
                // Moves the styled end to stop without restyling the rest, so the pane treats the
                // range as styled.
                startStyling(static_cast<int>(stop));
                return;
            }
        }
    }
    // If the pass got past the change, the pending change is cleared and the styles up to stop
    // count as valid. Otherwise dirtyEnd_ stays, so a later call carries on past it.
    if (stop >= dirtyEnd_) {
        dirtyEnd_ = 0;
        validEnd_ = std::max(validEnd_, stop);
    }
}

} // namespace krk
