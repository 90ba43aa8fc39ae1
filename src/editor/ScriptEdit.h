#pragma once
// The one source editor of the program: the three panes of the main window
// and the templates window's memo. It holds the text as UTF-8 for the
// screen and hands Windows-1250 bytes in and out, byte for byte.

#include "editmodel/StepListModel.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>
#include <QMap>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace krk {

class TSqlHighlighter;

class TScriptEdit : public QsciScintilla {
    Q_OBJECT
public:
    // The option sets of the panes differ.
    enum class TKind { Script, Description, Comment, Template };

    explicit TScriptEdit(TKind kind, QWidget* parent = nullptr);

    TKind Kind() const { return kind_; }
    // The script pane's highlighter; null in the other panes.
    TSqlHighlighter* Highlighter() const { return highlighter_; }

    // The whole text as Windows-1250 bytes.
    std::string Bytes() const;
    // Replaces the whole text; clears undo history and the changed mark.
    void SetBytes(const std::string& bytes);
    // Bytes of one line (0-based) without its line end.
    std::string LineBytes(int line) const;
    // Empties text, bookmarks, undo history and the changed mark.
    void ClearAll();

    // The changed mark: set by editing or by SetChanged(true).
    bool Changed() const;
    void SetChanged(bool changed);

    // Vertical bit 2, horizontal bit 1.
    void SetScrollBars(int setting);
    // Drops the pane's own binding of key (a Qt key combination), so that a
    // menu shortcut with that key reaches the menu while the pane has the focus.
    void ReleaseKey(int key);
    int ScrollBars() const { return scrollBars_; }

    // The caret in 1-based column and line; (0, 0) goes to the start.
    TCaretPos Caret() const;
    void SetCaret(TCaretPos caret);

    // Per-line background: the rule gets a line's bytes and answers its
    // colour, or nothing for a plain line. Applied to every line now and to
    // the lines a change touches later.
    using TLineColourRule = std::function<std::optional<QColor>(const std::string& lineBytes)>;
    void SetLineColourRule(TLineColourRule rule);

    // The line an error names (1-based): marked in the margin and with a
    // squiggle under its text, the caret put at its start. 0 clears.
    void MarkErrorLine(int line);
    int ErrorLine() const { return errorLine_; }

    // A finding of the check on a line (1-based) of the text it was found in.
    struct TLineNote {
        int Line = 0;
        bool Error = false; // else a warning
        QString Text;
    };
    // Marks each note's line with an error or a warning sign in the margin
    // and a squiggle under its text; the texts are the line's tooltip. The
    // marks move with their lines while the text is edited; each call
    // replaces the marks of the last.
    void SetLineNotes(const std::vector<TLineNote>& notes);
    // The texts of the notes on a line (1-based) where it stands now, one a
    // line; empty for none.
    QString LineNoteText(int line) const;
    // The signs on a line (1-based): bit 1 an error, bit 2 a warning.
    int LineNoteSigns(int line) const;
    // The line (1-based) at a point of the viewport, margins included; 0
    // below the last line.
    int LineAt(const QPoint& point) const;

signals:
    // The pane lost the focus to another control of the program.
    void Exit();
    // Ctrl+F1, with the word at the caret.
    void ContextHelp(const QString& word);
    // Typed or pasted characters that Windows-1250 cannot hold were left
    // out; the message says which.
    void Refused(const QString& message);
    // A key that would change the text of a read-only pane.
    void ChangeRefused();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    bool viewportEvent(QEvent* event) override;

private:
    void ApplyLineColours(int first, int last);
    void UpdateGutterWidth();
    void TextModified(int position, int type, int length, int linesAdded);
    QString Admitted(const QString& text) const;
    void AddLineNotes(std::size_t from);

    TKind kind_;
    TSqlHighlighter* highlighter_ = nullptr;
    bool forcedChange_ = false;
    int scrollBars_ = 2;
    int gutterDigits_ = 0;
    int errorLine_ = 0;
    TLineColourRule lineColours_;
    struct TNoteMark {
        int Handle;
        QString Text;
    };
    std::vector<TNoteMark> notes_;
    std::vector<TLineNote> notesSet_; // as last given
    unsigned notesRound_ = 0;         // which SetLineNotes the pending signs belong to
    QMap<QRgb, int> colourMarkers_;
    QFont gutterFont_;
};

} // namespace krk
