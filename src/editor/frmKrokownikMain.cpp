#include "editor/frmKrokownikMain.h"

#include "support/Text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

T_frmKrokownikMain::T_frmKrokownikMain(QWidget* parent)
    : QMainWindow(parent), core_(std::make_unique<krk::TKrokownikMain>(this))
{
    setObjectName("_frmKrokownikMain");
    resize(1000, 700);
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
}

void T_frmKrokownikMain::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromUtf8(krk::Cp1250ToUtf8(caption)));
}

void T_frmKrokownikMain::SetHidden(bool hidden)
{
    setVisible(!hidden && !core_->Settings.Batch && core_->EditorMode);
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
