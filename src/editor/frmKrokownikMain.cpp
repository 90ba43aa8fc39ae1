#include "editor/frmKrokownikMain.h"

#include "editor/HostWindowX11.h"
#include "editor/Informacja.h"
#include "support/Text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace {

QString FromBytes(const std::string& text)
{
    return QString::fromUtf8(krk::Cp1250ToUtf8(text));
}

} // namespace

T_frmKrokownikMain::T_frmKrokownikMain(QWidget* parent)
    : krk::T_frmAncestor("_frmKrokownikMain", parent), core_(std::make_unique<krk::TKrokownikMain>(this))
{
    resize(1000, 700);
    informacja_ = std::make_unique<krk::T_frmInformacja>();
    core_->SetInfoView(&informacja_->View());
    connect(informacja_.get(), &krk::T_frmInformacja::AbortRequest, this, [this] { core_->RequestAbort(); });

    hostChannel_ = std::make_unique<krk::THostWindowX11>();
    core_->Host.SetChannel(hostChannel_.get());
    core_->OnArchiveProgress = [this](const std::string& text) { PanelHint->setText(FromBytes(text)); };
}

T_frmKrokownikMain::~T_frmKrokownikMain()
{
    FormDestroy();
}

void T_frmKrokownikMain::FormCreate(const std::vector<std::string>& args)
{
    try {
        core_->FormCreate(args);
    } catch (const std::exception& e) {
        core_->AppException(e.what());
    }
}

void T_frmKrokownikMain::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    try {
        core_->FormDestroy();
    } catch (const std::exception&) {
    }
    core_->SetInfoView(nullptr);
    core_->Host.SetChannel(nullptr);
}

void T_frmKrokownikMain::AppException(const QString& message, QObject* sender)
{
    core_->AppException(krk::Utf8ToCp1250(message.toStdString()));
}

void T_frmKrokownikMain::SetCaption(const std::string& caption)
{
    setWindowTitle(FromBytes(caption));
}

void T_frmKrokownikMain::SetHidden(bool hidden)
{
    if (hidden)
        hide();
}

void T_frmKrokownikMain::SetMinimized()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void T_frmKrokownikMain::SetEnabled(bool enabled)
{
    setEnabled(enabled);
}

void T_frmKrokownikMain::QuitMessageLoop()
{
    // The loop may not be running yet (the start-up runs before it): a
    // queued quit ends it as soon as it starts.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
