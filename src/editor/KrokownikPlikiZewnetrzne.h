#pragma once
// The external files of the project: the list of their keys, adding,
// replacing and removing them, and choosing one for a :BLOB statement.

#include "editor/frmAncestorModal.h"

#include <string>

class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;

namespace krk {

class TProjectArchive;

class T_frmKrokownikPlikiZewnetrzne : public T_frmAncestorModal {
    Q_OBJECT
public:
    explicit T_frmKrokownikPlikiZewnetrzne(QWidget* parent = nullptr);

    // Creates the window on the caller's archive and shows it modally. In
    // choose mode the answer is the key selected when the window closed with
    // OK; otherwise (list mode, or the window closed) it is empty.
    static QString ShowExternalFiles(TProjectArchive& zip, bool chooseMode, QWidget* parent = nullptr);

    // The caller's archive; the window uses it for everything.
    TProjectArchive* Zip = nullptr;

    // Choose mode shows btnOK ("&Wstaw"); list mode hides it.
    void SetChooseMode(bool choose);
    bool ChooseMode() const;

    void FillFileList();
    // The row of the selected key, or -1.
    int SelectedIndex() const;
    // The selected key, or empty.
    QString SelectedKey() const;

    void bDodajClick();
    void bUsunClick();
    void bZmienClick();
    void lstNazwyPlikowClick();
    void lstNazwyPlikowDblClick();

    // The file-open dialog, made on first use.
    QFileDialog* DlgOpen();

    QLabel* Label1 = nullptr;
    QListWidget* lstNazwyPlikow = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* bDodaj = nullptr;
    QPushButton* bDodajZeSchowka = nullptr;
    QPushButton* bUsun = nullptr;
    QPushButton* bZmien = nullptr;

protected:
    // Shows dlgOpen; the chosen file's path (the system's bytes), or empty
    // when the dialog was cancelled.
    virtual std::string ChooseFile();

private:
    std::string KeyAt(int row) const;

    QFileDialog* dlgOpen_ = nullptr;
    bool choosing_ = false;
};

} // namespace krk
