/*
 * Builds the common frame of the program's windows: a client area, a bar with four buttons in
 * fixed-width panels, and a status row holding the window name, a hint and a gauge. Each
 * T_frmAncestor joins a process-wide subscriber list. Hints from one application-wide event
 * filter, and exceptions caught in TKrkApplication::notify, are broadcast through that list to
 * every open window. Each window restores and saves its geometry in an ini file, under a section
 * name derived from a CRC of its component name. ShowModal runs its own event loop, which
 * SetModalResult, closeEvent and hideEvent leave through LeaveModalLoop. A second registry finds
 * one live window per class name.
 */
#include "editor/Ancestor.h"
#include "editor/QtText.h"

#include "editor/frmMessageBox.h"
#include "support/Crc32Bzip2.h"
#include "support/IniFile.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace krk {

namespace {

constexpr int ButtonWidth = 89;
constexpr int ButtonHeight = 24;
const QColor BarActive(232, 243, 255);
const QColor BarActiveModal(254, 242, 197);
const QColor EditFocused(218, 233, 243);

// Open base windows, oldest first: the subscribers of the application's
// error and hint events.
std::vector<T_frmAncestor*>& Subscribers()
{
    // These are function-local statics, so each list or hook exists from its first use, whatever
    // order the translation units are initialised in.
    static std::vector<T_frmAncestor*> list;
    return list;
}

std::function<void(const QString&, QObject*)>& ApplicationHandler()
{
    static std::function<void(const QString&, QObject*)> handler;
    return handler;
}

TUiServices*& ErrorServices()
{
    static TUiServices* services = nullptr;
    return services;
}

std::function<void(QWidget&, const QString&)>& Translator()
{
    static std::function<void(QWidget&, const QString&)> translator;
    return translator;
}

struct TRegistryEntry {
    QString className;
    // QPointer turns null when the window is destroyed, and FindRegisteredWindow drops such
    // entries.
    QPointer<QWidget> window;
};

std::vector<TRegistryEntry>& Registry()
{
    static std::vector<TRegistryEntry> list;
    return list;
}

QPointer<T_frmAncestor>& MainFormRef()
{
    static QPointer<T_frmAncestor> mainForm;
    return mainForm;
}

T_frmAncestor* BaseWindowOf(QWidget* w)
{
    // Only controls whose top-level window is a T_frmAncestor get the focus colour; for others
    // this gives null.
    return w ? qobject_cast<T_frmAncestor*>(w->window()) : nullptr;
}

bool IsEditControl(QObject* o)
{
    return qobject_cast<QLineEdit*>(o) || qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
           qobject_cast<QTextEdit*>(o) || qobject_cast<QComboBox*>(o);
}

QString HintOf(QWidget* w)
{
    // The walk climbs parent widgets until it has checked the top-level window. For each widget
    // the status tip comes before the tool tip, and the first non-empty one wins.
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (!w->toolTip().isEmpty())
            return w->toolTip();
    }
    return {};
}

// The application-wide part of the base windows: hints of the control under
// the mouse, and the background of the focused edit control.
class TAppEventsFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
            if (auto* w = qobject_cast<QWidget*>(watched))
                SetHint(HintOf(w));
            break;
        case QEvent::Leave:
            if (auto* w = qobject_cast<QWidget*>(watched))
                SetHint(w->isWindow() ? QString() : HintOf(w->parentWidget()));
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (IsEditControl(watched)) {
                auto* w = static_cast<QWidget*>(watched);
                if (BaseWindowOf(w))
                    ColourEdit(w, event->type() == QEvent::FocusIn);
            }
            break;
        default:
            break;
        }
        // Returning false lets every event go on to its receiver; the filter only watches events.
        return false;
    }

private:
    void SetHint(const QString& hint)
    {
        // The same hint arriving again, for example when entering nested widgets, is not broadcast
        // to every window again.
        if (hint == lastHint_)
            return;
        lastHint_ = hint;
        HandleAppHint(hint);
    }

    static void ColourEdit(QWidget* w, bool focused)
    {
        const char* saved = "krkUnfocusedBase";
        QPalette p = w->palette();
        if (focused) {
            // The original base colour is saved only once, so a repeated FocusIn never stores the
            // focus colour as the original.
            if (!w->property(saved).isValid())
                w->setProperty(saved, p.color(QPalette::Base));
            p.setColor(QPalette::Base, EditFocused);
        } else {
            QVariant v = w->property(saved);
            // A FocusOut that had no FocusIn before it leaves the palette as it is.
            if (!v.isValid())
                return;
            p.setColor(QPalette::Base, v.value<QColor>());
        }
        w->setPalette(p);
    }

    QString lastHint_;
};

void EnsureAppEventsFilter()
{
    // There is one filter per application, parented to qApp so it is deleted with it. Calls made
    // before qApp exists install nothing, and a later call installs the filter then.
    static QPointer<TAppEventsFilter> filter;
    if (!filter && qApp) {
        filter = new TAppEventsFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

QWidget* MakeButtonPanel(QWidget* parent, TKrkButton*& button, const QString& caption, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setFixedHeight(32);
    button = new TKrkButton(caption, panel);
    button->setObjectName(QString::fromLatin1(name));
    // The button sits at a fixed place inside its panel; SetVisibleButtons sets the panel's width.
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
    // The CRC is taken over the name's Windows-1250 bytes, not its UTF-16 form.
    QByteArray bytes = QByteArray::fromStdString(ToCp1250(componentName));
    std::uint32_t crc = Crc32Bzip2(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // This reverses the byte order, for example 0x12345678 becomes 0x78563412.
    std::uint32_t reversed = ((crc & 0xFFu) << 24) | ((crc & 0xFF00u) << 8) | ((crc >> 8) & 0xFF00u) | (crc >> 24);
    // The result is characters 1 to 3 of the component name plus eight lowercase hex digits, so
    // "TfrmMain" gives "frm" followed by the digits.
    return componentName.mid(1, 3) + QStringLiteral("%1").arg(reversed, 8, 16, QLatin1Char('0'));
}

void PrepareWindowFonts()
{
    // Font substitutions are global to QFont, so they are inserted once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList narrow{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                             QStringLiteral("Arial")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), narrow);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
}

QString ApplicationTitleText()
{
    // SystemTools may be null; then, or when its title is empty, the Qt application name is used.
    if (SystemTools && !SystemTools->ApplicationTitle.empty())
        return FromCp1250(SystemTools->ApplicationTitle);
    return QCoreApplication::applicationName();
}

TGauge::TGauge(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TGauge::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

QString TGauge::text() const
{
    // Without a caption the text is the bare percentage, for example "42%". With a caption only
    // "%d" is replaced, so "Postęp : (%d%)" at 42 gives "Postęp : (42%)".
    if (caption_.isEmpty())
        return QStringLiteral("%1%").arg(value());
    QString t = caption_;
    return t.replace(QLatin1String("%d"), QString::number(value()));
}

T_frmAncestor::T_frmAncestor(const QString& componentName, QWidget* parent)
    : QWidget(parent, Qt::Window), componentName_(componentName)
{
    EnsureAppEventsFilter();
    PrepareWindowFonts();
    setObjectName(componentName);
    // The first window constructed becomes the main form and survives its close; every later one
    // deletes itself on close unless ShowModal turns that off.
    if (!MainFormRef())
        MainFormRef() = this;
    else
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
    // ButtonClicked turns these results into the modal result, but only while ShowModal runs.
    btnOK->ModalResult = mrOk;
    btnOK->setDefault(true);
    btnClose->ModalResult = mrCancel;
    for (TKrkButton* b : {btnZastosuj, btnPomoc, btnOK, btnClose})
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClicked(b); });
    // This is connected after the loop above, so in a modal window mrCancel is already set when
    // close() reaches closeEvent, which then keeps that result.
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

    // If naming fails, "HashErr" becomes the placement section, and every such window shares it.
    try {
        nazwaOkna_ = WindowNameOf(componentName);
    } catch (...) {
        nazwaOkna_ = QStringLiteral("HashErr");
        TfrmMessageBox::ShowInfoMessage(QStringLiteral("Podczas nadawania nazwy okna wystąpił błąd : \r\n") +
                                        ExceptionMessage(std::current_exception()));
    }
    PanelHint->clear();
    // btnOK gets the first focus unless another control has been set as the active one.
    if (!activeControl_)
        activeControl_ = btnOK;
    SetVisibleButtons(bOK | bAnuluj);
    ColourButtonBar();

    // A window joins the broadcast list only once its frame is fully built.
    Subscribers().push_back(this);
}

T_frmAncestor::~T_frmAncestor()
{
    auto& subs = Subscribers();
    // Leaving the list first means a broadcast during destruction never reaches this window.
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    // closeEvent and ShowModal already save the placement and clear the flag, so the placement is
    // saved here only for a window shown since then.
    if (shownSinceSave_)
        SavePlacement();
}

T_frmAncestor* T_frmAncestor::MainForm()
{
    return MainFormRef();
}

int T_frmAncestor::GaugeValue() const
{
    return Gauge->value();
}

void T_frmAncestor::SetGaugeValue(int value)
{
    // A value of 0 hides the gauge so the hint text shows again. processEvents repaints the bar
    // while long work keeps the GUI thread busy.
    value = std::clamp(value, 0, 100);
    Gauge->setValue(value);
    Gauge->setVisible(value != 0);
    QCoreApplication::processEvents();
}

void T_frmAncestor::SetGaugeString(const QString& text)
{
    gaugeString_ = text;
    // A caption that ends in a blank ("Postęp : ") gets no second one.
    Gauge->SetCaption(text + (text.endsWith(QLatin1Char(' ')) ? QStringLiteral("(%d%)") : QStringLiteral(" (%d%)")));
    QCoreApplication::processEvents();
}

void T_frmAncestor::SetVisibleButtons(TAncestorVisibleButtons buttons)
{
    auto apply = [buttons](QWidget* panel, QPushButton* button, unsigned bit) {
        bool on = (buttons & bit) != 0;
        // A hidden button's panel gets width 0 and its button is disabled, not hidden; a shown
        // panel is 4 pixels wider than its button.
        panel->setFixedWidth(on ? button->width() + 4 : 0);
        button->setEnabled(on);
    };
    apply(PanelOK, btnOK, bOK);
    apply(PanelClose, btnClose, bAnuluj);
    apply(PanelZastosuj, btnZastosuj, bZastosuj);
    apply(PanelPomoc, btnPomoc, bPomoc);
    // maximumWidth equals the fixed width just set, so each half of the bar is exactly as wide as
    // its shown panels.
    PanelLewy->setFixedWidth(PanelPomoc->maximumWidth() + PanelZastosuj->maximumWidth());
    PanelPrawy->setFixedWidth(PanelClose->maximumWidth() + PanelOK->maximumWidth());
    visibleButtons_ = buttons;
}

QString T_frmAncestor::PlacementFileName()
{
    std::string dir = SystemTools ? SystemTools->PlacementDir : std::string();
    // The file name is PlacementDir + application title + ".placement", and all windows share the
    // file, one section each.
    QString name = FromCp1250(dir) + ApplicationTitleText() + QStringLiteral(".placement");
    // A name without a folder lands in the user's configuration folder, not
    // in whatever folder the program was started from.
    if (QDir::isRelativePath(name)) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!base.isEmpty())
            name = QDir(base).filePath(name);
    }
    return name;
}

QRect VisiblePlacement(const QRect& wanted)
{
    // The screen under the title bar, else the one nearest to it.
    const QPoint titleBar(wanted.center().x(), wanted.top());
    // The screen is found by the top centre of the wanted rectangle, where the title bar would be.
    QScreen* screen = QGuiApplication::screenAt(titleBar);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        int best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect a = s->availableGeometry();
            // dx and dy are the point's distances outside the screen's area, 0 when inside. With
            // an area from x 0 to 1919 and a point at x 2000, dx is 81.
            const int dx = std::max({a.left() - titleBar.x(), 0, titleBar.x() - a.right()});
            const int dy = std::max({a.top() - titleBar.y(), 0, titleBar.y() - a.bottom()});
            if (best < 0 || dx + dy < best)
                best = dx + dy, screen = s;
        }
    }
    if (!screen)
        return wanted;
    // Room for a title bar above the client area.
    constexpr int TitleBar = 30;
    // The top is lowered by 30 pixels so the title bar stays on the screen.
    QRect area = screen->availableGeometry().adjusted(0, TitleBar, 0, 0);
    // The size shrinks to fit the area, then the position is clamped so the whole rectangle fits.
    // With an area from 0 to 1919, an 800-wide rectangle at left 1500 moves to left 1120.
    QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

void T_frmAncestor::SavePlacement()
{
    // The flag is cleared even when storage is inactive, so the destructor does not try to save
    // again.
    shownSinceSave_ = false;
    if (!storageActive_)
        return;
    try {
        std::string file = PlacementFileName().toStdString();
        TMemIniFile ini(file);
        std::string section = nazwaOkna_.toStdString();
        // The client area's place, restored as the client area's: a frame
        // position stored and put back as a client position (or the other way
        // round) moves the window by its title bar at every round.
        QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        if (!r.isValid())
            r = geometry();
        ini.WriteInteger(section, "Left", r.x());
        ini.WriteInteger(section, "Top", r.y());
        ini.WriteInteger(section, "Width", r.width());
        ini.WriteInteger(section, "Height", r.height());
        // State is 2 for maximised, 1 for minimised and 0 for normal; RestorePlacement honours
        // only 2.
        ini.WriteInteger(section, "State", isMaximized() ? 2 : isMinimized() ? 1 : 0);
        // The folder is created before the file is written, because the configuration folder may
        // not exist yet.
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
        ini.UpdateFile();
    } catch (...) {
        // The placement is lost without a message.
    }
}

void T_frmAncestor::RestorePlacement()
{
    if (!storageActive_)
        return;
    try {
        TMemIniFile ini(PlacementFileName().toStdString());
        std::string section = nazwaOkna_.toStdString();
        // Without a section the window keeps the centred position that showEvent gave it.
        if (!ini.SectionExists(section))
            return;
        int w = ini.ReadInteger(section, "Width", width());
        int h = ini.ReadInteger(section, "Height", height());
        // A stored width or height of zero or less falls back to the current size.
        if (w <= 0 || h <= 0)
            w = width(), h = height();
        QPoint p(ini.ReadInteger(section, "Left", geometry().x()), ini.ReadInteger(section, "Top", geometry().y()));
        setGeometry(VisiblePlacement(QRect(p, QSize(w, h))));
        if (ini.ReadInteger(section, "State", 0) == 2)
            setWindowState(windowState() | Qt::WindowMaximized);
    } catch (...) {
    }
}

int T_frmAncestor::ShowModal()
{
    // The window must outlive its closing so the caller can read the result.
    setAttribute(Qt::WA_DeleteOnClose, false);
    modal_ = true;
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    ColourButtonBar();
    QEventLoop loop;
    modalLoop_ = &loop;
    // LeaveModalLoop sets leaveRequested_ before exiting the loop, so an exec that returns without
    // it was ended some other way, and the window is closed with Cancel.
    for (;;) {
        if (modalResult_ == mrNone && isVisible()) {
            leaveRequested_ = false;
            loop.exec(QEventLoop::DialogExec);
            if (!leaveRequested_) {
                // The application is ending: the window closes with Cancel.
                modalResult_ = mrCancel;
                hide();
                break;
            }
            // The loop was left with no result while the window is still visible, so it waits
            // again.
            continue;
        }
        if (!isVisible())
            break; // closed through closeEvent, which asked FormCloseQuery
        // A result set by a button still passes FormCloseQuery, and a refusal clears the result so
        // the dialog stays open.
        if (FormCloseQuery()) {
            FormClose();
            SavePlacement();
            hide();
            break;
        }
        modalResult_ = mrNone;
    }
    modalLoop_ = nullptr;
    // Any way out without a result counts as Cancel.
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    setWindowModality(Qt::NonModal);
    modal_ = false;
    return modalResult_;
}

void T_frmAncestor::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone)
        LeaveModalLoop();
}

void T_frmAncestor::LeaveModalLoop()
{
    // This only acts while ShowModal's loop exists, so hiding or closing a window that is not
    // modal does nothing here.
    if (modalLoop_) {
        leaveRequested_ = true;
        modalLoop_->exit();
    }
}

void T_frmAncestor::ButtonClicked(TKrkButton* button)
{
    // Outside ShowModal the buttons set no result, and only btnClose acts, through btnCloseClick.
    if (modal_ && button->ModalResult != mrNone)
        SetModalResult(button->ModalResult);
}

void T_frmAncestor::btnCloseClick()
{
    if (btnClose->ModalResult != mrNone)
        close();
}

void T_frmAncestor::AppException(const QString& message, QObject* sender)
{
    QString text = QStringLiteral("Wystąpił błąd : \"") + message + QStringLiteral("\"\r\n");
    if (auto* w = qobject_cast<T_frmAncestor*>(sender))
        text += QStringLiteral("Numer okna : ") + w->NazwaOkna();
    // Through the services handed over: a batch run logs the text instead
    // of waiting for somebody to close a box.
    TUiServices& services = ErrorServices() ? *ErrorServices() : QtUi();
    services.ShowInfoMessage(ToCp1250(text));
}

void T_frmAncestor::AppHint(const QString& hint)
{
    if (hint.isEmpty())
        PanelHint->clear();
    else
        PanelHint->setText(QStringLiteral(" ") + hint);
}

void T_frmAncestor::FormShow()
{
    _PanelNazwaOkna->setText(QStringLiteral(" ") + nazwaOkna_);
    // 70 pixels were made for the original font; a wider one must not cut
    // the window name.
    const int needed = _PanelNazwaOkna->fontMetrics().horizontalAdvance(_PanelNazwaOkna->text()) + 8;
    // The panel keeps at least 70 pixels and grows with the text, plus 8 pixels of room.
    _PanelNazwaOkna->setFixedWidth(std::max(70, needed));
}

void T_frmAncestor::FormActivate()
{
    ColourButtonBar();
    // The active control gets the focus only at the first activation, so later activations keep
    // wherever the focus was left.
    if (firstActivation_) {
        firstActivation_ = false;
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
    // An inactive window's bar takes the palette's button colour, and an active modal window gets
    // a different colour from an active modeless one.
    if (isActiveWindow())
        c = modal_ ? BarActiveModal : BarActive;
    p.setColor(QPalette::Window, c);
    PanelPrzyciskow->setPalette(p);
}

void T_frmAncestor::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, such as a restore from minimised, so
    // translation and placement run only on the program's own show.
    if (!event->spontaneous()) {
        if (!translated_) {
            translated_ = true;
            if (Translator())
                Translator()(*this, componentName_);
        }
        if (!placementRestored_) {
            placementRestored_ = true;
            // The window is centred first; RestorePlacement moves it only when its section exists.
            if (QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            RestorePlacement();
        }
        shownSinceSave_ = true;
        FormShow();
    }
    QWidget::showEvent(event);
}

void T_frmAncestor::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery can refuse the close, and the window then stays open with nothing saved.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Closing a modal window by its frame or Escape, with no result, gives Cancel.
    if (modal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    FormClose();
    SavePlacement();
    event->accept();
    // ShowModal then finds the window hidden and stops without asking FormCloseQuery a second
    // time.
    LeaveModalLoop();
}

void T_frmAncestor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding by any route ends the modal loop, so a hidden modal window never leaves ShowModal
    // waiting.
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
    // Enter without modifiers clicks OK only when its panel is shown and the button is enabled and
    // visible.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        PanelOK->maximumWidth() > 0 && btnOK->isEnabled() && btnOK->isVisible()) {
        btnOK->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

T_frmAncestorModal::T_frmAncestorModal(const QString& componentName, QWidget* parent)
    : T_frmAncestor(componentName, parent)
{
    setWindowFlags(Qt::Dialog);
    resize(379, height());
    // Hiding PanelLewy keeps Zastosuj and Pomoc out of sight even though bPomoc is set below.
    PanelLewy->hide();
    SetVisibleButtons(bOK | bAnuluj | bPomoc);
    SetActiveControl(btnOK);
}

void T_frmAncestorModal::FormActivate()
{
    T_frmAncestor::FormActivate();
    ColourButtonBar();
}

void T_frmAncestorModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape clicks btnClose only when that gives Cancel; otherwise it closes the window
        // directly.
        if (btnClose->ModalResult == mrCancel && btnClose->isVisible() && btnClose->isEnabled())
            btnClose->click();
        else
            close();
        return;
    }
    T_frmAncestor::keyPressEvent(event);
}

QString WindowClassName(const QObject* window)
{
    QString name = QString::fromLatin1(window->metaObject()->className());
    int colon = name.lastIndexOf(QLatin1String("::"));
    // The namespace is stripped, so "krk::TfrmX" gives "TfrmX".
    return colon < 0 ? name : name.mid(colon + 2);
}

void RegisterWindow(QWidget* window)
{
    if (!window)
        return;
    QString className = WindowClassName(window);
    // One window per class name: a second registration is ignored while the first window lives.
    if (FindRegisteredWindow(className))
        return;
    Registry().push_back({className, window});
}

QWidget* FindRegisteredWindow(const QString& className)
{
    auto& reg = Registry();
    // A window that was freed without leaving the registry leaves with it.
    reg.erase(std::remove_if(reg.begin(), reg.end(), [](const TRegistryEntry& e) { return e.window.isNull(); }),
              reg.end());
    for (const auto& e : reg)
        if (e.className.compare(className, Qt::CaseInsensitive) == 0)
            return e.window;
    return nullptr;
}

void UnregisterWindow(const QString& className)
{
    auto& reg = Registry();
    reg.erase(std::remove_if(reg.begin(), reg.end(),
                             [&](const TRegistryEntry& e) {
                                 return e.className.compare(className, Qt::CaseInsensitive) == 0;
                             }),
              reg.end());
}

QString ExceptionMessage(std::exception_ptr error)
{
    try {
        // A null pointer, or an exception not derived from std::exception, gives the fixed text
        // below; what() is read as Windows-1250.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return FromCp1250(e.what());
    } catch (...) {
    }
    return QStringLiteral("Nieznany wyjątek");
}

void HandleAppException(const QString& message, QObject* sender)
{
    // A handler may open or close windows: walk a copy, skipping the ones
    // that are gone meanwhile.
    std::vector<QPointer<T_frmAncestor>> windows(Subscribers().rbegin(), Subscribers().rend());
    for (auto& w : windows)
        if (w)
            w->AppException(message, sender);
    if (ApplicationHandler())
        ApplicationHandler()(message, sender);
}

void HandleAppException(std::exception_ptr error, QObject* sender)
{
    HandleAppException(ExceptionMessage(error), sender);
}

void SetErrorServices(TUiServices* services)
{
    ErrorServices() = services;
}

void SetApplicationExceptionHandler(std::function<void(const QString&, QObject*)> handler)
{
    ApplicationHandler() = std::move(handler);
}

void HandleAppHint(const QString& hint)
{
    std::vector<QPointer<T_frmAncestor>> windows(Subscribers().rbegin(), Subscribers().rend());
    for (auto& w : windows)
        if (w)
            w->AppHint(hint);
}

void SetWindowTranslator(std::function<void(QWidget&, const QString&)> translator)
{
    Translator() = std::move(translator);
}

TKrkApplication::TKrkApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    EnsureAppEventsFilter();
}

bool TKrkApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // An exception leaving any event handler is broadcast, and the event then counts as not
        // handled.
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleAppException(std::current_exception(), receiver);
    }
    return false;
}

} // namespace krk
