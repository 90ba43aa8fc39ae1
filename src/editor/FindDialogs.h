#pragma once
// The find and replace windows. They only report what the user asked for:
// the search itself belongs to their owner, which gets the windows' own
// messages synchronously.

#include "editmodel/FindReplace.h"
#include "editor/frmAncestor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace krk {

// The messages the windows send to their owner.
enum TFindMessage : int {
    WM_FIND_NEXT = 1324,   // "&Znajdź następny"
    WM_REPLACE = 1325,     // "&Zamień"
    WM_REPLACE_ALL = 1326, // "Zamień &wszystko"
};

// The owner of the find and replace windows answers their messages.
class TFindMessageTarget {
public:
    virtual ~TFindMessageTarget() = default;
    virtual void FindMessage(TFindMessage message) = 0;
};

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

protected:
    T_dlgFind(const QString& componentName, QWidget* owner);
    // Sends the message to the owner, which acts on it before this returns.
    void SendToOwner(TFindMessage message);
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace krk
