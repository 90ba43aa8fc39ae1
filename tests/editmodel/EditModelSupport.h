/*
 * Drives TStepListModel without a window. TFakeEditorView keeps every call the model makes on its
 * view in public fields that tests read back. TModelFixture opens a project in a temporary folder
 * and wires the model to it. Its members are declared in construction order: the folder, project,
 * host and UI come before the archive, which takes the project and host, and before the model,
 * which takes the project, archive and view. Ticks come from a counter rather than a clock, so
 * each run sees the same values.
 */
#pragma once
// A recording stand-in for the editor window, and a project archive in a
// temporary folder to drive the step list model without any window.

#include "editmodel/StepListModel.h"
#include "common/TempFolder.h"
#include "project/ProjectStore.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace krk::test {

// One pane's state: its bytes, its modified flag and how many times ClearPane emptied it.
struct TFakePane {
    std::string Text;
    bool Modified = false;
    int Clears = 0;
};

class TFakeEditorView : public TStepEditorView {
public:
    std::string PaneText(TPane pane) const override { return Pane(pane).Text; }
    void LoadPane(TPane pane, const std::string& bytes) override
    {
        // Loading replaces the text and clears the modified flag; only Type sets that flag.
        Pane(pane).Text = bytes;
        Pane(pane).Modified = false;
    }
    void ClearPane(TPane pane) override
    {
        // Clearing empties the text and the flag but keeps counting the clears.
        Pane(pane) = TFakePane{{}, false, Pane(pane).Clears + 1};
    }
    bool PaneModified(TPane pane) const override { return Pane(pane).Modified; }
    void SetPaneModified(TPane pane, bool modified) override { Pane(pane).Modified = modified; }
    void SetPanesReadOnly(bool readOnly) override { ReadOnly = readOnly; }
    void SetScriptEnabled(bool enabled) override { ScriptEnabled = enabled; }
    void FocusScript() override { ++Focused; }
    TCaretPos ScriptCaret() const override { return Caret; }
    void SetScriptCaret(TCaretPos caret) override
    {
        // Every caret the model sets is both the current Caret and the next item in Restored, in
        // call order.
        Caret = caret;
        Restored.push_back(caret);
    }
    void StepListChanged() override { ++ListChanges; }
    void StepSelected(int index) override { SelectedRow = index; }
    void SuspendListUpdates(bool suspended) override { Suspended = suspended; }
    void ShowStepName(const std::string& text) override { StepName = text; }
    void ShowEntryTime(const std::optional<TEntryTime>& time) override
    {
        // When the time is hidden, TimeText keeps the last shown text and only TimeRed is reset.
        if (time)
            TimeText = time->Text;
        TimeRed = time && time->Red;
    }
    void ShowHint(const std::string& text) override { Hint = text; }
    void ShowInfo(const std::string& text) override { Infos.push_back(text); }
    void HideInfo() override { ++InfoHides; }
    void TableNamesChanged() override { ++TableNameChanges; }

    // Types into a pane as a person would: the text changes and is marked.
    void Type(TPane pane, const std::string& text)
    {
        Pane(pane).Text = text;
        Pane(pane).Modified = true;
    }

    // The pane's enum value indexes panes, so it must lie in 0..2.
    TFakePane& Pane(TPane pane) { return panes[static_cast<int>(pane)]; }
    const TFakePane& Pane(TPane pane) const { return panes[static_cast<int>(pane)]; }

    std::array<TFakePane, 3> panes;
    // The starting values are the ones no call has set yet: panes read-only, script disabled, and
    // no row selected (-1).
    bool ReadOnly = true, ScriptEnabled = false, Suspended = false, TimeRed = false;
    int Focused = 0, ListChanges = 0, SelectedRow = -1, InfoHides = 0, TableNameChanges = 0;
    TCaretPos Caret;
    std::vector<TCaretPos> Restored;
    std::string StepName, TimeText, Hint;
    std::vector<std::string> Infos;
};

class TRecordingHost : public TArchiveHost {
public:
    bool EditorMode() const override { return true; }
};

// A project in a temporary folder with the model on it.
struct TModelFixture {
    TTempFolder Dir{"krk-editmodel"};
    TUpdateProject Project;
    TRecordingHost Host;
    TQuietUi Ui;
    TProjectStore Archive{Project, Host};
    TFakeEditorView View;
    TStepListModel Model{Project, Archive, View};
    std::uint32_t NextTick = 1000;

    TModelFixture()
    {
        // The folder is given here without a trailing separator.
        Archive.AppDir = Dir.Path();
        Model.Silent = true;
        Model.Ui = &Ui;
        // Each call returns the next value from 1000 upward.
        Model.Ticks = [this] { return NextTick++; };
        // Comes last, so Silent, Ui and Ticks are in place before the project opens.
        Model.OpenProject(Path());
    }
    std::string Path() const { return Dir / "projekt.upr"; }

    // Adds a step named name with the script text and leaves the pane.
    int Add(const std::string& name, const std::string& script = {})
    {
        // Returns AddStep's index for the new step, once ScriptExit has left the script pane.
        int at = Model.AddStep(name, script);
        Model.ScriptExit();
        return at;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& s : Project.Steps)
            names.push_back(s.Name);
        return names;
    }
    // The rows as the model shows them, to compare with Names, the names stored in the project.
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        for (int i = 0; i < Model.Count(); ++i)
            items.push_back(Model.ItemText(i));
        return items;
    }
};

} // namespace krk::test
