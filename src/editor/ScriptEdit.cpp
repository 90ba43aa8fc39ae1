/*
 * A QScintilla editor that shows its text as UTF-8 and trades Windows-1250 bytes with its callers
 * through Bytes, SetBytes and LineBytes. Keys, input-method commits, pastes and drops all pass
 * through Admitted, which drops any character Windows-1250 cannot hold and emits Refused. Markers
 * share one numbering: bookmarks, the error arrow, background colours allotted one per colour on
 * first use, and the check's two signs. Each text change reaches TextModified through
 * SCN_MODIFIED, which widens the gutter and recolours the touched lines. SetLineNotes places the
 * check's signs in batches over several event-loop rounds, and notesRound_ drops the batches of an
 * earlier call.
 */
#include "editor/ScriptEdit.h"

#include "editor/SqlHighlighter.h"
#include "support/Text.h"

#include <QTimer>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QFont>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>
#include <optional>
#include <string_view>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

namespace krk {

namespace {

using B = QsciScintillaBase;

// Marker numbers index bits of Scintilla's 32-bit marker masks, so each range below must stay
// distinct for the masks built from them to be right.
constexpr int kBookmarkMarkers = 10;       // 0..9: the ten bookmarks
constexpr int kErrorMarker = 10;
constexpr int kFirstColourMarker = 11;     // 11..24: line backgrounds
constexpr int kLastColourMarker = 24;
// The check's signs; markers 25..31 would be the fold margin's, which the
// panes do not have. A higher number is drawn over a lower one: on a line
// with both, the error's sign and squiggle are the ones seen.
constexpr int kNoteWarningMarker = 25;
constexpr int kNoteErrorMarker = 26;
// The error squiggle and the two note squiggles use separate indicators, so clearing one kind
// leaves the others standing.
constexpr int kErrorIndicator = 8;
constexpr int kNoteWarningIndicator = 9;
constexpr int kNoteErrorIndicator = 10;
// Margin 0 holds the line numbers; this margin holds bookmarks, the error arrow and the check's
// signs.
constexpr int kSymbolMargin = 1;

// The set of characters that bytes 0x80..0xFF decode to is built on the first call only; ASCII is
// always held.
bool Cp1250Holds(char32_t c)
{
    static const std::u32string held = [] {
        std::u32string t;
        for (int b = 0x80; b < 0x100; ++b)
            t += Cp1250ToUnicode(static_cast<unsigned char>(b));
        return t;
    }();
    return c < 0x80 || held.find(c) != std::u32string::npos;
}

// The UTF-8 text without the characters Windows-1250 lacks; those go to
// refused.
std::string KeepCp1250(std::string_view utf8, QString& refused)
{
    // Each loop pass takes one UTF-8 sequence from start to i. A sequence NextUtf8 cannot decode
    // is kept as it is. A decoded character outside Windows-1250 is listed once in refused, so
    // "aЖbЖ" keeps "ab" and refuses "Ж".
    std::string kept;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        std::optional<char32_t> c = NextUtf8(utf8, i);
        if (c && !Cp1250Holds(*c)) {
            const QString shown = QString::fromUtf8(utf8.data() + start, static_cast<qsizetype>(i - start));
            if (!refused.contains(shown))
                refused += shown;
        } else {
            kept.append(utf8.substr(start, i - start));
        }
    }
    return kept;
}

QFont MakeFont(const char* family, int pixels, QFont::StyleHint hint)
{
    // Scintilla takes point sizes: the pixel heights of the design at 96 dpi.
    QFont f(QString::fromLatin1(family));
    f.setStyleHint(hint);
    // A 13-pixel design height becomes 13 * 72 / 96 = 9.75 points.
    f.setPointSizeF(pixels * 72.0 / 96.0);
    return f;
}

} // namespace

TScriptEdit::TScriptEdit(TKind kind, QWidget* parent) : QsciScintilla(parent), kind_(kind)
{
    // UTF-8 mode is set before any text arrives, since the pane's bytes are read as UTF-8
    // everywhere.
    setUtf8(true);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    const QFont text = MakeFont("Courier New", 13, QFont::Monospace);
    setFont(text);
    if (kind == TKind::Script) {
        highlighter_ = new TSqlHighlighter(this);
        setLexer(highlighter_);
    }
    gutterFont_ = kind == TKind::Template ? MakeFont("Terminal", 11, QFont::Monospace)
                                          : MakeFont("Tahoma", 11, QFont::SansSerif);
    setMarginsFont(gutterFont_);
    setMarginLineNumbers(0, true);
    setMarginType(kSymbolMargin, SymbolMargin);
    setMarginWidth(kSymbolMargin, kind == TKind::Script ? 14 : 0);
    // ((1 << 11) - 1) covers bookmarks 0..9 and the error marker 10; colour markers 11..24 stay
    // off this margin, because Background markers only paint the line.
    setMarginMarkerMask(kSymbolMargin,
                        ((1 << (kErrorMarker + 1)) - 1) | (1 << kNoteErrorMarker) | (1 << kNoteWarningMarker));
    for (int m = 0; m < kBookmarkMarkers; ++m)
        markerDefine(Bookmark, m);
    // Marker -1 sets the bookmarks' colour on every marker, so the error marker's own colours must
    // come after this line.
    setMarkerBackgroundColor(QColor(0x20, 0x60, 0xC0), -1);
    markerDefine(RightArrow, kErrorMarker);
    setMarkerBackgroundColor(QColor(0xE0, 0x00, 0x00), kErrorMarker);
    setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), kErrorMarker);
    SendScintilla(SCI_INDICSETSTYLE, kErrorIndicator, INDIC_SQUIGGLE);
    SendScintilla(SCI_INDICSETFORE, kErrorIndicator, QColor(0xE0, 0x00, 0x00));
    // The check's signs are 12-pixel images of the style's standard message-box icons.
    const int sign = 12;
    markerDefine(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(sign, sign).toImage(), kNoteErrorMarker);
    markerDefine(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(sign, sign).toImage(), kNoteWarningMarker);
    SendScintilla(SCI_INDICSETSTYLE, kNoteErrorIndicator, INDIC_SQUIGGLE);
    SendScintilla(SCI_INDICSETFORE, kNoteErrorIndicator, QColor(0xE0, 0x00, 0x00));
    SendScintilla(SCI_INDICSETSTYLE, kNoteWarningIndicator, INDIC_SQUIGGLE);
    SendScintilla(SCI_INDICSETFORE, kNoteWarningIndicator, QColor(0xE0, 0xA0, 0x00));

    setAutoIndent(true);
    setIndentationsUseTabs(false);      // tabs to spaces
    setTabIndents(true);                // smart tabs
    setBackspaceUnindents(true);        // smart tab delete
    setTabWidth(kind == TKind::Script ? 2 : 8);
    setCaretLineVisible(false);
    setWrapMode(WrapNone);
    setEolMode(EolWindows);
    // Virtual space lets a rectangular selection reach past the ends of shorter lines.
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION);
    // Home goes to the first non-blank only in the script pane.
    if (kind != TKind::Script)
        SendScintilla(SCI_ASSIGNCMDKEY, SCK_HOME, SCI_HOME);
    // The horizontal bar appears when a line is wider than the pane.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    // Every pane starts read-only; SetBytes keeps whatever read-only state it finds.
    setReadOnly(true);
    SetScrollBars(2);
    // gutterDigits_ starts at 0, so this first call always sets the line-number margin's width.
    UpdateGutterWidth();

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                TextModified(position, type, length, linesAdded);
            });
}

// SendScintilla is not const, hence the cast. The character pointer gives the whole document as
// one buffer of SCI_GETLENGTH bytes, and a null pointer yields an empty text.
std::string TScriptEdit::Bytes() const
{
    auto* self = const_cast<TScriptEdit*>(this);
    long length = self->SendScintilla(SCI_GETLENGTH);
    const char* text = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    return Utf8ToCp1250(std::string_view(text ? text : "", text ? static_cast<std::size_t>(length) : 0));
}

void TScriptEdit::SetBytes(const std::string& bytes)
{
    const std::string utf8 = Cp1250ToUtf8(bytes);
    bool readOnly = isReadOnly();
    // Scintilla refuses to clear or append in a read-only document, so the flag is lifted for the
    // load and then put back.
    setReadOnly(false);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    setReadOnly(readOnly);
    // Undo history is emptied after the append, so loading a step cannot itself be undone.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0);
    setModified(false);
    forcedChange_ = false;
    MarkErrorLine(0);
    if (!notesSet_.empty())
        SetLineNotes({});
    UpdateGutterWidth();
    if (lineColours_)
        ApplyLineColours(0, lines() - 1);
}

std::string TScriptEdit::LineBytes(int line) const
{
    auto* self = const_cast<TScriptEdit*>(this);
    // For a line past the end Scintilla answers a negative start, and the result is empty.
    long start = self->SendScintilla(SCI_POSITIONFROMLINE, line);
    long end = self->SendScintilla(SCI_GETLINEENDPOSITION, line);
    if (start < 0 || end < start)
        return {};
    const char* text = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETRANGEPOINTER, start, end - start));
    return text ? Utf8ToCp1250(std::string_view(text, static_cast<std::size_t>(end - start))) : std::string();
}

void TScriptEdit::ClearAll()
{
    // Marker number -1 deletes every marker, bookmarks included, before the text goes.
    markerDeleteAll(-1);
    SetBytes({});
}

bool TScriptEdit::Changed() const
{
    // forcedChange_ lets a caller mark the pane changed without any edit; either flag alone counts
    // as changed.
    return forcedChange_ || isModified();
}

void TScriptEdit::SetChanged(bool changed)
{
    // SetChanged(true) leaves the editor's own modified flag alone; false clears both.
    forcedChange_ = changed;
    if (!changed)
        setModified(false);
}

void TScriptEdit::SetScrollBars(int setting)
{
    // Only the low two bits count: 3 shows both bars, 2 only the vertical one, 1 only the
    // horizontal one.
    scrollBars_ = setting & 3;
    SendScintilla(SCI_SETVSCROLLBAR, (scrollBars_ & 2) ? 1 : 0);
    SendScintilla(SCI_SETHSCROLLBAR, (scrollBars_ & 1) ? 1 : 0);
}

TCaretPos TScriptEdit::Caret() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    // Scintilla counts from 0 and callers from 1; the column comes first.
    return {index + 1, line + 1};
}

void TScriptEdit::SetCaret(TCaretPos caret)
{
    // Values below 1 clamp to the first line or column, and a line past the end goes to the last
    // line.
    int line = std::max(caret.Line, 1) - 1;
    int column = std::max(caret.Column, 1) - 1;
    if (line >= lines())
        line = std::max(lines() - 1, 0);
    // The column counts characters: a Polish letter is two bytes in the pane.
    column = std::min(column, static_cast<int>(SendScintilla(SCI_COUNTCHARACTERS,
                                                             SendScintilla(SCI_POSITIONFROMLINE, line),
                                                             SendScintilla(SCI_GETLINEENDPOSITION, line))));
    setCursorPosition(line, column);
    ensureCursorVisible();
}

void TScriptEdit::SetLineColourRule(TLineColourRule rule)
{
    // A new rule clears the old colour markers. colourMarkers_ keeps its colour-to-marker table,
    // so a colour keeps its marker across rules.
    lineColours_ = std::move(rule);
    for (int m = kFirstColourMarker; m <= kLastColourMarker; ++m)
        markerDeleteAll(m);
    if (lineColours_)
        ApplyLineColours(0, lines() - 1);
}

void TScriptEdit::ApplyLineColours(int first, int last)
{
    // The mask is bits 11..24: (1 << 25) - 1 with the low eleven bits removed.
    const unsigned mask = ((1u << (kLastColourMarker + 1)) - 1) & ~((1u << kFirstColourMarker) - 1);
    for (int line = std::max(first, 0); line <= last && line < lines(); ++line) {
        std::optional<QColor> colour = lineColours_(LineBytes(line));
        unsigned present = static_cast<unsigned>(markersAtLine(line)) & mask;
        int wanted = -1;
        if (colour) {
            auto it = colourMarkers_.find(colour->rgb());
            // The first colour seen takes marker 11, the next 12, up to 24. After 14 colours a new
            // colour finds no marker, and its lines stay plain.
            if (it == colourMarkers_.end() && kFirstColourMarker + colourMarkers_.size() <= kLastColourMarker) {
                int marker = kFirstColourMarker + static_cast<int>(colourMarkers_.size());
                markerDefine(Background, marker);
                setMarkerBackgroundColor(*colour, marker);
                it = colourMarkers_.insert(colour->rgb(), marker);
            }
            if (it != colourMarkers_.end())
                wanted = it.value();
        }
        // A line that already holds exactly the wanted marker, or no colour marker when none is
        // wanted, needs no change.
        if (present == (wanted < 0 ? 0u : 1u << wanted))
            continue;
        // Deleted lines leave their markers on the line that takes their
        // place, as many as there were: each goes.
        for (int m = kFirstColourMarker; m <= kLastColourMarker; ++m)
            while (static_cast<unsigned>(markersAtLine(line)) & (1u << m))
                markerDelete(line, m);
        if (wanted >= 0)
            markerAdd(line, wanted);
    }
}

void TScriptEdit::TextModified(int position, int type, int, int linesAdded)
{
    // Marker and indicator changes also arrive here; only inserted or deleted text can change
    // gutter width or colours.
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    if (linesAdded != 0)
        UpdateGutterWidth();
    if (lineColours_) {
        int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, position));
        ApplyLineColours(line, line + std::max(linesAdded, 0));
    }
}

// What is typed, pasted or dropped must survive the save byte for byte: a
// character without a Windows-1250 byte is refused, not stored as "?".
QString TScriptEdit::Admitted(const QString& text) const
{
    const std::string utf8 = text.toStdString();
    QString refused;
    const std::string kept = KeepCp1250(utf8, refused);
    // Text with nothing refused comes back unchanged. Otherwise Refused lists each left-out
    // character once, and the kept part is returned.
    if (refused.isEmpty())
        return text;
    emit const_cast<TScriptEdit*>(this)->Refused(
        QStringLiteral("Pominięto znaki, których nie ma w kodowaniu Windows-1250: ") + refused);
    return QString::fromStdString(kept);
}

QByteArray TScriptEdit::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    const QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    // Pasted and dropped text passes the same filter as typed text.
    return Admitted(QString::fromUtf8(text)).toUtf8();
}

void TScriptEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString admitted = Admitted(event->commitString());
    // The filtered commit keeps the event's replacement range, so an input method's pending
    // composition is still replaced.
    if (admitted != event->commitString())
        event->setCommitString(admitted, event->replacementStart(), event->replacementLength());
    QsciScintilla::inputMethodEvent(event);
}

void TScriptEdit::UpdateGutterWidth()
{
    // The gutter grows with the number of lines, two digits at least.
    int digits = 2;
    // One digit is added per power of ten from 100 up: 99 lines need 2 digits, 100 need 3 and 1234
    // need 4.
    for (int n = lines(); n >= 100; n /= 10)
        ++digits;
    // The margin is resized only when the digit count changes, not on every added line.
    if (digits == gutterDigits_)
        return;
    gutterDigits_ = digits;
    const int offset = kind_ == TKind::Template ? 0 : 8;
    setMarginWidth(0, QFontMetrics(gutterFont_).horizontalAdvance(QString(digits, QLatin1Char('9'))) + offset + 6);
}

void TScriptEdit::MarkErrorLine(int line)
{
    // The old arrow and squiggle are removed before the new ones go on, so at most one line is
    // marked.
    markerDeleteAll(kErrorMarker);
    SendScintilla(SCI_SETINDICATORCURRENT, kErrorIndicator);
    SendScintilla(SCI_INDICATORCLEARRANGE, 0, SendScintilla(SCI_GETLENGTH));
    errorLine_ = 0;
    if (line < 1 || line > lines())
        return;
    errorLine_ = line;
    markerAdd(line - 1, kErrorMarker);
    long start = SendScintilla(SCI_POSITIONFROMLINE, line - 1);
    long end = SendScintilla(SCI_GETLINEENDPOSITION, line - 1);
    // The squiggle spans at least one position, so an empty line still shows it.
    SendScintilla(SCI_INDICATORFILLRANGE, start, std::max(end - start, 1l));
    SetCaret({1, line});
}

void TScriptEdit::SetLineNotes(const std::vector<TLineNote>& notes)
{
    // While typing the result mostly stays the same: the signs stand.
    auto same = [](const TLineNote& a, const TLineNote& b) {
        return a.Line == b.Line && a.Error == b.Error && a.Text == b.Text;
    };
    // An unchanged list is skipped only when every in-range note still has its sign. A sign lost
    // with a deleted line forces a full redraw.
    if (notes.size() == notesSet_.size() && std::equal(notes.begin(), notes.end(), notesSet_.begin(), same) &&
        std::all_of(notes.begin(), notes.end(), [this](const TLineNote& n) {
            return n.Line < 1 || n.Line > lines() || LineNoteSigns(n.Line) & (n.Error ? 1 : 2);
        }))
        return;
    notesSet_ = notes;
    // Raising the round cancels the batches still pending from the previous call.
    ++notesRound_;
    const long events = SendScintilla(SCI_GETMODEVENTMASK);
    // Marker and indicator notifications are masked while the old signs go, so the removals do not
    // run TextModified.
    SendScintilla(SCI_SETMODEVENTMASK, events & ~(SC_MOD_CHANGEMARKER | SC_MOD_CHANGEINDICATOR));
    // Line by line where signs are: a long step has few of them.
    const int signs = (1 << kNoteErrorMarker) | (1 << kNoteWarningMarker);
    // A line with several findings holds as many signs, and one delete
    // takes one of them.
    for (int line = markerFindNext(0, signs); line >= 0; line = markerFindNext(line + 1, signs))
        while (markersAtLine(line) & signs) {
            markerDelete(line, kNoteErrorMarker);
            markerDelete(line, kNoteWarningMarker);
        }
    const long length = SendScintilla(SCI_GETLENGTH);
    for (int indicator : {kNoteErrorIndicator, kNoteWarningIndicator}) {
        SendScintilla(SCI_SETINDICATORCURRENT, indicator);
        SendScintilla(SCI_INDICATORCLEARRANGE, 0, length);
    }
    SendScintilla(SCI_SETMODEVENTMASK, events);
    // The marker handles belong to signs just deleted, so the handle list is rebuilt from the
    // first note.
    notes_.clear();
    AddLineNotes(0);
}

void TScriptEdit::AddLineNotes(std::size_t from)
{
    // Thousands of signs at once would hold up typing: a few hundred a round
    // of the event loop, the rest in the next rounds unless new notes came.
    constexpr std::size_t kNotesPerRound = 400;
    // With 1000 notes, notes 0..399 go on now, 400..799 in the next round and 800..999 in the one
    // after.
    const std::size_t to = std::min(from + kNotesPerRound, notesSet_.size());
    // The marks change no text: nobody needs a notice of each.
    const long events = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, events & ~(SC_MOD_CHANGEMARKER | SC_MOD_CHANGEINDICATOR));
    const int count = lines();
    for (std::size_t i = from; i < to; ++i) {
        const TLineNote& note = notesSet_[i];
        if (note.Line < 1 || note.Line > count)
            continue;
        const int line = note.Line - 1;
        // The marker handle is kept rather than the line, so LineNoteText finds where the note's
        // line has moved after edits.
        notes_.push_back({markerAdd(line, note.Error ? kNoteErrorMarker : kNoteWarningMarker), note.Text});
        const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
        SendScintilla(SCI_SETINDICATORCURRENT, note.Error ? kNoteErrorIndicator : kNoteWarningIndicator);
        SendScintilla(SCI_INDICATORFILLRANGE, start, std::max(end - start, 1l));
    }
    SendScintilla(SCI_SETMODEVENTMASK, events);
    // Notifications were masked while the marks went on, so the viewport is repainted by hand.
    viewport()->update();
    if (to < notesSet_.size())
        QTimer::singleShot(0, this, [this, to, round = notesRound_] {
            // A batch runs only if no SetLineNotes came after it was scheduled.
            if (round == notesRound_)
                AddLineNotes(to);
        });
}

QString TScriptEdit::LineNoteText(int line) const
{
    QStringList texts;
    for (const TNoteMark& note : notes_)
        if (const_cast<TScriptEdit*>(this)->SendScintilla(SCI_MARKERLINEFROMHANDLE, note.Handle) == line - 1)
            texts << note.Text;
    return texts.join(QLatin1Char('\n'));
}

int TScriptEdit::LineNoteSigns(int line) const
{
    const unsigned markers = static_cast<unsigned>(const_cast<TScriptEdit*>(this)->markersAtLine(line - 1));
    // Error marker 26 becomes bit 1 and warning marker 25 becomes bit 2.
    return ((markers >> kNoteErrorMarker) & 1) | (((markers >> kNoteWarningMarker) & 1) << 1);
}

int TScriptEdit::LineAt(const QPoint& point) const
{
    auto* self = const_cast<TScriptEdit*>(this);
    const long height = self->SendScintilla(SCI_TEXTHEIGHT, 0);
    if (point.y() < 0 || height <= 0)
        return 0;
    const long visible = self->SendScintilla(SCI_GETFIRSTVISIBLELINE) + point.y() / height;
    const long line = self->SendScintilla(SCI_DOCLINEFROMVISIBLE, visible);
    return visible < self->SendScintilla(SCI_GETLINECOUNT) ? static_cast<int>(line) + 1 : 0;
}

bool TScriptEdit::viewportEvent(QEvent* event)
{
    // Over a line with findings, margin or text, their texts are the tooltip.
    if (event->type() == QEvent::ToolTip && !notes_.empty()) {
        // The point is in viewport coordinates, so the margins map to lines as the text does.
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = LineNoteText(LineAt(help->pos()));
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, viewport());
            return true;
        }
        // A line without notes hides any tooltip still shown, then lets the base class handle the
        // event.
        QToolTip::hideText();
    }
    return QsciScintilla::viewportEvent(event);
}

void TScriptEdit::focusOutEvent(QFocusEvent* event)
{
    QsciScintilla::focusOutEvent(event);
    // A menu or another window taking the activation is not leaving the
    // pane; only a move to another control of the window is.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit Exit();
}

namespace {

bool ChangesText(const QKeyEvent& event)
{
    // Ctrl+Tab changes no text, so it is the only combination of these keys that answers false.
    // Shift+Insert pastes, while Ctrl+Insert copies and is let through.
    const auto mods = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return !(mods & Qt::ControlModifier) || event.key() != Qt::Key_Tab;
    case Qt::Key_Insert:
        return mods == Qt::ShiftModifier;
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
    case Qt::Key_Y:
        if (mods & Qt::ControlModifier)
            return true;
        break;
    default:
        break;
    }
    // Any other key counts as a change when it types a printable character without Ctrl or Alt.
    return !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !event.text().isEmpty() && event.text().at(0).isPrint();
}

} // namespace

void TScriptEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // F1 is always consumed; only Ctrl+F1 emits ContextHelp, with the word at the caret.
    if (key == Qt::Key_F1) {
        if (mods == Qt::ControlModifier) {
            int line = 0, index = 0;
            getCursorPosition(&line, &index);
            emit ContextHelp(wordAtLineIndex(line, index));
        }
        event->accept();
        return;
    }
    // Ctrl+Shift+digit sets or clears a bookmark on the caret's line,
    // Ctrl+digit goes to it.
    int digit = -1;
    // With Shift held the Qt key on many layouts is the shifted symbol, while the native virtual
    // key stays the digit; the Qt key is the fallback.
    if (event->nativeVirtualKey() >= '0' && event->nativeVirtualKey() <= '9')
        digit = static_cast<int>(event->nativeVirtualKey()) - '0';
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        digit = key - Qt::Key_0;
    if (digit >= 0 && (mods == (Qt::ControlModifier | Qt::ShiftModifier) || mods == Qt::ControlModifier)) {
        int line = 0, index = 0;
        getCursorPosition(&line, &index);
        if (mods & Qt::ShiftModifier) {
            // Ctrl+Shift+digit first removes that bookmark wherever it is. It is then set on the
            // caret's line only if it was not already there, so pressing it twice on one line
            // clears it.
            int at = markerFindNext(0, 1 << digit);
            markerDelete(-1, digit);
            markerDeleteAll(digit);
            if (at != line)
                markerAdd(line, digit);
        } else if (int at = markerFindNext(0, 1 << digit); at >= 0) {
            setCursorPosition(at, 0);
            ensureLineVisible(at);
        }
        event->accept();
        return;
    }
    // A read-only pane consumes keys that would change text and emits ChangeRefused; navigation
    // and copying keys still pass.
    if (isReadOnly() && ChangesText(*event)) {
        emit ChangeRefused();
        event->accept();
        return;
    }
    if (!event->text().isEmpty() && !(mods & Qt::ControlModifier)) {
        const QString admitted = Admitted(event->text());
        // When some typed characters are refused, a copy of the event carrying only the admitted
        // text goes to the editor; if nothing is admitted the key is consumed.
        if (admitted != event->text()) {
            event->accept();
            if (admitted.isEmpty())
                return;
            QKeyEvent kept(event->type(), event->key(), event->modifiers(), admitted, event->isAutoRepeat());
            QsciScintilla::keyPressEvent(&kept);
            return;
        }
    }
    QsciScintilla::keyPressEvent(event);
}

void TScriptEdit::ReleaseKey(int key)
{
    // Both the primary and the alternate binding of each standard command are cleared when they
    // match the key.
    for (QsciCommand* c : standardCommands()->commands()) {
        if (c->key() == key)
            c->setKey(0);
        if (c->alternateKey() == key)
            c->setAlternateKey(0);
    }
}

} // namespace krk
