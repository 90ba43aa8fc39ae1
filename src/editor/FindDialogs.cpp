/*
 * Builds the find and replace windows inside the base window's client area, using a vertical
 * layout of labelled fields, lists and check boxes. The replace window goes through the find
 * window's protected constructor and splices its own field into that layout. Flags map to and from
 * the controls one to one. The buttons only emit signals. FitSize fixes the window's size, so it
 * has to run again after any change to which controls are visible.
 */
#include "editor/FindDialogs.h"
#include "editor/WindowRegistry.h"

#include "support/Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace krk {

namespace {

// FitSize uses these fixed widths for the two dialogs and the replace dialog's minimum height.
constexpr int FindClientWidth = 228;
constexpr int ReplaceClientWidth = 291;
constexpr int ReplaceClientHeight = 190;

QLabel* MakeLabel(QWidget* parent, const QString& caption, const char* name)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    // The user can only choose an entry and cannot type a value.
    list->setEditable(false);
    return list;
}

} // namespace

// The find-only caption and buttons are set here rather than in the protected constructor, so the
// replace dialog, which calls that constructor directly, does not get them.
T_dlgFind::T_dlgFind(QWidget* owner) : T_dlgFind(QStringLiteral("_dlgFind"), owner)
{
    setWindowTitle(QStringLiteral("Znajdowanie"));
    btnOK->setText(QStringLiteral("&Znajdź następny"));
    btnOK->resize(94, btnOK->height());
    SetVisibleButtons(bOK | bAnuluj);
    // This runs after SetVisibleButtons, so the measured height counts only the buttons that are
    // shown.
    FitSize();
    connect(btnOK, &QPushButton::clicked, this, &T_dlgFind::FindNextRequested);
}

T_dlgFind::T_dlgFind(const QString& componentName, QWidget* owner) : T_frmAncestor(componentName, owner)
{
    // A dialog frame that stays above its owner but lets the owner work.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    // Freed when closed, even where no main window was made first.
    setAttribute(Qt::WA_DeleteOnClose);
    btnClose->setText(QStringLiteral("&Anuluj"));
    Build();
    SetActiveControl(edFindText);
}

void T_dlgFind::Build()
{
    QWidget* c = Client();
    layout_ = new QVBoxLayout(c);
    layout_->setContentsMargins(6, 6, 6, 6);
    layout_->setSpacing(2);
    lblFindText = MakeLabel(c, QStringLiteral("Tekst do odnalezienia :"), "lblFindText");
    edFindText = new QLineEdit(c);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    lblFindText->setBuddy(edFindText);
    layout_->addWidget(lblFindText);
    layout_->addWidget(edFindText);
    layout_->addSpacing(6);

    lblKierunek = MakeLabel(c, QStringLiteral("Kierunek szukania"), "lblKierunek");
    cbxKierunek = MakeList(c, "cbxKierunek", {QStringLiteral("W górę"), QStringLiteral("W dół")});
    // FindFlags reads index 1 as ffDownward, so a new dialog searches downward; likewise index 1
    // below means ffInContent.
    cbxKierunek->setCurrentIndex(1);
    lblKierunek->setBuddy(cbxKierunek);
    lblObszarPoszukiwan = MakeLabel(c, QStringLiteral("Obszar poszukiwań"), "lblObszarPoszukiwan");
    cbxObszarPoszukiwan =
        MakeList(c, "cbxObszarPoszukiwan", {QStringLiteral("W nagłówkach"), QStringLiteral("W treści")});
    cbxObszarPoszukiwan->setCurrentIndex(1);
    lblObszarPoszukiwan->setBuddy(cbxObszarPoszukiwan);
    chbxWielkoscLiter = new QCheckBox(QStringLiteral("Rozróżniaj wielkość liter"), c);
    chbxWielkoscLiter->setObjectName(QStringLiteral("chbxWielkoscLiter"));
    chbxTylkoBiezacy = new QCheckBox(QStringLiteral("Szukaj tylko w bieżącym kroku"), c);
    chbxTylkoBiezacy->setObjectName(QStringLiteral("chbxTylkoBiezacy"));

    layout_->addWidget(lblKierunek);
    layout_->addWidget(cbxKierunek);
    layout_->addSpacing(6);
    layout_->addWidget(lblObszarPoszukiwan);
    layout_->addWidget(cbxObszarPoszukiwan);
    layout_->addSpacing(6);
    layout_->addWidget(chbxWielkoscLiter);
    layout_->addWidget(chbxTylkoBiezacy);
    layout_->addStretch(1);
}

void T_dlgFind::FitSize()
{
    // The runtime type tells the two dialogs apart. The replace dialog calls FitSize only once its
    // own constructor body runs, so by then the cast succeeds.
    const bool replace = qobject_cast<T_dlgReplace*>(this) != nullptr;
    const int width = replace ? ReplaceClientWidth : FindClientWidth;
    // A previous fixed size is lifted so the layout can compute a fresh size hint, for example
    // after HideArea hides two controls.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    // The find dialog takes its layout's height. The replace dialog takes at least 190 pixels, or
    // more if its controls need it.
    int height = std::max(sizeHint().height(), replace ? ReplaceClientHeight : 0);
    setFixedSize(width, height);
}

QString T_dlgFind::FindText() const
{
    return edFindText->text();
}

void T_dlgFind::SetFindText(const QString& text)
{
    edFindText->setText(text);
    edFindText->selectAll();
}

TFindFlags T_dlgFind::FindFlags() const
{
    // Each control sets one bit; a clear bit means upward, in headers, any case, and all steps.
    TFindFlags flags = 0;
    if (cbxKierunek->currentIndex() == 1)
        flags |= ffDownward;
    if (chbxWielkoscLiter->isChecked())
        flags |= ffMatchCase;
    if (cbxObszarPoszukiwan->currentIndex() == 1)
        flags |= ffInContent;
    if (chbxTylkoBiezacy->isChecked())
        flags |= ffCurrentStepOnly;
    return flags;
}

void T_dlgFind::SetFindFlags(TFindFlags flags)
{
    // This is the inverse of FindFlags, so SetFindFlags(FindFlags()) leaves the controls as they
    // were.
    cbxKierunek->setCurrentIndex(flags & ffDownward ? 1 : 0);
    chbxWielkoscLiter->setChecked(flags & ffMatchCase);
    cbxObszarPoszukiwan->setCurrentIndex(flags & ffInContent ? 1 : 0);
    chbxTylkoBiezacy->setChecked(flags & ffCurrentStepOnly);
}

void T_dlgFind::HideArea()
{
    lblObszarPoszukiwan->hide();
    cbxObszarPoszukiwan->hide();
    FitSize();
}

void T_dlgFind::FormClose()
{
    // Leaves the window registry as the dialog closes; WA_DeleteOnClose then frees it.
    UnregisterWindow(WindowClassName(this));
}

void T_dlgFind::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape closes the dialog; with any modifier the key goes on to the base
    // window's handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    T_frmAncestor::keyPressEvent(event);
}

T_dlgReplace::T_dlgReplace(QWidget* owner) : T_dlgFind(QStringLiteral("_dlgReplace"), owner)
{
    setWindowTitle(QStringLiteral("Znajdowanie i zamiana"));
    QWidget* c = Client();
    // Under the search text; the direction, area and case controls follow.
    lblReplaceText = MakeLabel(c, QStringLiteral("Zamienić na :"), "lblReplaceText");
    edReplaceText = new QLineEdit(c);
    edReplaceText->setObjectName(QStringLiteral("edReplaceText"));
    lblReplaceText->setBuddy(edReplaceText);
    // Every insert goes at the same index, so the last one ends up first. With edFindText at index
    // 1, at is 2, and the result is spacing, label, field at 2, 3, 4.
    const int at = layout_->indexOf(edFindText) + 1;
    layout_->insertWidget(at, edReplaceText);
    layout_->insertWidget(at, lblReplaceText);
    layout_->insertSpacing(at, 6);
    // Without this, the replace field would come last in the tab chain, because it was created
    // after Build's controls.
    setTabOrder(edFindText, edReplaceText);
    setTabOrder(edReplaceText, cbxKierunek);

    btnOK->setText(QStringLiteral("&Zamień"));
    // "Zamień wszystko" sits where the close button is but only sends.
    btnClose->setText(QStringLiteral("Zamień &wszystko"));
    btnClose->ModalResult = mrNone;
    // The help button is reused as cancel and closes the window through the lambda below.
    btnPomoc->setText(QStringLiteral("&Anuluj"));
    connect(btnOK, &QPushButton::clicked, this, &T_dlgReplace::ReplaceRequested);
    connect(btnClose, &QPushButton::clicked, this, &T_dlgReplace::ReplaceAllRequested);
    connect(btnPomoc, &QPushButton::clicked, this, [this] { close(); });
    SetVisibleButtons(bOK | bAnuluj | bPomoc);
    FitSize();
}

QString T_dlgReplace::ReplaceText() const
{
    return edReplaceText->text();
}

void T_dlgReplace::SetReplaceText(const QString& text)
{
    edReplaceText->setText(text);
    edReplaceText->selectAll();
}

void T_dlgReplace::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Q clicks the replace-all button, so it emits the same signal as a mouse click. Every
    // other key, Escape included, goes to the find dialog's handling.
    if (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier) {
        btnClose->click();
        return;
    }
    T_dlgFind::keyPressEvent(event);
}

} // namespace krk
