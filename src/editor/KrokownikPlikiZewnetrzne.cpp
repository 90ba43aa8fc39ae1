/*
 * Lists the project archive's external-file keys and lets the user add, replace and remove files
 * or, in choose mode, pick one. Each row shows the key with its source file's comment and keeps
 * the raw key bytes under KeyRole, so every action reads the key back from the row, works on the
 * archive through TExternalFiles or TExternalFileCommands, then refills the list and refreshes
 * lblInfo. FillFileList and the button handlers return early while Zip is null.
 */
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/FileDialogFolder.h"
#include "editor/QtUi.h"
#include "editor/QtText.h"

#include "editmodel/ExternalFileCommands.h"
#include "project/ExternalFiles.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>


namespace krk {

namespace {

// The archive's names are Windows-1250 bytes; the list shows them as text and
// keeps the bytes to hand back.
constexpr int KeyRole = Qt::UserRole;


// Buttons are a fixed 100 by 24; callers step left by 104 for a 4-pixel gap: 3, 107, 211, 315.
QPushButton* MakeButton(QWidget* parent, const QString& caption, const char* name, int left, int top)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(left, top, 100, 24);
    return b;
}

} // namespace

T_frmKrokownikPlikiZewnetrzne::T_frmKrokownikPlikiZewnetrzne(QWidget* parent)
    : T_frmAncestorModal(QStringLiteral("_frmKrokownikPlikiZewnetrzne"), parent)
{
    setWindowTitle(QStringLiteral("Pliki zewnętrzne dodane do projektu"));
    SetStorageActive(true);
    btnOK->setText(QStringLiteral("&Wstaw"));
    btnClose->setText(QStringLiteral("&Zamknij okno"));
    SetVisibleButtons(bOK | bAnuluj);

    QWidget* c = Client();
    Label1 = new QLabel(QStringLiteral("Lista plików zewnętrznych w projekcie"), c);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(3, 1, 433, 13);

    lstNazwyPlikow = new QListWidget(c);
    lstNazwyPlikow->setObjectName(QStringLiteral("lstNazwyPlikow"));
    lstNazwyPlikow->setSelectionMode(QAbstractItemView::SingleSelection);
    lstNazwyPlikow->setGeometry(3, 15, 433, 221);
    Label1->setBuddy(lstNazwyPlikow);

    // Two lines, so that a long file name in the description still shows.
    lblInfo = new QLabel(c);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInfo->setGeometry(3, 238, 433, 26);

    const int top = 266;
    bDodaj = MakeButton(c, QStringLiteral("&Dodaj z pliku"), "bDodaj", 3, top);
    bDodajZeSchowka = MakeButton(c, QStringLiteral("Dodaj ze schowka"), "bDodajZeSchowka", 3 + 104, top);
    bUsun = MakeButton(c, QStringLiteral("&Usuń"), "bUsun", 3 + 2 * 104, top);
    bZmien = MakeButton(c, QStringLiteral("&Zmień"), "bZmien", 3 + 3 * 104, top);

    // Clicks and keyboard moves both change the selection, as both do in a
    // list box; a click on the selected key shows its description again.
    connect(lstNazwyPlikow, &QListWidget::itemSelectionChanged, this, [this] { lstNazwyPlikowClick(); });
    connect(lstNazwyPlikow, &QListWidget::itemClicked, this, [this] { lstNazwyPlikowClick(); });
    connect(lstNazwyPlikow, &QListWidget::itemDoubleClicked, this, [this] { lstNazwyPlikowDblClick(); });
    connect(bDodaj, &QPushButton::clicked, this, [this] { bDodajClick(); });
    connect(bUsun, &QPushButton::clicked, this, [this] { bUsunClick(); });
    connect(bZmien, &QPushButton::clicked, this, [this] { bZmienClick(); });

    SetActiveControl(lstNazwyPlikow);
    setFixedSize(439, 341);
}

QString T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(TArchiveFile& zip, bool chooseMode, QWidget* parent)
{
    // The window lives on the stack, so the selected key is read after ShowModal returns and
    // before the window is destroyed.
    T_frmKrokownikPlikiZewnetrzne window(parent);
    window.Zip = &zip;
    window.FillFileList();
    window.SetChooseMode(chooseMode);
    int result = window.ShowModal();
    // In list mode even OK returns empty; in choose mode only mrOk, which the OK handler sets only
    // while a key is selected, returns the key.
    if (!chooseMode || result != mrOk)
        return {};
    return window.SelectedKey();
}

void T_frmKrokownikPlikiZewnetrzne::SetChooseMode(bool choose)
{
    // The click handler is connected once however often the mode is switched, so one click never
    // runs it twice.
    if (!choosing_) {
        choosing_ = true;
        // "Wstaw" with nothing chosen keeps the window open and says why.
        btnOK->ModalResult = mrNone;
        connect(btnOK, &QPushButton::clicked, this, [this] {
            if (SelectedIndex() >= 0)
                SetModalResult(mrOk);
            else
                lblInfo->setText(QStringLiteral("Wybierz plik z listy, który ma być wstawiony."));
        });
    }
    // Hiding btnOK and clearing bOK keep the button and the visible-button set in step, and
    // ChooseMode reads the button: bOK | bAnuluj in list mode becomes bAnuluj.
    btnOK->setHidden(!choose);
    TAncestorVisibleButtons buttons = VisibleButtons();
    SetVisibleButtons(choose ? buttons | bOK : buttons & ~bOK);
}

bool T_frmKrokownikPlikiZewnetrzne::ChooseMode() const
{
    return !btnOK->isHidden();
}

void T_frmKrokownikPlikiZewnetrzne::FillFileList()
{
    // Refilling is not a click: the description stays until the caller asks.
    QSignalBlocker block(lstNazwyPlikow);
    lstNazwyPlikow->clear();
    if (!Zip)
        return;
    // Rows follow the order of Keys, so row i holds the i-th key until the next refill.
    for (const std::string& key : TExternalFiles(*Zip).Keys()) {
        // The key alone says nothing to a person: the source file's name beside it.
        QString text = FromCp1250(key);
        // The comment of the entry named key plus ExternalFileSuffix follows after three spaces; a
        // missing entry or an empty comment leaves the bare key.
        if (auto entry = Zip->FindEntry(key + ExternalFileSuffix); entry && !entry->Comment.empty())
            text += QStringLiteral("   ") + FromCp1250(entry->Comment);
        auto* item = new QListWidgetItem(text, lstNazwyPlikow);
        // The raw bytes, not the converted text, are stored so KeyAt returns exactly the key the
        // archive knows.
        item->setData(KeyRole, QByteArray::fromStdString(key));
    }
}

int T_frmKrokownikPlikiZewnetrzne::SelectedIndex() const
{
    QListWidgetItem* item = lstNazwyPlikow->currentItem();
    // A current item can remain after its selection is cleared, so it counts only while it is
    // selected.
    return item && item->isSelected() ? lstNazwyPlikow->row(item) : -1;
}

QString T_frmKrokownikPlikiZewnetrzne::SelectedKey() const
{
    int row = SelectedIndex();
    return row < 0 ? QString() : FromCp1250(KeyAt(row));
}

std::string T_frmKrokownikPlikiZewnetrzne::KeyAt(int row) const
{
    // The row must exist; callers pass one from SelectedIndex or below count().
    return lstNazwyPlikow->item(row)->data(KeyRole).toByteArray().toStdString();
}

TUiServices& T_frmKrokownikPlikiZewnetrzne::Questions() const
{
    // Questions go to Ui when it is set, else to the Qt implementation.
    return Ui ? *Ui : QtUi();
}

QFileDialog* T_frmKrokownikPlikiZewnetrzne::DlgOpen()
{
    // Made once and parented to the window, which deletes it along with itself.
    if (!dlgOpen_) {
        dlgOpen_ = new QFileDialog(this);
        dlgOpen_->setObjectName(QStringLiteral("dlgOpen"));
        dlgOpen_->setFileMode(QFileDialog::ExistingFile);
        dlgOpen_->setAcceptMode(QFileDialog::AcceptOpen);
        dlgOpen_->setNameFilter(QStringLiteral("Wszystkie pliki w sumie... (*)"));
    }
    return dlgOpen_;
}

std::string T_frmKrokownikPlikiZewnetrzne::ChooseFile()
{
    // For an archive that isn't open, FileDialogFolder gets an empty file name.
    QFileDialog* dialog = DlgOpen();
    // As the editor's other file dialogs: the last folder chosen from, else the project's.
    if (Zip)
        dialog->setDirectory(FileDialogFolder(Zip->IsOpen() ? Zip->FileName() : std::string()));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    RememberDialogFolder(dialog->selectedFiles().constFirst());
    // encodeName turns the chosen path into the system's local file-name bytes, as ChooseFile
    // promises.
    return QFile::encodeName(dialog->selectedFiles().constFirst()).toStdString();
}

void T_frmKrokownikPlikiZewnetrzne::bDodajClick()
{
    if (!Zip)
        return;
    std::string path = ChooseFile();
    if (path.empty())
        return;
    TExternalFileCommands(*Zip, Questions()).Add(path);
    FillFileList();
    // After the refill nothing is selected, so this clears lblInfo.
    lstNazwyPlikowClick();
}

void T_frmKrokownikPlikiZewnetrzne::bUsunClick()
{
    int row = SelectedIndex();
    if (!Zip || row < 0)
        return;
    if (!TExternalFileCommands(*Zip, Questions()).ConfirmRemove())
        return;
    // The key is read before the refill, after which this row may hold another key.
    TExternalFiles(*Zip).Remove(KeyAt(row));
    FillFileList();
    lstNazwyPlikowClick();
}

void T_frmKrokownikPlikiZewnetrzne::bZmienClick()
{
    int row = SelectedIndex();
    if (!Zip || row < 0)
        return;
    std::string key = KeyAt(row);
    TExternalFileCommands commands(*Zip, Questions());
    // Confirmation comes before the file dialog; a refusal, a cancelled dialog or a false Change
    // each return before the list is touched.
    if (!commands.ConfirmChange(key))
        return;
    std::string path = ChooseFile();
    if (path.empty())
        return;
    if (!commands.Change(key, path))
        return;
    FillFileList();
    // The new content is stored as a new entry, which moves the key to the
    // end of the archive: select the key itself, not whatever took its row.
    for (int i = 0; i < lstNazwyPlikow->count(); ++i)
        if (KeyAt(i) == key)
            row = i;
    // When the key is no longer listed the old row is kept, and this test skips selecting when
    // that row is past the list's end.
    if (row < lstNazwyPlikow->count()) {
        // Blocked so the selection change doesn't run lstNazwyPlikowClick by itself; the single
        // call below shows the description.
        QSignalBlocker block(lstNazwyPlikow);
        lstNazwyPlikow->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    lstNazwyPlikowClick();
}

void T_frmKrokownikPlikiZewnetrzne::lstNazwyPlikowClick()
{
    int row = SelectedIndex();
    if (row < 0) {
        lblInfo->clear();
        return;
    }
    if (!Zip)
        return;
    // A key with no description leaves lblInfo's current text in place.
    if (auto description = TExternalFiles(*Zip).Description(KeyAt(row)))
        lblInfo->setText(FromCp1250(*description));
}

void T_frmKrokownikPlikiZewnetrzne::lstNazwyPlikowDblClick()
{
    // A double-click acts as OK only in choose mode with btnOK enabled; in list mode it does
    // nothing.
    if (SelectedIndex() >= 0 && ChooseMode() && btnOK->isEnabled())
        btnOK->click();
}

} // namespace krk
