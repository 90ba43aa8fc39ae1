/*
 * Builds the step name dialog on the modal frame: a name field, then a panel with a template check
 * box, a template list and a button that opens the template editor. RefreshList fills the list
 * from the templates file at construction and again after the editor closes, and it keeps the
 * earlier selection by its text. When the window closes with OK and the box ticked, FormClose
 * reads the selected template's text into templateText_, which callers read through TemplateText.
 */
#include "editor/dlgKrokownikPodajNazwe.h"

#include "editor/frmMessageBox.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "editor/frmKrokownikSzablonyKrokow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace krk {

T_dlgKrokownikPodajNazwe::T_dlgKrokownikPodajNazwe(QWidget* parent, const std::string& templatesFile)
    : T_frmAncestorModal(QStringLiteral("_dlgKrokownikPodajNazwe"), parent),
      templates_(templatesFile.empty() ? TemplatesFileName() : templatesFile)
{
    setWindowTitle(QStringLiteral("Podaj nazwę"));
    SetStorageActive(true);
    btnClose->setText(QStringLiteral("&Anuluj"));
    // The close button keeps mrCancel from the frame, so Anuluj and Escape both cancel the dialog.
    SetVisibleButtons(bOK | bAnuluj);

    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(8, 6, 8, 4);
    lblNazwa = new QLabel(QStringLiteral("Podaj nazwę kroku aktualizacji :"), Client());
    edNazwa = new QLineEdit(Client());
    edNazwa->setObjectName(QStringLiteral("edNazwa"));
    lblNazwa->setBuddy(edNazwa);
    layout->addWidget(lblNazwa);
    layout->addWidget(edNazwa);

    pnlSzablon = new QWidget(Client());
    pnlSzablon->setObjectName(QStringLiteral("pnlSzablon"));
    auto* panel = new QVBoxLayout(pnlSzablon);
    panel->setContentsMargins(0, 4, 0, 0);
    cbxSzablony = new QCheckBox(QStringLiteral("Wypełnij używając szablonu"), pnlSzablon);
    cbxSzablony->setObjectName(QStringLiteral("cbxSzablony"));
    lstSzablony = new QListWidget(pnlSzablon);
    lstSzablony->setObjectName(QStringLiteral("lstSzablony"));
    btnSzablony = new QPushButton(QStringLiteral("&Szablony"), pnlSzablon);
    btnSzablony->setObjectName(QStringLiteral("btnSzablony"));
    btnSzablony->setFixedSize(89, 24);
    panel->addWidget(cbxSzablony);
    panel->addWidget(lstSzablony, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnSzablony);
    panel->addLayout(row);
    layout->addWidget(pnlSzablon, 1);

    connect(btnSzablony, &QPushButton::clicked, this, [this] { btnSzablonyClick(); });

    resize(198, 292);
    SetActiveControl(edNazwa);
    RefreshList();
}

std::string T_dlgKrokownikPodajNazwe::Name() const
{
    return ToCp1250(edNazwa->text());
}

void T_dlgKrokownikPodajNazwe::SetName(const std::string& name)
{
    edNazwa->setText(FromCp1250(name));
    // The whole name is selected so that typing replaces it rather than appending to it.
    edNazwa->selectAll();
}

void T_dlgKrokownikPodajNazwe::HideTemplatePanel()
{
    pnlSzablon->hide();
}

// For example, SetHeights(150, 0, 120) resizes the window to 120, sets the minimum to 150 and
// leaves the maximum unlimited; because 120 < 150, it then resizes to 150.
void T_dlgKrokownikPodajNazwe::SetHeights(int minimum, int maximum, int clientHeight)
{
    if (clientHeight > 0)
        resize(width(), clientHeight);
    setMinimumHeight(minimum);
    setMaximumHeight(maximum > 0 ? maximum : QWIDGETSIZE_MAX);
    if (height() < minimum)
        resize(width(), minimum);
}

void T_dlgKrokownikPodajNazwe::RefreshList()
{
    templates_.Load();
    // The selection is remembered by its text before clear(), because clear() deletes the items.
    QString selected = lstSzablony->currentItem() ? lstSzablony->currentItem()->text() : QString();
    lstSzablony->clear();
    for (const std::string& name : templates_.Names()) {
        auto* item = new QListWidgetItem(FromCp1250(name), lstSzablony);
        // The raw Windows-1250 bytes are kept, so FormClose looks the template up by its exact
        // stored name rather than by converting the shown text back.
        item->setData(Qt::UserRole, QByteArray::fromStdString(name));
        if (item->text() == selected)
            lstSzablony->setCurrentItem(item);
    }
    // With no templates the box cannot be ticked, and a tick left over from an earlier list is
    // removed so FormClose cannot look for a template.
    cbxSzablony->setEnabled(lstSzablony->count() > 0);
    if (!cbxSzablony->isEnabled())
        cbxSzablony->setChecked(false);
}

void T_dlgKrokownikPodajNazwe::btnSzablonyClick()
{
    T_frmKrokownikSzablonyKrokow::ShowTemplates(this, templates_.FileName());
    // The editor may have changed the file, so the list is read again.
    RefreshList();
}

void T_dlgKrokownikPodajNazwe::FormClose()
{
    // The text is cleared first, so a cancel or an unticked box leaves TemplateText empty.
    templateText_.clear();
    if (ModalResult() != mrOk || !cbxSzablony->isChecked())
        return;
    QListWidgetItem* item = lstSzablony->currentItem();
    // A current item that is not selected gives no template.
    if (item && item->isSelected())
        templateText_ = templates_.Text(item->data(Qt::UserRole).toByteArray().toStdString());
}

} // namespace krk
