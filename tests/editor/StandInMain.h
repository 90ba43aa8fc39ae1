#pragma once
// A stand-in for the main window's part that the script commands need: the
// script pane (the real source editor) showing the selected step, and what
// the find windows asked for. Used by the journeys and the
// benchmarks of the script commands.

#include "EditorTestFolder.h"
#include "editmodel/StepListModel.h"
#include "FindRequests.h"
#include "editor/ScriptCommands.h"
#include "editor/ScriptEdit.h"
#include "project/ProjectArchive.h"

#include <QWidget>

#include <string>
#include <vector>

namespace krk_test {

using namespace krk;

class TStandInMain : public QWidget, public TStepEditorView {
public:
    TStandInMain()
    {
        Pane = new TScriptEdit(TScriptEdit::TKind::Script, this);
        Pane->resize(600, 400);
        Pane->setReadOnly(true);
    }

    std::string PaneText(TPane pane) const override { return pane == TPane::Script ? Pane->Bytes() : ""; }
    void LoadPane(TPane pane, const std::string& bytes) override
    {
        if (pane == TPane::Script)
            Pane->SetBytes(bytes);
    }
    void ClearPane(TPane pane) override
    {
        if (pane == TPane::Script)
            Pane->ClearAll();
    }
    bool PaneModified(TPane pane) const override { return pane == TPane::Script && Pane->Changed(); }
    void SetPaneModified(TPane pane, bool modified) override
    {
        if (pane == TPane::Script)
            Pane->SetChanged(modified);
    }
    void SetPanesReadOnly(bool readOnly) override { Pane->setReadOnly(readOnly); }
    void SetScriptEnabled(bool enabled) override { Pane->setEnabled(enabled); }
    void FocusScript() override {}
    TCaretPos ScriptCaret() const override { return Pane->Caret(); }
    void SetScriptCaret(TCaretPos caret) override { Pane->SetCaret(caret); }
    void StepListChanged() override {}
    void StepSelected(int index) override { Shown.push_back(index); }
    void SuspendListUpdates(bool) override {}
    void ShowStepName(const std::string&) override {}
    void ShowEntryTime(const std::optional<TEntryTime>&) override {}
    void ShowHint(const std::string& text) override { Hint = text; }
    void ShowInfo(const std::string&) override {}
    void HideInfo() override {}
    void TableNamesChanged() override {}

    TScriptEdit* Pane = nullptr;
    TScriptCommands* Commands = nullptr;
    std::vector<int> Shown;
    std::vector<TFindRequest> Messages;
    std::string Hint;
};

} // namespace krk_test
