#pragma once
// The main window's commands on the script pane and the steps' texts: find
// and replace across the steps, case changes, selection modes, directives,
// check blocks, BLOB statements, files, the line colours and the caret
// status. The main window owns one and runs its menu items' commands here.

#include "editmodel/EditCommands.h"
#include "editmodel/FindReplace.h"
#include "editor/FindDialogs.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>


namespace krk {

class TProjectStore;
class TScriptEdit;
class TStepListModel;
class TUpdateProject;

class TScriptCommands : public QObject {
    Q_OBJECT
public:
    // owner: the main window, owner of the find windows.
    TScriptCommands(QWidget& owner, TScriptEdit& pane, TStepListModel& steps, TUpdateProject& project,
                    TProjectStore& archive);
    ~TScriptCommands() override;

    std::string LastFindText;
    std::string LastReplaceText;
    bool MatchCase = false;
    bool Downward = true;
    bool CurrentStepOnly = false;
    bool ReplaceAllFlag = false;

    // The windows' services; tests replace them.
    std::function<void(const std::string& text)> ShowInfo;  // the information box
    std::function<void(const std::string& text)> ShowHint;  // the status bar's hint panel
    std::function<void(const std::string& text)> ShowCaretPlace; // there too, unless a notice is held
    // The chosen definition on OK, nothing on Cancel.
    std::function<std::optional<std::string>(const std::vector<std::string>& names)> ChooseDefinition;
    // The external files window in choose mode: the key, empty when none.
    std::function<std::string()> ChooseExternalFile;
    // The open-file dialog for scripts: the path, empty when cancelled.
    std::function<QString()> ChooseSqlFile;

    // "&Znajdź", "Zamień", "Znajdź następny"; the last searches again with
    // the find window's text and options, or opens the window.
    void ShowFindWindow();
    void ShowReplaceWindow();
    void FindAgain();
    T_dlgFind* FindWindow() const;
    T_dlgReplace* ReplaceWindow() const;
    // The search with LastFindText and the options as they are set; the
    // find windows' requests set them from the window first.
    void FindNext();
    // ReplaceAllFlag chooses between the next match and every match.
    void Replace();

    // Commands 620 to 623: one undoable change each.
    void ApplyCaseCommand(int command);
    void UpperCaseSelection() { ApplyCaseCommand(ecUpperCase); }
    void LowerCaseSelection() { ApplyCaseCommand(ecLowerCase); }
    void TitleCaseSelection() { ApplyCaseCommand(ecTitleCase); }
    void ToggleCaseSelection() { ApplyCaseCommand(ecToggleCase); }

    enum TSelectionMode { smNormal, smLine, smColumn };
    void SetSelectionMode(TSelectionMode mode);
    void NormalSelectionMode() { SetSelectionMode(smNormal); }
    void LineSelectionMode() { SetSelectionMode(smLine); }
    void BlockSelectionMode() { SetSelectionMode(smColumn); }

    void InsertIfDef();
    void InsertIfNDef();
    void InsertEndIf();
    void InsertPositiveCheckBlock();
    void InsertNegativeCheckBlock();

    void InsertBlob();
    // Also Ctrl+F1 in the pane.
    void ShowBlobInfo();

    void InsertFromFile();
    void ReplaceWithFile();

    // The background of a painted script line (Windows-1250 bytes), or none.
    static std::optional<QColor> LineColour(const std::string& line);

    // "W line    K column (characters across)" into the hint panel.
    void UpdateCaretStatus();

    TScriptEdit& Pane() const { return pane_; }

signals:
    // The menu shows the mode as checked.
    void SelectionModeSet(TSelectionMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pane takes edits only while a step is shown in it.
    bool Writable() const;
    // The find window's text and options become the search's.
    void TakeWindowSettings(const T_dlgFind& window);
    void ReplaceFrom(const T_dlgReplace& window, bool all);
    void InsertDefinitionDirective(bool negative);
    void InsertCheckBlock(bool negative);
    void InsertFile(bool replaceAll);
    std::string StepScript(int step);

    QWidget& owner_;
    TScriptEdit& pane_;
    TStepListModel& steps_;
    TUpdateProject& project_;
    TProjectStore& archive_;
};

} // namespace krk
