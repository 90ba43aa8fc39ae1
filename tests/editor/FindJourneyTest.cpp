// Find and replace in the main window as a developer uses them: the caret is
// moved in the pane between searches, a search misses, the direction is
// changed, and every search must start where the caret is.

#include "EditorTestFolder.h"
#include "QtTestApp.h"

#include "editor/FindDialogs.h"
#include "editor/QtText.h"
#include "editor/ScriptCommands.h"
#include "editor/ScriptEdit.h"
#include "editor/WindowRegistry.h"
#include "editor/frmKrokownikMain.h"
#include "project/ProjectArchive.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::THost;

namespace {

// Writes a project with two steps into the test folder, opens it in the main window and shows the
// second step, whose script holds "foo" twice.
class FindJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The project is written through its own archive, which ends with the scope, before the
        // main window opens the same file.
        THost host;
        TUpdateProject project;
        TProjectArchive archive(project, host, dir.Ui);
        archive.AppDir = dir.Path();
        archive.OpenProject(dir.File("projekt.upr"));
        // The script entries and then the project are written between BeginUpdate and EndUpdate.
        archive.BeginUpdate();
        const std::vector<std::string> scripts = {"-- jeden\r\nSELECT 1 FROM RDB$DATABASE;\r\n",
                                                  "a\r\nb\r\nfoo\r\nc foo\r\nd\r\n"};
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            // Steps get keys 1 and 2, names "Krok 1" and "Krok 2", and codes "P7000" and "P7001".
            TUpdateStep step{int(i + 1), "Krok " + std::to_string(i + 1), "P" + std::to_string(7000 + i), {}};
            archive.WriteEntry(ScriptEntryName(step.Key), scripts[i]);
            project.Steps.push_back(step);
        }
        archive.SaveProject();
        archive.EndUpdate();

        main.Start({"krokownik", "/EDITORUNLOCKED", "/SCRIPTNAME", dir.File("projekt.upr")});
        ASSERT_FALSE(main.Ending());
        main.show();
        main.activateWindow();
        // Waits until the window is visible and active, so simulated keys reach the pane.
        ASSERT_TRUE(krk_test::ProcessUntil([&] { return main.isVisible() && main.isActiveWindow(); }));
        // Information messages are collected instead of shown, so the tests can count the misses.
        main.Commands().ShowInfo = [this](const std::string& text) { infos.push_back(text); };
        // Row 1 is the second step; the assert confirms the pane now holds its script.
        main.lbxKrokiAktualizacji->setCurrentRow(1);
        QCoreApplication::processEvents();
        ASSERT_EQ(main.mmoTekstSkryptu->Bytes(), "a\r\nb\r\nfoo\r\nc foo\r\nd\r\n");
    }
    void TearDown() override
    {
        // Closes any find or replace window the test left open.
        for (QWidget* w : {FindRegisteredWindow("T_dlgFind"), FindRegisteredWindow("T_dlgReplace")})
            if (w)
                w->close();
    }

    T_dlgFind* OpenFind(const QString& text)
    {
        // Opens the find window from the menu and replaces whatever search text it still holds
        // with the given text.
        main.MenuAction(QStringLiteral("mnuiZnajdz"))->trigger();
        T_dlgFind* find = main.Commands().FindWindow();
        EXPECT_NE(find, nullptr);
        find->edFindText->selectAll();
        QTest::keyClicks(find->edFindText, text);
        return find;
    }
    // The caret moved in the pane by the keyboard, as a person does it.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(main.mmoTekstSkryptu, static_cast<Qt::Key>(key), modifiers);
    }
    std::pair<int, int> Selection() const
    {
        auto* pane = main.mmoTekstSkryptu;
        return {int(pane->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)),
                int(pane->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND))};
    }
    int Caret() const { return int(main.mmoTekstSkryptu->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)); }

    QApplication& app = QtApp();
    krk_test::TEditorTestFolder dir;
    T_frmKrokownikMain main;
    std::vector<std::string> infos;
};

// "a\r\nb\r\nfoo\r\nc foo\r\nd\r\n": foo at 6 and 13.

TEST_F(FindJourney, AfterAMissTheNextSearchStartsAfreshFromTheCaret)
{
    T_dlgFind* find = OpenFind(QStringLiteral("foo"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(6, 9));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(13, 16));
    // The third search starts after 16 and finds nothing, which gives exactly one message.
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Nie ma nic takiego jak \"foo\"!");

    // Ctrl+Home puts the caret at 0, so the next search finds 6 to 9 and shows no further message.
    Key(Qt::Key_Home, Qt::ControlModifier);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(6, 9)) << "the miss is forgotten";
    EXPECT_EQ(infos.size(), 1u);

    // A new search text after another miss.
    find->edFindText->selectAll();
    QTest::keyClicks(find->edFindText, QStringLiteral("nothing"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(infos.size(), 2u);
    Key(Qt::Key_Home, Qt::ControlModifier);
    find->edFindText->selectAll();
    QTest::keyClicks(find->edFindText, QStringLiteral("c foo"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    // "c foo" starts at 11 (a\r\n 0–2, b\r\n 3–5, foo\r\n 6–10) and ends at 16.
    EXPECT_EQ(Selection(), std::make_pair(11, 16));
    EXPECT_EQ(infos.size(), 2u);
}

TEST_F(FindJourney, SearchStartsAtTheCaretMovedAfterAFind)
{
    T_dlgFind* find = OpenFind(QStringLiteral("foo"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(6, 9));

    // Ctrl+End puts the caret at 21, the end of the text, where no match follows.
    Key(Qt::Key_End, Qt::ControlModifier);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection().first, Caret()) << "nothing selected before the caret";
    ASSERT_EQ(infos.size(), 1u) << "no match after the caret";

    // The menu's find next after the caret was put between the matches.
    main.mmoTekstSkryptu->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 10);
    main.MenuAction(QStringLiteral("mnuiZnajdzNastepny"))->trigger();
    EXPECT_EQ(Selection(), std::make_pair(13, 16));
}

TEST_F(FindJourney, SwitchingToUpwardFindsThePreviousMatchNotTheCurrentOne)
{
    T_dlgFind* find = OpenFind(QStringLiteral("foo"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(13, 16));

    // Index 0 is upward. From the selection 13 to 16 it finds 6 to 9, not the selected match, and
    // leaves the caret at the match's start.
    find->cbxKierunek->setCurrentIndex(0);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(6, 9));
    EXPECT_EQ(Caret(), 6);

    // And back down: the match after the selection, not the selected one.
    find->cbxKierunek->setCurrentIndex(1);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    EXPECT_EQ(Selection(), std::make_pair(13, 16));
    EXPECT_TRUE(infos.empty());
}

TEST_F(FindJourney, ReplaceAllAfterAFindSaysHowManyAndWhenTheMatchesLieBeforeTheCaret)
{
    T_dlgFind* find = OpenFind(QStringLiteral("foo"));
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    QTest::mouseClick(find->btnOK, Qt::LeftButton);
    // After two finds the caret is at 16, past both matches.
    find->close();

    main.MenuAction(QStringLiteral("mnuiZamien"))->trigger();
    auto* replace = main.Commands().ReplaceWindow();
    ASSERT_NE(replace, nullptr);
    QTest::keyClicks(replace->edReplaceText, QStringLiteral("bar"));
    // With the caret after both matches, nothing is replaced. The message reports that none lie
    // after the caret and that 2 lie before it.
    QTest::mouseClick(replace->btnClose, Qt::LeftButton);
    EXPECT_EQ(main.mmoTekstSkryptu->Bytes(), "a\r\nb\r\nfoo\r\nc foo\r\nd\r\n");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Nie ma nic takiego jak \"foo\" od kursora do ko\xF1" "ca tekstu; przed kursorem wyst\xB9pie\xF1: 2.");

    Key(Qt::Key_Home, Qt::ControlModifier);
    // From the top, both matches are replaced, no new message is added, and the status panel
    // reports the count instead.
    QTest::mouseClick(replace->btnClose, Qt::LeftButton);
    EXPECT_EQ(main.mmoTekstSkryptu->Bytes(), "a\r\nb\r\nbar\r\nc bar\r\nd\r\n");
    EXPECT_EQ(infos.size(), 1u);
    EXPECT_EQ(main.PanelHint->text().trimmed(), QStringLiteral("Zamieniono wystąpień: 2."));
}

} // namespace
