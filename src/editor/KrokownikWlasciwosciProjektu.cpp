/*
 * Builds the sizeable project-properties window from three tab pages around a copy of the
 * properties held in properties_. SetProperties fills every control from that copy; the
 * conditional definitions are edited straight in the copy, while the database name, application
 * code name and history flag are read from their controls only when Properties is called.
 * ShowProjectProperties hands the result back only on OK, and EditProjectProperties wraps it with
 * reading from and writing to the project and saving. The prompts and the browse dialog are
 * virtual.
 */
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/CaptionWidth.h"

#include "editor/QtText.h"
#include "editor/frmMessageBox.h"
#include "project/ProjectStore.h"
#include "support/Ui.h"

#include <QFileDialog>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace krk {

namespace {

// Bold navy read-only values that the mouse can still select for copying.
QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(p);
    return label;
}

QPushButton* PageButton(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Fixed at 75 by 24, so the buttons keep their size as the window grows; the stretch after
    // them packs them to the left.
    b->setFixedSize(75, 24);
    return b;
}

} // namespace

T_frmKrokownikWlasciwosciProjektu::T_frmKrokownikWlasciwosciProjektu(QWidget* parent)
    : T_frmAncestorModal(QStringLiteral("_frmKrokownikWlasciwosciProjektu"), parent)
{
    setWindowTitle(QStringLiteral("Właściwości projektu"));
    // Sizeable, unlike the other modal windows.
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    SetStorageActive(true);
    btnClose->setText(QStringLiteral("&Anuluj"));
    SetVisibleButtons(bOK | bAnuluj);

    PageControl = new QTabWidget(Client());
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(BuildFilesPage(), QStringLiteral("Pliki"));
    PageControl->addTab(BuildDefinitionsPage(), QStringLiteral("Definicje warunkowe"));
    PageControl->addTab(BuildParametersPage(), QStringLiteral("Parametersy"));
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControl);
    // Starts at 371 by 316 and shrinks no lower than 300 by 250, the layout resizing the tabs with
    // the window.
    resize(371, 316);
    setMinimumSize(300, 250);
}

QWidget* T_frmKrokownikWlasciwosciProjektu::BuildFilesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPliki"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(8);
    // Column 1 takes all extra width, so values and edits widen with the window while the captions
    // keep theirs.
    grid->setColumnStretch(1, 1);

    _lPlikProjektu = ValueLabel(page, "_lPlikProjektu");
    _lPlikProjektu->setWordWrap(true);
    // Top-aligned because the project path may wrap onto several lines.
    grid->addWidget(new QLabel(QStringLiteral("Plik projektu :"), page), 0, 0, Qt::AlignTop);
    grid->addWidget(_lPlikProjektu, 0, 1);

    edDatabase = new QLineEdit(page);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    btnBrowse = new QToolButton(page);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    connect(btnBrowse, &QToolButton::clicked, this, [this] { btnBrowseClick(); });
    auto* fileEdit = new QHBoxLayout;
    // No spacing puts the "..." button flush against the edit.
    fileEdit->setSpacing(0);
    fileEdit->addWidget(edDatabase, 1);
    fileEdit->addWidget(btnBrowse);
    grid->addWidget(new QLabel(QStringLiteral("Plik bazy :"), page), 1, 0);
    grid->addLayout(fileEdit, 1, 1);

    edAplikacja = new QLineEdit(page);
    edAplikacja->setObjectName(QStringLiteral("edAplikacja"));
    // The edit accepts no more characters than MaxApplicationCodeName.
    edAplikacja->setMaxLength(static_cast<int>(MaxApplicationCodeName));
    edAplikacja->setToolTip(QStringLiteral("Nazwa kodowa aplikacji dla której został stworzony skrypt"));
    grid->addWidget(new QLabel(QStringLiteral("Aplikacja skryptu :"), page), 2, 0);
    grid->addWidget(edAplikacja, 2, 1);

    _verMin = ValueLabel(page, "_verMin");
    _verMax = ValueLabel(page, "_verMax");
    grid->addWidget(new QLabel(QStringLiteral("Min. ver. skryptu"), page), 3, 0);
    grid->addWidget(_verMin, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max. ver. skryptu"), page), 4, 0);
    grid->addWidget(_verMax, 4, 1);

    cbHistoria = new QCheckBox(QStringLiteral("Zapisuj historię w bazie"), page);
    cbHistoria->setObjectName(QStringLiteral("cbHistoria"));
    cbHistoria->setToolTip(QStringLiteral("Każdy krok uruchomienia zostaje zapisany w tabeli KROKOWNIK$HISTORY bazy"));
    grid->addWidget(cbHistoria, 5, 0, 1, 2);
    // The stretching empty row 6 keeps rows 0 to 5 packed at the top.
    grid->setRowStretch(6, 1);
    return page;
}

QWidget* T_frmKrokownikWlasciwosciProjektu::BuildDefinitionsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsDefinicje"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    cLista = new QListWidget(page);
    cLista->setObjectName(QStringLiteral("cLista"));
    cLista->setSelectionMode(QAbstractItemView::SingleSelection);
    // itemChanged also fires while FillDefinitions sets check states, which is why that method
    // blocks the list's signals; any other tick goes straight into properties_.
    connect(cLista, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { DefinitionTicked(item); });
    layout->addWidget(cLista, 1);
    auto* buttons = new QHBoxLayout;
    btnDodaj = PageButton(page, QStringLiteral("&Dodaj"), "btnDodaj");
    btnUsun = PageButton(page, QStringLiteral("&Usuń"), "btnUsun");
    btnEdytuj = PageButton(page, QStringLiteral("&Edytuj"), "btnEdytuj");
    connect(btnDodaj, &QPushButton::clicked, this, [this] { btnDodajClick(); });
    connect(btnUsun, &QPushButton::clicked, this, [this] { btnUsunClick(); });
    connect(btnEdytuj, &QPushButton::clicked, this, [this] { btnEdytujClick(); });
    buttons->addWidget(btnDodaj);
    buttons->addWidget(btnUsun);
    buttons->addWidget(btnEdytuj);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return page;
}

QWidget* T_frmKrokownikWlasciwosciProjektu::BuildParametersPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsParametry"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    cListaParametrow = new QListWidget(page);
    cListaParametrow->setObjectName(QStringLiteral("cListaParametrow"));
    layout->addWidget(cListaParametrow);
    return page;
}

void T_frmKrokownikWlasciwosciProjektu::SetProperties(const TProjectProperties& properties)
{
    properties_ = properties;
    // The project file and the versions go into labels only; Properties takes them from the stored
    // copy.
    _lPlikProjektu->setText(FromCp1250(properties.ProjectFile));
    edDatabase->setText(FromCp1250(properties.DatabaseName));
    edAplikacja->setText(FromCp1250(properties.ApplicationCodeName));
    _verMin->setText(FromCp1250(properties.MinVersion));
    _verMax->setText(FromCp1250(properties.MaxVersion));
    cbHistoria->setChecked(properties.RecordHistory);
    cListaParametrow->clear();
    for (const auto& p : properties.Parameters)
        cListaParametrow->addItem(FromCp1250(p));
    // -1 leaves no definition selected, and the first tab is shown each time properties are set.
    FillDefinitions(-1);
    PageControl->setCurrentIndex(0);
}

TProjectProperties T_frmKrokownikWlasciwosciProjektu::Properties() const
{
    // Starting from properties_ carries the definition edits, the parameters and the read-only
    // fields over unchanged.
    TProjectProperties p = properties_;
    p.DatabaseName = ToCp1250(edDatabase->text());
    p.ApplicationCodeName = ToCp1250(edAplikacja->text());
    p.RecordHistory = cbHistoria->isChecked();
    return p;
}

// Rebuilds the list from properties_ in entry order, so row i is entry i; a select outside 0 to
// count - 1, such as -1, selects nothing.
void T_frmKrokownikWlasciwosciProjektu::FillDefinitions(int select)
{
    QSignalBlocker block(cLista);
    cLista->clear();
    for (const auto& e : properties_.Definitions.Entries()) {
        auto* item = new QListWidgetItem(FromCp1250(e.Name), cLista);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(e.Ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (select >= 0 && select < cLista->count())
        cLista->setCurrentRow(select);
}

void T_frmKrokownikWlasciwosciProjektu::DefinitionTicked(QListWidgetItem* item)
{
    // The row number serves as the entry index, which holds because the list is rebuilt after
    // every change to the entries.
    properties_.Definitions.SetTicked(cLista->row(item), item->checkState() == Qt::Checked);
}

void T_frmKrokownikWlasciwosciProjektu::btnDodajClick()
{
    QString name;
    if (!InputQuery(QStringLiteral("Nowa definicja warunkowa"), QStringLiteral("Podaj nazwę definicji warunkowej"),
                    name))
        return;
    // On success the last row is selected; otherwise TellDuplicate looks for the entry already
    // holding the name.
    if (properties_.Definitions.Add(ToCp1250(name)))
        FillDefinitions(properties_.Definitions.Count() - 1);
    else
        TellDuplicate(name, -1);
}

void T_frmKrokownikWlasciwosciProjektu::TellDuplicate(const QString& name, int editedRow)
{
    const int at = properties_.Definitions.IndexOf(ToCp1250(name));
    // editedRow keeps a rename to the row's own name from being reported: editing row 2 where
    // IndexOf also gives 2 returns quietly, and Add passes -1, which no index equals.
    if (at < 0 || at == editedRow)
        return;
    TfrmMessageBox::ShowInfoMessage(QStringLiteral("Definicja warunkowa \"%1\" już istnieje.")
                                        .arg(cLista->item(at)->text()));
    cLista->setCurrentRow(at);
}

void T_frmKrokownikWlasciwosciProjektu::btnUsunClick()
{
    int row = cLista->currentRow();
    // A current row can exist without being selected, so only a selected row is removed or edited.
    if (row < 0 || !cLista->item(row)->isSelected())
        return;
    if (!ConfirmDelete())
        return;
    properties_.Definitions.Remove(row);
    // After removal the list is rebuilt with nothing selected.
    FillDefinitions(-1);
}

void T_frmKrokownikWlasciwosciProjektu::btnEdytujClick()
{
    int row = cLista->currentRow();
    if (row < 0 || !cLista->item(row)->isSelected())
        return;
    QString name = cLista->item(row)->text();
    if (!InputQuery(QStringLiteral("Edycja definicji warunkowej"),
                    QStringLiteral("Podaj nową nazwę definicji warunkowej"), name))
        return;
    // A successful rename keeps the same row selected; a refused one goes to TellDuplicate with
    // this row.
    if (properties_.Definitions.Edit(row, ToCp1250(name)))
        FillDefinitions(row);
    else
        TellDuplicate(name, row);
}

void T_frmKrokownikWlasciwosciProjektu::btnBrowseClick()
{
    // A cancelled dialog leaves the edit unchanged.
    QString file = ChooseDatabaseFile();
    if (!file.isEmpty())
        edDatabase->setText(file);
}

bool T_frmKrokownikWlasciwosciProjektu::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgInputQuery"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // As wide as its caption, as the program's other dialogs are.
    dialog.adjustSize();
    FitCaption(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The value is written back only on OK, so a cancel leaves the caller's text as it was.
    value = dialog.textValue();
    return true;
}

bool T_frmKrokownikWlasciwosciProjektu::ConfirmDelete()
{
    // Only Yes confirms; any other result returns false.
    return TfrmMessageBox::ShowMessageBox(MessageText(TMessage::AreYouSure), mkConfirmation, mbYes | mbNo) == mrYes;
}

QString T_frmKrokownikWlasciwosciProjektu::ChooseDatabaseFile()
{
    // The database may not exist yet: a run creates it, so a new name is
    // accepted as a save dialog accepts one.
    QFileDialog dialog(this, QStringLiteral("Plik bazy"), edDatabase->text());
    dialog.setObjectName(QStringLiteral("dlgBrowse"));
    // Qt's own dialog is needed for the setLabelText calls below, which a native dialog ignores.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // An existing database is the usual choice, so picking one asks nothing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Pliki bazy danych (*.fdb *.gdb)"), QStringLiteral("Wszystkie pliki (*)")});
    // A name typed without a suffix gets one: "baza" becomes "baza.fdb".
    dialog.setDefaultSuffix(QStringLiteral("fdb"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Szukaj w:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nazwa pliku:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Pliki typu:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Wybierz"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("&Anuluj"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The first selected path is returned as Qt gives it, and btnBrowseClick writes it into
    // edDatabase.
    return dialog.selectedFiles().constFirst();
}

bool T_frmKrokownikWlasciwosciProjektu::ShowProjectProperties(TProjectProperties& properties, QWidget* parent)
{
    T_frmKrokownikWlasciwosciProjektu window(parent);
    // The window works on its own copy, so on Cancel the caller's properties stay untouched.
    window.SetProperties(properties);
    if (window.ShowModal() != mrOk)
        return false;
    properties = window.Properties();
    return true;
}

// Reads the properties from the project, passing the temporary-project flag and the parameters,
// shows them, and on OK writes them back, copies the project's DatabaseName into databaseName and
// saves the archive; on Cancel it returns false before touching any of them.
bool T_frmKrokownikWlasciwosciProjektu::EditProjectProperties(TUpdateProject& project, TProjectStore& archive,
                                                              std::string& databaseName,
                                                              const std::vector<std::string>& parameters,
                                                              QWidget* parent)
{
    TProjectProperties properties =
        ReadProjectProperties(project, databaseName, archive.IsTemporaryProject(), parameters);
    if (!ShowProjectProperties(properties, parent))
        return false;
    WriteProjectProperties(properties, project);
    databaseName = project.DatabaseName;
    archive.SaveProject();
    return true;
}

} // namespace krk
