// Journeys through the main window's menus into the editing commands: find
// across steps, replace all, a shortcut in the pane, and the properties,
// each checked in the project file afterwards.

#include "EditorTestFolder.h"
#include "QtTestApp.h"

#include "editor/FindDialogs.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/frmMessageBox.h"
#include "editor/ScriptCommands.h"
#include "editor/ScriptEdit.h"
#include "editor/frmKrokownikMain.h"
#include "project/ProjectArchive.h"
#include "support/SystemTools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::THost;

namespace {

// Each test builds a project file with MakeProject, opens it in the main window, drives the menus,
// and then reads the file back with Stored.
class MainWindowCommandsTest : public ::testing::Test {
protected:
    std::string Path() const { return dir.File("projekt.upr"); }

    // Step i gets number i+1, caption "Krok i+1" and key "P" plus 7000+i; for example the first
    // script is stored under the entry for key P7000. All writes happen between BeginUpdate and
    // EndUpdate.
    void MakeProject(const std::vector<std::string>& scripts, std::vector<TConditionalDefinition> definitions = {})
    {
        THost host;
        TUpdateProject project;
        TProjectArchive archive(project, host, dir.Ui);
        archive.AppDir = dir.Path();
        archive.OpenProject(Path());
        archive.BeginUpdate();
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            TUpdateStep step{int(i + 1), "Krok " + std::to_string(i + 1), "P" + std::to_string(7000 + i), {}};
            archive.WriteEntry(ScriptEntryName(step.Key), scripts[i]);
            project.Steps.push_back(step);
        }
        project.ConditionalDefinitions = std::move(definitions);
        archive.SaveProject();
        archive.EndUpdate();
    }

    // What a fresh reader of the file finds.
    struct TStored {
        std::vector<std::string> Scripts;
        std::vector<TConditionalDefinition> Definitions;
    };
    // A new archive opens the file, so only what was saved is seen; a step with no script entry
    // reads as an empty string.
    TStored Stored()
    {
        THost host;
        TUpdateProject project;
        TProjectArchive archive(project, host, dir.Ui);
        archive.AppDir = dir.Path();
        archive.OpenProject(Path());
        TStored out;
        for (const auto& s : project.Steps)
            out.Scripts.push_back(archive.ReadEntry(ScriptEntryName(s.Key)).value_or(""));
        out.Definitions = project.ConditionalDefinitions;
        return out;
    }

    void Open(T_frmKrokownikMain& main)
    {
        // Without an editor lock the window is not expected to end; waiting until it is visible
        // and active lets the key and mouse events below reach it.
        main.Start({"krokownik", "/EDITORUNLOCKED", "/SCRIPTNAME", Path()});
        ASSERT_FALSE(main.Ending());
        main.show();
        main.activateWindow();
        ASSERT_TRUE(krk_test::ProcessUntil([&] { return main.isVisible() && main.isActiveWindow(); }));
    }

    QApplication& app = QtApp();
    krk_test::TEditorTestFolder dir;
};

TEST_F(MainWindowCommandsTest, FindAcrossStepsAndReplaceAllFromTheMenus)
{
    MakeProject({"SELECT 1 FROM RDB$DATABASE;\r\n", "COMMIT;\r\n",
                 "ALTER TABLE KLIENCI ADD MIASTO VARCHAR(40);\r\nALTER TABLE KLIENCI ADD ULICA VARCHAR(40);\r\n"});
    T_frmKrokownikMain main;
    Open(main);
    ASSERT_EQ(main.lbxKrokiAktualizacji->currentRow(), 0);

    QAction* find = main.MenuAction(QStringLiteral("mnuiZnajdz"));
    ASSERT_TRUE(find->isEnabled());
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    find->trigger();
    auto* findWindow = main.Commands().FindWindow();
    ASSERT_NE(findWindow, nullptr);
    QTest::keyClicks(findWindow->edFindText, QStringLiteral("varchar(40)"));
    QTest::mouseClick(findWindow->btnOK, Qt::LeftButton);
    // The lowercase search text still finds "VARCHAR(40)", and the search runs from step 1 on to
    // the third step, selecting the match there.
    EXPECT_EQ(main.lbxKrokiAktualizacji->currentRow(), 2);
    EXPECT_EQ(main.mmoTekstSkryptu->selectedText(), QStringLiteral("VARCHAR(40)"));
    findWindow->close();

    // Replace all in the selected step; one undo takes it back, redo again.
    main.MenuAction(QStringLiteral("mnuiZamien"))->trigger();
    auto* replace = main.Commands().ReplaceWindow();
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->FindText(), QStringLiteral("varchar(40)")) << "the last find text";
    QTest::keyClicks(replace->edReplaceText, QStringLiteral("VARCHAR(80)"));
    // The caret goes to the start of the step first, so both occurrences lie after it.
    main.mmoTekstSkryptu->setCursorPosition(0, 0);
    // In this window btnClose is the button that replaces everything, as the text checked next
    // shows.
    QTest::mouseClick(replace->btnClose, Qt::LeftButton);
    EXPECT_EQ(main.mmoTekstSkryptu->Bytes(),
              "ALTER TABLE KLIENCI ADD MIASTO VARCHAR(80);\r\nALTER TABLE KLIENCI ADD ULICA VARCHAR(80);\r\n");
    replace->close();

    // Leaving the pane writes the step.
    main.activateWindow();
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return main.isActiveWindow(); }));
    // Focus goes into the pane and then out to the step list; leaving the pane is what writes the
    // step, and the wait ends once the pane no longer reports a change.
    main.mmoTekstSkryptu->setFocus();
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return main.mmoTekstSkryptu->hasFocus(); }));
    main.lbxKrokiAktualizacji->setFocus();
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return !main.mmoTekstSkryptu->Changed(); }));
    TStored stored = Stored();
    ASSERT_EQ(stored.Scripts.size(), 3u);
    EXPECT_EQ(stored.Scripts[2],
              "ALTER TABLE KLIENCI ADD MIASTO VARCHAR(80);\r\nALTER TABLE KLIENCI ADD ULICA VARCHAR(80);\r\n");
    EXPECT_EQ(stored.Scripts[0], "SELECT 1 FROM RDB$DATABASE;\r\n");
}

TEST_F(MainWindowCommandsTest, ShortcutsInThePaneAndTheCheckBlock)
{
    MakeProject({"select klienci;\r\n"});
    T_frmKrokownikMain main;
    Open(main);
    main.mmoTekstSkryptu->setFocus();
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return main.mmoTekstSkryptu->hasFocus(); }));
    // The caret at column 9 sits inside "klienci", so Ctrl+U upper-cases that word and Ctrl+L
    // lowers it again.
    main.mmoTekstSkryptu->setCursorPosition(0, 9);
    QTest::keyClick(main.mmoTekstSkryptu, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(main.mmoTekstSkryptu->Bytes(), "select KLIENCI;\r\n");
    QTest::keyClick(main.mmoTekstSkryptu, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(main.mmoTekstSkryptu->Bytes(), "select klienci;\r\n") << "Ctrl+L is LowerCase, not the pane's line cut";

    main.MenuAction(QStringLiteral("Linia1"))->trigger();
    EXPECT_EQ(main.mmoTekstSkryptu->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONMODE),
              QsciScintillaBase::SC_SEL_LINES);
    EXPECT_TRUE(main.MenuAction(QStringLiteral("Linia1"))->isChecked());
    // A mode set without the menu shows on it all the same.
    main.Commands().SetSelectionMode(krk::TScriptCommands::smColumn);
    EXPECT_TRUE(main.MenuAction(QStringLiteral("Blok1"))->isChecked());
    main.MenuAction(QStringLiteral("Normalny1"))->trigger();
    main.mmoTekstSkryptu->setCursorPosition(0, 0);
    QTest::keyClick(main.mmoTekstSkryptu, Qt::Key_Right);
    EXPECT_FALSE(main.mmoTekstSkryptu->hasSelectedText()) << "in the normal mode a caret move only moves";

    main.mmoTekstSkryptu->setCursorPosition(1, 0);
    // On the empty second line the menu item inserts the check block, and the typed name becomes
    // part of its query.
    main.MenuAction(QStringLiteral("SprawdzeniewarunkowenegatywneIFNCHECK1"))->trigger();
    QTest::keyClicks(main.mmoTekstSkryptu, QStringLiteral("KLIENCI"));
    main.MenuAction(QStringLiteral("Zapiszprojekt1"))->trigger();
    TStored stored = Stored();
    ASSERT_EQ(stored.Scripts.size(), 1u);
    // rfind at position 0 tests for a prefix; the last 9 characters must be "$ENDIF;" followed by
    // CRLF.
    EXPECT_EQ(stored.Scripts[0].rfind("select klienci;\r\n$IFNCHECK SEL\r\n  SELECT A. FROM KLIENCI A;\r\n/* START -", 0), 0u)
        << stored.Scripts[0];
    EXPECT_EQ(stored.Scripts[0].substr(stored.Scripts[0].size() - 9), "$ENDIF;\r\n");

    // Every command item of the menus is connected.
    for (QAction* a : main.findChildren<QAction*>()) {
        // Separators, submenu items and actions without an object name are left out.
        if (!a->isSeparator() && !a->menu() && !a->objectName().isEmpty()) {
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowCommandsTest, PropertiesOkAndCancelFromTheMenu)
{
    MakeProject({"COMMIT;\r\n"}, {{"DEMO", 0}, {"STARY", 2}});
    T_frmKrokownikMain main;
    Open(main);
    QAction* properties = main.MenuAction(QStringLiteral("Waciwoci1"));
    ASSERT_TRUE(properties->isEnabled());
    EXPECT_EQ(properties->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // The callback is registered before the trigger because the dialog runs modally inside the
    // trigger call; btnClose cancels, so neither the definitions nor the database name change.
    krk_test::WhenModalShown([](QWidget* w) {
        auto* window = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(w);
        ASSERT_NE(window, nullptr);
        window->cLista->item(0)->setCheckState(Qt::Checked);
        window->edDatabase->setText(QStringLiteral("/tmp/inna.fdb"));
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
    });
    properties->trigger();
    TStored stored = Stored();
    ASSERT_EQ(stored.Definitions.size(), 2u);
    EXPECT_EQ(stored.Definitions[0].Enabled, 0) << "Cancel keeps the old value";
    EXPECT_EQ(stored.Definitions[1].Enabled, 2);
    EXPECT_EQ(main.Core().DatabaseName(), "");

    krk_test::WhenModalShown([](QWidget* w) {
        auto* window = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(w);
        ASSERT_NE(window, nullptr);
        window->cLista->item(0)->setCheckState(Qt::Checked);
        window->edDatabase->setText(QStringLiteral("/tmp/inna.fdb"));
        QTest::mouseClick(window->btnOK, Qt::LeftButton);
    });
    properties->trigger();
    stored = Stored();
    ASSERT_EQ(stored.Definitions.size(), 2u);
    EXPECT_EQ(stored.Definitions[0].Enabled, 1);
    EXPECT_EQ(stored.Definitions[1].Enabled, 1) << "2 is stored as 1";
    EXPECT_EQ(main.Core().DatabaseName(), "/tmp/inna.fdb");
    // After OK the new database name is also shown at the end of the window title.
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral("[Baza : /tmp/inna.fdb]"))) << main.windowTitle().toStdString();
}

} // namespace
