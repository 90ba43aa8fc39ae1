#pragma once
// The step name dialog: a name for a new or renamed step and, for a new
// one, the template that fills it.

#include "editmodel/StepTemplates.h"
#include "editor/frmAncestorModal.h"

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace krk {

class T_dlgKrokownikPodajNazwe : public T_frmAncestorModal {
    Q_OBJECT
public:
    explicit T_dlgKrokownikPodajNazwe(QWidget* parent = nullptr, const std::string& templatesFile = {});

    // Windows-1250 bytes.
    std::string Name() const;
    void SetName(const std::string& name);
    void HideTemplatePanel();
    // Height limits of the window and its client height.
    void SetHeights(int minimum, int maximum, int clientHeight = -1);
    // After OK: the chosen template's bytes, empty when none was chosen.
    const std::string& TemplateText() const { return templateText_; }

    // Reads the templates file again and lists its names.
    void RefreshList();
    void btnSzablonyClick();

    QLabel* lblNazwa = nullptr;
    QLineEdit* edNazwa = nullptr;
    QWidget* pnlSzablon = nullptr;
    QCheckBox* cbxSzablony = nullptr;
    QListWidget* lstSzablony = nullptr;
    QPushButton* btnSzablony = nullptr;

protected:
    void FormClose() override;

private:
    TStepTemplates templates_;
    std::string templateText_;
};

} // namespace krk
