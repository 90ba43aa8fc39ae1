#pragma once
// The project properties: the database, the application code name, the
// version range, the conditional definitions and the script parameters.
// Every edit stays in the window's properties until OK.

#include "editmodel/DefinitionList.h"
#include "editor/frmAncestorModal.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace krk {

class TProjectArchive;

class T_frmKrokownikWlasciwosciProjektu : public T_frmAncestorModal {
    Q_OBJECT
public:
    explicit T_frmKrokownikWlasciwosciProjektu(QWidget* parent = nullptr);

    // Fills the pages; the first page is shown.
    void SetProperties(const TProjectProperties& properties);
    // The properties with the edits of the controls.
    TProjectProperties Properties() const;

    // Shows the window modally; true on OK, with properties updated.
    static bool ShowProjectProperties(TProjectProperties& properties, QWidget* parent = nullptr);
    // "&Właściwości": the window on the open project; on OK the properties go
    // back into the project and databaseName (the executor's), the caption is
    // refreshed and the project saved. Cancel changes nothing.
    static bool EditProjectProperties(TUpdateProject& project, TProjectArchive& archive, std::string& databaseName,
                                      const std::vector<std::string>& parameters, QWidget* parent = nullptr);

    void btnDodajClick();
    void btnUsunClick();
    void btnEdytujClick();
    void btnBrowseClick();

    QTabWidget* PageControl = nullptr;
    QLabel* _lPlikProjektu = nullptr;
    QLineEdit* edDatabase = nullptr;
    QToolButton* btnBrowse = nullptr;
    QLineEdit* edAplikacja = nullptr;
    QLabel* _verMin = nullptr;
    QLabel* _verMax = nullptr;
    QCheckBox* cbHistoria = nullptr;
    QListWidget* cLista = nullptr;
    QPushButton* btnDodaj = nullptr;
    QPushButton* btnUsun = nullptr;
    QPushButton* btnEdytuj = nullptr;
    QListWidget* cListaParametrow = nullptr;

protected:
    // The input prompt: false when cancelled.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value);
    // "Ar Ju Siur?": true on Yes.
    virtual bool ConfirmDelete();
    // The browse dialog: the chosen file, or empty when cancelled.
    virtual QString ChooseDatabaseFile();

private:
    QWidget* BuildFilesPage();
    QWidget* BuildDefinitionsPage();
    QWidget* BuildParametersPage();
    void FillDefinitions(int select);
    void DefinitionTicked(QListWidgetItem* item);
    // A name refused because another entry holds it: says so and selects it.
    void TellDuplicate(const QString& name, int editedRow);

    TProjectProperties properties_;
};

} // namespace krk
