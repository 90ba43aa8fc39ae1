/*
 * The editor's main window: it lays out the step list, the three text panes (script, description,
 * comment), the problems panel and the menus, and passes the work on to a core object, a step list
 * model, script commands and a project problems checker. The model calls back into the window to
 * read and fill panes, repaint the list and move the selection, while menu items and buttons call
 * the model or the core. Widgets must exist before the objects that hold them are built, and the
 * destructor takes things down in a set order. A run flushes the panes first, then goes through
 * the core's runner and ends in RunFinished. A termination signal sets closingOnSignal_, which
 * changes how closing, the close question and a run's end behave.
 */
#include "editor/frmKrokownikMain.h"

#include "hostx11/HostWindowX11.h"
#include "editor/frmInformacja.h"
#include "editor/KrokownikAbout.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/FileDialogFolder.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/MainMenu.h"
#include "editor/RememberedDatabase.h"
#include "editor/frmMessageBox.h"
#include "editor/ProblemsPanel.h"
#include "editor/QtText.h"
#include "editor/QtUi.h"
#include "editor/AppEventRouter.h"
#include "editor/ScriptCommands.h"
#include "editor/ScriptEdit.h"
#include "editor/SqlHighlighter.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmKrokownikSzablonyKrokow.h"
#include "editmodel/ExternalFileCommands.h"
#include "support/LangTools.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <algorithm>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <csignal>

using krk::FromCp1250;
using krk::ToCp1250;
using krk::TPane;
using krk::TScriptEdit;

namespace krk {

namespace {

// The object name is set only when one is passed; without it the label keeps Qt's empty object
// name.
QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A header strip of a fixed height above a pane or a list.
QWidget* MakeHeader(QWidget* parent, int height)
{
    // The strip has no layout of its own: callers either place children in it with move() or
    // install a layout on it, as BuildPanes does.
    auto* header = new QWidget(parent);
    header->setFixedHeight(height);
    return header;
}

} // namespace

// core_ is built in the initializer with this window and the Qt message services, so every later
// step of the constructor can use it.
T_frmKrokownikMain::T_frmKrokownikMain(QWidget* parent)
    : krk::T_frmAncestor(QStringLiteral("_frmKrokownikMain"), parent),
      core_(std::make_unique<krk::TKrokownikMain>(this, &krk::QtUi()))
{
    // The model works on the core's edited project and archive and calls back into this window
    // through the pane and list methods further down; its Ui pointer is set right after.
    model_ = std::make_unique<krk::TStepListModel>(core_->EditedProject(), core_->Zip(), *this);
    model_->Ui = &core_->Ui();
    resize(1000, 700);
    // The resize gives the size the window returns to when it is restored from the maximised
    // state.
    setWindowState(Qt::WindowMaximized);
    SetStorageActive(true);
    // The main window keeps the texts it was built with.
    if (krk::SystemTools && krk::SystemTools->LangTools) {
        krk::SystemTools->LangTools->Active = false;
        krk::SystemTools->LangTools->SetUi(&core_->Ui());
    }
    // The other windows' errors reach the log in a batch run.
    krk::SetErrorServices(&core_->Ui());
    SetVisibleButtons(krk::bAnuluj);

    // The horizontal splitter holds the step panel at index 0 and the panes at index 1. A stretch
    // of 1 on the panes sends extra width to them. Non-collapsible children can never be dragged
    // down to zero width.
    SplitterPionowy = new QSplitter(Qt::Horizontal, Client());
    SplitterPionowy->setObjectName(QStringLiteral("SplitterPionowy"));
    SplitterPionowy->setHandleWidth(5);
    SplitterPionowy->setChildrenCollapsible(false);
    // The splitter is not added to this layout here: BuildProblems puts it into a vertical
    // splitter and adds that splitter to the layout.
    auto* clientLayout = new QVBoxLayout(Client());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    BuildStepPanel(SplitterPionowy);
    BuildPanes(SplitterPionowy);
    SplitterPionowy->setStretchFactor(1, 1);
    SplitterPionowy->setSizes({209, 800});
    // BuildMenus must run after both panels are built: it connects the list and the script pane to
    // the popups and releases keys in all three panes.
    BuildMenus();
    // The commands hold the script pane, the model, the project and the archive, so they can be
    // built only after BuildPanes.
    commands_ = std::make_unique<krk::TScriptCommands>(*this, *mmoTekstSkryptu, *model_, core_->EditedProject(),
                                                       core_->Zip());
    commands_->ShowHint = [this](const std::string& text) { ShowHint(text); };
    // Caret-position hints are dropped while a notice is held, so they cannot overwrite it. Other
    // hints are always shown.
    commands_->ShowCaretPlace = [this](const std::string& text) {
        if (!NoticeHeld())
            ShowHint(text);
    };
    commands_->ShowInfo = [this](const std::string& text) { core_->Ui().ShowInfoMessage(text); };
    using TSelectionMode = krk::TScriptCommands::TSelectionMode;
    // The mode indexes both arrays, so its values must run 0, 1, 2 in the order normal, line,
    // block. The menu item and the Bar item named for that mode are both checked.
    connect(commands_.get(), &krk::TScriptCommands::SelectionModeSet, this, [this](TSelectionMode mode) {
        const char* names[] = {krk::MenuName::NormalSelection, krk::MenuName::LineSelection,
                               krk::MenuName::BlockSelection};
        const char* barNames[] = {krk::MenuName::BarNormalSelection, krk::MenuName::BarLineSelection,
                                  krk::MenuName::BarBlockSelection};
        MenuAction(QLatin1String(names[mode]))->setChecked(true);
        MenuAction(QLatin1String(barNames[mode]))->setChecked(true);
    });
    // BuildProblems needs the model and the script pane, and it moves SplitterPionowy into its
    // vertical splitter.
    BuildProblems(clientLayout);
    // Selecting can leave a different step selected. The caret moves to the problem's line only
    // when the selection really reached the wanted step.
    problems_->OnGoTo = [this](int step, int line) {
        model_->Select(step);
        if (model_->Selected() == step) {
            mmoTekstSkryptu->SetCaret({1, line});
            mmoTekstSkryptu->setFocus(Qt::OtherFocusReason);
        }
    };
    // An empty question means the checker has nothing to warn about for steps first..last, and the
    // run goes ahead unasked. Otherwise a default-No question decides.
    core_->OnConfirmRun = [this](int first, int last) {
        const std::string question = problems_->RunQuestion(first, last);
        return question.empty() || ConfirmDestructive(question);
    };

    // The information window has no parent, so it is a top-level window of its own. Its abort
    // button asks the runner to abort. Closing it asks the abort question first.
    informacja_ = std::make_unique<krk::T_frmInformacja>();
    core_->SetInfoView(&informacja_->View());
    connect(informacja_.get(), &krk::T_frmInformacja::AbortRequest, this, [this] { core_->Runner().RequestAbort(); });
    informacja_->ConfirmAbort = [this] { return ConfirmDestructive(Message(TMessage::AbortRunQuestion)); };

    // The caption's "*" follows every pane's changed mark.
    for (TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz})
        connect(pane, &QsciScintilla::modificationChanged, this, [this] { RefreshCaption(); });
    // When the project file changed on disk, the archive gets back the user's choice from
    // AskChangedFile.
    core_->Zip().OnFileChanged = [this] { return AskChangedFile(); };

    // The window owns the host channel; the core only keeps a pointer to it, which Finish clears
    // before the destructor frees the channel.
    hostChannel_ = std::make_unique<krk::THostWindowX11>();
    core_->SetHostChannel(hostChannel_.get());
    core_->OnArchiveProgress = [this](const std::string& text) { PanelHint->setText(FromCp1250(text)); };
    SetActiveControl(lbxKrokiAktualizacji);
    ConnectStepKeys();
}

// Finish guards itself with destroyed_, so this call does nothing when it has already run.
T_frmKrokownikMain::~T_frmKrokownikMain()
{
    // In this order: the core lets go of the information window and the
    // host channel; the other windows' errors and the language tools go back
    // to the message boxes; the problems (their live check waits for a check
    // under way) and the editing commands, which hold the core, the step
    // list and the script pane, go before those; then the host channel, the
    // information window, the step list and the core. The panes, the
    // problems panel and the menus go with the window's own children
    // afterwards, when the core is gone.
    Finish();
    krk::SetErrorServices(nullptr);
    if (krk::SystemTools && krk::SystemTools->LangTools)
        krk::SystemTools->LangTools->SetUi(&krk::QtUi());
    problems_.reset();
    commands_.reset();
    hostChannel_.reset();
    informacja_.reset();
    model_.reset();
    core_.reset();
}

// The upper part of the vertical splitter is the editor splitter and the lower part is the
// problems panel. addWidget reparents SplitterPionowy out of the client area. Stretch goes to the
// editor, and the start heights are 560 and 130.
void T_frmKrokownikMain::BuildProblems(QVBoxLayout* clientLayout)
{
    auto* splitter = new QSplitter(Qt::Vertical, Client());
    splitter->setObjectName(QStringLiteral("SplitterProblemy"));
    splitter->setHandleWidth(5);
    splitter->setChildrenCollapsible(false);
    clientLayout->addWidget(splitter);
    splitter->addWidget(SplitterPionowy);
    auto* panel = new krk::TProblemsPanel(splitter);
    splitter->addWidget(panel);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({560, 130});
    problems_ = std::make_unique<krk::TProjectProblems>(*core_, *model_, *mmoTekstSkryptu, *panel);
}

void T_frmKrokownikMain::BuildStepPanel(QWidget* parent)
{
    // The panel has three rows: a 21 px header with labels placed by coordinates, the list
    // (stretch 1), and a 32 px button strip.
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlKroki"));
    panel->setMinimumWidth(120);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* header = MakeHeader(panel, 21);
    MakeLabel(header, QStringLiteral("Ver"))->move(4, 4);
    MakeLabel(header, QStringLiteral("Lista kroków aktualizacji"))->move(28, 4);
    layout->addWidget(header);

    lbxKrokiAktualizacji = new QListWidget(panel);
    lbxKrokiAktualizacji->setObjectName(QStringLiteral("lbxKrokiAktualizacji"));
    lbxKrokiAktualizacji->setUniformItemSizes(true);
    // A custom menu policy makes the list emit customContextMenuRequested, which BuildMenus
    // connects to PopupMenu1.
    lbxKrokiAktualizacji->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lbxKrokiAktualizacji, 1);
    // StepListChanged and StepSelected block this list's signals while they change its rows. Only
    // the user's own row changes reach ShowChosenStep.
    connect(lbxKrokiAktualizacji, &QListWidget::currentRowChanged, this, [this] { ShowChosenStep(); });
    connect(lbxKrokiAktualizacji, &QListWidget::itemDoubleClicked, this, [this] { RenameStep(); });

    QWidget* strip = MakeHeader(panel, 32);
    // Each button gets a fixed geometry inside the 32 px strip: y 4 and height 24 leave 4 px above
    // and below. Traced: Dodaj covers 4..78, Usuń 80..154, and the arrows start at 156 and 180, 23
    // px wide each.
    auto makeButton = [&](const QString& caption, const char* name, int x, int width) {
        auto* b = new krk::TKrkButton(caption, strip);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 4, width, 24);
        return b;
    };
    btnDodajKrok = makeButton(QStringLiteral("Dodaj krok"), "btnDodajKrok", 4, 74);
    btnUsunKrok = makeButton(QStringLiteral("Usuń krok"), "btnUsunKrok", 80, 74);
    // The first arrow moves the step towards the end of the list, the second
    // towards its start; each hint says where its own arrow goes.
    btnPrzesunKrokWDol = makeButton(QString(), "btnPrzesunKrokWDol", 156, 23);
    btnPrzesunKrokWDol->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnPrzesunKrokWDol->setToolTip(QStringLiteral("Przesunięcie kroku aktualizacji o jeden poziom w dół"));
    btnPrzesunKrokWGore = makeButton(QString(), "btnPrzesunKrokWGore", 180, 23);
    btnPrzesunKrokWGore->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnPrzesunKrokWGore->setToolTip(QStringLiteral("Przesunięcie kroku aktualizacji o jeden poziom w górę"));
    layout->addWidget(strip);
    connect(btnDodajKrok, &QPushButton::clicked, this, [this] { AddStep(); });
    connect(btnUsunKrok, &QPushButton::clicked, this, [this] { RemoveStep(); });
    connect(btnPrzesunKrokWDol, &QPushButton::clicked, this, [this] { MoveStepDown(); });
    connect(btnPrzesunKrokWGore, &QPushButton::clicked, this, [this] { MoveStepUp(); });
}

void T_frmKrokownikMain::BuildPanes(QWidget* parent)
{
    // The right side holds a header row with the step's time and name labels and the two
    // scroll-bar toggles, then a vertical splitter with the script pane and two captioned panels.
    auto* right = new QWidget(parent);
    auto* layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* header = MakeHeader(right, 25);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 2, 0);
    lbl1 = MakeLabel(header, QStringLiteral("modyfikacja:"), "lbl1");
    lblCzasAktualizacji = MakeLabel(header, QStringLiteral("Czas aktualizacji"), "lblCzasAktualizacji");
    // The bold 11 px font and the 100 px minimum width are for the time label. The name label
    // takes the remaining width, and plain-text format shows a name with markup characters
    // literally.
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(11);
    bold.setBold(true);
    lblCzasAktualizacji->setFont(bold);
    lblCzasAktualizacji->setMinimumWidth(100);
    lblNazwaSkryptu = MakeLabel(header, QStringLiteral("Skrypt aktualizacyjny"), "lblNazwaSkryptu");
    lblNazwaSkryptu->setTextFormat(Qt::PlainText);
    row->addWidget(lbl1);
    row->addWidget(lblCzasAktualizacji);
    row->addWidget(lblNazwaSkryptu, 1);
    // Each toggle is a checkable 21×21 tool button added to the header row. A click unchecks the
    // other button when this one is now pressed, then applies the scroll bars to the script pane.
    auto makeToggle = [&](const char* name, QStyle::StandardPixmap icon, const QString& tip) {
        auto* b = new QToolButton(header);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setFixedSize(21, 21);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, b] {
            // At most one is pressed; both may be up.
            QToolButton* other = b == bVertical ? bHorizontal : bVertical;
            if (b->isChecked())
                other->setChecked(false);
            ApplyScrollBars();
        });
        return b;
    };
    bVertical = makeToggle("bVertical", QStyle::SP_ToolBarVerticalExtensionButton,
                           QStringLiteral("Pionowy pasek przewijania"));
    bHorizontal = makeToggle("bHorizontal", QStyle::SP_ToolBarHorizontalExtensionButton,
                             QStringLiteral("Poziomy pasek przewijania"));
    bVertical->setChecked(true);
    layout->addWidget(header);

    SplitterPoziomy = new QSplitter(Qt::Vertical, right);
    SplitterPoziomy->setObjectName(QStringLiteral("SplitterPoziomy"));
    SplitterPoziomy->setHandleWidth(5);
    SplitterPoziomy->setChildrenCollapsible(false);
    layout->addWidget(SplitterPoziomy, 1);

    // The script pane is the splitter's index 0 with stretch 1. The heights 400, 80 and 80 give it
    // most of the room at the start.
    mmoTekstSkryptu = new TScriptEdit(TScriptEdit::TKind::Script, SplitterPoziomy);
    mmoTekstSkryptu->setObjectName(QStringLiteral("mmoTekstSkryptu"));
    // Each of the other two panes sits in its own panel under a 21 px caption strip, and the pane
    // takes all the panel's remaining height.
    auto makePanel = [&](const QString& caption, const char* paneName, TScriptEdit::TKind kind) {
        auto* panel = new QWidget(SplitterPoziomy);
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QWidget* h = MakeHeader(panel, 21);
        MakeLabel(h, caption)->move(8, 4);
        v->addWidget(h);
        auto* pane = new TScriptEdit(kind, panel);
        pane->setObjectName(QString::fromLatin1(paneName));
        v->addWidget(pane, 1);
        return pane;
    };
    mmoOpis = makePanel(QStringLiteral("Opis kroku instalacji (pojawia się podczas instalacji)"), "mmoOpis",
                        TScriptEdit::TKind::Description);
    mmoKomentarz = makePanel(QStringLiteral("Komentarz (do użytku wewnętrznego)"), "mmoKomentarz",
                             TScriptEdit::TKind::Comment);
    SplitterPoziomy->setStretchFactor(0, 1);
    SplitterPoziomy->setSizes({400, 80, 80});

    // Leaving each pane is reported to the model through that pane's own exit handler.
    connect(mmoTekstSkryptu, &TScriptEdit::Exit, this, [this] { model_->ScriptExit(); });
    connect(mmoOpis, &TScriptEdit::Exit, this, [this] { model_->DescriptionExit(); });
    connect(mmoKomentarz, &TScriptEdit::Exit, this, [this] { model_->CommentExit(); });
    for (TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz}) {
        // A refused edit shows its own message near the caret. A refused change shows the
        // archive's read-only reason, and nothing when that reason is empty.
        connect(pane, &TScriptEdit::Refused, this, [this](const QString& message) { ShowNoticeForCaret(message); });
        connect(pane, &TScriptEdit::ChangeRefused, this, [this] {
            if (!core_->Zip().ReadOnlyReason().empty())
                ShowNoticeForCaret(FromCp1250(core_->Zip().ReadOnlyReason()));
        });
    }
    mmoTekstSkryptu->setContextMenuPolicy(Qt::CustomContextMenu);
    // The panes start greyed, because no step is selected yet.
    SetScriptEnabled(false);
}

// The menus are built from a flat row table. open is a stack: a Menu row starts a new menu on the
// bar, a Popup row starts a menu owned by the window, a SubMenu row pushes, and an End row pops.
// Separator and item rows go into the innermost open menu.
void T_frmKrokownikMain::BuildMenus()
{
    using R = krk::TMenuRow;
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    FrameLayout()->setMenuBar(MainMenu1);
    // The menu being filled last; the ones it sits in before it.
    std::vector<QMenu*> open;
    QActionGroup* choices = nullptr;
    for (const R& row : krk::MainMenuRows()) {
        const QString name = QString::fromLatin1(row.Name);
        const QString caption = QString::fromUtf8(row.Caption);
        switch (row.Kind) {
        case R::Menu:
            open = {MainMenu1->addMenu(caption)};
            break;
        case R::Popup:
            open = {new QMenu(this)};
            break;
        case R::SubMenu:
            open.push_back(open.back()->addMenu(caption));
            break;
        case R::End:
            open.pop_back();
            break;
        case R::Separator:
            open.back()->addSeparator();
            break;
        case R::Item:
        case R::Choice:
        case R::Toggle: {
            QAction* a = open.back()->addAction(caption);
            a->setObjectName(name);
            if (row.Key && row.KeyShownOnly) {
                // Shown in the menu; a menu item's own widget never has the focus.
                a->setShortcut(QKeySequence(row.Key));
                a->setShortcutContext(Qt::WidgetShortcut);
            } else if (row.Key) {
                const QKeySequence key(row.Key);
                a->setShortcut(key);
                // The shortcuts work wherever the focus is in the window.
                a->setShortcutContext(Qt::WindowShortcut);
                // Scintilla's own keys (Ctrl+T swaps lines) would take them
                // while a pane has the focus: the menu wins. A popup's keys
                // matter only in the script pane.
                if (open.front()->parent() == MainMenu1)
                    for (TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz})
                        pane->ReleaseKey(row.Key);
                else
                    mmoTekstSkryptu->ReleaseKey(row.Key);
            }
            // The row's Run callback is copied into the lambda and gets this window when the item
            // is triggered.
            connect(a, &QAction::triggered, this, [this, run = row.Run] { run(*this); });
            // Toggle items start checked.
            if (row.Kind == R::Toggle) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            // Choice items in the same menu share one exclusive QActionGroup, even when other rows
            // come between them. A new group starts when none exists yet or the last one belongs
            // to another menu, and the first item of each new group starts checked.
            if (row.Kind == R::Choice) {
                a->setCheckable(true);
                if (!choices || choices->parent() != open.back()) {
                    choices = new QActionGroup(open.back());
                    a->setChecked(true);
                }
                choices->addAction(a);
            }
            // Item rows already got their object name above; continue skips the menu naming below.
            continue;
        }
        }
        // Naming the new menu lets the findChild calls below locate the popups.
        if (row.Kind == R::Menu || row.Kind == R::Popup)
            open.back()->setObjectName(name);
    }
    // Popups are direct children of the window, while bar menus belong to MainMenu1, so a
    // direct-children search finds only the popups.
    PopupMenu1 = findChild<QMenu*>(QLatin1String(krk::MenuName::StepListPopup), Qt::FindDirectChildrenOnly);
    PopupMenu2 = findChild<QMenu*>(QLatin1String(krk::MenuName::ScriptPopup), Qt::FindDirectChildrenOnly);
    connect(lbxKrokiAktualizacji, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(lbxKrokiAktualizacji->viewport()->mapToGlobal(at)); });
    // The pane's own shortcuts of these items work only with the pane.
    addActions(PopupMenu2->actions());
    connect(mmoTekstSkryptu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(mmoTekstSkryptu->mapToGlobal(at)); });
}

// The search is recursive over the window's children, so it reaches actions in the bar menus and
// in the popups; it returns null when no object has that name.
QAction* T_frmKrokownikMain::MenuAction(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

// Errors from the core's start-up go to the core's own AppException. When the core is ending after
// that, nothing else is set up.
void T_frmKrokownikMain::Start(const std::vector<std::string>& args)
{
    try {
        core_->Start(args);
    } catch (const std::exception& e) {
        core_->AppException(e.what());
    }
    if (core_->Ending())
        return;
    // A database given on the command line wins.
    if (core_->DatabaseName().empty())
        RecallDatabase();
    // A stop signal reaches the editor on the signal watcher's thread.
    core_->OnEditorStopSignal = [this](int signalNumber) {
        // The queued invocation moves the call onto the GUI thread, where the window's objects may
        // be touched.
        QMetaObject::invokeMethod(this, [this, signalNumber] { TerminationSignal(signalNumber); }, Qt::QueuedConnection);
    };
    // The model is reset for the loaded project, and the first step is selected, or none (-1) when
    // the project has no steps.
    model_->Silent = core_->Settings().Silent;
    model_->ProjectCleared();
    TableNamesChanged();
    model_->Select(core_->Project().StepCount() > 0 ? 0 : -1);
    problems_->CheckProject();
}

TScriptEdit* T_frmKrokownikMain::Pane(TPane pane) const
{
    switch (pane) {
    case TPane::Script:
        return mmoTekstSkryptu;
    case TPane::Description:
        return mmoOpis;
    default:
        return mmoKomentarz;
    }
}

int T_frmKrokownikMain::SelectedStep() const
{
    return model_->Selected();
}

// The step list.

void T_frmKrokownikMain::ShowChosenStep()
{
    // FocusScript reads this flag: set for the time of Select, it keeps the focus in the list when
    // the user was moving through it.
    keepListFocus_ = lbxKrokiAktualizacji->hasFocus();
    try {
        model_->Select(lbxKrokiAktualizacji->currentRow());
    } catch (...) {
        // On a failed selection the list is set back to the step the model still holds, and the
        // error goes on to the caller.
        keepListFocus_ = false;
        // The list shows the step the panes show.
        StepSelected(model_->Selected());
        throw;
    }
    keepListFocus_ = false;
}

void T_frmKrokownikMain::RenameStep()
{
    // The dialog is prefilled with the current name. The template text it returns is not used for
    // a rename. A rename the model refuses is reported as an empty name.
    if (!model_->HasSelection())
        return;
    std::string name = model_->Step(model_->Selected()).Name, text;
    if (AskStepName(false, name, text) && !model_->RenameStep(name))
        core_->Ui().ShowInfoMessage(Message(TMessage::StepNameEmpty));
}

void T_frmKrokownikMain::AddStep()
{
    // For a new step the dialog returns both a name and the chosen template's text.
    std::string name, text;
    if (AskStepName(true, name, text))
        model_->AddStep(name, text);
}

void T_frmKrokownikMain::RemoveStep()
{
    // The question names the selected item's list text and defaults to No.
    if (model_->HasSelection() &&
        ConfirmDestructive(Message(TMessage::RemoveStepQuestion, {model_->ItemText(model_->Selected())})))
        model_->RemoveStep();
}

void T_frmKrokownikMain::MoveStepDown()
{
    model_->MoveDown();
}

void T_frmKrokownikMain::MoveStepUp()
{
    model_->MoveUp();
}

void T_frmKrokownikMain::ApplyScrollBars()
{
    // The vertical bar is bit 2 and the horizontal bar is bit 1. Since at most one toggle is
    // pressed, the value is 2 (vertical), 1 (horizontal) or 0 (none).
    mmoTekstSkryptu->SetScrollBars((bVertical->isChecked() ? 2 : 0) | (bHorizontal->isChecked() ? 1 : 0));
}

bool T_frmKrokownikMain::AskStepName(bool forNewStep, std::string& name, std::string& templateText)
{
    // A new step gets the dialog with its template panel. A rename hides that panel and prefills
    // the name. On anything but OK, name and templateText are left untouched.
    krk::T_dlgKrokownikPodajNazwe dialog(this, TemplatesFile);
    if (forNewStep) {
        dialog.SetHeights(225, 0);
    } else {
        dialog.HideTemplatePanel();
        dialog.SetHeights(125, 125, 105);
        dialog.SetName(name);
    }
    if (dialog.ShowModal() != krk::mrOk)
        return false;
    name = dialog.Name();
    templateText = dialog.TemplateText();
    return true;
}

bool T_frmKrokownikMain::Confirm(const std::string& question)
{
    // Both confirmations return true only for a Yes; the destructive one goes through
    // AskDefaultNo.
    return core_->Ui().ShowMessageBox(question, krk::mkConfirmation, krk::mbYes | krk::mbNo, 0) == krk::mrYes;
}

bool T_frmKrokownikMain::ConfirmDestructive(const std::string& question)
{
    return core_->Ui().AskDefaultNo(question, krk::mkConfirmation, krk::mbYes | krk::mbNo) == krk::mrYes;
}

bool T_frmKrokownikMain::FormCloseQuery()
{
    // A batch run never closes through this query, and an ending core always closes.
    if (BatchRun())
        return false;
    if (core_->Ending())
        return true;
    if (!closingOnSignal_) {
        // With nothing unsaved the plain quit question decides; otherwise the three-way save
        // question does.
        const bool close =
            model_->CloseQuestion().empty() ? Confirm(krk::Message(krk::TMessage::QuitQuestion)) : SaveChangesFirst();
        // A stop signal that came while the question was open closed it.
        if (!closingOnSignal_)
            return close;
    }
    // Nobody is there to answer: what is changed is written, as a Yes to
    // the closing question would.
    try {
        // Pane edits are flushed into the project, and the archive is saved only when the project
        // has a file name and its step list changed. Any error is ignored, so the window closes
        // all the same.
        model_->FlushPanes();
        if (!model_->NeedsName() && core_->Zip().StepListChanged())
            core_->Zip().SaveProject();
    } catch (const std::exception&) {
    }
    return true;
}

bool T_frmKrokownikMain::SaveChangesFirst()
{
    // An empty question means nothing is unsaved, so the caller may go on.
    const std::string question = model_->CloseQuestion();
    if (question.empty())
        return true;
    const int answer = core_->Ui().ShowMessageBox(question, krk::mkConfirmation, krk::mbYes | krk::mbNo | krk::mbCancel, 0);
    // No throws away the pane edits and lets the caller go on. Cancel, or closing the box, stops
    // it.
    if (answer == krk::mrNo) {
        model_->DiscardPaneChanges();
        return true;
    }
    if (answer != krk::mrYes)
        return false;
    try {
        // An unnamed project asks for a file and a confirmation before replacing an existing file;
        // declining either stops the caller.
        if (model_->NeedsName()) {
            std::string name = AskSaveFileName();
            if (name.empty())
                return false;
            if (core_->Zip().SaveAsReplaces(name) && !Confirm(krk::SaveAsReplaceQuestion(name)))
                return false;
            model_->SaveAs(name);
        } else {
            model_->Save();
        }
    } catch (const std::exception& e) {
        // The error is shown, and false stops the caller's action.
        krk::T_frmAncestor::AppException(FromCp1250(e.what()), this);
        RefreshCaption();
        return false;
    }
    RefreshCaption();
    // The result is true only when the save left nothing modified.
    return !model_->Modified();
}

krk::TChangedFileAnswer T_frmKrokownikMain::AskChangedFile()
{
    // The box offers reload, save as, overwrite and cancel. Cancel is both the default and the
    // Escape button, so Enter or Escape leaves the file alone.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Krokownik"),
                    QStringLiteral("Projekt %1 zmienił się na dysku od chwili, gdy ten edytor go odczytał lub zapisał "
                                   "(zapisał go inny edytor albo import).")
                        .arg(FromCp1250(core_->Zip().FileName())),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("dlgProjektZmieniony"));
    box.setInformativeText(QStringLiteral("Wczytaj ponownie: zmiany niezapisane w tym edytorze przepadną.\n"
                                          "Zapisz jako: wersja z tego edytora trafi do innego pliku.\n"
                                          "Nadpisz: plik na dysku zostanie zastąpiony wersją z tego edytora."));
    auto addButton = [&](const QString& text, const char* name, QMessageBox::ButtonRole role) {
        QPushButton* b = box.addButton(text, role);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton* reload = addButton(QStringLiteral("Wczytaj ponownie"), "bWczytaj", QMessageBox::AcceptRole);
    QPushButton* saveAs = addButton(QStringLiteral("Zapisz jako..."), "bZapiszJako", QMessageBox::AcceptRole);
    QPushButton* overwrite = addButton(QStringLiteral("Nadpisz"), "bNadpisz", QMessageBox::DestructiveRole);
    QPushButton* cancel = addButton(QStringLiteral("Anuluj"), "bAnuluj", QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The information window ("Trwa zapis skryptu") stays on top of every
    // window: it would hide the question.
    const bool informing = informacja_->isVisible();
    // The information window is hidden while the box is open and shown again only when it was
    // visible before.
    informacja_->hide();
    box.exec();
    if (informing)
        informacja_->show();
    if (box.clickedButton() == overwrite)
        return krk::TChangedFileAnswer::Overwrite;
    if (box.clickedButton() == saveAs) {
        // Cancelling the file dialog counts as Cancel. Otherwise a copy goes to the chosen file
        // and SavedAs is returned.
        std::string name = AskSaveFileName();
        if (name.empty())
            return krk::TChangedFileAnswer::Cancel;
        core_->Zip().SaveCopyAs(name);
        return krk::TChangedFileAnswer::SavedAs;
    }
    if (box.clickedButton() == reload) {
        // After the refused save has unwound.
        QTimer::singleShot(0, this, [this] {
            model_->ReloadProject(core_->Settings().Definitions);
            problems_->CheckProject();
            TableNamesChanged();
            RefreshCaption();
        });
    }
    // Reload, Cancel and closing the box all return Cancel to the archive; a reload happens only
    // later, through the queued call.
    return krk::TChangedFileAnswer::Cancel;
}

void T_frmKrokownikMain::TerminationSignal(int signalNumber)
{
    // A signal is ignored in a batch run and while the core is ending.
    if (BatchRun() || core_->Ending())
        return;
    closingOnSignal_ = true;
    // A run stops first; the window closes when it has ended.
    if (!isEnabled()) {
        // A disabled window is taken as a run in progress. The runner stops with the signal as its
        // source, and RunFinished and ShowRunFailure then close the window because
        // closingOnSignal_ is set.
        core_->Runner().RequestStop(krk::TStopSource::Signal, signalNumber);
        return;
    }
    // Modal questions and dialogs open meanwhile are left unanswered. The
    // window closes once they have returned: a close question among them
    // sees the signal and lets the window go; otherwise the close below.
    for (int open = 0; open < 8; ++open) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->close();
    }
    // The queued close runs once control is back in the event loop, where FormCloseQuery sees
    // closingOnSignal_ and writes changes without asking.
    QTimer::singleShot(0, this, [this] { close(); });
}

void T_frmKrokownikMain::RefreshCaption()
{
    // A null model_ means no "*". Traced for a caption X: modified and read-only gives "*X (tylko
    // do odczytu)"; unmodified and writable gives plain "X".
    const bool modified = model_ && core_->Zip().IsOpen() && model_->Modified();
    const bool readOnly = core_->Zip().IsOpen() && !core_->Zip().ReadOnlyReason().empty();
    setWindowTitle((modified ? QStringLiteral("*") : QString()) + FromCp1250(caption_) +
                   (readOnly ? QStringLiteral(" (tylko do odczytu)") : QString()));
}

void T_frmKrokownikMain::ShowNoticeForCaret(const QString& text)
{
    ShowNotice(text);
    // Once the notice's time plus 50 ms has passed, and if no notice is held and the script pane
    // has the focus, the hint goes back to the caret status.
    QTimer::singleShot(kNoticeMs + 50, this, [this] {
        if (!NoticeHeld() && mmoTekstSkryptu->hasFocus())
            commands_->UpdateCaretStatus();
    });
}

// "&Plik".

std::string T_frmKrokownikMain::AskOpenFileName()
{
    // An empty string means the dialog was cancelled. The chosen path is returned in the local
    // file-name encoding of QFile::encodeName, and its folder is remembered for the next dialog.
    QFileDialog dialog(this, QStringLiteral("Otwórz projekt"), krk::FileDialogFolder(core_->Zip()),
                       QStringLiteral("Skrypty aktualizacyjne (*.upr)"));
    dialog.setObjectName(QStringLiteral("dlgOpenProject"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    krk::RememberDialogFolder(dialog.selectedFiles().constFirst());
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

std::string T_frmKrokownikMain::AskSaveFileName()
{
    QFileDialog dialog(this, QStringLiteral("Zapisz projekt jako"), krk::FileDialogFolder(core_->Zip()),
                       QStringLiteral("Skrypty aktualizacyjne (*.upr)"));
    dialog.setObjectName(QStringLiteral("dlgSaveProject"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default suffix turns a typed name "a" into "a.upr".
    dialog.setDefaultSuffix(QStringLiteral("upr"));
    // Asked after the dialog (SaveAsReplaceQuestion), not by the dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    krk::RememberDialogFolder(dialog.selectedFiles().constFirst());
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

void T_frmKrokownikMain::NewProject()
{
    // The new project replaces the current one only when SaveChangesFirst lets it.
    if (!SaveChangesFirst())
        return;
    model_->NewProject();
    problems_->CheckProject();
    RefreshCaption();
}

void T_frmKrokownikMain::OpenProject()
{
    // The file is chosen before the save question, so cancelling the file dialog leaves everything
    // as it is.
    std::string path = AskOpenFileName();
    if (path.empty() || !SaveChangesFirst())
        return;
    // The new project starts without the old project's database.
    core_->ForgetDatabase();
    model_->OpenProject(path, core_->Settings().Definitions);
    // The database remembered for the newly opened file, if any, is taken up.
    RecallDatabase();
    problems_->CheckProject();
}

void T_frmKrokownikMain::RecallDatabase()
{
    // Nothing changes when no database is remembered for the archive.
    if (auto name = krk::RememberedDatabase(core_->Zip()))
        core_->UseDatabase(*name);
}

void T_frmKrokownikMain::SaveProject()
{
    // An unnamed project goes through Save As with its file dialog.
    if (model_->NeedsName())
        SaveProjectAs();
    else
        model_->Save();
    problems_->CheckProject();
    RefreshCaption();
}

void T_frmKrokownikMain::SaveProjectAs()
{
    std::string name = AskSaveFileName();
    // A No keeps the project where it is; it is saved there all the same.
    if (!name.empty() && core_->Zip().SaveAsReplaces(name) &&
        !Confirm(krk::SaveAsReplaceQuestion(name)))
        name.clear();
    model_->SaveAs(name);
    // The database chosen before the project had its name goes with it.
    if (!core_->DatabaseName().empty() && !krk::RememberedDatabase(core_->Zip()))
        krk::RememberDatabase(core_->Zip(), core_->DatabaseName());
    problems_->CheckProject();
    RefreshCaption();
}

void T_frmKrokownikMain::Quit()
{
    close();
}

void T_frmKrokownikMain::EditStepTemplates()
{
    krk::T_frmKrokownikSzablonyKrokow::ShowTemplates(this, TemplatesFile);
}

// "&Skrypt".

void T_frmKrokownikMain::PrepareRun()
{
    // The panes are flushed into the project, so a run uses the text as currently edited.
    model_->FlushPanes();
}

void T_frmKrokownikMain::ShowRunFailure()
{
    // During a signal-driven stop the window closes instead of showing the failure.
    if (closingOnSignal_) {
        close();
        return;
    }
    const krk::TRunFailure& failure = core_->Runner().LastFailure();
    // A step outside 0..Count-1, such as -1 for a run without failure, shows nothing.
    if (failure.Step < 0 || failure.Step >= model_->Count())
        return;
    model_->Select(failure.Step);
    mmoTekstSkryptu->MarkErrorLine(failure.Line);
}

void T_frmKrokownikMain::RunFinished()
{
    // The marks are repainted unless the window is about to close on a signal.
    if (!closingOnSignal_)
        RefreshStepMarks(true);
    ShowRunFailure();
}

void T_frmKrokownikMain::RefreshStepMarks(bool force)
{
    // The key joins the project file name and the database with a newline. When neither changed,
    // an unforced call returns at once.
    const std::string& database = core_->StepsDatabase();
    const std::string source = core_->Project().FileName + '\n' + database;
    if (!force && source == stepMarksSource_)
        return;
    stepMarksSource_ = source;
    krk::TStepMarks marks;
    // Marks are read only in editor mode with a database; otherwise the marks come out empty,
    // which clears the old ones.
    if (core_->EditorMode() && !database.empty())
        marks = krk::ReadStepMarks(core_->Project(), core_->Zip(), database);
    if (!marks.Error.empty())
        ShowHint(krk::Message(krk::TMessage::HistoryNote, {marks.Error}));
    if (marks.ByKey == stepMarks_)
        return;
    stepMarks_ = std::move(marks.ByKey);
    // Only a forced refresh repaints the list. An unforced call comes from StepListChanged, which
    // paints the marks itself, so the two never call each other in a loop.
    if (force)
        StepListChanged();
}

void T_frmKrokownikMain::RunAll()
{
    // Each run flushes the panes first and ends in RunFinished, whether or not it failed.
    PrepareRun();
    core_->Runner().RunAll();
    RunFinished();
}

void T_frmKrokownikMain::RunFromSelected()
{
    PrepareRun();
    core_->Runner().RunFrom(SelectedStep());
    RunFinished();
}

void T_frmKrokownikMain::RunToSelected()
{
    PrepareRun();
    core_->Runner().RunTo(SelectedStep());
    RunFinished();
}

void T_frmKrokownikMain::RunSelectedStep()
{
    // With no step selected nothing runs.
    if (SelectedStep() < 0)
        return;
    PrepareRun();
    // The runner returns the step to select next, or a negative value for none. A failure, or a
    // stop on a signal, goes to ShowRunFailure instead.
    int next = core_->Runner().RunSingleStep(SelectedStep());
    RefreshStepMarks(true);
    if (core_->Runner().LastFailure().Step >= 0 || closingOnSignal_)
        ShowRunFailure();
    else if (next >= 0)
        model_->Select(next);
}

// Every step on a copy of the project's database; the original stays as it is.
void T_frmKrokownikMain::RehearseOnCopy()
{
    // From the selected step: on a database the earlier steps already
    // built, a rehearsal of them would fail where they create it.
    PrepareRun();
    // The range runs from the selected step to the last one; max turns "no selection" (-1) into 0.
    // Traced with 5 steps: selected 2 gives steps 2..4, none selected gives 0..4.
    core_->RehearseSteps(std::max(model_->Selected(), 0), core_->Project().StepCount() - 1, core_->StepsDatabase());
    RunFinished();
}

void T_frmKrokownikMain::DeleteCreatedDatabase()
{
    core_->Runner().DeleteDatabase(true);
}

void T_frmKrokownikMain::ShowExternalFiles()
{
    krk::T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(core_->Zip(), false, this);
}

void T_frmKrokownikMain::ShowAllFiles()
{
    // A temporary command object is built for each call over the archive and the message services.
    krk::TExternalFileCommands(core_->Zip(), core_->Ui()).ShowAllEntries();
}

// "&Edycja" and "Pomoc": the clipboard items always act on the script pane.

void T_frmKrokownikMain::CutScript()
{
    // These act on the script pane wherever the focus is.
    mmoTekstSkryptu->cut();
}

void T_frmKrokownikMain::CopyScript()
{
    mmoTekstSkryptu->copy();
}

void T_frmKrokownikMain::PasteScript()
{
    mmoTekstSkryptu->paste();
}

void T_frmKrokownikMain::UndoScript()
{
    mmoTekstSkryptu->undo();
}

void T_frmKrokownikMain::RedoScript()
{
    mmoTekstSkryptu->redo();
}

void T_frmKrokownikMain::SelectAllScript()
{
    mmoTekstSkryptu->selectAll();
}

void T_frmKrokownikMain::ShowAbout()
{
    krk::T_frmKrokownikAbout about(this);
    about.ShowModal();
}

// The window's side of the step list model.

std::string T_frmKrokownikMain::PaneText(TPane pane) const
{
    // The model exchanges pane text with the window as byte strings through these methods.
    return Pane(pane)->Bytes();
}

void T_frmKrokownikMain::LoadPane(TPane pane, const std::string& bytes)
{
    Pane(pane)->SetBytes(bytes);
}

void T_frmKrokownikMain::ClearPane(TPane pane)
{
    Pane(pane)->ClearAll();
}

bool T_frmKrokownikMain::PaneModified(TPane pane) const
{
    return Pane(pane)->Changed();
}

void T_frmKrokownikMain::SetPaneModified(TPane pane, bool modified)
{
    // The caption is refreshed because its "*" follows the panes' changed marks.
    Pane(pane)->SetChanged(modified);
    RefreshCaption();
}

void T_frmKrokownikMain::SetPanesReadOnly(bool readOnly)
{
    // All three panes change together.
    for (TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz})
        pane->setReadOnly(readOnly);
}

void T_frmKrokownikMain::SetScriptEnabled(bool enabled)
{
    // Without a step no pane takes text: all three are grey.
    for (krk::TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz})
        pane->setEnabled(enabled);
}

void T_frmKrokownikMain::FocusScript()
{
    // The script pane takes the focus only while it is enabled and the list is not keeping the
    // focus during a user's selection.
    if (mmoTekstSkryptu->isEnabled() && !keepListFocus_)
        mmoTekstSkryptu->setFocus(Qt::OtherFocusReason);
}

krk::TCaretPos T_frmKrokownikMain::ScriptCaret() const
{
    return mmoTekstSkryptu->Caret();
}

void T_frmKrokownikMain::SetScriptCaret(krk::TCaretPos caret)
{
    mmoTekstSkryptu->SetCaret(caret);
}

void T_frmKrokownikMain::StepListChanged()
{
    // Signals are blocked, so these row changes never reach ShowChosenStep. Surplus items are
    // deleted from the end, and missing ones are appended.
    QSignalBlocker block(lbxKrokiAktualizacji);
    const int count = model_->Count();
    while (lbxKrokiAktualizacji->count() > count)
        delete lbxKrokiAktualizacji->takeItem(lbxKrokiAktualizacji->count() - 1);
    // The marks are reread unforced, so they are read again only when the project file or the
    // database changed.
    RefreshStepMarks(false);
    for (int i = 0; i < count; ++i) {
        QString text = FromCp1250(model_->ItemText(i));
        QString tip;
        QColor colour = palette().color(QPalette::Text);
        // A step with no mark, or a Pending one, keeps its plain text and the palette's text
        // colour.
        if (auto mark = stepMarks_.find(model_->Step(i).Key); mark != stepMarks_.end()) {
            tip = FromCp1250(mark->second.Tip);
            // Only an applied step gets the plain tick; a changed one is
            // ticked but marked, anything that went wrong is crossed out.
            switch (mark->second.State) {
            case krk::TStepState::Applied: text.prepend(QStringLiteral("\u2713 ")); break;
            case krk::TStepState::Changed:
                text.prepend(QStringLiteral("\u2713* "));
                colour = QColor(0xB0, 0x60, 0x00);
                break;
            case krk::TStepState::Failed:
            case krk::TStepState::Interrupted:
                text.prepend(QStringLiteral("\u2717 "));
                colour = Qt::red;
                break;
            case krk::TStepState::Stopped:
                text.prepend(QStringLiteral("\u25A0 "));
                colour = Qt::darkGray;
                break;
            case krk::TStepState::Pending: break;
            }
        }
        if (i >= lbxKrokiAktualizacji->count())
            lbxKrokiAktualizacji->addItem(QString());
        QListWidgetItem* item = lbxKrokiAktualizacji->item(i);
        // Each property is set only when it differs, which spares changes to items that stay the
        // same.
        if (item->text() != text)
            item->setText(text);
        if (item->toolTip() != tip)
            item->setToolTip(tip);
        if (item->foreground().color() != colour)
            item->setForeground(colour);
    }
    StepSelected(model_->Selected());
    RefreshCaption();
    // problems_ is null until BuildProblems has run in the constructor.
    if (problems_)
        problems_->StepsChanged();
}

void T_frmKrokownikMain::StepSelected(int index)
{
    // The rehearsal's item says where it starts when not at the first step.
    if (QAction* rehearse = MenuAction(QLatin1String(krk::MenuName::Rehearse)))
        rehearse->setText(index > 0 ? QStringLiteral("Próba na kopii bazy od kroku %1").arg(index + 1)
                                    : QStringLiteral("Próba na kopii bazy"));
    QSignalBlocker block(lbxKrokiAktualizacji);
    // -1 clears both the current row and the selection. An index past the list's rows leaves the
    // list as it is.
    if (index < 0) {
        lbxKrokiAktualizacji->setCurrentRow(-1);
        lbxKrokiAktualizacji->clearSelection();
    } else if (index < lbxKrokiAktualizacji->count()) {
        lbxKrokiAktualizacji->setCurrentRow(index);
    }
}

void T_frmKrokownikMain::SuspendListUpdates(bool suspended)
{
    // Disabling updates holds back repaints of the list while they are suspended.
    lbxKrokiAktualizacji->setUpdatesEnabled(!suspended);
}

void T_frmKrokownikMain::ShowStepName(const std::string& text)
{
    lblNazwaSkryptu->setText(FromCp1250(text));
}

void T_frmKrokownikMain::ShowEntryTime(const std::optional<krk::TEntryTime>& time)
{
    // With no time the old text stays and only the colour goes back to black; a time flagged Red
    // is shown in red.
    if (time)
        lblCzasAktualizacji->setText(FromCp1250(time->Text));
    QPalette palette = lblCzasAktualizacji->palette();
    palette.setColor(QPalette::WindowText, time && time->Red ? Qt::red : Qt::black);
    lblCzasAktualizacji->setPalette(palette);
}

void T_frmKrokownikMain::ShowHint(const std::string& text)
{
    // The hint always starts with one space.
    PanelHint->setText(QLatin1Char(' ') + FromCp1250(text));
}

void T_frmKrokownikMain::ShowInfo(const std::string& text)
{
    // Both go through the core's Info object.
    core_->Info().SetInfo(text);
}

void T_frmKrokownikMain::HideInfo()
{
    core_->Info().HideWindow();
}

void T_frmKrokownikMain::TableNamesChanged()
{
    // The script pane's highlighter gets the project's table names.
    mmoTekstSkryptu->Highlighter()->SetTableNames(core_->Project().TableNames);
}

void T_frmKrokownikMain::Finish()
{
    // destroyed_ makes Finish run once. Errors from the core's finish are ignored, and the core's
    // pointers to the information window and the host channel are cleared before the destructor
    // frees them.
    if (destroyed_)
        return;
    destroyed_ = true;
    try {
        core_->Finish();
    } catch (const std::exception&) {
    }
    core_->SetInfoView(nullptr);
    core_->SetHostChannel(nullptr);
}

void T_frmKrokownikMain::AppException(const QString& message, QObject* sender)
{
    // The editor stays open with every pane as it was (the other windows'
    // handlers have shown the error); a batch run and a start-up that
    // fails end with the exit code.
    if (core_->EditorMode() && !core_->Ending() && !BatchRun() && isVisible()) {
        // The window is enabled again, and the list and caption are brought in line with the
        // model.
        setEnabled(true);
        StepSelected(model_->Selected());
        RefreshCaption();
        return;
    }
    core_->AppException(ToCp1250(message));
}

void T_frmKrokownikMain::SetCaption(const std::string& caption)
{
    // The stored caption has no "*" and no read-only suffix; RefreshCaption adds them.
    caption_ = caption;
    RefreshCaption();
}

void T_frmKrokownikMain::SetHidden(bool hidden)
{
    // Only hiding is done here: false leaves the window as it is.
    if (hidden)
        hide();
}

void T_frmKrokownikMain::SetMinimized()
{
    // The minimised flag is added to the current state, so the maximised flag is kept.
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

void T_frmKrokownikMain::ShowProjectProperties()
{
    // The core runs the properties dialog through this callback, which may change the project and
    // the database name. On a change, the database is remembered for the project file and the list
    // is repainted.
    const bool changed = core_->EditProperties([this](krk::TUpdateProject& project, std::string& databaseName) {
        return krk::T_frmKrokownikWlasciwosciProjektu::EditProjectProperties(project, core_->Zip(), databaseName,
                                                                            core_->Settings().Parameters, this);
    });
    if (changed) {
        krk::RememberDatabase(core_->Zip(), core_->DatabaseName());
        StepListChanged();
    }
}

// The panel's visibility follows the checked state of the Problems menu item.
void T_frmKrokownikMain::ShowProblems()
{
    // The item is ticked while the panel shows.
    problems_->Panel().setVisible(MenuAction(QLatin1String(krk::MenuName::Problems))->isChecked());
}

} // namespace krk
