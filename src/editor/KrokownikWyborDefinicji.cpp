/*
 * A modal window with one non-editable combo box, used to pick a conditional definition name.
 * ChooseDefinition creates the window, fills it through SetNames, shows it and on OK reads the
 * pick back through ChosenName. Each combo item keeps the given byte string as its data, so the
 * name returned is exactly the stored string, not a conversion back from the text on screen.
 */
#include "editor/KrokownikWyborDefinicji.h"

#include "editor/QtText.h"
#include "support/Ui.h"

#include <QComboBox>


namespace krk {

T_frmKrokownikWyborDefinicji::T_frmKrokownikWyborDefinicji(QWidget* parent)
    : T_frmAncestorModal(QStringLiteral("_frmKrokownikWyborDefinicji"), parent)
{
    setWindowTitle(QStringLiteral("Wybierz definicję"));
    SetStorageActive(true);
    btnClose->setText(QStringLiteral("&Anuluj"));
    SetVisibleButtons(bOK | bAnuluj);
    cbxDefinicja = new QComboBox(Client());
    cbxDefinicja->setObjectName(QStringLiteral("cbxDefinicja"));
    cbxDefinicja->setEditable(false);
    cbxDefinicja->setGeometry(8, 8, 273, 21);
    SetActiveControl(cbxDefinicja);
    resize(289, 87);
    setMinimumSize(289, 87);
}

void T_frmKrokownikWyborDefinicji::SetNames(const std::vector<std::string>& names)
{
    cbxDefinicja->clear();
    for (const auto& name : names)
        cbxDefinicja->addItem(FromCp1250(name), QByteArray::fromStdString(name));
    // Index -1 leaves nothing selected, so ChosenName then returns an empty string and OK yields
    // an empty name.
    cbxDefinicja->setCurrentIndex(names.empty() ? -1 : 0);
}

std::string T_frmKrokownikWyborDefinicji::ChosenName() const
{
    int i = cbxDefinicja->currentIndex();
    return i < 0 ? std::string() : cbxDefinicja->itemData(i).toByteArray().toStdString();
}

std::optional<std::string> T_frmKrokownikWyborDefinicji::ChooseDefinition(const std::vector<std::string>& names,
                                                                          QWidget* parent)
{
    T_frmKrokownikWyborDefinicji window(parent);
    window.SetNames(names);
    // Any result other than mrOk, closing the window included, counts as Cancel.
    if (window.ShowModal() != mrOk)
        return std::nullopt;
    return window.ChosenName();
}

} // namespace krk
