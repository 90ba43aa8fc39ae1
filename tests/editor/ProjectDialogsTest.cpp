// The find and replace windows on their own, and the project properties
// window: its pages, the definition rules through the real input prompt and
// message box, and OK against Cancel as the archive sees them.

#include "EditorTestFolder.h"
#include "FindRequests.h"
#include "QtTestApp.h"

#include "editor/QtText.h"
#include "editor/FindDialogs.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/CaptionWidth.h"
#include "editor/KrokownikWyborDefinicji.h"
#include "editor/frmMessageBox.h"
#include "editor/WindowRegistry.h"
#include "project/ProjectStore.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QToolButton>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::THost;
using krk_test::WhenShown;

namespace {

// Answers the next input prompt with text (or cancels it).
// Every prompt is as wide as its caption needs.
void AnswerPrompt(const QString& text, bool ok = true, QString* caption = nullptr, QString* preset = nullptr)
{
    // Registers a handler for the next input prompt, so it must be called before the click that
    // opens that prompt. The handler records the title and label joined by "|" and the preset
    // text, then sets the answer and accepts or rejects.
    WhenShown<QInputDialog>([=](QInputDialog* prompt) {
        EXPECT_GE(prompt->width(), CaptionWidth(*prompt)) << prompt->windowTitle().toStdString();
        if (caption)
            *caption = prompt->windowTitle() + "|" + prompt->labelText();
        if (preset)
            *preset = prompt->textValue();
        prompt->setTextValue(text);
        if (ok)
            prompt->accept();
        else
            prompt->reject();
    });
}

// The find windows need only the Qt application.
class FindWindowsTest : public ::testing::Test {
protected:
    QApplication& app = QtApp();
};

using krk_test::TFindRequest;

// Parent widget whose Messages collect the find requests recorded from its child window.
class TOwner : public QWidget {
public:
    std::vector<TFindRequest> Messages;
};

TEST_F(FindWindowsTest, FindWindowControlsFlagsAndName)
{
    TOwner owner;
    auto* find = new T_dlgFind(&owner);
    krk_test::RecordRequests(find, owner.Messages);
    EXPECT_EQ(find->NazwaOkna(), QStringLiteral("dlg8851b5a3"));
    EXPECT_FALSE(find->StorageActive());
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Znajdowanie"));
    EXPECT_EQ(find->width(), 228);
    EXPECT_EQ(find->btnOK->text(), QStringLiteral("&Znajdź następny"));
    EXPECT_EQ(find->btnOK->width(), 94);
    EXPECT_EQ(find->btnClose->text(), QStringLiteral("&Anuluj"));
    EXPECT_EQ(find->VisibleButtons(), unsigned(bOK | bAnuluj));
    EXPECT_EQ(find->cbxKierunek->currentText(), QStringLiteral("W dół"));
    EXPECT_EQ(find->cbxObszarPoszukiwan->currentText(), QStringLiteral("W treści"));
    EXPECT_EQ(find->FindFlags(), DefaultFindFlags);
    // Each value from 0 to 15 must read back unchanged after SetFindFlags.
    for (TFindFlags flags = 0; flags < 16; ++flags) {
        find->SetFindFlags(flags);
        EXPECT_EQ(find->FindFlags(), flags);
    }
    find->show();
    // Focus may not arrive within 2000 on every platform, so the window's ActiveControl being the
    // edit is accepted as well.
    EXPECT_TRUE(krk_test::ProcessUntil([&] { return find->edFindText->hasFocus(); }, 2000) ||
                find->ActiveControl() == find->edFindText);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(owner.Messages, std::vector<TFindRequest>{TFindRequest::FindNext});
    // The window is registered just before closing, so the check below shows that closing
    // unregisters it.
    RegisterWindow(find);
    QTest::mouseClick(find->btnClose, Qt::LeftButton);
    // Lets the work queued by the close run before the registry is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(FindRegisteredWindow(QStringLiteral("T_dlgFind")), nullptr);
}

TEST_F(FindWindowsTest, ReplaceWindowButtonsAndSize)
{
    TOwner owner;
    auto* replace = new T_dlgReplace(&owner);
    krk_test::RecordRequests(replace, owner.Messages);
    EXPECT_EQ(replace->windowTitle(), QStringLiteral("Znajdowanie i zamiana"));
    EXPECT_EQ(replace->width(), 291);
    EXPECT_GE(replace->height(), 190);
    EXPECT_EQ(replace->btnOK->text(), QStringLiteral("&Zamień"));
    EXPECT_EQ(replace->btnClose->text(), QStringLiteral("Zamień &wszystko"));
    // On this window btnClose means replace all and btnPomoc is the cancel button.
    EXPECT_EQ(replace->btnPomoc->text(), QStringLiteral("&Anuluj"));
    replace->show();
    // Positions are compared in the window's coordinates: the replace edit sits below the find
    // edit, and the direction box below the replace edit.
    EXPECT_GT(replace->edReplaceText->mapTo(replace, QPoint()).y(), replace->edFindText->mapTo(replace, QPoint()).y());
    EXPECT_GT(replace->cbxKierunek->mapTo(replace, QPoint()).y(),
              replace->edReplaceText->mapTo(replace, QPoint()).y());
    replace->SetReplaceText(QStringLiteral("nowy"));
    EXPECT_EQ(replace->edReplaceText->selectedText(), QStringLiteral("nowy"));
    QTest::mouseClick(replace->btnOK, Qt::LeftButton);
    QTest::mouseClick(replace->btnClose, Qt::LeftButton);
    EXPECT_TRUE(replace->isVisible()) << "Zamień wszystko does not close the window";
    EXPECT_EQ(owner.Messages, (std::vector<TFindRequest>{TFindRequest::Replace, TFindRequest::ReplaceAll}));
    // The QPointer turns null once the window is deleted; posted DeferredDelete events are
    // delivered explicitly because no event loop runs here.
    QPointer<T_dlgReplace> alive(replace);
    QTest::keyClick(replace->edReplaceText, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "a closed window frees itself";
}

class ProjectPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive.AppDir = dir.Path();
        archive.OpenProject(Path());
        project.FileName = Path();
        // The three definitions have Enabled values 0, 2 and 1; a value of 2 shows ticked in the
        // window.
        project.ConditionalDefinitions = {{"TEST", 0}, {"TWO", 2}, {"Abc", 1}};
        // Only the first step carries a version tag in brackets, so both version fields show
        // 1.4.0.2.
        project.Steps.push_back({1, "[1.4.0.2] Pierwszy", "P1", {}});
        project.Steps.push_back({2, "Bez wersji", "P2", {}});
        archive.SaveProject();
        // Set after saving; the window writes the chosen database name back into this string on
        // OK.
        databaseName = "stara.fdb";
    }
    std::string Path() const { return dir.File("projekt.upr"); }
    // The definitions as a fresh reader of the file sees them.
    std::string StoredDefinitions()
    {
        TUpdateProject other;
        THost otherHost;
        TProjectStore reader(other, otherHost);
        reader.AppDir = archive.AppDir;
        reader.OpenProject(Path());
        std::string out;
        for (const auto& d : other.ConditionalDefinitions)
            out += d.Name + "=" + std::to_string(d.Enabled) + ";";
        return out;
    }
    // The handler is registered before the window is shown modally. The result is true after OK
    // and false after Cancel. The two strings fill the parameters page.
    bool Edit(std::function<void(T_frmKrokownikWlasciwosciProjektu*)> inWindow)
    {
        WhenShown<T_frmKrokownikWlasciwosciProjektu>(inWindow);
        return T_frmKrokownikWlasciwosciProjektu::EditProjectProperties(project, archive, databaseName,
                                                                        {"WERSJA=1.6", "ODDZIAL=KRAKOW"});
    }
    // Ticks, adds, renames and deletes through the window's own controls.
    static void MakeEdits(T_frmKrokownikWlasciwosciProjektu* w)
    {
        w->PageControl->setCurrentIndex(1);
        w->cLista->item(0)->setCheckState(Qt::Checked); // TEST on
        AnswerPrompt(QStringLiteral("nowa"));
        QTest::mouseClick(w->btnDodaj, Qt::LeftButton);
        w->cLista->setCurrentRow(1);                    // TWO, value 2
        AnswerPrompt(QStringLiteral("dwa"));
        QTest::mouseClick(w->btnEdytuj, Qt::LeftButton);
        w->cLista->setCurrentRow(2);                    // Abc
        WhenShown<TfrmMessageBox>([](TfrmMessageBox* box) { box->bYes->click(); });
        QTest::mouseClick(w->btnUsun, Qt::LeftButton);
        QTest::keyClicks(w->edAplikacja, QStringLiteral("SPRZEDAZ"));
        w->edDatabase->setText(QStringLiteral("nowa.fdb"));
    }

    QApplication& app = QtApp();
    krk_test::TEditorTestFolder dir;
    THost host;
    TUpdateProject project;
    TProjectStore archive{project, host};
    std::string databaseName;
};

TEST_F(ProjectPropertiesTest, PagesShowTheProject)
{
    bool checked = false;
    Edit([&](T_frmKrokownikWlasciwosciProjektu* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Właściwości projektu"));
        EXPECT_TRUE(w->StorageActive());
        EXPECT_EQ(w->btnOK->text(), QStringLiteral("&OK"));
        EXPECT_EQ(w->btnClose->text(), QStringLiteral("&Anuluj"));
        EXPECT_EQ(w->PageControl->currentIndex(), 0);
        EXPECT_EQ(w->PageControl->tabText(1), QStringLiteral("Definicje warunkowe"));
        EXPECT_EQ(w->PageControl->tabText(2), QStringLiteral("Parametersy"));
        EXPECT_EQ(w->_lPlikProjektu->text(), QString::fromStdString(Path()));
        EXPECT_EQ(w->edDatabase->text(), QStringLiteral("stara.fdb"));
        EXPECT_EQ(w->_verMin->text(), QStringLiteral("1.4.0.2"));
        EXPECT_EQ(w->_verMax->text(), QStringLiteral("1.4.0.2"));
        ASSERT_EQ(w->cLista->count(), 3);
        EXPECT_EQ(w->cLista->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(w->cLista->item(1)->checkState(), Qt::Checked) << "value 2 shows ticked";
        EXPECT_EQ(w->cListaParametrow->count(), 2);
        EXPECT_EQ(w->cListaParametrow->item(1)->text(), QStringLiteral("ODDZIAL=KRAKOW"));
        // Typing 40 characters keeps only 31.
        QTest::keyClicks(w->edAplikacja, QString(40, QLatin1Char('X')));
        EXPECT_EQ(w->edAplikacja->text().size(), 31) << "no more than 31 characters can be typed";
        checked = true;
        w->btnClose->click();
    });
    EXPECT_TRUE(checked);
}

// The browse dialog is a save dialog, so it accepts a file that does not exist yet. The name is
// typed into the dialog's fileNameEdit and confirmed with Return.
TEST_F(ProjectPropertiesTest, DatabaseFileDialogTakesANameThatDoesNotExistYet)
{
    const QString wanted = dir.FilePath(QStringLiteral("nowa.fdb"));
    QString title;
    QStringList filters;
    bool saveStyle = false;
    bool ok = Edit([&](T_frmKrokownikWlasciwosciProjektu* w) {
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            title = d->windowTitle();
            filters = d->nameFilters();
            saveStyle = d->acceptMode() == QFileDialog::AcceptSave;
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(wanted);
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(w->btnBrowse, Qt::LeftButton);
        EXPECT_EQ(w->edDatabase->text(), wanted);
        w->btnOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(title, QStringLiteral("Plik bazy"));
    EXPECT_TRUE(saveStyle);
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.front(), QStringLiteral("Pliki bazy danych (*.fdb *.gdb)"));
    EXPECT_EQ(databaseName, wanted.toStdString());
}

TEST_F(ProjectPropertiesTest, NeverSavedProjectAndNoVersionTags)
{
    // A new project has no file name, and its only step has no tag, so both versions read 0.0.0.0.
    archive.NewProject();
    project.Steps.push_back({1, "Bez wersji", "P9", {}});
    Edit([](T_frmKrokownikWlasciwosciProjektu* w) {
        EXPECT_EQ(w->_lPlikProjektu->text(), QStringLiteral("projekt nie zapisany"));
        EXPECT_EQ(w->_verMin->text(), QStringLiteral("0.0.0.0"));
        EXPECT_EQ(w->_verMax->text(), QStringLiteral("0.0.0.0"));
        w->btnClose->click();
    });
}

TEST_F(ProjectPropertiesTest, OkWritesTheEditsIntoTheProjectAndTheArchive)
{
    std::string caption;
    // The view records the caption the project announces. It is local, so project.View is cleared
    // after the edit to avoid leaving a pointer to it.
    struct TView : TProjectView {
        std::string* caption;
        void ProjectCaptionChanged(const std::string& c) override { *caption = c; }
        void ProjectCleared() override {}
    } view;
    view.caption = &caption;
    project.View = &view;
    bool ok = Edit([](T_frmKrokownikWlasciwosciProjektu* w) {
        MakeEdits(w);
        QTest::mouseClick(w->btnOK, Qt::LeftButton);
    });
    project.View = nullptr;
    EXPECT_TRUE(ok);
    EXPECT_EQ(StoredDefinitions(), "TEST=1;DWA=1;NOWA=0;") << "the edited name keeps its tick, 2 is stored as 1";
    EXPECT_EQ(databaseName, "nowa.fdb");
    EXPECT_EQ(project.ApplicationCodeName, "SPRZEDAZ");
    // The caption carries the project path and the new database name.
    EXPECT_EQ(caption, "Krokownik [" + Path() + "] [Baza : nowa.fdb]");
}

TEST_F(ProjectPropertiesTest, TheHistorySettingIsTickedStoredAndReadBack)
{
    // Reads a fresh copy of the file and reports whether the settings entry exists and what
    // history value was stored.
    auto stored = [&] {
        TUpdateProject other;
        THost otherHost;
        TProjectStore reader(other, otherHost);
        reader.AppDir = archive.AppDir;
        reader.OpenProject(Path());
        const bool entry = reader.EntryExists(SettingsEntry);
        reader.CloseArchive();
        return std::make_pair(entry, other.RecordHistory);
    };
    // A saved project holds its settings entry for its identity; the
    // history stays off until it is ticked.
    EXPECT_EQ(stored(), std::make_pair(true, false));
    auto toggle = [&] {
        return Edit([](T_frmKrokownikWlasciwosciProjektu* w) {
            EXPECT_EQ(w->cbHistoria->text(), QStringLiteral("Zapisuj historię w bazie"));
            QTest::mouseClick(w->cbHistoria, Qt::LeftButton, {}, QPoint(5, w->cbHistoria->height() / 2));
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
        });
    };
    ASSERT_TRUE(toggle());
    EXPECT_TRUE(project.RecordHistory);
    EXPECT_EQ(stored(), std::make_pair(true, true));
    // A second tick turns history off again, and the settings entry stays in the file.
    ASSERT_TRUE(toggle());
    EXPECT_EQ(stored(), std::make_pair(true, false));
}

TEST_F(ProjectPropertiesTest, CancelKeepsEverything)
{
    // The stored text is taken before editing, so the comparison below shows that Cancel wrote
    // nothing to the file.
    const std::string before = StoredDefinitions();
    bool ok = Edit([](T_frmKrokownikWlasciwosciProjektu* w) {
        MakeEdits(w);
        QTest::mouseClick(w->btnClose, Qt::LeftButton);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(before, "TEST=0;TWO=2;Abc=1;");
    EXPECT_EQ(StoredDefinitions(), before);
    // The in-memory project keeps all three definitions, including the value 2, and the old
    // database name.
    EXPECT_EQ(project.ConditionalDefinitions.size(), 3u);
    EXPECT_EQ(project.ConditionalDefinitions[1].Enabled, 2);
    EXPECT_EQ(databaseName, "stara.fdb");
    EXPECT_EQ(project.ApplicationCodeName, "");
}

TEST_F(ProjectPropertiesTest, DefinitionRulesThroughThePromptAndTheQuestion)
{
    Edit([](T_frmKrokownikWlasciwosciProjektu* w) {
        auto names = [w] {
            QStringList out;
            for (int i = 0; i < w->cLista->count(); ++i)
                out << w->cLista->item(i)->text();
            return out.join(',');
        };
        QString asked, told;
        // "test" differs from the existing TEST only in case and is refused with a message; the
        // existing row 0 is then selected.
        AnswerPrompt(QStringLiteral("test"), true, &asked);
        WhenShown<TfrmMessageBox>([&told](TfrmMessageBox* box) {
            told = box->lblMessageText->text();
            box->bOk->click();
        });
        QTest::mouseClick(w->btnDodaj, Qt::LeftButton);
        EXPECT_EQ(asked, QStringLiteral("Nowa definicja warunkowa|Podaj nazwę definicji warunkowej"));
        EXPECT_EQ(names(), QStringLiteral("TEST,TWO,Abc")) << "TEST exists";
        EXPECT_EQ(told, QStringLiteral("Definicja warunkowa \"TEST\" już istnieje."));
        EXPECT_EQ(w->cLista->currentRow(), 0);
        // A cancelled prompt adds nothing.
        AnswerPrompt(QStringLiteral("cancelled"), false);
        QTest::mouseClick(w->btnDodaj, Qt::LeftButton);
        EXPECT_EQ(names(), QStringLiteral("TEST,TWO,Abc"));

        // Without a selection edit and delete do nothing (no prompt, no question).
        w->cLista->clearSelection();
        w->cLista->setCurrentRow(-1);
        QTest::mouseClick(w->btnEdytuj, Qt::LeftButton);
        QTest::mouseClick(w->btnUsun, Qt::LeftButton);
        // No handler is queued here, and the properties window is still the active modal widget,
        // so no prompt or question opened.
        EXPECT_EQ(QApplication::activeModalWidget(), w);

        QString preset;
        w->cLista->setCurrentRow(2);
        // The edit prompt comes preset with the current name; renaming Abc to abc leaves the list
        // unchanged.
        AnswerPrompt(QStringLiteral("abc"), true, &asked, &preset);
        QTest::mouseClick(w->btnEdytuj, Qt::LeftButton);
        EXPECT_EQ(asked, QStringLiteral("Edycja definicji warunkowej|Podaj nową nazwę definicji warunkowej"));
        EXPECT_EQ(preset, QStringLiteral("Abc"));
        EXPECT_EQ(names(), QStringLiteral("TEST,TWO,Abc")) << "editing Abc to abc changes nothing";

        WhenShown<TfrmMessageBox>([](TfrmMessageBox* box) {
            EXPECT_EQ(box->lblMessageText->text(), QStringLiteral("Ar Ju Siur?"));
            box->bNo->click();
        });
        QTest::mouseClick(w->btnUsun, Qt::LeftButton);
        EXPECT_EQ(names(), QStringLiteral("TEST,TWO,Abc")) << "No keeps the entry";
        w->btnClose->click();
    });
}

// With an empty list the chooser's OK returns an empty string, not an empty optional.
TEST_F(ProjectPropertiesTest, DefinitionChooserWithoutDefinitions)
{
    WhenShown<T_frmKrokownikWyborDefinicji>([](T_frmKrokownikWyborDefinicji* w) {
        EXPECT_EQ(w->cbxDefinicja->count(), 0);
        EXPECT_TRUE(w->StorageActive());
        w->btnOK->click();
    });
    EXPECT_EQ(T_frmKrokownikWyborDefinicji::ChooseDefinition({}), std::optional<std::string>(""));
}

} // namespace
