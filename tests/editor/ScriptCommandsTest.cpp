// Journeys through the find, replace and chooser windows and the script
// pane's commands, on a real project archive, with a stand-in main window
// that shows steps in a real QScintilla pane.

#include "QtTestApp.h"
#include "StandInMain.h"

#include "editmodel/StepListModel.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "editor/FindDialogs.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/KrokownikWyborDefinicji.h"
#include "editor/ScriptCommands.h"
#include "editor/WindowRegistry.h"
#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::WhenModalShown;
using krk_test::THost;
using krk_test::TStandInMain;
using krk_test::RecordRequests;
using krk_test::TFindRequest;

namespace {

// Each test gets its own fixture. The members are built in declaration order, so the application,
// the folder, host and project exist before archive, model and commands are made from them.
// commands takes main's pane, so main must come before it.
class ScriptCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive.AppDir = dir.Path();
        model.Silent = true;
        // Ticks counts up from 5000 by one on each call (5000, 5001, …). The mutable lambda keeps
        // its own copy of tick, so each run of SetUp starts again at 5000.
        std::uint32_t tick = 5000;
        model.Ticks = [tick]() mutable { return tick++; };
        model.OpenProject(dir.File("projekt.upr"));
        main.Commands = &commands;
        // Messages are gathered in infos rather than shown, so tests can count and compare them.
        // Hints land in main.Hint.
        commands.ShowInfo = [this](const std::string& text) { infos.push_back(text); };
        commands.ShowHint = [this](const std::string& text) { main.Hint = text; };
    }
    void TearDown() override
    {
        // Closes any find or replace window still registered, so none carries over into the next
        // test. FindRegisteredWindow can return null when no such window is open.
        for (QWidget* w : {FindRegisteredWindow("T_dlgFind"), FindRegisteredWindow("T_dlgReplace")})
            if (w)
                w->close();
    }

    // Steps with these scripts, written to the archive; none selected.
    void MakeSteps(const std::vector<std::string>& scripts)
    {
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            // ScriptExit after each AddStep writes that step's script to the archive before the
            // next step is added.
            model.AddStep("Krok " + std::to_string(i + 1), scripts[i]);
            model.ScriptExit();
        }
        // With no step selected and Shown emptied, a test sees only the steps shown by its own
        // commands.
        model.Select(-1);
        main.Shown.clear();
    }
    std::string Stored(int step)
    {
        // A step whose entry is missing from the archive reads as an empty string.
        return archive.ReadEntry(ScriptEntryName(project.Steps[static_cast<std::size_t>(step)].Key)).value_or("");
    }
    std::string PaneBytes() const { return main.Pane->Bytes(); }
    // The selection is converted with ToCp1250 so it compares directly with the tests' byte
    // literals.
    std::string Selected() const { return ToCp1250(main.Pane->selectedText()); }

    // Initialised first, so the application object exists before any widget member is built.
    QApplication& app = QtApp();
    krk_test::TEditorTestFolder dir;
    THost host;
    TUpdateProject project;
    TProjectStore archive{project, host};
    TStandInMain main;
    TStepListModel model{project, archive, main};
    TScriptCommands commands{main, *main.Pane, model, project, archive};
    std::vector<std::string> infos;
};

// Match case is off by default, so "klienci" first matches "KLIENCI" in step 2. Step 1 is passed
// by without being shown.
TEST_F(ScriptCommandsTest, FindWindowFindsAcrossThreeStepsShowingOnlyTheStepWithTheMatch)
{
    MakeSteps({"SELECT 1 FROM RDB$DATABASE;\r\n", "COMMIT;\r\n",
               "ALTER TABLE KLIENCI ADD MIASTO VARCHAR(40);\r\n/* klienci */\r\n"});
    model.Select(0);
    main.Shown.clear();

    commands.ShowFindWindow();
    auto* find = commands.FindWindow();
    ASSERT_NE(find, nullptr);
    RecordRequests(find, main.Messages);
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(find->cbxObszarPoszukiwan->isVisible()) << "the area choice is hidden";
    EXPECT_EQ(find->FindFlags(), DefaultFindFlags);
    EXPECT_TRUE(find->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(find->parentWidget(), &main);
    QTest::keyClicks(find->edFindText, QStringLiteral("klienci"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);

    EXPECT_EQ(main.Messages, std::vector<TFindRequest>{TFindRequest::FindNext});
    EXPECT_EQ(project.CurrentStep, 2);
    EXPECT_EQ(main.Shown, std::vector<int>{2}) << "the step in between was never shown";
    EXPECT_EQ(Selected(), "KLIENCI");
    const TCursor* caret = project.Steps[2].FindCursor(0);
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->Line, 1);
    EXPECT_EQ(caret->Column, 20) << "the caret after the match is remembered";

    // Enter in the edit is the window's default button: the second match.
    QTest::keyClick(find->edFindText, Qt::Key_Return);
    EXPECT_EQ(project.CurrentStep, 2);
    // The second match is the lower-case word inside the comment on the step's next line.
    EXPECT_EQ(Selected(), "klienci");
    EXPECT_TRUE(infos.empty());

    // Nothing after it: the message, the last step stays selected.
    commands.FindAgain();
    EXPECT_EQ(project.CurrentStep, 2);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Nie ma nic takiego jak \"klienci\"!");
    EXPECT_EQ(commands.LastFindText, "klienci");

    // Esc closes the window, which leaves the registry.
    QTest::keyClick(find->edFindText, Qt::Key_Escape);
    // Lets the events queued by closing run, so the window has left the registry before FindWindow
    // is asked.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.FindWindow(), nullptr);
}

TEST_F(ScriptCommandsTest, FindNextWithoutMatchWalksToTheLastStepAndMatchCaseKeepsPolishLettersApart)
{
    MakeSteps({"a", "ZA\xAF\xD3\xA3\xC6 G\xCA\x8C\x9D", "b", "c"});
    model.Select(0);
    commands.LastFindText = "\xBF\xF3\xB3\xE6";
    // Without the find window open, find next opens it with the last text.
    commands.FindAgain();
    auto* find = commands.FindWindow();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(ToCp1250(find->FindText()), "\xBF\xF3\xB3\xE6");
    EXPECT_EQ(find->edFindText->selectedText(), find->FindText());
    commands.FindAgain();
    EXPECT_EQ(project.CurrentStep, 1);
    // With match case off, the lower-case search text matches the upper-case letters in step 1.
    EXPECT_EQ(Selected(), "\xAF\xD3\xA3\xC6");

    // Match case on: nothing in the steps after it; the walk ends at the last step.
    model.Select(0);
    find->chbxWielkoscLiter->setChecked(true);
    main.Shown.clear();
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    // With match case on, no later step matches. The walk stops at the last step, shows only that
    // step, and gives exactly one message.
    EXPECT_EQ(project.CurrentStep, 3);
    EXPECT_EQ(main.Shown, std::vector<int>{3});
    ASSERT_EQ(infos.size(), 1u);
}

TEST_F(ScriptCommandsTest, UpwardSearchGoesToThePrecedingSteps)
{
    MakeSteps({"x needle needle x", "b", "c"});
    model.Select(2);
    commands.ShowFindWindow();
    auto* find = commands.FindWindow();
    find->SetFindText("needle");
    // Index 0 of the direction box is the upward direction, as the results below show.
    find->cbxKierunek->setCurrentIndex(0);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    // "needle" starts at positions 2 and 9 in "x needle needle x". Searching upward from step 2
    // lands in step 0 on the later match (9) first, then on 2.
    EXPECT_EQ(project.CurrentStep, 0);
    EXPECT_EQ(main.Pane->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 9);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(main.Pane->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 2);
    EXPECT_TRUE(infos.empty());
}

TEST_F(ScriptCommandsTest, ReplaceAllIsOneUndoStepAndReachesTheArchiveWhenThePaneIsLeft)
{
    std::string script;
    // Fifty lines, each containing VARCHAR(40). The case-insensitive search for "varchar(40)"
    // therefore matches all 50, as the hint "…: 50." confirms.
    for (int i = 0; i < 50; ++i)
        script += "ALTER TABLE T ADD C" + std::to_string(i) + " VARCHAR(40);\r\n";
    MakeSteps({script, "VARCHAR(40)"});
    model.Select(0);

    commands.LastFindText = "varchar(40)";
    commands.ShowReplaceWindow();
    auto* replace = commands.ReplaceWindow();
    ASSERT_NE(replace, nullptr);
    RecordRequests(replace, main.Messages);
    EXPECT_EQ(ToCp1250(replace->FindText()), "varchar(40)");
    QTest::keyClicks(replace->edReplaceText, QStringLiteral("VARCHAR(80)"));
    // Ctrl+Q is "Zamień wszystko"; the window stays open.
    QTest::keyClick(replace->edReplaceText, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(main.Messages, std::vector<TFindRequest>{TFindRequest::ReplaceAll});
    EXPECT_TRUE(replace->isVisible());
    EXPECT_EQ(PaneBytes().find("VARCHAR(40)"), std::string::npos);
    EXPECT_TRUE(main.Pane->isModified());
    EXPECT_EQ(project.CurrentStep, 0) << "replacing never moves to another step";

    // Undo, then redo, so the replaced text is back in the pane for the checks that follow.
    main.Pane->undo();
    EXPECT_EQ(PaneBytes(), script) << "one undo takes back every replacement";
    main.Pane->redo();

    // Nothing left to replace: the message with both texts.
    QTest::mouseClick(replace->btnClose, Qt::LeftButton);
    // The hint counts the replacements made by the earlier replace-all. The button click then
    // finds nothing left and reports both the search text and the replacement text.
    EXPECT_EQ(main.Hint, "Zamieniono wyst\xB9pie\xF1: 50.");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Nie ma nic takiego jak \"varchar(40)\" wi\xEA" "c nie mog\xEA tego zamieni\xE6 na \"VARCHAR(80)\"!");

    // Leaving the pane writes it to the archive. Only then does Stored see the replacements.
    model.ScriptExit();
    std::string stored = Stored(0);
    EXPECT_EQ(stored.find("VARCHAR(40)"), std::string::npos);
    EXPECT_NE(stored.find("ADD C49 VARCHAR(80);\r\n"), std::string::npos);
    // The second step was added without a final line end and is stored with one.
    EXPECT_EQ(Stored(1), "VARCHAR(40)\r\n") << "the other step is untouched";

    // "&Anuluj" is the help button here; it closes the window.
    QTest::mouseClick(replace->btnPomoc, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.ReplaceWindow(), nullptr);
}

TEST_F(ScriptCommandsTest, ReplaceOneTakesTheNextMatchAfterTheCaret)
{
    MakeSteps({"ab ab ab\r\n"});
    model.Select(0);
    commands.ShowReplaceWindow();
    auto* replace = commands.ReplaceWindow();
    RecordRequests(replace, main.Messages);
    replace->SetFindText("AB");
    replace->SetReplaceText("x");
    // The caret sits inside the first "ab" at column 1, so the next match after it is the second
    // "ab" at column 3. The case-insensitive "AB" matches it, giving "ab x ab".
    main.Pane->setCursorPosition(0, 1);
    QTest::keyClick(replace->edFindText, Qt::Key_Return);
    EXPECT_EQ(main.Messages, std::vector<TFindRequest>{TFindRequest::Replace});
    EXPECT_EQ(PaneBytes(), "ab x ab\r\n");
    QTest::mouseClick(replace->btnOK, Qt::LeftButton);
    EXPECT_EQ(PaneBytes(), "ab x x\r\n");
    QTest::mouseClick(replace->btnOK, Qt::LeftButton);
    // A third press finds no "ab" after the caret. The text stays as it is, and exactly one
    // message is given.
    EXPECT_EQ(PaneBytes(), "ab x x\r\n");
    EXPECT_EQ(infos.size(), 1u);
}

TEST_F(ScriptCommandsTest, CheckBlockAndBlobStatementThroughTheRealWindows)
{
    MakeSteps({"COMMIT;\r\n"});
    std::string file = dir.File("raport.fr3");
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // "<raport/>" is 9 bytes, which is where "Size : 9" below comes from.
    std::fputs("<raport/>", f);
    std::fclose(f);
    std::string key = TExternalFiles(archive).Add(file);
    ASSERT_EQ(key.size(), 32u);
    model.Select(0);

    main.Pane->setCursorPosition(1, 0);
    commands.InsertPositiveCheckBlock();
    int line = 0, index = 0;
    main.Pane->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    // "  SELECT A. FROM " is 17 characters, so the caret waits at the table name. The typed
    // KLIENCI fills it in.
    EXPECT_EQ(index, 17);
    QTest::keyClicks(main.Pane, QStringLiteral("KLIENCI"));

    main.Pane->setCursorPosition(6, 7);
    main.Pane->insert(QStringLiteral("\r\nUPDATE R SET B = "));
    main.Pane->setCursorPosition(7, 17);
    // The handler must be armed before InsertBlob. The file chooser's modal loop blocks that call,
    // and the polling timer fires inside that loop to pick the first file and press OK.
    WhenModalShown([](QWidget* w) {
        auto* files = qobject_cast<T_frmKrokownikPlikiZewnetrzne*>(w);
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(files->ChooseMode());
        files->lstNazwyPlikow->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(files->btnOK, Qt::LeftButton);
    });
    commands.InsertBlob();
    model.ScriptExit();

    const std::string expected = "COMMIT;\r\n$IFCHECK SEL\r\n  SELECT A. FROM KLIENCI A;\r\n" + CheckStartLine() +
                                 "\r\n\r\n" + CheckStopLine() + "\r\n$ENDIF;\r\nUPDATE R SET B = :BLOB \"" + key +
                                 "\"\r\n";
    EXPECT_EQ(Stored(0), expected);

    // Info o blobie on the word BLOB describes the file; the caret stays.
    main.Pane->setCursorPosition(7, 19);
    commands.ShowBlobInfo();
    EXPECT_EQ(main.Hint.rfind("Source : raport.fr3; Size : 9;", 0), 0u) << main.Hint;
    main.Pane->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(index, 19);
    main.Hint.clear();
    // The window is shown and the pane focused so the Ctrl+F1 key event reaches the pane's
    // shortcut.
    main.show();
    main.Pane->setFocus();
    QTest::keyClick(main.Pane, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(main.Hint.rfind("Source : raport.fr3;", 0), 0u) << "Ctrl+F1 in the pane: " << main.Hint;
    main.hide();
    main.Hint.clear();
    main.Pane->setCursorPosition(7, 2);
    commands.ShowBlobInfo();
    EXPECT_EQ(main.Hint, "") << "another word changes nothing";
}

TEST_F(ScriptCommandsTest, DefinitionDirectivesThroughTheChooser)
{
    // Two definitions, so the chooser lists two entries with the first one current. The handler
    // picks the second.
    project.ConditionalDefinitions = {{"DEMO", 1}, {"KLIENT_ZAGRANICZNY", 0}};
    MakeSteps({"\r\nSELECT 1 FROM RDB$DATABASE;\r\n"});
    model.Select(0);
    main.Pane->setCursorPosition(0, 0);

    WhenModalShown([](QWidget* w) {
        auto* chooser = qobject_cast<T_frmKrokownikWyborDefinicji*>(w);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Wybierz definicję"));
        EXPECT_EQ(chooser->cbxDefinicja->count(), 2);
        EXPECT_EQ(chooser->cbxDefinicja->currentIndex(), 0);
        EXPECT_FALSE(chooser->cbxDefinicja->isEditable());
        chooser->cbxDefinicja->setCurrentIndex(1);
        QTest::mouseClick(chooser->btnOK, Qt::LeftButton);
    });
    commands.InsertIfNDef();
    // The directive ended its line: the caret is on a new line of its own.
    EXPECT_EQ(PaneBytes(), "$IFNDEF KLIENT_ZAGRANICZNY;\r\n\r\nSELECT 1 FROM RDB$DATABASE;\r\n");
    int line = -1, column = -1;
    main.Pane->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 0);

    WhenModalShown([](QWidget* w) {
        auto* chooser = qobject_cast<T_frmKrokownikWyborDefinicji*>(w);
        ASSERT_NE(chooser, nullptr);
        // Closing the chooser cancels it. InsertIfDef must leave the pane unchanged.
        QTest::mouseClick(chooser->btnClose, Qt::LeftButton);
    });
    commands.InsertIfDef();
    EXPECT_EQ(PaneBytes(), "$IFNDEF KLIENT_ZAGRANICZNY;\r\n\r\nSELECT 1 FROM RDB$DATABASE;\r\n") << "Cancel inserts nothing";

    // At the end of the text: what is typed next does not land on the directive's line.
    main.Pane->setCursorPosition(3, 0);
    commands.InsertEndIf();
    krk_test::TypeText(main.Pane, QStringLiteral("COMMIT;"));
    EXPECT_EQ(PaneBytes(), "$IFNDEF KLIENT_ZAGRANICZNY;\r\n\r\nSELECT 1 FROM RDB$DATABASE;\r\n$ENDIF;\r\nCOMMIT;");

    // Without definitions there is nothing to choose: the person is told
    // where they are made, and nothing is inserted.
    project.ConditionalDefinitions.clear();
    const std::string before = PaneBytes();
    bool chooserShown = false;
    // The chooser is replaced by a function that records whether it was asked. With no definitions
    // it must not be.
    commands.ChooseDefinition = [&](const std::vector<std::string>&) {
        chooserShown = true;
        return std::optional<std::string>("");
    };
    commands.InsertIfDef();
    EXPECT_FALSE(chooserShown);
    EXPECT_EQ(PaneBytes(), before);
    ASSERT_FALSE(infos.empty());
    EXPECT_NE(infos.back().find(ToCp1250(QStringLiteral("Właściwości projektu"))), std::string::npos);
}

TEST_F(ScriptCommandsTest, CaseChangesAreOneUndoStepEachAndKeepTheCaret)
{
    MakeSteps({"select klienci from x\r\n"});
    model.Select(0);
    // Column 9 is inside "klienci" (columns 7 to 13). Upper-casing with nothing selected changes
    // that word and leaves the caret at 9.
    main.Pane->setCursorPosition(0, 9);
    commands.UpperCaseSelection();
    EXPECT_EQ(PaneBytes(), "select KLIENCI from x\r\n");
    int line = 0, index = 0;
    main.Pane->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 9);
    EXPECT_FALSE(main.Pane->hasSelectedText());
    main.Pane->undo();
    EXPECT_EQ(PaneBytes(), "select klienci from x\r\n");

    main.Pane->setSelection(0, 0, 0, 21);
    commands.ToggleCaseSelection();
    EXPECT_EQ(PaneBytes(), "SELECT KLIENCI FROM X\r\n");
    EXPECT_FALSE(main.Pane->hasSelectedText());
    main.Pane->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 21) << "the caret after the changed text";
    // Nothing selected: the word that ends at the caret.
    commands.LowerCaseSelection();
    EXPECT_EQ(PaneBytes(), "SELECT KLIENCI FROM x\r\n");
    main.Pane->setSelection(0, 0, 0, 6);
    commands.ApplyCaseCommand(ecLowerCase);
    EXPECT_EQ(PaneBytes(), "select KLIENCI FROM x\r\n");
    main.Pane->setSelection(0, 0, 0, 14);
    // Title case over "select KLIENCI" raises only the first letter and leaves the already
    // upper-case word as it is.
    commands.ApplyCaseCommand(ecTitleCase);
    EXPECT_EQ(PaneBytes(), "Select KLIENCI FROM x\r\n");
    main.Pane->undo();
    EXPECT_EQ(PaneBytes(), "select KLIENCI FROM x\r\n");
    // The hint is compared only by its start, "W 1    K ".
    EXPECT_EQ(main.Hint.rfind("W 1    K ", 0), 0u) << main.Hint;
}

TEST_F(ScriptCommandsTest, LineColours)
{
    MakeSteps({"COMMIT;\r\nSELECT 1 FROM X;\r\ncommit; $ifdef x;\r\n"});
    model.Select(0);
    EXPECT_NE(main.Pane->markersAtLine(0), 0u);
    EXPECT_EQ(main.Pane->markersAtLine(1), 0u);
    EXPECT_NE(main.Pane->markersAtLine(2), 0u);
    EXPECT_NE(main.Pane->markersAtLine(0), main.Pane->markersAtLine(2)) << "the directive colour wins";
    main.Pane->setCursorPosition(1, 0);
    commands.InsertEndIf();
    EXPECT_EQ(main.Pane->markersAtLine(1), main.Pane->markersAtLine(2)) << "a line that becomes a directive";

    EXPECT_EQ(TScriptCommands::LineColour("commit;"), QColor(255, 255, 0));
    EXPECT_EQ(TScriptCommands::LineColour("commit; $ifdef X;"), QColor(192, 231, 254));
    // A line with neither commit nor a directive gets an empty optional.
    EXPECT_FALSE(TScriptCommands::LineColour("select 1"));
}

TEST_F(ScriptCommandsTest, InsertFromFileAndReplaceByFileSaveTheStep)
{
    MakeSteps({"A;\r\n"});
    model.Select(0);
    QString path = dir.FilePath("wstaw.sql");
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    std::fputs("INSERT \xB3;\r\n", f);
    std::fclose(f);

    main.Pane->setCursorPosition(1, 0);
    commands.ChooseSqlFile = [&] { return path; };
    commands.InsertFromFile();
    // Read without ScriptExit: the insert itself writes the step to the archive.
    EXPECT_EQ(Stored(0), "A;\r\nINSERT \xB3;\r\n") << "saved right away";

    commands.ChooseSqlFile = [&] { return dir.FilePath("brak.sql"); };
    // A file that does not exist gives one message and leaves the pane as it was.
    commands.ReplaceWithFile();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "B\xB3\xB9" "d przy wczytywaniu pliku");
    EXPECT_EQ(PaneBytes(), "A;\r\nINSERT \xB3;\r\n");

    commands.ChooseSqlFile = [&] { return path; };
    commands.ReplaceWithFile();
    // Replacing takes the file's text in place of the whole script.
    EXPECT_EQ(Stored(0), "INSERT \xB3;\r\n");

    // Without a selected step nothing happens, not even the dialog.
    model.Select(-1);
    bool asked = false;
    commands.ChooseSqlFile = [&] {
        asked = true;
        return path;
    };
    // With no step selected, InsertFromFile returns before asking for a file, so asked stays
    // false.
    commands.InsertFromFile();
    EXPECT_FALSE(asked);
}

} // namespace
