#pragma once
// The program's main window. Its creation decides the whole run: the logic
// lives in TKrokownikMain; this window shows it and answers its questions.

#include "app/KrokownikMain.h"
#include "editor/Ancestor.h"

#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QMenuBar;

namespace krk {
class T_frmInformacja;
class THostWindowX11;
} // namespace krk

class T_frmKrokownikMain : public krk::T_frmAncestor, public krk::TMainView {
    Q_OBJECT
public:
    explicit T_frmKrokownikMain(QWidget* parent = nullptr);
    ~T_frmKrokownikMain() override;

    // Runs the start-up with the program's arguments; afterwards either the
    // program is ending (batch run done, refusal, failure) or the window is
    // the editor.
    void FormCreate(const std::vector<std::string>& args);
    void FormDestroy();

    krk::TKrokownikMain& Core() { return *core_; }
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

    // Fills the step list from the project.
    void ShowSteps();
    int SelectedStep() const;

    // Commands of the "&Skrypt" menu.
    void Uruchom1Click();
    void Uruchomodtegomiejsca1Click();
    void Uruchomdotegomiejsca1Click();
    void Wykonywaniekrokowe1Click();
    void mnuiUsunBazeClick();
    void Listaplikwzewntrznych1Click();
    void Listaplikw1Click();

    QMenuBar* MainMenu = nullptr;
    QListWidget* lbxKrokiAktualizacji = nullptr;

private:
    void BuildMenu();

    std::unique_ptr<krk::TKrokownikMain> core_;
    std::unique_ptr<krk::T_frmInformacja> informacja_;
    std::unique_ptr<krk::THostWindowX11> hostChannel_;
    bool destroyed_ = false;
};
