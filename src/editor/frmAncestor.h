#pragma once
// The frame every window of the program shares: a button bar with up to four
// standard buttons, a status bar with the window name, a hint panel and a
// progress gauge, remembered placement, the common display of unexpected
// errors, and the window name derived from the component name.

#include "editor/Gauge.h"
#include "editor/KrkButton.h"
#include "editor/ModalLoop.h"

#include <QFrame>
#include <QLabel>
#include <QDeadlineTimer>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace krk {

enum TAncestorVisibleButton : unsigned { bOK = 1, bAnuluj = 2, bZastosuj = 4, bPomoc = 8 };
using TAncestorVisibleButtons = unsigned;

// Characters 2 to 4 of the component name followed by its CRC-32/BZIP2 with
// the four bytes in reverse order, as 8 lowercase hexadecimal digits.
QString WindowNameOf(const QString& componentName);

class T_frmAncestor : public QWidget {
    Q_OBJECT
public:
    // componentName: the window's component name, e.g. "_dlgFind".
    explicit T_frmAncestor(const QString& componentName, QWidget* parent = nullptr);
    ~T_frmAncestor() override;

    // The first base window of the program is its main window: closing it
    // does not free it (its creator owns it). Every other window that is
    // not shown modally frees itself when it closes, so create those with new.
    static T_frmAncestor* MainForm();
    bool IsMainForm() const { return MainForm() == this; }

    const QString& NazwaOkna() const { return nazwaOkna_; }
    const QString& ComponentName() const { return componentName_; }

    int GaugeValue() const;
    // 0 hides the gauge; lets pending window events run.
    void SetGaugeValue(int value);
    QString GaugeString() const { return gaugeString_; }
    // The gauge caption becomes text + " (%d%)"; lets pending window events run.
    void SetGaugeString(const QString& text);

    TAncestorVisibleButtons VisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TAncestorVisibleButtons buttons);

    // Placement storage (WindowPlacement.h): off in the base window.
    bool StorageActive() const { return storageActive_; }
    void SetStorageActive(bool active) { storageActive_ = active; }
    static QString PlacementFileName();
    void SavePlacement();
    void RestorePlacement();

    // Shows the window modally and returns its modal result (mrCancel when it
    // was closed by the title bar).
    int ShowModal();
    bool IsShownModal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    // While the window is shown modally a result other than mrNone closes it.
    void SetModalResult(int result);

    // The control that gets the focus when the window is first activated.
    QWidget* ActiveControl() const { return activeControl_; }
    void SetActiveControl(QWidget* control) { activeControl_ = control; }

    // The area above the button bar where the windows put their controls.
    QWidget* Client() const { return client_; }
    QVBoxLayout* FrameLayout() const { return frameLayout_; }

    // Error and hint events of the application; see HandleAppException.
    virtual void AppException(const QString& message, QObject* sender);
    virtual void AppHint(const QString& hint);
    // A notice in the hint panel stays for a few seconds: hints and the
    // caret's place wait until it has been read.
    void ShowNotice(const QString& text);
    bool NoticeHeld() const { return !noticeUntil_.hasExpired(); }
    static constexpr int kNoticeMs = 4000;

    QFrame* PanelBottom = nullptr;
    QLabel* _PanelNazwaOkna = nullptr;
    QLabel* PanelHint = nullptr;
    TGauge* Gauge = nullptr;
    QFrame* PanelPrzyciskow = nullptr;
    QWidget* PanelLewy = nullptr;
    QWidget* PanelPrawy = nullptr;
    QWidget* PanelZastosuj = nullptr;
    QWidget* PanelPomoc = nullptr;
    QWidget* PanelOK = nullptr;
    QWidget* PanelClose = nullptr;
    TKrkButton* btnZastosuj = nullptr;
    TKrkButton* btnPomoc = nullptr;
    TKrkButton* btnOK = nullptr;
    TKrkButton* btnClose = nullptr;

protected:
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormDeactivate();
    // false keeps the window open.
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() {}
    void btnCloseClick();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void ColourButtonBar();

private:
    void ButtonClicked(TKrkButton* button);
    void LeaveModalLoop();

    QString componentName_;
    QString nazwaOkna_;
    QString gaugeString_;
    TAncestorVisibleButtons visibleButtons_ = 0;
    bool storageActive_ = false;
    bool translated_ = false;
    bool placementRestored_ = false;
    bool shownSinceSave_ = false;
    bool firstActivation_ = true;
    bool modal_ = false;
    int modalResult_ = 0;
    TModalLoop modalLoop_;
    QPointer<QWidget> activeControl_;
    QWidget* client_ = nullptr;
    QDeadlineTimer noticeUntil_{0};
    QVBoxLayout* frameLayout_ = nullptr;
};

} // namespace krk
