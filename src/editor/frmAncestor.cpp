/*
 * Builds the frame that every window shares: a stretching client area above a button bar and a
 * status bar. The button bar has a left panel (Apply, Help) and a right panel (OK, Close). The
 * status bar holds the window name, a hint panel and a hidden gauge. Clicking a button sets the
 * modal result, and ShowModal waits in a TModalLoop until a result is set or the window hides.
 * Both ShowModal and closeEvent run FormCloseQuery, FormClose and SavePlacement in that order.
 * showEvent translates the window and restores its placement once each. The constructor subscribes
 * the window to application error and hint events, and the destructor unsubscribes it.
 */
#include "editor/frmAncestor.h"
#include "editor/AppEventRouter.h"
#include "editor/CaptionWidth.h"
#include "editor/KrkApplication.h"
#include "editor/QtText.h"
#include "editor/QtUi.h"
#include "editor/WindowFonts.h"
#include "editor/WindowPlacement.h"
#include "editor/WindowTranslator.h"
#include "editor/frmMessageBox.h"

#include "support/Crc32Bzip2.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace krk {

namespace {

// Each standard button is 89 by 24 pixels, and the two colours tint the button bar of an active
// window (modeless and modal).
constexpr int ButtonWidth = 89;
constexpr int ButtonHeight = 24;
const QColor BarActive(232, 243, 255);
const QColor BarActiveModal(254, 242, 197);

QWidget* MakeButtonPanel(QWidget* parent, TKrkButton*& button, const QString& caption, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setFixedHeight(32);
    button = new TKrkButton(caption, panel);
    button->setObjectName(QString::fromLatin1(name));
    // The button sits at (2, 4) inside its 32-pixel panel, and SetVisibleButtons makes the panel 4
    // pixels wider than the button.
    button->setGeometry(2, 4, ButtonWidth, ButtonHeight);
    return panel;
}

QLabel* MakeStatusPanel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

QString WindowNameOf(const QString& componentName)
{
    // The CRC runs over the Windows-1250 bytes of the name. Swapping its bytes turns 0x12345678
    // into 0x78563412, so "_dlgFind" would give "dlg78563412".
    QByteArray bytes = QByteArray::fromStdString(ToCp1250(componentName));
    std::uint32_t crc = Crc32Bzip2(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    std::uint32_t reversed = ((crc & 0xFFu) << 24) | ((crc & 0xFF00u) << 8) | ((crc >> 8) & 0xFF00u) | (crc >> 24);
    return componentName.mid(1, 3) + QStringLiteral("%1").arg(reversed, 8, 16, QLatin1Char('0'));
}

T_frmAncestor::T_frmAncestor(const QString& componentName, QWidget* parent)
    : QWidget(parent, Qt::Window), componentName_(componentName)
{
    PrepareWindowFonts();
    setObjectName(componentName);
    auto* app = TKrkApplication::Instance();
    // Only the first window offered becomes the main window; every later one frees itself on
    // close. Without an application, no window is given WA_DeleteOnClose.
    if (app && !app->Windows().OfferMainWindow(this))
        setAttribute(Qt::WA_DeleteOnClose);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(442, 191);

    frameLayout_ = new QVBoxLayout(this);
    frameLayout_->setContentsMargins(0, 0, 0, 0);
    frameLayout_->setSpacing(0);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("Client"));
    // The client gets the whole stretch, so the two bars keep their fixed heights when the window
    // is resized.
    frameLayout_->addWidget(client_, 1);

    PanelPrzyciskow = new QFrame(this);
    PanelPrzyciskow->setObjectName(QStringLiteral("PanelPrzyciskow"));
    PanelPrzyciskow->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelPrzyciskow->setFixedHeight(32);
    PanelPrzyciskow->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(PanelPrzyciskow);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    PanelLewy = new QWidget(PanelPrzyciskow);
    PanelPrawy = new QWidget(PanelPrzyciskow);
    bar->addWidget(PanelLewy);
    bar->addStretch(1);
    bar->addWidget(PanelPrawy);
    auto* left = new QHBoxLayout(PanelLewy);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    PanelZastosuj = MakeButtonPanel(PanelLewy, btnZastosuj, QStringLiteral("Za&stosuj"), "btnZastosuj");
    PanelPomoc = MakeButtonPanel(PanelLewy, btnPomoc, QStringLiteral("&Pomoc"), "btnPomoc");
    left->addWidget(PanelZastosuj);
    left->addWidget(PanelPomoc);
    auto* right = new QHBoxLayout(PanelPrawy);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    PanelOK = MakeButtonPanel(PanelPrawy, btnOK, QStringLiteral("&OK"), "btnOK");
    PanelClose = MakeButtonPanel(PanelPrawy, btnClose, QStringLiteral("&Zamknij okno"), "btnClose");
    right->addWidget(PanelOK);
    right->addWidget(PanelClose);
    // btnClose has two handlers that run in connection order: ButtonClicked sets mrCancel if the
    // window is modal, then btnCloseClick calls close(), which goes through closeEvent.
    btnOK->ModalResult = mrOk;
    btnOK->setDefault(true);
    btnClose->ModalResult = mrCancel;
    for (TKrkButton* b : {btnZastosuj, btnPomoc, btnOK, btnClose})
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClicked(b); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    frameLayout_->addWidget(PanelPrzyciskow);

    PanelBottom = new QFrame(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(18);
    auto* status = new QHBoxLayout(PanelBottom);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    _PanelNazwaOkna = MakeStatusPanel(PanelBottom, "_PanelNazwaOkna");
    _PanelNazwaOkna->setFixedWidth(70);
    PanelHint = MakeStatusPanel(PanelBottom, "PanelHint");
    status->addWidget(_PanelNazwaOkna);
    status->addWidget(PanelHint, 1);
    auto* hintLayout = new QHBoxLayout(PanelHint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    Gauge = new TGauge(PanelHint);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    QFont gf(QStringLiteral("MS Sans Serif"));
    gf.setPixelSize(11);
    Gauge->setFont(gf);
    Gauge->hide();
    hintLayout->addWidget(Gauge);
    frameLayout_->addWidget(PanelBottom);

    // If hashing fails, the window is still built, with the name "HashErr", and an information box
    // reports the error.
    try {
        nazwaOkna_ = WindowNameOf(componentName);
    } catch (...) {
        nazwaOkna_ = QStringLiteral("HashErr");
        TfrmMessageBox::ShowInfoMessage(QStringLiteral("Podczas nadawania nazwy okna wystąpił błąd : \r\n") +
                                        ExceptionMessage(std::current_exception()));
    }
    PanelHint->clear();
    // OK gets the first focus unless a derived window later calls SetActiveControl.
    if (!activeControl_)
        activeControl_ = btnOK;
    SetVisibleButtons(bOK | bAnuluj);
    ColourButtonBar();

    // Subscribing is what makes AppException and AppHint reach this window.
    if (app)
        app->Events().Subscribe(this);
}

T_frmAncestor::~T_frmAncestor()
{
    if (auto* app = TKrkApplication::Instance())
        app->Events().Unsubscribe(this);
    // shownSinceSave_ is set only after a show and cleared by every save, so a window shown and
    // never closed still stores its placement here.
    if (shownSinceSave_)
        SavePlacement();
}

T_frmAncestor* T_frmAncestor::MainForm()
{
    auto* app = TKrkApplication::Instance();
    // The registry holds the window that the constructor offered first.
    return app ? static_cast<T_frmAncestor*>(app->Windows().MainWindow()) : nullptr;
}

int T_frmAncestor::GaugeValue() const
{
    return Gauge->value();
}

void T_frmAncestor::SetGaugeValue(int value)
{
    // The value is clamped to 0..100: 150 becomes 100, -5 becomes 0, and 0 also hides the gauge.
    value = std::clamp(value, 0, 100);
    Gauge->setValue(value);
    Gauge->setVisible(value != 0);
}

void T_frmAncestor::SetGaugeString(const QString& text)
{
    gaugeString_ = text;
    // A caption that ends in a blank ("Postęp : ") gets no second one.
    Gauge->SetCaption(text + (text.endsWith(QLatin1Char(' ')) ? QStringLiteral("(%d%)") : QStringLiteral(" (%d%)")));
}

void T_frmAncestor::SetVisibleButtons(TAncestorVisibleButtons buttons)
{
    // A button that is off keeps its panel in the layout at width 0 and is disabled, so neither a
    // click nor Enter reaches it.
    auto apply = [buttons](QWidget* panel, QPushButton* button, unsigned bit) {
        bool on = (buttons & bit) != 0;
        panel->setFixedWidth(on ? button->width() + 4 : 0);
        button->setEnabled(on);
    };
    apply(PanelOK, btnOK, bOK);
    apply(PanelClose, btnClose, bAnuluj);
    apply(PanelZastosuj, btnZastosuj, bZastosuj);
    apply(PanelPomoc, btnPomoc, bPomoc);
    // Each side panel is exactly as wide as its two button panels. For example, Help alone gives 0
    // + 93 = 93, and both buttons hidden gives 0.
    PanelLewy->setFixedWidth(PanelPomoc->maximumWidth() + PanelZastosuj->maximumWidth());
    PanelPrawy->setFixedWidth(PanelClose->maximumWidth() + PanelOK->maximumWidth());
    visibleButtons_ = buttons;
}

QString T_frmAncestor::PlacementFileName()
{
    return krk::PlacementFileName();
}

void T_frmAncestor::SavePlacement()
{
    // The flag is cleared even when storage is off, so the destructor does not save a second time.
    shownSinceSave_ = false;
    if (storageActive_)
        SaveWindowPlacement(*this, nazwaOkna_);
}

void T_frmAncestor::RestorePlacement()
{
    if (storageActive_)
        RestoreWindowPlacement(*this, nazwaOkna_);
}

// Turning off WA_DeleteOnClose keeps the window alive after it closes so that its result can be
// returned; the caller owns it from then on.
int T_frmAncestor::ShowModal()
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    modal_ = true;
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    ColourButtonBar();
    modalLoop_.Begin();
    for (;;) {
        // The loop waits while there is no result and the window is still visible. Each wake-up
        // re-checks both conditions.
        if (modalResult_ == mrNone && isVisible()) {
            if (!modalLoop_.Wait()) {
                // The application is ending: the window closes with Cancel.
                modalResult_ = mrCancel;
                hide();
                break;
            }
            continue;
        }
        if (!isVisible())
            break; // closed through closeEvent, which asked FormCloseQuery
        // A refused close query resets the result to mrNone and the window keeps waiting, so a
        // derived FormCloseQuery can veto OK.
        if (FormCloseQuery()) {
            FormClose();
            SavePlacement();
            hide();
            break;
        }
        modalResult_ = mrNone;
    }
    modalLoop_.End();
    // A window hidden without a result, for example through hideEvent, returns mrCancel.
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    setWindowModality(Qt::NonModal);
    modal_ = false;
    return modalResult_;
}

void T_frmAncestor::SetModalResult(int result)
{
    modalResult_ = result;
    // Setting mrNone only stores the value and leaves the loop running.
    if (result != mrNone)
        LeaveModalLoop();
}

void T_frmAncestor::LeaveModalLoop()
{
    modalLoop_.Leave();
}

void T_frmAncestor::ButtonClicked(TKrkButton* button)
{
    // In a window that is not modal, a button's ModalResult is ignored here.
    if (modal_ && button->ModalResult != mrNone)
        SetModalResult(button->ModalResult);
}

void T_frmAncestor::btnCloseClick()
{
    // A close button whose ModalResult is mrNone does not close the window.
    if (btnClose->ModalResult != mrNone)
        close();
}

void T_frmAncestor::AppException(const QString& message, QObject* sender)
{
    QString text = QStringLiteral("Wystąpił błąd : \"") + message + QStringLiteral("\"\r\n");
    // The window name is added only when the sender is a frame window.
    if (auto* w = qobject_cast<T_frmAncestor*>(sender))
        text += QStringLiteral("Numer okna : ") + w->NazwaOkna();
    // Through the services handed over: a batch run logs the text instead
    // of waiting for somebody to close a box.
    auto* app = TKrkApplication::Instance();
    TUiServices* handedOver = app ? app->Events().ErrorServices() : nullptr;
    TUiServices& services = handedOver ? *handedOver : QtUi();
    services.ShowErrorMessage(ToCp1250(text));
}

void T_frmAncestor::AppHint(const QString& hint)
{
    // While a notice is held, hints are dropped, including an empty hint that would clear the
    // panel.
    if (NoticeHeld())
        return;
    if (hint.isEmpty())
        PanelHint->clear();
    else
        PanelHint->setText(QStringLiteral(" ") + hint);
}

void T_frmAncestor::ShowNotice(const QString& text)
{
    PanelHint->setText(QStringLiteral(" ") + text);
    // Each notice restarts the 4000 ms hold.
    noticeUntil_.setRemainingTime(kNoticeMs);
}

void T_frmAncestor::FormShow()
{
    _PanelNazwaOkna->setText(QStringLiteral(" ") + nazwaOkna_);
    // 70 pixels were made for the original font; a wider one must not cut
    // the window name.
    const int needed = _PanelNazwaOkna->fontMetrics().horizontalAdvance(_PanelNazwaOkna->text()) + 8;
    // The width is the text width plus 8 pixels, but never less than 70. For example, a text 90
    // pixels wide gives 98.
    _PanelNazwaOkna->setFixedWidth(std::max(70, needed));
}

void T_frmAncestor::FormActivate()
{
    ColourButtonBar();
    if (firstActivation_) {
        firstActivation_ = false;
        // Focus is given only at the first activation, and only to a control that can take it.
        // Later activations keep whatever had the focus.
        if (activeControl_ && activeControl_->isVisible() && activeControl_->isEnabled())
            activeControl_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void T_frmAncestor::FormDeactivate()
{
    ColourButtonBar();
}

void T_frmAncestor::ColourButtonBar()
{
    QPalette p = PanelPrzyciskow->palette();
    QColor c = palette().color(QPalette::Button);
    // An inactive window's bar takes the button colour from its palette.
    if (isActiveWindow())
        c = modal_ ? BarActiveModal : BarActive;
    p.setColor(QPalette::Window, c);
    PanelPrzyciskow->setPalette(p);
}

void T_frmAncestor::showEvent(QShowEvent* event)
{
    // Spontaneous show events, which come from the window system, skip the first-show work below.
    if (!event->spontaneous()) {
        if (!translated_) {
            translated_ = true;
            TranslateWindow(*this, componentName_);
        }
        if (!placementRestored_) {
            placementRestored_ = true;
            // The window is first centred on the primary screen, so with storage off or nothing
            // stored it appears centred. RestorePlacement may then move it.
            if (QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            RestorePlacement();
        }
        shownSinceSave_ = true;
        FormShow();
        // A dialog narrower than its caption, or restored so, is widened.
        if (windowType() == Qt::Dialog)
            FitCaption(*this);
    }
    QWidget::showEvent(event);
}

void T_frmAncestor::closeEvent(QCloseEvent* event)
{
    // When FormCloseQuery refuses, the event is ignored and the window stays open with its result
    // unchanged.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A modal window closed from the title bar returns mrCancel.
    if (modal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    FormClose();
    SavePlacement();
    event->accept();
    // Leaving the loop lets ShowModal see the window hidden and stop without asking FormCloseQuery
    // a second time.
    LeaveModalLoop();
}

void T_frmAncestor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding the window by any route also ends a modal wait, and ShowModal then turns a missing
    // result into mrCancel.
    LeaveModalLoop();
}

void T_frmAncestor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
    QWidget::changeEvent(event);
}

void T_frmAncestor::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter with no modifiers clicks OK only when its panel is shown and the button is
    // enabled and visible. Otherwise the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        PanelOK->maximumWidth() > 0 && btnOK->isEnabled() && btnOK->isVisible()) {
        btnOK->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace krk
