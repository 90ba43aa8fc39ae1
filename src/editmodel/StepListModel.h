#pragma once
// The editor's step list and its three panes, without the window: showing a
// step, writing a pane back when it loses the focus, adding, renaming,
// removing and moving steps, the caret memories, and the project commands of
// the file menu. The window implements TStepEditorView and forwards its
// events here.

#include "project/ProjectStore.h"
#include "project/UpdateProject.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace krk {

class TUiServices;

enum class TPane { Script = 0, Description = 1, Comment = 2 };

// A caret in the editor's 1-based coordinates; (0, 0) means the start.
struct TCaretPos {
    std::int32_t Column = 0;
    std::int32_t Line = 0;
};

// What the model needs of the window. Texts are Windows-1250 bytes.
class TStepEditorView {
public:
    virtual ~TStepEditorView() = default;

    virtual std::string PaneText(TPane pane) const = 0;
    // Replaces the whole text; clears undo history and the changed mark.
    virtual void LoadPane(TPane pane, const std::string& bytes) = 0;
    // Empties text, bookmarks, undo history and the changed mark.
    virtual void ClearPane(TPane pane) = 0;
    virtual bool PaneModified(TPane pane) const = 0;
    virtual void SetPaneModified(TPane pane, bool modified) = 0;
    virtual void SetPanesReadOnly(bool readOnly) = 0;
    virtual void SetScriptEnabled(bool enabled) = 0;
    virtual void FocusScript() = 0;
    virtual TCaretPos ScriptCaret() const = 0;
    virtual void SetScriptCaret(TCaretPos caret) = 0;

    // The step list: rows changed (texts or order), selection moved.
    virtual void StepListChanged() = 0;
    virtual void StepSelected(int index) = 0;
    virtual void SuspendListUpdates(bool suspended) = 0;

    virtual void ShowStepName(const std::string& text) = 0;   // lblNazwaSkryptu
    // lblCzasAktualizacji; nullopt: keep the text, black font.
    virtual void ShowEntryTime(const std::optional<TEntryTime>& time) = 0;
    virtual void ShowHint(const std::string& text) = 0;       // the status bar's hint panel
    virtual void ShowInfo(const std::string& text) = 0;       // the information window
    virtual void HideInfo() = 0;
    virtual void TableNamesChanged() = 0;
};

// The script entry's name in the time label: "P" + key without its first
// character + ".sql".
std::string EntryTimeName(const std::string& key);

// A step key: "P" + the millisecond tick count, counted on while taken(key)
// (two steps added in one tick would share their entries).
std::string NewStepKey(std::uint32_t ticks, const std::function<bool(const std::string&)>& taken);
std::uint32_t MillisecondTicks();

// Asked before "Zapisz jako" replaces another file (TProjectStore::SaveAsReplaces).
std::string SaveAsReplaceQuestion(const std::string& newName);

class TStepListModel {
public:
    TStepListModel(TUpdateProject& project, TProjectStore& archive, TStepEditorView& view);

    // Suppresses the information window's texts.
    bool Silent = false;
    // Tells the person why a project opened read-only; none: nobody is told.
    TUiServices* Ui = nullptr;
    // Set while a search moves into the next step: the script caret is not
    // remembered then.
    bool FindContinuation = false;
    // Tick source of new keys (tests set a fixed one).
    std::function<std::uint32_t()> Ticks = MillisecondTicks;

    int Count() const { return project_.StepCount(); }
    int Selected() const { return project_.CurrentStep; }
    bool HasSelection() const { return Selected() >= 0 && Selected() < Count(); }
    // Number, blank, name: as the list shows the row.
    std::string ItemText(int index) const;
    const TUpdateStep& Step(int index) const { return project_.Steps.at(static_cast<std::size_t>(index)); }

    // Selects a step (or none with -1) and shows it.
    void Select(int index);
    // Shows the selected step in the three panes.
    void ShowStep();

    // A pane lost the focus.
    void ScriptExit();
    void DescriptionExit();
    void CommentExit();
    // Writes the script pane into the selected step's entry and saves the
    // project; nothing without a selection.
    void SaveScriptText();

    // Adds a step after the selected one (last when none is selected),
    // shows it with the template text in the script pane, marked changed.
    // Returns its position.
    int AddStep(const std::string& name, const std::string& templateText);
    // The selected step's new name, taken as typed; saves the project.
    // A blank name is refused (false) and the old one kept.
    bool RenameStep(const std::string& name);
    // Removes the selected step (the caller has asked); false without one.
    bool RemoveStep();
    // The selected step one place towards the end or the start.
    void MoveDown();
    void MoveUp();
    void ExchangeSteps(int a, int b);

    void RememberCaret();
    void RestoreCaret();
    // Writes every pane whose text is changed, as leaving it would: before
    // another step is shown and before the program closes, so that no edit
    // depends on a focus change having happened.
    void FlushPanes();

    // The file menu. The window asks for file names; these act on them.
    void NewProject();
    // Opens the project and shows its first step.
    void OpenProject(const std::string& path, const std::vector<std::string>& definitions = {});
    // True when the project lives in the temporary file (Save asks a name).
    bool IsTemporaryProject() const { return archive_.IsTemporaryProject(); }
    // Saves the project: the script entry when the pane is changed, else the lists.
    void Save();
    // Moves or copies the project to a new file first (newName empty: the
    // dialog was cancelled, or the person would not replace another file),
    // then saves. The caller asks before a file is replaced
    // (TProjectStore::SaveAsReplaces, SaveAsReplaceQuestion).
    void SaveAs(const std::string& newName);

    // The project was cleared (new or opened): panes empty and read-only.
    void ProjectCleared();

    // Something typed, moved or added has not reached the project file:
    // a changed pane or a step order not yet written.
    bool Modified() const;
    // Saving needs a name first: the temporary project, or one opened
    // read-only.
    bool NeedsName() const { return IsTemporaryProject() || archive_.ReadOnly(); }
    // The closing question: empty when nothing would be lost (the window
    // then asks its plain question), else whether to save the changes.
    std::string CloseQuestion() const;
    // Forgets the panes' changes (a No to the closing question, a reload).
    void DiscardPaneChanges();
    // Reads the project file again, dropping what this editor did not save.
    void ReloadProject(const std::vector<std::string>& definitions = {});

private:
    TCursor* CurrentCaret();
    void ShowSelectedName();
    // The header without a step: no name, no time.
    void ClearHeader();
    void SaveLines(TPane pane);
    bool KeyTaken(const std::string& key);

    TUpdateProject& project_;
    TProjectStore& archive_;
    TStepEditorView& view_;
};

} // namespace krk
