#include "editor/frmKrokownikMain.h"
#include "editor/QtText.h"

#include "editor/HostWindowX11.h"
#include "editor/Informacja.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/MessageBox.h"
#include "support/LangTools.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

using krk::FromCp1250;
using krk::ToCp1250;

T_frmKrokownikMain::T_frmKrokownikMain(QWidget* parent)
    : krk::T_frmAncestor("_frmKrokownikMain", parent), core_(std::make_unique<krk::TKrokownikMain>(this, &krk::QtUi()))
{
    resize(1000, 700);
    // The main window keeps the texts it was built with.
    if (krk::SystemTools && krk::SystemTools->LangTools) {
        krk::SystemTools->LangTools->Active = false;
        krk::SystemTools->LangTools->SetUi(&core_->Ui());
    }
    // The other windows' errors reach the log in a batch run.
    krk::SetErrorServices(&core_->Ui());
    BuildMenu();
    // The main window has menus, not the dialog buttons of the frame.
    PanelPrzyciskow->hide();
    lbxKrokiAktualizacji = new QListWidget(Client());
    lbxKrokiAktualizacji->setObjectName("lbxKrokiAktualizacji");
    auto* clientLayout = new QVBoxLayout(Client());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(lbxKrokiAktualizacji);

    informacja_ = std::make_unique<krk::T_frmInformacja>();
    core_->SetInfoView(&informacja_->View());
    connect(informacja_.get(), &krk::T_frmInformacja::AbortRequest, this, [this] { core_->Runner().RequestAbort(); });

    hostChannel_ = std::make_unique<krk::THostWindowX11>();
    core_->Host.SetChannel(hostChannel_.get());
    core_->OnArchiveProgress = [this](const std::string& text) { PanelHint->setText(FromCp1250(text)); };
}

T_frmKrokownikMain::~T_frmKrokownikMain()
{
    FormDestroy();
    krk::SetErrorServices(nullptr);
    if (krk::SystemTools && krk::SystemTools->LangTools)
        krk::SystemTools->LangTools->SetUi(&krk::QtUi());
}

void T_frmKrokownikMain::FormCreate(const std::vector<std::string>& args)
{
    try {
        core_->FormCreate(args);
    } catch (const std::exception& e) {
        core_->AppException(e.what());
    }
    if (!core_->Ending())
        ShowSteps();
}

void T_frmKrokownikMain::BuildMenu()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    FrameLayout()->setMenuBar(MainMenu);
    QMenu* skrypt = MainMenu->addMenu("&Skrypt");
    skrypt->setObjectName("Skrypt1");
    auto add = [&](const char* name, const QString& caption, const QKeySequence& key, void (T_frmKrokownikMain::*slot)()) {
        QAction* a = skrypt->addAction(caption);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
    };
    add("Uruchom1", "Uruchom", QKeySequence(Qt::Key_F9), &T_frmKrokownikMain::Uruchom1Click);
    add("Uruchomodtegomiejsca1", "Uruchom od tego miejsca", QKeySequence(Qt::CTRL | Qt::Key_F9),
        &T_frmKrokownikMain::Uruchomodtegomiejsca1Click);
    add("Uruchomdotegomiejsca1", "Uruchom do tego miejsca", QKeySequence(Qt::CTRL | Qt::Key_F8),
        &T_frmKrokownikMain::Uruchomdotegomiejsca1Click);
    add("Wykonywaniekrokowe1", "Wykonywanie krokowe", QKeySequence(Qt::Key_F8),
        &T_frmKrokownikMain::Wykonywaniekrokowe1Click);
    skrypt->addSeparator();
    add("mnuiUsunBaze", QString::fromUtf8("Usuń stworzoną bazę"), QKeySequence(), &T_frmKrokownikMain::mnuiUsunBazeClick);
    skrypt->addSeparator();
    add("Listaplikwzewntrznych1", QString::fromUtf8("Lista plików zewnętrznych"), QKeySequence(),
        &T_frmKrokownikMain::Listaplikwzewntrznych1Click);
    add("Listaplikw1", QString::fromUtf8("Lista wszystkich plików"), QKeySequence(), &T_frmKrokownikMain::Listaplikw1Click);
}

void T_frmKrokownikMain::ShowSteps()
{
    lbxKrokiAktualizacji->clear();
    for (const auto& step : core_->Project.Steps)
        lbxKrokiAktualizacji->addItem(FromCp1250(step.ItemText()));
    if (core_->Project.StepCount() > 0)
        lbxKrokiAktualizacji->setCurrentRow(0);
}

int T_frmKrokownikMain::SelectedStep() const
{
    return lbxKrokiAktualizacji->currentRow();
}

void T_frmKrokownikMain::Uruchom1Click()
{
    core_->Runner().RunAll();
}

void T_frmKrokownikMain::Uruchomodtegomiejsca1Click()
{
    core_->Runner().RunFrom(SelectedStep());
}

void T_frmKrokownikMain::Uruchomdotegomiejsca1Click()
{
    core_->Runner().RunTo(SelectedStep());
}

void T_frmKrokownikMain::Wykonywaniekrokowe1Click()
{
    int next = core_->Runner().RunSingleStep(SelectedStep());
    if (next >= 0)
        lbxKrokiAktualizacji->setCurrentRow(next);
}

void T_frmKrokownikMain::mnuiUsunBazeClick()
{
    core_->Runner().DeleteDatabase();
}

void T_frmKrokownikMain::Listaplikwzewntrznych1Click()
{
    krk::T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(core_->Zip(), false, this);
}

void T_frmKrokownikMain::Listaplikw1Click()
{
    core_->Zip().ShowAllEntries();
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
    core_->AppException(ToCp1250(message));
}

void T_frmKrokownikMain::SetCaption(const std::string& caption)
{
    setWindowTitle(FromCp1250(caption));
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
