#pragma once
// The script pane's colouring: Firebird's SQL and PSQL with the script
// language's own statements, and the project's table names in bold violet.
// Styling is incremental: after a change only the changed lines are styled
// again, and the old styles after them are kept as long as the lexer's
// state at the end of a line (comment, string, quoted name) is unchanged.

#include "editmodel/SqlLexer.h"

#include <Qsci/qscilexercustom.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace krk {

class TSqlHighlighter : public QsciLexerCustom {
    Q_OBJECT
public:
    enum TStyle : int {
        sDefault = 0,
        sComment,
        sKeyword,
        sDataType,
        sFunction,
        sPsql,
        sException,
        sPackage,
        sNumber,
        sString,
        sScriptWord, // the script language's statements and directives
        sTableName,
        sVariable,
        sIdentifier,
        sSymbol,
        sStyleCount
    };

    explicit TSqlHighlighter(QObject* parent = nullptr);

    const char* language() const override { return "SQL"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    const char* wordCharacters() const override;
    void styleText(int start, int end) override;
    void setEditor(QsciScintilla* editor) override;

    // Windows-1250 names; compared without regard to case. Restyles.
    void SetTableNames(const std::vector<std::string>& names);
    // Bytes styled since the counter was last cleared (benchmarks, tests).
    std::uint64_t StyledBytes = 0;

    // The style of one word (upper-case ASCII or Windows-1250 upper case).
    int WordStyle(const std::string& upperWord) const;

private:
    // `word` is scratch space for the upper-case word.
    int TokenStyle(std::string_view line, const TSqlToken& token, std::string& word) const;
    void Modified(int position, int type, int length);
    void Invalidate();

    std::unordered_set<std::string> tableNames_;
    // Kept between calls so that styling allocates nothing per keystroke.
    std::vector<TSqlToken> tokens_;
    std::string word_;
    // Styles before validEnd_ were right before the pending changes, the
    // text after dirtyEnd_ is unchanged: where a line after dirtyEnd_ ends in
    // its old state, the rest up to validEnd_ keeps its styles.
    std::int64_t validEnd_ = 0;
    std::int64_t dirtyEnd_ = 0;
};

} // namespace krk
