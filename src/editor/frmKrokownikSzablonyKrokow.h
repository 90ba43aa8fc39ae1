#pragma once
// The step templates window: named script texts that fill a new step.

#include "editmodel/StepTemplates.h"
#include "editor/frmAncestorModal.h"

#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;

namespace krk {

class TScriptEdit;

class T_frmKrokownikSzablonyKrokow : public T_frmAncestorModal {
    Q_OBJECT
public:
    // fileName: the templates file; this installation's when empty.
    explicit T_frmKrokownikSzablonyKrokow(QWidget* parent = nullptr, const std::string& fileName = {});

    // Opens the window modally and frees it when it closes.
    static void ShowTemplates(QWidget* parent = nullptr, const std::string& fileName = {});

    void lstNazwyClick();
    void mmoTrescExit();
    void btnDodajClick();
    void btnUsunClick();
    void btnZmienClick();

    // The current template's name; empty when none is current.
    const std::string& CurrentName() const { return current_; }
    TStepTemplates& Templates() { return templates_; }

    QLabel* lblOpis = nullptr;
    QListWidget* lstNazwy = nullptr;
    QPushButton* btnDodaj = nullptr;
    QPushButton* btnUsun = nullptr;
    QPushButton* btnZmien = nullptr;
    QSplitter* Splitter = nullptr;
    TScriptEdit* mmoTresc = nullptr;

protected:
    void FormClose() override;
    // The input prompt; nullopt when cancelled. Tests answer it themselves.
    virtual std::optional<std::string> AskName(const QString& title, const QString& question, const std::string& preset);
    // Yes/No question before a template is replaced or removed.
    virtual bool Confirm(const std::string& text);

private:
    void StoreCurrent();
    void LoadList();
    void SelectName(const std::string& name);
    void ShowCurrent(const std::string& name);

    TStepTemplates templates_;
    std::string current_;
};

} // namespace krk
