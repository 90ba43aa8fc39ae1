#pragma once
// The program's main window. Its creation decides the whole run: the logic
// lives in TKrokownikMain; this window shows it and answers its questions.
// As the editor it shows the step list and the three panes of the selected
// step; the step list's logic lives in TStepListModel.

#include "app/KrokownikMain.h"
#include "app/StepMarks.h"
#include "editmodel/StepListModel.h"
#include "editor/frmAncestor.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace krk {

class TProjectProblems;
class T_frmInformacja;
class THostWindowX11;
class TScriptCommands;
class TScriptEdit;

class T_frmKrokownikMain : public krk::T_frmAncestor,
                           public krk::TMainView,
                           public krk::TStepEditorView {
    Q_OBJECT
public:
    explicit T_frmKrokownikMain(QWidget* parent = nullptr);
    ~T_frmKrokownikMain() override;

    // Runs the start-up with the program's arguments; afterwards either the
    // program is ending (batch run done, refusal, failure) or the window is
    // the editor.
    void Start(const std::vector<std::string>& args);
    void Finish();

    krk::TKrokownikMain& Core() { return *core_; }
    krk::TStepListModel& Steps() { return *model_; }
    // The editing commands of the script pane; they own the find windows.
    krk::TScriptCommands& Commands() { return *commands_; }
    bool Ending() const { return core_->Ending(); }
    int ExitCode() const { return core_->ExitCode(); }
    krk::T_frmInformacja& Informacja() { return *informacja_; }

    // TMainView
    void SetCaption(const std::string& caption) override;
    void SetHidden(bool hidden) override;
    void SetMinimized() override;
    void SetEnabled(bool enabled) override;
    void QuitMessageLoop() override;

    // The application-level handler: an error that nothing else handled.
    void AppException(const QString& message, QObject* sender) override;

    int SelectedStep() const;

    // The step list and its buttons.
    void ShowChosenStep();
    void RenameStep();
    void AddStep();
    void RemoveStep();
    void MoveStepDown();
    void MoveStepUp();
    void ApplyScrollBars();

    // "&Plik".
    void NewProject();
    void OpenProject();
    void SaveProject();
    void SaveProjectAs();
    void EditStepTemplates();
    void Quit();

    // "&Skrypt".
    void RunAll();
    void RunFromSelected();
    void RunToSelected();
    void RunSelectedStep();
    void RehearseOnCopy();
    void DeleteCreatedDatabase();
    void ShowExternalFiles();
    void ShowAllFiles();
    void ShowProjectProperties();
    void ShowProblems();

    // "&Edycja" and "Pomoc".
    void CutScript();
    void CopyScript();
    void PasteScript();
    void UndoScript();
    void RedoScript();
    void SelectAllScript();
    void ShowAbout();

    // The templates file; this installation's when empty.
    std::string TemplatesFile;

    // The menu item of an object name, for tests and the next commands.
    QAction* MenuAction(const QString& objectName) const;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* PopupMenu1 = nullptr; // the step list's
    QMenu* PopupMenu2 = nullptr; // the script pane's
    QSplitter* SplitterPionowy = nullptr;
    QSplitter* SplitterPoziomy = nullptr;
    QListWidget* lbxKrokiAktualizacji = nullptr;
    krk::TKrkButton* btnDodajKrok = nullptr;
    krk::TKrkButton* btnUsunKrok = nullptr;
    krk::TKrkButton* btnPrzesunKrokWDol = nullptr;
    krk::TKrkButton* btnPrzesunKrokWGore = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lblCzasAktualizacji = nullptr;
    QLabel* lblNazwaSkryptu = nullptr;
    QToolButton* bVertical = nullptr;
    QToolButton* bHorizontal = nullptr;
    krk::TScriptEdit* mmoTekstSkryptu = nullptr;
    krk::TScriptEdit* mmoOpis = nullptr;
    krk::TScriptEdit* mmoKomentarz = nullptr;
    // The problems panel under the editor and the checks that fill it.
    krk::TProjectProblems& Problems() { return *problems_; }

    // TStepEditorView
    std::string PaneText(krk::TPane pane) const override;
    void LoadPane(krk::TPane pane, const std::string& bytes) override;
    void ClearPane(krk::TPane pane) override;
    bool PaneModified(krk::TPane pane) const override;
    void SetPaneModified(krk::TPane pane, bool modified) override;
    void SetPanesReadOnly(bool readOnly) override;
    void SetScriptEnabled(bool enabled) override;
    void FocusScript() override;
    krk::TCaretPos ScriptCaret() const override;
    void SetScriptCaret(krk::TCaretPos caret) override;
    void StepListChanged() override;
    void StepSelected(int index) override;
    void SuspendListUpdates(bool suspended) override;
    void ShowStepName(const std::string& text) override;
    void ShowEntryTime(const std::optional<krk::TEntryTime>& time) override;
    void ShowHint(const std::string& text) override;
    void ShowInfo(const std::string& text) override;
    void HideInfo() override;
    void TableNamesChanged() override;

protected:
    bool FormCloseQuery() override;
    // A command-line run: the window refuses to close.
    virtual bool BatchRun() const { return core_->Settings().Batch; }
    // The dialogs a person answers; tests replace them.
    virtual std::string AskOpenFileName();
    virtual std::string AskSaveFileName();
    // The name dialog: false when cancelled.
    virtual bool AskStepName(bool forNewStep, std::string& name, std::string& templateText);
    // A Yes/No question with the confirmation icon; true on Yes.
    virtual bool Confirm(const std::string& question);
    // Ctrl+G's prompt: the line number, ok false when cancelled.
    virtual int AskLineNumber(int current, int lines, bool& ok);
    // A question before something is destroyed: No is the default button.
    virtual bool ConfirmDestructive(const std::string& question);
    // Unsaved changes before the project is closed, replaced or the
    // program ends: Yes saves (false when that fails or no name is given),
    // No drops them, Cancel (false) keeps everything open.
    bool SaveChangesFirst();
    // The project file changed on disk before a save: reload, save under
    // another name, overwrite or cancel.
    krk::TChangedFileAnswer AskChangedFile();
    // A termination signal: the changed panes are written, then the
    // program ends as after a Yes to the closing question.
    void TerminationSignal(int signalNumber);

private:
    // Step list keyboard, next and previous step, Tab order (MainWindowKeys.cpp).
    void ConnectStepKeys();
    // Set while a step chosen in the focused list is shown: the focus stays there.
    bool keepListFocus_ = false;
    void BuildStepPanel(QWidget* parent);
    void BuildPanes(QWidget* parent);
    // The problems panel under the step list and the panes.
    void BuildProblems(QVBoxLayout* clientLayout);
    // The bar and the popups from the menu table (MainMenu.h).
    void BuildMenus();
    krk::TScriptEdit* Pane(krk::TPane pane) const;
    // Before a run: the panes are written, so that the run sees what the
    // person sees.
    void PrepareRun();
    // After a run that stopped on an error: the failed step is shown and
    // the line the error names is marked, with the caret on it.
    void ShowRunFailure();
    // After every run: the step marks are read again, then ShowRunFailure.
    void RunFinished();
    // The step list's marks from the history of the properties' database;
    // read again when forced or when the project or the database changed.
    void RefreshStepMarks(bool force);
    std::map<std::string, krk::TStepMark> stepMarks_;
    std::string stepMarksSource_;
    // The database last chosen in this project's properties by this user.
    void RecallDatabase();

    // Destroyed in the order the destructor states; the widgets (panes,
    // menus, the problems panel) go with the window's children after them.
    std::unique_ptr<krk::TKrokownikMain> core_;
    std::unique_ptr<krk::TStepListModel> model_;
    std::unique_ptr<krk::T_frmInformacja> informacja_;
    std::unique_ptr<krk::THostWindowX11> hostChannel_;
    std::unique_ptr<krk::TScriptCommands> commands_;
    std::unique_ptr<krk::TProjectProblems> problems_;
    bool destroyed_ = false;
    std::string caption_;
    bool closingOnSignal_ = false;
    void RefreshCaption();
    // A notice in the hint panel; the caret's place comes back after it.
    void ShowNoticeForCaret(const QString& text);
};

} // namespace krk
