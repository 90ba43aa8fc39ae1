/*
 * Drives the step templates window and the step-name dialog through their buttons, then checks
 * what ends up in the templates file. Each test points SystemTools' PlacementDir at a fresh
 * temporary folder and keeps templates.dat there, so reading the file back through Saved shows
 * what the windows wrote. TScriptedTemplates replaces the window's name prompt and yes/no question
 * with queues that the test fills before each button press. The modal name dialog is driven
 * instead from inside its own event loop by WhenShown, which polls for the active modal window.
 * Stored texts come back with a CRLF line end added.
 */
#include "QtTestApp.h"

#include "editmodel/StepTemplates.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmKrokownikSzablonyKrokow.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace krk;
using krk_test::QtApp;

namespace {

// The templates window with its prompt and its question answered from
// queues: nullopt is a cancelled prompt.
class TScriptedTemplates : public T_frmKrokownikSzablonyKrokow {
public:
    using T_frmKrokownikSzablonyKrokow::T_frmKrokownikSzablonyKrokow;
    // Each AskName call takes one answer from the front, so the test queues exactly as many
    // answers as its button presses will prompt for.
    std::deque<std::optional<std::string>> Names;
    std::deque<bool> Answers;
    // Every text passed to Confirm is kept in order, so a test can check how many questions were
    // asked as well as their wording.
    std::vector<std::string> Questions;

protected:
    std::optional<std::string> AskName(const QString&, const QString&, const std::string&) override
    {
        auto answer = Names.front();
        Names.pop_front();
        return answer;
    }
    bool Confirm(const std::string& text) override
    {
        Questions.push_back(text);
        bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

// Runs action on the first shown modal window of type T.
template <typename T>
void WhenShown(std::function<void(T*)> action)
{
    // Both objects live on the heap because the lambda runs long after this call returns. The
    // timer polls every 5 ms, since the modal window appears only once the caller has entered
    // ShowModal's or a button's event loop.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        // Polling goes on for up to 5000 ms. After that the timer stops without calling action.
        if (!window && clock->elapsed() < 5000)
            return;
        timer->stop();
        // The timer is deleted later rather than at once because this code runs inside the timer's
        // own timeout signal.
        timer->deleteLater();
        delete clock;
        if (window)
            action(window);
    });
    timer->start(5);
}

// Rows are turned back into CP1250 bytes so they compare directly with the byte strings that the
// tests expect.
std::vector<std::string> Items(QListWidget* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(ToCp1250(list->item(i)->text()));
    return items;
}

class TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(dir.isValid());
        // PlacementDir is process-wide. It is saved here and restored in TearDown so that later
        // tests see the original folder.
        savedPlacementDir = SystemTools->PlacementDir;
        SystemTools->PlacementDir = dir.path().toStdString() + "/";
        file = dir.path().toStdString() + "/templates.dat";
    }
    void TearDown() override
    {
        SystemTools->PlacementDir = savedPlacementDir;
    }
    // A new TStepTemplates is loaded from the file, apart from any window's copy in memory, so it
    // shows only what was written.
    std::unique_ptr<TStepTemplates> Saved()
    {
        auto t = std::make_unique<TStepTemplates>(file);
        t->Load();
        return t;
    }
    void Type(TScriptEdit* edit, const char* text)
    {
        edit->setFocus();
        krk_test::TypeText(edit, QString::fromUtf8(text));
    }

    QTemporaryDir dir;
    std::string savedPlacementDir;
    std::string file;
};

TEST_F(TemplatesTest, TemplatesMadeAndEditedAreKeptInOrderWhenTheWindowCloses)
{
    {
        TScriptedTemplates w(nullptr, file);
        w.show();
        // The two names are for the two btnDodajClick presses below, in that order.
        w.Names = {std::string("Tabela"), std::string("Procedura \xB3\xF3" "d\xBC")};
        w.btnDodajClick();
        Type(w.mmoTresc, "CREATE TABLE X (ID INTEGER);");
        w.btnDodajClick(); // storing the current one first
        Type(w.mmoTresc, "CREATE PROCEDURE P AS BEGIN END");
        // The list is ordered by name, not by order of adding: Procedura, added second, comes
        // first.
        EXPECT_EQ(Items(w.lstNazwy), (std::vector<std::string>{"Procedura \xB3\xF3" "d\xBC", "Tabela"}));
        EXPECT_EQ(w.CurrentName(), "Procedura \xB3\xF3" "d\xBC");
        // Switching shows the stored text.
        w.lstNazwy->setCurrentRow(1);
        EXPECT_EQ(w.mmoTresc->Bytes(), "CREATE TABLE X (ID INTEGER);");
        w.lstNazwy->setCurrentRow(0);
        EXPECT_EQ(w.mmoTresc->Bytes(), "CREATE PROCEDURE P AS BEGIN END");
        Type(w.mmoTresc, "-- ");
        w.close(); // the title-bar close box keeps the last edit
    }
    // The file is read after the window's scope has ended, so only what closing wrote counts.
    auto saved = Saved();
    EXPECT_EQ(saved->Names(), (std::vector<std::string>{"Procedura \xB3\xF3" "d\xBC", "Tabela"}));
    EXPECT_EQ(saved->Text("Tabela"), "CREATE TABLE X (ID INTEGER);\r\n");
    // The lookup uses the name with a different letter case (procedura against Procedura) and
    // still finds the stored text.
    EXPECT_EQ(saved->Text("procedura \xA3\xD3" "D\xBC"), "-- CREATE PROCEDURE P AS BEGIN END\r\n");
}

TEST_F(TemplatesTest, ExistingNamesAskBeforeReplacingAndEmptyNamesChangeNothing)
{
    TStepTemplates start(file);
    // Texts are stored as lists of lines. Read back, they carry CRLF line ends, as b becomes
    // "b\r\n" below.
    start.Store("A", {"a"});
    start.Store("B", {"b"});
    start.Save();

    TScriptedTemplates w(nullptr, file);
    w.show();
    // On opening, the first template in the list is the current one.
    ASSERT_EQ(w.CurrentName(), "A");
    // Adding "b": asked, No keeps B's text.
    w.Names = {std::string("b")};
    w.Answers = {false};
    w.btnDodajClick();
    ASSERT_EQ(w.Questions.size(), 1u);
    EXPECT_EQ(w.Questions[0], "Szablon \"b\" ju\xBF istnieje. Zast\xB9pi\xE6 go?");
    EXPECT_EQ(w.Templates().Text("B"), "b\r\n");
    // Renaming A to empty, or cancelling, changes nothing.
    w.Names = {std::string(""), std::nullopt};
    w.btnZmienClick();
    w.btnZmienClick();
    EXPECT_EQ(Items(w.lstNazwy), (std::vector<std::string>{"A", "B"}));
    // Renaming A onto B: asked, Yes replaces B with A's text.
    w.Names = {std::string("B")};
    w.Answers = {true};
    // Renaming onto the existing name B leaves a single row, which holds A's text.
    w.btnZmienClick();
    EXPECT_EQ(w.Questions.size(), 2u);
    EXPECT_EQ(Items(w.lstNazwy), (std::vector<std::string>{"B"}));
    EXPECT_EQ(w.Templates().Text("B"), "a\r\n");
    // Removing with Yes leaves no current template; the memo is read-only.
    w.Answers = {true};
    w.btnUsunClick();
    EXPECT_EQ(w.lstNazwy->count(), 0);
    EXPECT_EQ(w.CurrentName(), "");
    EXPECT_TRUE(w.mmoTresc->isReadOnly());
    w.btnUsunClick(); // nothing current: no question
    EXPECT_EQ(w.Questions.size(), 3u);
}

TEST_F(TemplatesTest, DamagedFileOpensEmptyAndIsPutAsideOnClose)
{
    // These bytes are not a templates file; the window must not lose them.
    WriteFileAtomically(file, "zepsuty plik szablon\xF3w");
    {
        TScriptedTemplates w(nullptr, file);
        w.show();
        EXPECT_EQ(w.lstNazwy->count(), 0);
        EXPECT_TRUE(w.PanelHint->text().contains(QStringLiteral("Nie można odczytać")));
        w.Names = {std::string("Nowy")};
        w.btnDodajClick();
        Type(w.mmoTresc, "x");
        w.close();
    }
    // Closing kept the unreadable content in a .bad file beside templates.dat and then wrote the
    // new templates under the original name.
    EXPECT_EQ(ReadFileBytes(file + ".bad"), "zepsuty plik szablon\xF3w");
    EXPECT_EQ(Saved()->Text("Nowy"), "x\r\n");
}

TEST_F(TemplatesTest, NameDialogWithoutTemplatesReturnsAnEmptyText)
{
    T_dlgKrokownikPodajNazwe d(nullptr, file);
    // With no templates file, the tick box for copying a template is disabled.
    EXPECT_FALSE(d.cbxSzablony->isEnabled());
    WhenShown<T_dlgKrokownikPodajNazwe>([](T_dlgKrokownikPodajNazwe* w) {
        krk_test::TypeText(w->edNazwa, QString::fromUtf8("Krok ąę [1.0]"));
        w->btnOK->click();
    });
    // ShowModal blocks in its own loop; the action queued by WhenShown types the name and clicks
    // OK from inside that loop.
    ASSERT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(d.Name(), "Krok \xB9\xEA [1.0]");
    EXPECT_EQ(d.TemplateText(), "");
}

TEST_F(TemplatesTest, NameDialogCopiesTheTickedAndSelectedTemplate)
{
    TStepTemplates start(file);
    start.Store("Tabela", {"CREATE TABLE ;"});
    start.Store("Widok", {"CREATE VIEW ;"});
    start.Save();
    struct TCase {
        bool tick;
        int row;
        std::string expected;
    };
    // Ticked with row 1 gives Widok's text. Ticked with no row chosen (row -1 skips
    // setCurrentRow), or a row chosen with the box unticked, gives an empty text.
    for (const TCase& c : {TCase{true, 1, "CREATE VIEW ;\r\n"}, TCase{true, -1, ""}, TCase{false, 0, ""}}) {
        T_dlgKrokownikPodajNazwe d(nullptr, file);
        ASSERT_TRUE(d.cbxSzablony->isEnabled());
        WhenShown<T_dlgKrokownikPodajNazwe>([c](T_dlgKrokownikPodajNazwe* w) {
            w->cbxSzablony->setChecked(c.tick);
            if (c.row >= 0)
                w->lstSzablony->setCurrentRow(c.row);
            w->btnOK->click();
        });
        ASSERT_EQ(d.ShowModal(), mrOk);
        EXPECT_EQ(d.TemplateText(), c.expected) << c.tick << " " << c.row;
    }
    // Cancel returns nothing either.
    T_dlgKrokownikPodajNazwe d(nullptr, file);
    WhenShown<T_dlgKrokownikPodajNazwe>([](T_dlgKrokownikPodajNazwe* w) {
        w->cbxSzablony->setChecked(true);
        w->lstSzablony->setCurrentRow(0);
        // btnClose cancels even when a ticked and selected template is waiting.
        w->btnClose->click();
    });
    EXPECT_EQ(d.ShowModal(), mrCancel);
    EXPECT_EQ(d.TemplateText(), "");
}

TEST_F(TemplatesTest, TemplateMadeFromTheNameDialogIsListedAtOnce)
{
    T_dlgKrokownikPodajNazwe d(nullptr, file);
    ASSERT_EQ(d.lstSzablony->count(), 0);
    WhenShown<T_dlgKrokownikPodajNazwe>([](T_dlgKrokownikPodajNazwe* w) {
        // The WhenShown calls are nested: each level queues its poll before the click that opens
        // the next modal window. The innermost level answers the real QInputDialog that btnDodaj
        // opens, since this window is not TScriptedTemplates.
        WhenShown<T_frmKrokownikSzablonyKrokow>([](T_frmKrokownikSzablonyKrokow* t) {
            WhenShown<QInputDialog>([](QInputDialog* prompt) {
                prompt->setTextValue(QStringLiteral("Z okna"));
                prompt->accept();
            });
            t->btnDodaj->click();
            t->mmoTresc->setFocus();
            QTest::keyClicks(t->mmoTresc, QStringLiteral("SELECT 1;"));
            t->btnClose->click();
        });
        w->btnSzablony->click();
        // By the time btnSzablony's click returns, the dialog's list already shows the new
        // template and its tick box is enabled.
        EXPECT_EQ(Items(w->lstSzablony), (std::vector<std::string>{"Z okna"}));
        EXPECT_TRUE(w->cbxSzablony->isEnabled());
        w->cbxSzablony->setChecked(true);
        w->lstSzablony->setCurrentRow(0);
        w->btnOK->click();
    });
    ASSERT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(d.TemplateText(), "SELECT 1;\r\n");
}

} // namespace
