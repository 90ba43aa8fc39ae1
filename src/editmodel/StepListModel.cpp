/*
 * Connects the update project's step list, its archive and the editor view. It selects, adds,
 * renames, removes and moves steps, loads a step's script, description and comment into the panes,
 * and writes changed panes back. The selection lives in the project's CurrentStep and the panes
 * hold the selected step's text. Because of that, FlushPanes must run before the selection or the
 * project changes, and most commands call it first. TInfoScope shows a progress text around slow
 * archive reads and writes unless Silent is set.
 */
#include "editmodel/StepListModel.h"

#include "editmodel/CreateScan.h"
#include "support/Messages.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <ctime>

namespace krk {

namespace {

// Clears the information window however the command ends.
class TInfoScope {
public:
    TInfoScope(TStepEditorView& view, bool silent, const std::string& text) : view_(view), shown_(!silent)
    {
        if (shown_)
            view_.ShowInfo(text);
    }
    ~TInfoScope()
    {
        if (shown_)
            view_.HideInfo();
    }
    TInfoScope(const TInfoScope&) = delete;
    TInfoScope& operator=(const TInfoScope&) = delete;

private:
    TStepEditorView& view_;
    bool shown_;
};

// A text entry loaded as lines: line ends become CR LF, no end after the last.
std::string LinesText(const std::string& bytes)
{
    std::string text = JoinLines(SplitLines(bytes));
    // Removes the CR LF that follows the final line, so the entry comes back without a trailing
    // line end.
    if (!text.empty())
        text.resize(text.size() - 2);
    return text;
}

// The script pane's lines for saving: split only at CR LF, so a lone CR or
// LF stays inside its line and is written back as it came.
std::vector<std::string> ScriptLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\nb\rc" gives "a" and "b\rc". A text that ends in CR LF gives no empty last line.
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace

std::string EntryTimeName(const std::string& key)
{
    // The key's first character is replaced by "P": key "P501" gives "P501.sql", and an empty key
    // gives "P.sql".
    return "P" + (key.empty() ? key : key.substr(1)) + ".sql";
}

std::uint32_t MillisecondTicks()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Monotonic milliseconds truncated to 32 bits, so the value wraps around.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

std::string SaveAsReplaceQuestion(const std::string& newName)
{
    return Message(TMessage::SaveAsReplaceQuestion, {newName});
}

std::string NewStepKey(std::uint32_t ticks, const std::function<bool(const std::string&)>& taken)
{
    // Counts up from the ticks until taken answers no. If "P500" is taken, ticks 500 give "P501".
    std::string key = "P" + std::to_string(ticks);
    while (taken(key))
        key = "P" + std::to_string(++ticks);
    return key;
}

TStepListModel::TStepListModel(TUpdateProject& project, TProjectStore& archive, TStepEditorView& view)
    : project_(project), archive_(archive), view_(view)
{
}

std::string TStepListModel::ItemText(int index) const
{
    return Step(index).ItemText();
}

TCursor* TStepListModel::CurrentCaret()
{
    if (!HasSelection())
        return nullptr;
    // Cursor 0 of the selected step stores the script caret that RememberCaret and RestoreCaret
    // move to and from the view.
    return project_.Steps[static_cast<std::size_t>(Selected())].FindCursor(0);
}

void TStepListModel::RememberCaret()
{
    if (TCursor* c = CurrentCaret()) {
        TCaretPos pos = view_.ScriptCaret();
        c->Column = pos.Column;
        c->Line = pos.Line;
    }
}

void TStepListModel::RestoreCaret()
{
    if (TCursor* c = CurrentCaret())
        view_.SetScriptCaret({c->Column, c->Line});
}

void TStepListModel::Select(int index)
{
    // Any index outside the list means no selection.
    if (index < -1 || index >= Count())
        index = -1;
    const int previous = Selected();
    // The panes are written back before CurrentStep moves, while they still hold the previous
    // step's text. Reselecting the same step writes nothing.
    if (index != previous)
        FlushPanes();
    project_.CurrentStep = index;
    view_.StepSelected(index);
    try {
        ShowStep();
    } catch (...) {
        // A step that cannot be shown (an entry over the size limit) must
        // not take over the panes: the previous step stays selected.
        project_.CurrentStep = previous;
        view_.StepSelected(previous);
        // A failure to show the previous step is swallowed, so the original exception is the one
        // that reaches the caller.
        try {
            ShowStep();
        } catch (...) {
        }
        throw;
    }
}

void TStepListModel::ShowSelectedName()
{
    view_.ShowStepName("Skrypt aktualizacyjny \"" + Step(Selected()).Name + "\"");
}

void TStepListModel::ShowStep()
{
    view_.SetScriptEnabled(HasSelection());
    if (!HasSelection()) {
        ClearHeader();
        return;
    }
    // The panes are read-only whenever the archive is.
    view_.SetPanesReadOnly(archive_.ReadOnly());
    const TUpdateStep& step = Step(Selected());
    {
        TInfoScope info(view_, Silent, Message(TMessage::ScriptLoading));
        if (auto script = archive_.ReadEntry(ScriptEntryName(step.Key))) {
            view_.LoadPane(TPane::Script, *script);
            // A positive count from scanning the script's create statements into TableNames tells
            // the view that the names changed.
            if (ScanCreateStatements(*script, project_.TableNames) > 0)
                view_.TableNamesChanged();
            // The caret is restored only after a script entry was loaded, not when the step has
            // none.
            RestoreCaret();
        } else {
            view_.ClearPane(TPane::Script);
        }
        if (auto description = archive_.ReadEntry(DescriptionEntryName(step.Key)))
            view_.LoadPane(TPane::Description, LinesText(*description));
        else
            view_.ClearPane(TPane::Description);
        if (auto comment = archive_.ReadEntry(CommentEntryName(step.Key))) {
            view_.LoadPane(TPane::Comment, LinesText(*comment));
            view_.ShowHint(CommentEntryName(step.Key));
        } else {
            view_.ClearPane(TPane::Comment);
        }
        ShowSelectedName();
        view_.ShowEntryTime(archive_.EntryTime(EntryTimeName(step.Key)));
    }
    // Focus moves after the info scope has closed and hidden its window.
    view_.FocusScript();
}

void TStepListModel::SaveScriptText()
{
    if (!HasSelection())
        return;
    TInfoScope info(view_, Silent, Message(TMessage::ScriptSaving));
    archive_.SaveScriptText(ScriptLines(view_.PaneText(TPane::Script)));
    // Clearing the flag keeps FlushPanes, Save and Modified from treating the script as unsaved
    // again.
    view_.SetPaneModified(TPane::Script, false);
    // Saving the lists renumbered the rows.
    view_.StepListChanged();
    view_.ShowEntryTime(archive_.EntryTime(ScriptEntryName(Step(Selected()).Key)));
}

void TStepListModel::ScriptExit()
{
    // While FindContinuation is set, the stored caret is left unchanged.
    if (!FindContinuation)
        RememberCaret();
    if (view_.PaneModified(TPane::Script))
        SaveScriptText();
}

void TStepListModel::SaveLines(TPane pane)
{
    if (!HasSelection() || !view_.PaneModified(pane))
        return;
    // Description and comment are split with SplitLines, unlike the script's split at CR LF only.
    std::vector<std::string> lines = SplitLines(view_.PaneText(pane));
    if (pane == TPane::Description)
        archive_.SaveDescription(lines);
    else
        archive_.SaveComment(lines);
    // Written once per change: an unchanged pane is not rewritten on every exit.
    view_.SetPaneModified(pane, false);
}

void TStepListModel::DescriptionExit()
{
    SaveLines(TPane::Description);
}

void TStepListModel::CommentExit()
{
    SaveLines(TPane::Comment);
}

void TStepListModel::FlushPanes()
{
    // A read-only archive is never written, so the changes stay in the panes.
    if (!HasSelection() || archive_.ReadOnly())
        return;
    if (view_.PaneModified(TPane::Script))
        SaveScriptText();
    SaveLines(TPane::Description);
    SaveLines(TPane::Comment);
}

bool TStepListModel::KeyTaken(const std::string& key)
{
    for (const auto& step : project_.Steps)
        if (SameText(step.Key, key))
            return true;
    // A removed step leaves its description and comment behind; a new step
    // must not take them over.
    return archive_.EntryExists(ScriptEntryName(key)) || archive_.EntryExists(DescriptionEntryName(key)) ||
           archive_.EntryExists(CommentEntryName(key));
}

int TStepListModel::AddStep(const std::string& name, const std::string& templateText)
{
    FlushPanes();
    view_.SuspendListUpdates(true);
    // Resumes list updates on every way out of AddStep, exceptions included.
    struct TResume {
        TStepEditorView& view;
        ~TResume() { view.SuspendListUpdates(false); }
    } resume{view_};

    // After the selected step; at the end when none is selected, so that the
    // versions stay in the order they were added.
    int remembered = HasSelection() ? Selected() : Count() - 1;
    // Number is the new last place; the step gets a fresh key and one cursor at the start.
    TUpdateStep step;
    step.Number = Count() + 1;
    step.Name = name;
    step.Key = NewStepKey(Ticks(), [this](const std::string& key) { return KeyTaken(key); });
    step.Cursors.push_back(TCursor{0, 0, 0});
    project_.Steps.push_back(std::move(step));
    view_.StepListChanged();

    // The new step is appended and shown with the template marked modified, so a later flush saves
    // it. It is then swapped up until it sits right after the remembered step. With three steps
    // and step 0 selected, it starts at 3 and moves to 1. With none selected, remembered is 2 and
    // the step stays at 3.
    int position = Count() - 1;
    Select(position);
    view_.LoadPane(TPane::Script, templateText);
    view_.FocusScript();
    view_.SetPaneModified(TPane::Script, true);
    while (position > remembered + 1) {
        ExchangeSteps(position, position - 1);
        --position;
    }
    return position;
}

bool TStepListModel::RenameStep(const std::string& name)
{
    // A step without a name would lose its version tag with it.
    if (!HasSelection() || Trim(name).empty())
        return false;
    TUpdateStep& step = project_.Steps[static_cast<std::size_t>(Selected())];
    // Number is reset to the step's current place along with the name.
    step.Number = Selected() + 1;
    step.Name = name;
    view_.StepListChanged();
    ShowSelectedName();
    // Saving the script also refreshes the list and the entry time shown.
    SaveScriptText();
    return true;
}

bool TStepListModel::RemoveStep()
{
    if (!HasSelection())
        return false;
    // The archive removes the step at the selected place before the selection is dropped. The
    // panes are cleared, not saved.
    archive_.RemoveStep(Selected());
    project_.CurrentStep = -1;
    for (TPane pane : {TPane::Script, TPane::Description, TPane::Comment})
        view_.ClearPane(pane);
    view_.SetScriptEnabled(false);
    view_.StepListChanged();
    view_.StepSelected(-1);
    ClearHeader();
    return true;
}

void TStepListModel::ExchangeSteps(int a, int b)
{
    if (a < 0 || b < 0 || a >= Count() || b >= Count() || a == b)
        return;
    std::swap(project_.Steps[static_cast<std::size_t>(a)], project_.Steps[static_cast<std::size_t>(b)]);
    // The list shows each step's place at once, not only after a save.
    project_.Renumber();
    // The selection follows the moved step to its new place.
    if (Selected() == a)
        project_.CurrentStep = b;
    else if (Selected() == b)
        project_.CurrentStep = a;
    view_.StepListChanged();
    view_.StepSelected(Selected());
}

void TStepListModel::MoveDown()
{
    int i = Selected();
    if (HasSelection() && i + 1 < Count())
        ExchangeSteps(i, i + 1);
}

void TStepListModel::MoveUp()
{
    int i = Selected();
    if (HasSelection() && i >= 1)
        ExchangeSteps(i, i - 1);
}

void TStepListModel::ProjectCleared()
{
    for (TPane pane : {TPane::Script, TPane::Description, TPane::Comment})
        view_.ClearPane(pane);
    // The panes stay read-only until a step is shown, and ShowStep then sets them from the
    // archive.
    view_.SetPanesReadOnly(true);
    view_.StepListChanged();
    view_.StepSelected(-1);
    ClearHeader();
}

void TStepListModel::ClearHeader()
{
    // An empty project says how to begin.
    view_.ShowStepName(Count() == 0 ? Message(TMessage::EmptyProjectHint) : std::string());
    view_.ShowEntryTime(TEntryTime{});
}

void TStepListModel::NewProject()
{
    FlushPanes();
    archive_.NewProject();
    ProjectCleared();
    view_.SetScriptEnabled(false);
}

void TStepListModel::OpenProject(const std::string& path, const std::vector<std::string>& definitions)
{
    FlushPanes();
    // A project that cannot be opened leaves the previous one as it was.
    archive_.OpenProject(path, definitions);
    // Ui may be null, and the read-only reason is shown only when there is one.
    if (Ui && !archive_.ReadOnlyReason().empty())
        Ui->ShowInfoMessage(archive_.ReadOnlyReason());
    project_.SetProjectFileName(path);
    ProjectCleared();
    view_.TableNamesChanged();
    // Opens on the first step, if there is any.
    Select(Count() > 0 ? 0 : -1);
}

void TStepListModel::Save()
{
    SaveLines(TPane::Description);
    SaveLines(TPane::Comment);
    // A modified script is saved through SaveScriptText, which refreshes the list. Otherwise the
    // project is saved directly and the list is refreshed here.
    if (HasSelection() && view_.PaneModified(TPane::Script)) {
        SaveScriptText();
    } else {
        archive_.SaveProject();
        view_.StepListChanged();
    }
}

bool TStepListModel::Modified() const
{
    if (archive_.StepListChanged())
        return true;
    // Pane flags count only while a step is selected.
    if (!HasSelection())
        return false;
    for (TPane pane : {TPane::Script, TPane::Description, TPane::Comment})
        if (view_.PaneModified(pane))
            return true;
    return false;
}

std::string TStepListModel::CloseQuestion() const
{
    // A temporary project with steps counts as unsaved work even when nothing is modified.
    const bool unsavedWork = Modified() || (IsTemporaryProject() && Count() > 0);
    if (!unsavedWork)
        return {};
    return Message(TMessage::SaveChangesQuestion, {project_.FileName});
}

void TStepListModel::DiscardPaneChanges()
{
    for (TPane pane : {TPane::Script, TPane::Description, TPane::Comment})
        view_.SetPaneModified(pane, false);
}

void TStepListModel::ReloadProject(const std::vector<std::string>& definitions)
{
    // Clearing the pane flags first makes OpenProject's FlushPanes write nothing, so the file's
    // contents replace the panes.
    DiscardPaneChanges();
    const int selected = Selected();
    OpenProject(archive_.FileName(), definitions);
    // The same place is selected again if the reloaded list still has it.
    if (selected >= 0 && selected < Count())
        Select(selected);
}

void TStepListModel::SaveAs(const std::string& newName)
{
    // When another program replaced the file, this editor's own copy is
    // what goes to the new name.
    if (!newName.empty() && archive_.ChangedOnDisk())
        archive_.SaveCopyAs(newName);
    else if (!newName.empty())
        archive_.SaveAs(newName);
    // An empty name skips the archive call and only saves.
    Save();
}

} // namespace krk
