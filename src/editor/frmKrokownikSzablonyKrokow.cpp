/*
 * The step templates window: the template names on the left and the chosen template's text on the
 * right, both kept in one TStepTemplates that is loaded when the window is built and saved when it
 * closes. The memo's text goes back into the store under current_ when the selection changes, when
 * the memo is left, before a template is added and when the window closes. Each list item keeps
 * the name's CP1250 bytes in its UserRole data and shows them converted. Rebuilding or reselecting
 * the list blocks its signals, so lstNazwyClick neither stores nor switches while the code sets
 * the row itself.
 */
#include "editor/frmKrokownikSzablonyKrokow.h"

#include "editor/frmMessageBox.h"
#include "editor/QtText.h"
#include "editor/QtUi.h"
#include "editor/ScriptEdit.h"
#include "project/ProjectStore.h"
#include "support/Text.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>


namespace krk {

T_frmKrokownikSzablonyKrokow::T_frmKrokownikSzablonyKrokow(QWidget* parent, const std::string& fileName)
    : T_frmAncestorModal(QStringLiteral("_frmKrokownikSzablonyKrokow"), parent),
      templates_(fileName.empty() ? TemplatesFileName() : fileName)
{
    setWindowTitle(QStringLiteral("Szablony kroków aktualizacji"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    SetStorageActive(true);
    SetVisibleButtons(bAnuluj);

    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(4, 4, 4, 4);
    lblOpis = new QLabel(QStringLiteral("Szablon kroku może być wykorzystany przy dodawaniu kroku aktualizacj do "
                                        "wypełnienia nowego kroku zawartością początkową"),
                         Client());
    lblOpis->setObjectName(QStringLiteral("lblOpis"));
    lblOpis->setWordWrap(true);
    lblOpis->setFixedHeight(37);
    layout->addWidget(lblOpis);

    Splitter = new QSplitter(Qt::Horizontal, Client());
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(5);
    Splitter->setChildrenCollapsible(false);
    layout->addWidget(Splitter, 1);

    auto* left = new QWidget(Splitter);
    left->setMinimumWidth(133);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* lblNazwa = new QLabel(QStringLiteral("Nazwa szablonu"), left);
    lstNazwy = new QListWidget(left);
    lstNazwy->setObjectName(QStringLiteral("lstNazwy"));
    lblNazwa->setBuddy(lstNazwy);
    leftLayout->addWidget(lblNazwa);
    leftLayout->addWidget(lstNazwy, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto makeButton = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, left);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(24);
        b->setMinimumWidth(40);
        buttons->addWidget(b);
        return b;
    };
    btnDodaj = makeButton(QStringLiteral("&Dodaj"), "btnDodaj");
    btnUsun = makeButton(QStringLiteral("&Usuń"), "btnUsun");
    btnZmien = makeButton(QStringLiteral("&Zmień"), "btnZmien");
    buttons->addStretch(1);
    leftLayout->addLayout(buttons);

    auto* right = new QWidget(Splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* lblTresc = new QLabel(QStringLiteral("Treść szablonu"), right);
    mmoTresc = new TScriptEdit(TScriptEdit::TKind::Template, right);
    mmoTresc->setObjectName(QStringLiteral("mmoTresc"));
    lblTresc->setBuddy(mmoTresc);
    rightLayout->addWidget(lblTresc);
    rightLayout->addWidget(mmoTresc, 1);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({133, 320});

    connect(lstNazwy, &QListWidget::itemSelectionChanged, this, [this] { lstNazwyClick(); });
    connect(mmoTresc, &TScriptEdit::Exit, this, [this] { mmoTrescExit(); });
    connect(btnDodaj, &QPushButton::clicked, this, [this] { btnDodajClick(); });
    connect(btnUsun, &QPushButton::clicked, this, [this] { btnUsunClick(); });
    connect(btnZmien, &QPushButton::clicked, this, [this] { btnZmienClick(); });

    resize(458, 327);
    // Loading comes before LoadList so the list shows the file's names; a damaged file is reported
    // in the hint panel, and the list is still filled from whatever Load kept.
    templates_.Load();
    if (templates_.Damaged())
        PanelHint->setText(QStringLiteral(" Nie można odczytać pliku szablonów; przy zamknięciu okna zostanie "
                                          "zachowany pod nazwą z końcówką .bad"));
    LoadList();
    SetActiveControl(lstNazwy);
}

void T_frmKrokownikSzablonyKrokow::ShowTemplates(QWidget* parent, const std::string& fileName)
{
    // The window lives on the stack: ShowModal returns once it closes, and it is destroyed when
    // this call ends.
    T_frmKrokownikSzablonyKrokow window(parent, fileName);
    window.ShowModal();
}

void T_frmKrokownikSzablonyKrokow::StoreCurrent()
{
    // With no template current there is nothing to store under, so the memo's text is dropped.
    if (current_.empty())
        return;
    templates_.Store(current_, SplitLines(mmoTresc->Bytes()));
}

void T_frmKrokownikSzablonyKrokow::ShowCurrent(const std::string& name)
{
    current_ = name;
    // Text typed with no template current would be lost: the memo is
    // writable only while a template is shown.
    mmoTresc->setReadOnly(false);
    // Passing the stored text through SplitLines and JoinLines normalises its line endings; the
    // two bytes cut afterwards are the last line's ending, so the memo shows no extra empty line.
    std::string text = JoinLines(SplitLines(templates_.Text(name)));
    if (!text.empty())
        text.resize(text.size() - 2);
    mmoTresc->SetBytes(text);
    // An empty name leaves an empty, read-only memo.
    mmoTresc->setReadOnly(name.empty());
}

void T_frmKrokownikSzablonyKrokow::LoadList()
{
    {
        // Clearing and refilling the list would fire itemSelectionChanged, and lstNazwyClick would
        // then store and switch templates on a half-built list.
        QSignalBlocker block(lstNazwy);
        lstNazwy->clear();
        for (const std::string& name : templates_.Names()) {
            auto* item = new QListWidgetItem(FromCp1250(name), lstNazwy);
            item->setData(Qt::UserRole, QByteArray::fromStdString(name));
        }
    }
    // The first name becomes current after every rebuild; an empty list leaves none current.
    if (lstNazwy->count() > 0) {
        QSignalBlocker block(lstNazwy);
        lstNazwy->setCurrentRow(0);
        ShowCurrent(lstNazwy->item(0)->data(Qt::UserRole).toByteArray().toStdString());
    } else {
        ShowCurrent({});
    }
}

void T_frmKrokownikSzablonyKrokow::SelectName(const std::string& name)
{
    for (int i = 0; i < lstNazwy->count(); ++i) {
        std::string n = lstNazwy->item(i)->data(Qt::UserRole).toByteArray().toStdString();
        // The name shown is the list's own spelling, so a name that differs only by what SameText
        // ignores still finds its item. With no match nothing changes.
        if (SameText(n, name)) {
            QSignalBlocker block(lstNazwy);
            lstNazwy->setCurrentRow(i);
            ShowCurrent(n);
            return;
        }
    }
}

void T_frmKrokownikSzablonyKrokow::lstNazwyClick()
{
    QListWidgetItem* item = lstNazwy->currentItem();
    if (!item)
        return;
    // The old template's text is stored before current_ moves to the new name; in the other order
    // it would be written under the new name.
    StoreCurrent();
    ShowCurrent(item->data(Qt::UserRole).toByteArray().toStdString());
}

void T_frmKrokownikSzablonyKrokow::mmoTrescExit()
{
    StoreCurrent();
}

std::optional<std::string> T_frmKrokownikSzablonyKrokow::AskName(const QString& title, const QString& question,
                                                                  const std::string& preset)
{
    bool ok = false;
    // OK with an empty field gives an empty string, not nullopt; the callers treat that case
    // themselves.
    QString text = QInputDialog::getText(this, title, question, QLineEdit::Normal, FromCp1250(preset), &ok);
    if (!ok)
        return std::nullopt;
    return ToCp1250(text);
}

bool T_frmKrokownikSzablonyKrokow::Confirm(const std::string& text)
{
    return QtUi().ShowMessageBox(text, mkConfirmation, mbYes | mbNo, 0) == mrYes;
}

namespace {

std::string ReplaceQuestion(const std::string& name)
{
    return Message(TMessage::TemplateReplaceQuestion, {name});
}

} // namespace

void T_frmKrokownikSzablonyKrokow::btnDodajClick()
{
    auto name = AskName(QStringLiteral("Nowy szablon"), QStringLiteral("Podaj nazwę szablonu"), {});
    if (!name)
        return;
    // Adding an existing name asks first: No leaves everything as it was, while Yes replaces that
    // template with an empty one.
    if (templates_.Exists(*name) && !Confirm(ReplaceQuestion(*name)))
        return;
    StoreCurrent();
    // An empty name creates nothing; the list is rebuilt and shows its first template.
    if (name->empty()) {
        LoadList();
        return;
    }
    current_ = *name;
    templates_.Store(current_, {});
    LoadList();
    SelectName(current_);
}

void T_frmKrokownikSzablonyKrokow::btnUsunClick()
{
    if (current_.empty())
        return;
    if (!Confirm(Message(TMessage::AreYouSure)))
        return;
    // After the removal no template is current, so LoadList shows the first one that remains.
    templates_.Remove(current_);
    current_.clear();
    LoadList();
}

void T_frmKrokownikSzablonyKrokow::btnZmienClick()
{
    if (current_.empty())
        return;
    auto name = AskName(QStringLiteral("Edycja nazwy szablonu"), QStringLiteral("Podaj nową nazwę szablonu"), current_);
    // An empty name would remove the template: it changes nothing instead.
    if (!name || name->empty())
        return;
    // Renaming to the same name spelt differently by SameText asks nothing; only taking over
    // another template's name asks.
    if (!SameText(*name, current_) && templates_.Exists(*name) && !Confirm(ReplaceQuestion(*name)))
        return;
    // The lines are read from the memo before the removal, so edits not yet stored move to the new
    // name.
    std::vector<std::string> lines = SplitLines(mmoTresc->Bytes());
    templates_.Remove(current_);
    current_ = *name;
    templates_.Store(current_, lines);
    LoadList();
    SelectName(current_);
}

void T_frmKrokownikSzablonyKrokow::FormClose()
{
    // Storing before Save puts the memo's last edits into the file.
    StoreCurrent();
    templates_.Save();
}

} // namespace krk
