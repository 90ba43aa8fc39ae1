#pragma once
// The program's main window. Its creation decides the whole run: the logic
// lives in TKrokownikMain; this window shows it and answers its questions.

#include "app/KrokownikMain.h"

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class T_frmKrokownikMain : public QMainWindow, public krk::TMainView {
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
    bool Ending() const { return core_->Ending; }
    int ExitCode() const { return core_->ExitCode; }

    // TMainView
    void SetCaption(const std::string& caption) override;
    void SetHidden(bool hidden) override;
    void SetMinimized() override;
    void SetEnabled(bool enabled) override;
    void QuitMessageLoop() override;

private:
    std::unique_ptr<krk::TKrokownikMain> core_;
    bool destroyed_ = false;
};
