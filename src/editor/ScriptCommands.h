#pragma once
// The main window's commands on the script pane and the steps' texts: find
// and replace across the steps, case changes, selection modes, directives,
// check blocks, BLOB statements, files, the line colours and the caret
// status. The main window owns one, lets it take over its menu items and
// forwards the find windows' messages here.

#include "editmodel/EditCommands.h"
#include "editmodel/FindReplace.h"
#include "editor/FindDialogs.h"

#include <QColor>
#include <QObject>
#include <QPointer>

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
    // owner: the main window, owner of the find windows and target of their
    // messages.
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
    // The chosen definition on OK, nothing on Cancel.
    std::function<std::optional<std::string>(const std::vector<std::string>& names)> ChooseDefinition;
    // The external files window in choose mode: the key, empty when none.
    std::function<std::string()> ChooseExternalFile;
    // The open-file dialog for scripts: the path, empty when cancelled.
    std::function<QString()> ChooseSqlFile;

    // "&Znajdź", "Zamień", "Znajdź następny".
    void mnuiZnajdzClick();
    void mnuiZamienClick();
    void mnuiZnajdzNastepnyClick();
    // WM_FIND_NEXT, WM_REPLACE and WM_REPLACE_ALL reaching the owner.
    void FindMessage(TFindMessage message);
    T_dlgFind* FindWindow() const;
    T_dlgReplace* ReplaceWindow() const;

    // Commands 620 to 623: one undoable change each.
    void mmoTekstSkryptuProcessCommand(int command);
    void UpperCase1Click() { mmoTekstSkryptuProcessCommand(ecUpperCase); }
    void mnuiLowerCaseClick() { mmoTekstSkryptuProcessCommand(ecLowerCase); }
    void FirstCharUpper1Click() { mmoTekstSkryptuProcessCommand(ecTitleCase); }
    void oggleCase1Click() { mmoTekstSkryptuProcessCommand(ecToggleCase); }

    enum TSelectionMode { smNormal, smLine, smColumn };
    void SetSelectionMode(TSelectionMode mode);
    void Normalny1Click() { SetSelectionMode(smNormal); }
    void Linia1Click() { SetSelectionMode(smLine); }
    void Blok1Click() { SetSelectionMode(smColumn); }

    void mnuiIfDefClick();
    void mnuiIfNDefClick();
    void mnuiEndIfClick();
    void De1Click();
    void SprawdzeniewarunkowenegatywneIFNCHECK1Click();

    void BLOB1Click();
    void Infooblobie1Click();
    // Ctrl+F1 in the pane.
    void mmoTekstSkryptuContextHelp() { Infooblobie1Click(); }

    void Wstawzpliku1Click();
    void Zastpplikiem1Click();

    // The background of a painted script line (Windows-1250 bytes), or none.
    static std::optional<QColor> mmoTekstSkryptuSpecialLineColors(const std::string& line);

    // "W line    K column (characters across)" into the hint panel.
    void UpdateCaretStatus();

    // Connects the window's menu items of these commands (found by their
    // object names) and enables them. The pane's own key bindings give way
    // to the items' shortcuts.
    void ConnectMenus(QWidget& window);

    TScriptEdit& Pane() const { return pane_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pane takes edits only while a step is shown in it.
    bool Writable() const;
    void FindNext();
    void Replace();
    void InsertDefinitionDirective(bool negative);
    void InsertCheckBlock(bool negative);
    void InsertFile(bool replaceAll);
    std::string StepScript(int step);

    QWidget& owner_;
    TScriptEdit& pane_;
    TStepListModel& steps_;
    TUpdateProject& project_;
    TProjectStore& archive_;
    QPointer<QWidget> menuWindow_;
};

} // namespace krk
