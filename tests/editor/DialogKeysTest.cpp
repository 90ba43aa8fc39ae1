// Every dialog closes on Escape as on its cancel button, with the focus
// wherever the dialog put it; Enter presses the default button.

#include "EditorTestFolder.h"
#include "QtTestApp.h"

#include "editor/KrokownikAbout.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/KrokownikWyborDefinicji.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmKrokownikSzablonyKrokow.h"
#include "project/ProjectStore.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QtTest/QTest>

#include <functional>
#include <string>

using namespace krk;
using krk_test::QtApp;
using krk_test::THost;
using krk_test::WhenModalShown;

namespace {

// Sends the key to whatever has the focus in the modal window, as a person's
// key press arrives; remembers which window it was.
struct TKeyToModal {
    // Shown records that the modal was reached at all. Window is a QPointer, so it becomes null if
    // the dialog is deleted on closing, and the check below then reads that as closed.
    bool Shown = false;
    QPointer<QWidget> Window;
    void Send(Qt::Key key)
    {
        // The callback is registered before the dialog's ShowModal blocks and runs once the modal
        // window is shown.
        WhenModalShown([this, key](QWidget* modal) {
            Shown = true;
            Window = modal;
            // The focus widget is used only if it lies in the modal window; otherwise the key goes
            // to the modal window itself.
            QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == modal
                                  ? QApplication::focusWidget()
                                  : modal;
            QTest::keyClick(target, key);
        });
    }
};

class DialogKeysTest : public ::testing::Test {
protected:
    QApplication& app = QtApp();
    krk_test::TEditorTestFolder dir;
    THost host;
    TUpdateProject project;
    TProjectStore archive{project, host};
};

TEST_F(DialogKeysTest, EscapeCancelsEveryDialog)
{
    // An open project in the test folder gives the properties and external-files dialogs something
    // to work on.
    archive.AppDir = dir.Path();
    archive.OpenProject(dir.File("projekt.upr"));
    const std::string templates = dir.File("templates.dat");

    struct TCase {
        const char* name;
        std::function<bool()> open; // true: the dialog answered as cancelled
    };
    // Each entry opens its dialog modally and returns true when the dialog answered as cancelled.
    // The templates dialog returns nothing, so its entry relies only on the Shown and closed
    // checks.
    const TCase cases[] = {
        {"name dialog",
         [&] {
             T_dlgKrokownikPodajNazwe d(nullptr, templates);
             return d.ShowModal() == mrCancel;
         }},
        {"rename",
         [&] {
             T_dlgKrokownikPodajNazwe d(nullptr, templates);
             d.HideTemplatePanel();
             d.SetName("Krok");
             return d.ShowModal() == mrCancel;
         }},
        {"properties",
         [&] {
             std::string database;
             // EditProjectProperties returns false when the dialog is cancelled.
             return !T_frmKrokownikWlasciwosciProjektu::EditProjectProperties(project, archive, database, {});
         }},
        {"definition chooser", [&] { return !T_frmKrokownikWyborDefinicji::ChooseDefinition({"A", "B"}); }},
        {"templates",
         [&] {
             T_frmKrokownikSzablonyKrokow::ShowTemplates(nullptr, templates);
             return true;
         }},
        {"external files", [&] { return T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(archive, true).isEmpty(); }},
        {"about",
         [&] {
             T_frmKrokownikAbout d;
             return d.ShowModal() == mrCancel;
         }},
    };
    for (const TCase& c : cases) {
        // A fresh sender for each case, so Shown and Window left by an earlier case cannot make
        // this one pass.
        TKeyToModal key;
        key.Send(Qt::Key_Escape);
        EXPECT_TRUE(c.open()) << c.name;
        EXPECT_TRUE(key.Shown) << c.name << ": shown";
        // Passes both when the dialog was deleted and when it was only hidden.
        EXPECT_FALSE(key.Window && key.Window->isVisible()) << c.name << ": closed by Escape";
    }
}

TEST_F(DialogKeysTest, EnterPressesTheDefaultButton)
{
    T_dlgKrokownikPodajNazwe d(nullptr, dir.File("templates.dat"));
    WhenModalShown([](QWidget* modal) {
        auto* w = qobject_cast<T_dlgKrokownikPodajNazwe*>(modal);
        ASSERT_NE(w, nullptr);
        // Typing into the name field and pressing Return there must close the dialog with mrOk and
        // leave the typed name in Name.
        QTest::keyClicks(w->edNazwa, QStringLiteral("Nowy"));
        QTest::keyClick(w->edNazwa, Qt::Key_Return);
    });
    EXPECT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(d.Name(), "Nowy");
}

} // namespace
