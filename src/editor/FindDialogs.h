#pragma once
// The find and replace windows. They only report what the user asked for,
// through their signals: the search itself belongs to whoever connects them.

#include "editmodel/FindReplace.h"
#include "editor/frmAncestor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace krk {

// Not modal, on top of its owner; frees itself and leaves the window
// registry when it closes.
class T_dlgFind : public T_frmAncestor {
    Q_OBJECT
public:
    explicit T_dlgFind(QWidget* owner);

    QString FindText() const;
    // Sets the text and selects all of it.
    void SetFindText(const QString& text);
    TFindFlags FindFlags() const;
    void SetFindFlags(TFindFlags flags);
    // The main window searches the scripts only: it hides the area choice.
    void HideArea();

    QLabel* lblFindText = nullptr;
    QLineEdit* edFindText = nullptr;
    QLabel* lblKierunek = nullptr;
    QComboBox* cbxKierunek = nullptr;
    QLabel* lblObszarPoszukiwan = nullptr;
    QComboBox* cbxObszarPoszukiwan = nullptr;
    QCheckBox* chbxWielkoscLiter = nullptr;
    QCheckBox* chbxTylkoBiezacy = nullptr;

signals:
    // "&Znajdź następny".
    void FindNextRequested();

protected:
    T_dlgFind(const QString& componentName, QWidget* owner);
    void FormClose() override;
    void keyPressEvent(QKeyEvent* event) override;
    // Fixed width; tall enough for the visible controls.
    void FitSize();

    QVBoxLayout* layout_ = nullptr;

private:
    void Build();
};

class T_dlgReplace : public T_dlgFind {
    Q_OBJECT
public:
    explicit T_dlgReplace(QWidget* owner);

    QString ReplaceText() const;
    void SetReplaceText(const QString& text);

    QLabel* lblReplaceText = nullptr;
    QLineEdit* edReplaceText = nullptr;

signals:
    // "&Zamień" and "Zamień &wszystko".
    void ReplaceRequested();
    void ReplaceAllRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace krk
