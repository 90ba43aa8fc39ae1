/*
 * Carries out the script pane's commands: find and replace across steps, conditional and check
 * directives, BLOB statements, case changes, selection modes, file insertion and the caret
 * position shown in the hint. Dialog hooks such as ShowInfo, ChooseDefinition and ChooseSqlFile
 * are std::function members set in the constructor, and commands reach the user only through them.
 * Every edit reads the pane through TScriptPaneText, computes a TTextEdit on its bytes and applies
 * it back. Writable guards each edit. The find and replace windows are created once, registered
 * and reused, and their settings are copied into LastFindText and the option fields before each
 * search or replace.
 */
#include "editor/ScriptCommands.h"

#include "editmodel/StepListModel.h"
#include "editor/FileDialogFolder.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/KrokownikWyborDefinicji.h"
#include "editor/frmMessageBox.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "editor/ScriptPaneText.h"
#include "editor/WindowRegistry.h"
#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/Messages.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>

#include <fstream>
#include <iterator>

namespace krk {

namespace {

// The whole file is read as raw bytes; nothing is returned when it cannot be opened or a read
// fails, while an empty file gives an empty string.
std::optional<std::string> ReadFileBytes(const QString& path)
{
    // encodeName gives the path in the local 8-bit file-name encoding that std::ifstream expects.
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

TScriptCommands::TScriptCommands(QWidget& owner, TScriptEdit& pane, TStepListModel& steps, TUpdateProject& project,
                                 TProjectStore& archive)
    : owner_(owner), pane_(pane), steps_(steps), project_(project), archive_(archive)
{
    ShowInfo = [](const std::string& text) { TfrmMessageBox::ShowInfoMessage(FromCp1250(text)); };
    // A hint reaches the screen only when the owner is a T_frmAncestor; otherwise it is dropped.
    ShowHint = [this](const std::string& text) {
        if (auto* frame = qobject_cast<T_frmAncestor*>(&owner_))
            frame->AppHint(FromCp1250(text));
    };
    // The caret place goes through ShowHint, so replacing ShowHint also moves where it appears.
    ShowCaretPlace = [this](const std::string& text) { ShowHint(text); };
    ChooseDefinition = [this](const std::vector<std::string>& names) {
        return T_frmKrokownikWyborDefinicji::ChooseDefinition(names, &owner_);
    };
    ChooseExternalFile = [this] {
        return ToCp1250(T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(archive_, true, &owner_));
    };
    ChooseSqlFile = [this] {
        QFileDialog dialog(&owner_, QString(), FileDialogFolder(archive_));
        dialog.setObjectName(QStringLiteral("dlgOpenSql"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Skrypty SQL (*.sql)"));
        dialog.setDefaultSuffix(QStringLiteral("sql"));
        // A cancelled dialog returns an empty path, which InsertFile treats as nothing chosen.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        RememberDialogFolder(dialog.selectedFiles().constFirst());
        return dialog.selectedFiles().constFirst();
    };
    // The filter refreshes the caret status after keys, the colour rule marks special lines, and
    // context help shows the information for a BLOB under the caret.
    pane_.installEventFilter(this);
    pane_.SetLineColourRule(&TScriptCommands::LineColour);
    connect(&pane_, &TScriptEdit::ContextHelp, this, [this] { ShowBlobInfo(); });
}

TScriptCommands::~TScriptCommands() = default;

bool TScriptCommands::Writable() const
{
    // An edit needs a selected step and a pane that is enabled and not read-only.
    return steps_.HasSelection() && pane_.isEnabled() && !pane_.isReadOnly();
}

std::string TScriptCommands::StepScript(int step)
{
    // A step whose script entry is missing searches as an empty script.
    return archive_.ReadEntry(ScriptEntryName(steps_.Step(step).Key)).value_or(std::string());
}

T_dlgFind* TScriptCommands::FindWindow() const
{
    return qobject_cast<T_dlgFind*>(FindRegisteredWindow(QStringLiteral("T_dlgFind")));
}

T_dlgReplace* TScriptCommands::ReplaceWindow() const
{
    return qobject_cast<T_dlgReplace*>(FindRegisteredWindow(QStringLiteral("T_dlgReplace")));
}

void TScriptCommands::ShowFindWindow()
{
    T_dlgFind* window = FindWindow();
    // Flags and texts are set only when the window is first created; later openings keep whatever
    // the user left in it.
    if (!window) {
        window = new T_dlgFind(&owner_);
        RegisterWindow(window);
        connect(window, &T_dlgFind::FindNextRequested, this, [this, window] {
            TakeWindowSettings(*window);
            FindNext();
        });
        window->HideArea();
        window->SetFindFlags(DefaultFindFlags);
        window->SetFindText(FromCp1250(LastFindText));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void TScriptCommands::ShowReplaceWindow()
{
    T_dlgReplace* window = ReplaceWindow();
    if (!window) {
        window = new T_dlgReplace(&owner_);
        RegisterWindow(window);
        connect(window, &T_dlgReplace::ReplaceRequested, this, [this, window] { ReplaceFrom(*window, false); });
        connect(window, &T_dlgReplace::ReplaceAllRequested, this, [this, window] { ReplaceFrom(*window, true); });
        window->HideArea();
        window->SetFindFlags(DefaultFindFlags);
        window->SetFindText(FromCp1250(LastFindText));
        window->SetReplaceText(FromCp1250(LastReplaceText));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void TScriptCommands::FindAgain()
{
    // Without a find window there is nothing to search for yet, so the window is opened instead.
    if (T_dlgFind* window = FindWindow()) {
        TakeWindowSettings(*window);
        FindNext();
    } else {
        ShowFindWindow();
    }
}

void TScriptCommands::TakeWindowSettings(const T_dlgFind& window)
{
    LastFindText = ToCp1250(window.FindText());
    const TSearchOptions options = TSearchOptions::FromFlags(window.FindFlags());
    MatchCase = options.MatchCase;
    Downward = options.Downward;
    CurrentStepOnly = options.CurrentStepOnly;
}

void TScriptCommands::ReplaceFrom(const T_dlgReplace& window, bool all)
{
    // The replace window is taken as a find window for the shared settings; only the replace text
    // is its own.
    TakeWindowSettings(window);
    LastReplaceText = ToCp1250(window.ReplaceText());
    ReplaceAllFlag = all;
    Replace();
}

void TScriptCommands::FindNext()
{
    TScriptPaneText text(pane_);
    const TSearchOptions options{MatchCase, Downward, CurrentStepOnly};
    // The steps after the selected one are looked up in their stored bytes:
    // only the step holding the match is shown.
    TFindAcross found =
        FindAcrossSteps(LastFindText, options, steps_.Selected(), steps_.Count(),
                        steps_.HasSelection() ? std::string_view(text.Bytes()) : std::string_view(),
                        SearchStart(text.Anchor(), text.Caret(), Downward),
                        [this](int step) { return StepScript(step); });
    // Any result that names another step shows that step before the match is placed.
    if (found.Kind != TFindAcross::InCurrentStep && found.Step >= 0) {
        // The caret of the step left behind stays as it was remembered.
        steps_.FindContinuation = true;
        steps_.Select(found.Step);
        steps_.FindContinuation = false;
        text.Read();
        // The match found in the stored bytes is looked for again in the pane's text, starting at
        // its start when going down and at its end when going up.
        const std::size_t from = Downward ? 0 : text.Bytes().size();
        text.SetCaret(from);
        std::optional<TMatch> m;
        if (found.Kind == TFindAcross::InOtherStep)
            m = FindInText(text.Bytes(), LastFindText, from, MatchCase, Downward);
        if (m)
            found = {TFindAcross::InCurrentStep, found.Step, *m};
        else
            found.Kind = TFindAcross::NotFound;
    }
    if (found.Kind == TFindAcross::InCurrentStep) {
        // The caret goes to the far end of the match in the search direction.
        if (Downward)
            text.Select(found.Match.Start, found.Match.End);
        else
            text.Select(found.Match.End, found.Match.Start);
        // The caret is remembered for the step, so coming back to it restores the match.
        steps_.RememberCaret();
        return;
    }
    ShowInfo(NothingFoundMessage(LastFindText));
}

void TScriptCommands::Replace()
{
    TScriptPaneText text(pane_);
    bool replaced = false;
    if (Writable()) {
        if (ReplaceAllFlag) {
            TReplaceAll all = ReplaceAll(text.Bytes(), LastFindText, LastReplaceText, text.Caret(), MatchCase, Downward);
            // The count goes to the status bar; only a replace all that did
            // nothing stops the work with a box.
            if (all.Count > 0) {
                text.Apply(all.Edit);
                ShowHint(ReplaceAllMessage(all, LastFindText, LastReplaceText, Downward));
            } else {
                ShowInfo(ReplaceAllMessage(all, LastFindText, LastReplaceText, Downward));
            }
            return;
        }
        // A single replacement searches from the caret in the chosen direction.
        if (auto edit = ReplaceOne(text.Bytes(), LastFindText, LastReplaceText, text.Caret(), MatchCase,
                                          Downward)) {
            // Going up, the caret is left at the start of the replaced text, so the next upward
            // search does not find it again.
            edit->CaretAtStart = !Downward;
            text.Apply(*edit);
            replaced = true;
        }
    }
    // A read-only pane or no match both end in the same message.
    if (!replaced)
        ShowInfo(NothingReplacedMessage(LastFindText, LastReplaceText));
}

void TScriptCommands::ApplyCaseCommand(int command)
{
    // The caret status is refreshed even when the command is ignored.
    UpdateCaretStatus();
    if (!IsCaseCommand(command) || !Writable())
        return;
    TScriptPaneText text(pane_);
    if (auto edit = CaseChangeEdit(text.Bytes(), text.SelStart(), text.SelEnd(), text.Caret(),
                                   static_cast<TCaseCommand>(command)))
        text.Apply(*edit);
}

void TScriptCommands::SetSelectionMode(TSelectionMode mode)
{
    // The array is indexed by TSelectionMode, so the stream, line and rectangle modes must keep
    // the order of its values.
    static const long modes[] = {QsciScintillaBase::SC_SEL_STREAM, QsciScintillaBase::SC_SEL_LINES,
                                 QsciScintillaBase::SC_SEL_RECTANGLE};
    pane_.SendScintilla(QsciScintillaBase::SCI_SETSELECTIONMODE, modes[mode]);
    // Setting a mode makes caret moves extend the selection; back in the
    // normal mode they only move the caret again.
    if (mode == smNormal)
        pane_.SendScintilla(QsciScintillaBase::SCI_CANCEL);
    emit SelectionModeSet(mode);
}

void TScriptCommands::InsertDefinitionDirective(bool negative)
{
    if (!Writable())
        return;
    std::vector<std::string> names;
    for (const auto& d : project_.ConditionalDefinitions)
        names.push_back(d.Name);
    // An empty list to choose from would insert a directive without a name.
    if (names.empty()) {
        // The message is shown whenever the project defines no conditional names.
        ShowInfo(Message(TMessage::NoDefinitionToInsert));
        return;
    }
    std::optional<std::string> chosen = ChooseDefinition(names);
    // A cancelled choice inserts nothing.
    if (!chosen)
        return;
    TScriptPaneText text(pane_);
    text.Apply(DirectiveEdit(text.Bytes(), text.SelStart(), text.SelEnd(),
                             negative ? IfNDefText(*chosen) : IfDefText(*chosen), true, true));
}

void TScriptCommands::InsertIfDef()
{
    InsertDefinitionDirective(false);
}

void TScriptCommands::InsertIfNDef()
{
    InsertDefinitionDirective(true);
}

void TScriptCommands::InsertEndIf()
{
    if (!Writable())
        return;
    TScriptPaneText text(pane_);
    text.Apply(DirectiveEdit(text.Bytes(), text.SelStart(), text.SelEnd(), EndIfText(), false, true));
}

void TScriptCommands::InsertCheckBlock(bool negative)
{
    if (!Writable())
        return;
    TScriptPaneText text(pane_);
    text.Apply(CheckBlockEdit(text.Bytes(), text.Caret(), negative));
}

void TScriptCommands::InsertPositiveCheckBlock()
{
    InsertCheckBlock(false);
}

void TScriptCommands::InsertNegativeCheckBlock()
{
    InsertCheckBlock(true);
}

void TScriptCommands::InsertBlob()
{
    // The external files dialog returns the chosen key, or an empty one when nothing was chosen.
    std::string key = ChooseExternalFile();
    if (!key.empty() && Writable()) {
        TScriptPaneText text(pane_);
        text.Apply(DirectiveEdit(text.Bytes(), text.SelStart(), text.SelEnd(), BlobStatementText(key), false));
    }
    // Runs whether or not a statement was inserted.
    archive_.MarkEntriesArchived();
}

void TScriptCommands::ShowBlobInfo()
{
    TScriptPaneText text(pane_);
    // Only the hint panel changes; the caret stays where it is.
    if (auto key = BlobKeyAt(text.Bytes(), text.Caret()))
        ShowHint(TExternalFiles(archive_).Describe(*key));
}

void TScriptCommands::InsertFile(bool replaceAll)
{
    // Without a selected step no dialog opens and the script text is not saved.
    if (!steps_.HasSelection())
        return;
    QString path = ChooseSqlFile();
    if (!path.isEmpty()) {
        std::optional<std::string> bytes = ReadFileBytes(path);
        if (!bytes) {
            ShowInfo(Message(TMessage::FileNotLoaded));
        } else if (Writable()) {
            TScriptPaneText text(pane_);
            // Replacing the whole script replaces bytes 0 to the end with the file; inserting goes
            // through the same placement as directives.
            TTextEdit edit = replaceAll ? TTextEdit{0, text.Bytes().size(), *bytes, 0, 0, false}
                                        : DirectiveEdit(text.Bytes(), text.SelStart(), text.SelEnd(), *bytes, false);
            text.Apply(edit);
        }
    }
    // The script text is saved even after a cancel or a failed read.
    steps_.SaveScriptText();
}

void TScriptCommands::InsertFromFile()
{
    InsertFile(false);
}

void TScriptCommands::ReplaceWithFile()
{
    InsertFile(true);
}

std::optional<QColor> TScriptCommands::LineColour(const std::string& line)
{
    // The rule gets plain RGB components, and lines with no special colour get none.
    if (auto c = SpecialLineColour(line))
        return QColor(c->Red, c->Green, c->Blue);
    return std::nullopt;
}

void TScriptCommands::UpdateCaretStatus()
{
    const long pos = pane_.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long line = pane_.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
    const long lineStart = pane_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    // The column counts characters, not bytes, so a multibyte letter moves it by one.
    const long column = pane_.SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, lineStart, pos);
    const long charWidth =
        pane_.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, "X");
    // The margins (line numbers, bookmarks) share the viewport with the text.
    long textWidth = pane_.viewport()->width();
    for (int m = 0; m < pane_.margins(); ++m)
        textWidth -= pane_.marginWidth(m);
    // The width in characters is the text area's width over the width of "X", e.g. 800 pixels less
    // 40 of margins with an 8-pixel X gives 95; a zero width gives 0 rather than dividing by zero.
    const long across = charWidth > 0 ? textWidth / charWidth : 0;
    // Lines and columns are shown from 1, e.g. the caret at line index 11, column 4 reads "W 12
    // K 5 (95)".
    ShowCaretPlace("W " + std::to_string(line + 1) + "    K " + std::to_string(column + 1) + " (" +
             std::to_string(across) + ")");
}

bool TScriptCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Every key command of the pane updates the caret status once the pane
    // has carried it out.
    if (watched == &pane_ && event->type() == QEvent::KeyPress)
        QTimer::singleShot(0, this, [this] { UpdateCaretStatus(); });
    // The key is never swallowed; the pane still receives it.
    return QObject::eventFilter(watched, event);
}

} // namespace krk
