// Journeys in which a developer's work must survive: errors in commands,
// projects that cannot be written or opened, unsaved moves, another editor
// writing the same file, several editors without a project, and the end of
// a session by a signal.

#include "QtTestApp.h"

#include "editor/frmInformacja.h"
#include "editor/frmMessageBox.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmKrokownikMain.h"
#include "project/ArchiveFileSource.h"
#include "project/ProjectStore.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace krk;
using krk_test::QtApp;
using krk_test::TypeText;
using krk_test::WhenShown;

namespace {

namespace fs = std::filesystem;

// Main window whose open and save file pickers are replaced by the Files queue. Each ask takes the
// next path, and an empty queue gives an empty string.
class TFilesMain : public T_frmKrokownikMain {
public:
    std::deque<std::string> Files;

protected:
    std::string AskOpenFileName() override { return Next(); }
    std::string AskSaveFileName() override { return Next(); }

private:
    std::string Next()
    {
        if (Files.empty())
            return {};
        std::string f = Files.front();
        Files.pop_front();
        return f;
    }
};

// With KROKOWNIK_SHOTS set, the windows of these journeys are saved there
// as pictures to look at.
void Shot(QWidget* w, const char* name)
{
    if (const char* folder = std::getenv("KROKOWNIK_SHOTS"))
        w->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Host reporting editor mode, used to read and write project files with no window involved.
class TEditorMode : public TArchiveHost {
public:
    bool EditorMode() const override { return true; }
};

// The step names and one step's script as the file holds them.
struct TOnDisk {
    explicit TOnDisk(const std::string& path)
    {
        TEditorMode host;
        TUpdateProject project;
        TProjectStore archive(project, host);
        // With no backups kept, these helper reads and writes leave no backup files of their own
        // in the temporary folder.
        archive.BackupsKept = 0;
        archive.OpenProject(path);
        for (int i = 0; i < project.StepCount(); ++i) {
            Names.push_back(project.Steps[static_cast<std::size_t>(i)].Name);
            Scripts.push_back(archive.ReadStepTexts(i).Script);
        }
    }
    std::vector<std::string> Names, Scripts;
};

// A project written by another program: steps with one-line scripts.
void WriteProject(const std::string& path, const std::vector<std::pair<std::string, std::string>>& steps)
{
    TEditorMode host;
    TUpdateProject project;
    TProjectStore archive(project, host);
    archive.BackupsKept = 0;
    archive.OpenProject(path);
    // ClearProject drops whatever OpenProject loaded, so the file ends up holding only the given
    // steps.
    project.ClearProject();
    int key = 100;
    for (const auto& [name, script] : steps) {
        // Keys count up from 100, so the steps get P100, P101 and so on. The second step's entry,
        // P101.sql, is the one the size-limit check names.
        project.Steps.push_back(TUpdateStep{0, name, "P" + std::to_string(key++), {}});
        // SaveScriptText writes the current step's script, so CurrentStep must point at the step
        // just added.
        project.CurrentStep = project.StepCount() - 1;
        archive.SaveScriptText({script});
    }
    archive.SaveProject();
}

class UnsavedWorkJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtApp();
        savedPlacementDir = SystemTools->PlacementDir;
        SystemTools->PlacementDir = Path("");
        project = Path("projekt.upr");
        // Every test starts from the same two steps, Pierwszy and Drugi, each with a one-line
        // SELECT.
        WriteProject(project, {{"Pierwszy", "SELECT 1 FROM RDB$DATABASE;"}, {"Drugi", "SELECT 2 FROM RDB$DATABASE;"}});
    }
    void TearDown() override
    {
        // Windows are destroyed while PlacementDir still points at the temporary folder.
        windows.clear();
        SystemTools->PlacementDir = savedPlacementDir;
    }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // Starts an editor as the program does; boxes shown meanwhile are
    // answered by the caller's WhenShown.
    TFilesMain& Start(std::vector<std::string> args)
    {
        windows.push_back(std::make_unique<TFilesMain>());
        TFilesMain& w = *windows.back();
        w.Core().Zip().AppDir = Path("");
        // /EDITORUNLOCKED goes in front of the caller's arguments; Open adds /SCRIPTNAME and the
        // path after it.
        args.insert(args.begin(), {"krokownik", "/EDITORUNLOCKED"});
        w.Start(args);
        // Start must leave the editor running; an ending editor here means the command line alone
        // ended it.
        EXPECT_FALSE(w.Ending());
        w.Steps().Silent = true;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1000, 700);
        w.show();
        // Waits up to 1000 ms for the window to become active so that clicks and keys reach it.
        Reactivate(w);
        return w;
    }
    TFilesMain& Open(const std::string& path) { return Start({"/SCRIPTNAME", path}); }

    void Reactivate(QWidget& w)
    {
        QApplication::setActiveWindow(&w);
        krk_test::ProcessUntil([&] { return w.isActiveWindow(); }, 1000);
    }
    // Into the pane, the caret at its start.
    void ClickInto(TScriptEdit* pane)
    {
        Reactivate(*pane->window());
        // The click at (40,10) puts focus into the viewport. Ctrl+Home then moves the caret to the
        // start, so typed text goes before the existing script.
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
    }
    void Shortcut(QWidget& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        Reactivate(w);
        // The key goes to the focused widget if there is one, so a shortcut sees the same focus
        // that a user's key would.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(target, key, modifiers);
    }
    // The next message boxes, one after another: each text is kept and
    // the named button clicked.
    struct TAnswer {
        const char* Button;
        std::string* Text = nullptr;
    };
    static void AnswerBoxes(std::vector<TAnswer> answers)
    {
        if (answers.empty())
            return;
        // Each box's handler queues the remaining answers before clicking, so boxes that open one
        // after another, each in its own modal loop, get the answers in order. For example, {bYes,
        // bOk} answers a save question with Yes and the error that follows with Ok.
        WhenShown<TfrmMessageBox>([answers](TfrmMessageBox* box) {
            const TAnswer& a = answers.front();
            Shot(box, (std::string("box-") + a.Button).c_str());
            if (a.Text)
                *a.Text = ToCp1250(box->lblMessageText->text());
            std::vector<TAnswer> rest(answers.begin() + 1, answers.end());
            // Buttons are found by object name and must be visible. If the button is missing, a
            // failure is recorded and the box is closed so the test cannot hang on it.
            if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(a.Button)); b && b->isVisible())
                b->click();
            else {
                ADD_FAILURE() << "no button " << a.Button << " in: " << box->lblMessageText->text().toStdString();
                box->close();
            }
            AnswerBoxes(rest);
        });
    }
    static void AnswerBox(const char* button, std::string* text = nullptr) { AnswerBoxes({{button, text}}); }
    void ClickRow(QListWidget* list, int row)
    {
        Reactivate(*list->window());
        // Clicking the row's centre, rather than calling setCurrentRow, goes through the same path
        // as a user's selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    QTemporaryDir dir;
    std::string savedPlacementDir;
    std::string project;
    std::vector<std::unique_ptr<TFilesMain>> windows;
};

TEST_F(UnsavedWorkJourney, ErrorsInCommandsKeepTheEditorAndItsPanes)
{
    auto& w = Open(project);
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QStringLiteral("-- w toku\n"));
    // Ctrl+O on a file that is not a project.
    const std::string text = Path("notatki.upr");
    // Plain text under a .upr name, so opening it fails only after the save question.
    std::ofstream(text) << "to nie jest projekt";
    w.Files = {text};
    std::string question, shown;
    AnswerBoxes({{"bYes", &question}, {"bOk", &shown}});
    Shortcut(w, Qt::Key_O);
    // Waits until both boxes have been answered and closed.
    krk_test::ProcessUntil([&] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_EQ(question, "Zapisa\xE6 zmiany w projekcie " + project + "?");
    EXPECT_NE(shown.find("nie jest archiwum ZIP"), std::string::npos) << shown;
    EXPECT_FALSE(w.Ending());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("projekt.upr")));
    EXPECT_EQ(w.lbxKrokiAktualizacji->count(), 2);
    // The Yes wrote the typed line to disk even though the open then failed.
    EXPECT_EQ(TOnDisk(project).Scripts.at(0), "-- w toku\r\nSELECT 1 FROM RDB$DATABASE;\r\n");

    // A step over the size limit: the error, and the first step stays shown.
    w.Core().Zip().MaxEntrySize = 10;
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QStringLiteral("-- dalej\n"));
    const QString typed = w.mmoTekstSkryptu->text();
    AnswerBox("bOk", &shown);
    // Selecting row 1 fails on P101.sql. The selection stays on row 0 and the typed text stays in
    // the pane.
    ClickRow(w.lbxKrokiAktualizacji, 1);
    krk_test::ProcessUntil([&] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_NE(shown.find("P101.sql"), std::string::npos) << shown;
    EXPECT_FALSE(w.Ending());
    EXPECT_EQ(w.SelectedStep(), 0);
    EXPECT_EQ(w.lbxKrokiAktualizacji->currentRow(), 0);
    EXPECT_EQ(w.mmoTekstSkryptu->text(), typed);
    EXPECT_TRUE(typed.startsWith(QStringLiteral("-- dalej")));
}

TEST_F(UnsavedWorkJourney, MovedStepsAreMarkedAndClosingAsksToSaveThem)
{
    auto& w = Open(project);
    EXPECT_FALSE(w.windowTitle().startsWith(QLatin1Char('*')));
    ClickRow(w.lbxKrokiAktualizacji, 0);
    // Moving the first step down marks the project changed, which shows as a leading * in the
    // title.
    QTest::mouseClick(w.btnPrzesunKrokWDol, Qt::LeftButton);
    EXPECT_TRUE(w.windowTitle().startsWith(QLatin1Char('*')));
    Shot(&w, "main-moved");
    // Anuluj keeps the editor open.
    std::string question;
    AnswerBox("bCancel", &question);
    // close() returns false when the closing question is cancelled.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(question, "Zapisa\xE6 zmiany w projekcie " + project + "?");
    EXPECT_TRUE(w.isVisible());
    // Tak saves the new order, then the window closes.
    AnswerBox("bYes");
    EXPECT_TRUE(w.close());
    EXPECT_EQ(TOnDisk(project).Names, (std::vector<std::string>{"Drugi", "Pierwszy"}));

    // Nie closes without writing.
    auto& again = Open(project);
    ClickRow(again.lbxKrokiAktualizacji, 0);
    QTest::mouseClick(again.btnPrzesunKrokWDol, Qt::LeftButton);
    // This second move would put Pierwszy first again. Because the answer is No, the file keeps
    // Drugi first.
    AnswerBox("bNo");
    EXPECT_TRUE(again.close());
    EXPECT_EQ(TOnDisk(project).Names, (std::vector<std::string>{"Drugi", "Pierwszy"}));
}

TEST_F(UnsavedWorkJourney, ProjectChangedOnDiskIsAskedAboutBeforeASave)
{
    auto& w = Open(project);
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QStringLiteral("-- moje\n"));
    // Another editor (or an import) writes the file meanwhile.
    WriteProject(project, {{"Obcy", "SELECT 9 FROM RDB$DATABASE;"}});
    QString asked;
    // The on-disk question is a QMessageBox, not a TfrmMessageBox. bAnuluj refuses the save, and
    // the TfrmMessageBox that follows is answered with Ok.
    WhenShown<QMessageBox>([&asked](QMessageBox* box) {
        asked = box->text();
        Shot(box, "changed-on-disk");
        box->findChild<QPushButton*>(QStringLiteral("bAnuluj"))->click();
    });
    std::string refused;
    AnswerBox("bOk", &refused);
    Shortcut(w, Qt::Key_S);
    krk_test::ProcessUntil([&] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_TRUE(asked.contains(QStringLiteral("zmienił się na dysku"))) << asked.toStdString();
    EXPECT_EQ(TOnDisk(project).Names, (std::vector<std::string>{"Obcy"}));
    // The refused save leaves the change marked; the next save asks again.
    EXPECT_TRUE(w.mmoTekstSkryptu->Changed());
    EXPECT_TRUE(w.windowTitle().startsWith(QLatin1Char('*')));

    // Nadpisz: this editor's copy wins. No window stays over the question.
    bool informationShown = true;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        // Checked while the question is open: the information window must already be hidden.
        informationShown = w.Informacja().isVisible();
        box->findChild<QPushButton*>(QStringLiteral("bNadpisz"))->click();
    });
    Shortcut(w, Qt::Key_S);
    EXPECT_FALSE(informationShown) << "the information window covers the question";
    TOnDisk mine(project);
    EXPECT_EQ(mine.Names, (std::vector<std::string>{"Pierwszy", "Drugi"}));
    EXPECT_EQ(mine.Scripts.at(0), "-- moje\r\nSELECT 1 FROM RDB$DATABASE;\r\n");

    // Wczytaj ponownie: the other copy is shown, this editor's change dropped.
    WriteProject(project, {{"Obcy", "SELECT 9 FROM RDB$DATABASE;"}});
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QStringLiteral("-- porzucone\n"));
    WhenShown<QMessageBox>([](QMessageBox* box) { box->findChild<QPushButton*>(QStringLiteral("bWczytaj"))->click(); });
    AnswerBox("bOk");
    Shortcut(w, Qt::Key_S);
    // Wczytaj reloads from disk; the test waits until the list shrinks to the single step before
    // checking.
    krk_test::ProcessUntil([&] { return w.lbxKrokiAktualizacji->count() == 1; });
    // Each row shows the step's number before its name.
    EXPECT_EQ(ToCp1250(w.lbxKrokiAktualizacji->item(0)->text()), "1 Obcy");
    EXPECT_FALSE(w.windowTitle().startsWith(QLatin1Char('*')));
}

TEST_F(UnsavedWorkJourney, SecondEditorOnAProjectOpensItReadOnly)
{
    // The lock of a live process that is not this one.
    std::ofstream(project + ".lock") << ::getppid() << "\n";
    std::string told;
    // The box about the lock opens while Open runs, so its answer is queued first.
    AnswerBox("bOk", &told);
    auto& w = Open(project);
    EXPECT_NE(told.find("innym edytorze"), std::string::npos) << told;
    EXPECT_TRUE(w.mmoTekstSkryptu->isReadOnly());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" (tylko do odczytu)"))) << w.windowTitle().toStdString();
    // Typing is refused with a word, not swallowed.
    ClickInto(w.mmoTekstSkryptu);
    const std::string before = w.mmoTekstSkryptu->Bytes();
    TypeText(w.mmoTekstSkryptu, QStringLiteral("x"));
    // Delete checks that removing text is refused as well as inserting it.
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_Delete);
    // Lets any pending edit or hint update happen before the bytes are compared.
    QTest::qWait(100);
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), before);
    EXPECT_TRUE(w.PanelHint->text().contains(QStringLiteral("innym edytorze"))) << w.PanelHint->text().toStdString();
    // Saving asks for another name.
    w.Files = {Path("moja.upr")};
    Shortcut(w, Qt::Key_S);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("moja.upr")));
    EXPECT_FALSE(w.windowTitle().contains(QStringLiteral("tylko do odczytu"))) << w.windowTitle().toStdString();
    EXPECT_EQ(TOnDisk(Path("moja.upr")).Names, (std::vector<std::string>{"Pierwszy", "Drugi"}));
    // The lock file is removed so that no later case finds the project locked.
    fs::remove(project + ".lock");
}

TEST_F(UnsavedWorkJourney, CommandLineProjectThatIsReadOnlyOrNotAProject)
{
    ::chmod(project.c_str(), 0444);
    std::string told;
    AnswerBox("bOk", &told);
    auto& ro = Open(project);
    EXPECT_NE(told.find("tylko do odczytu"), std::string::npos) << told;
    EXPECT_EQ(ro.lbxKrokiAktualizacji->count(), 2);
    EXPECT_TRUE(ro.mmoTekstSkryptu->isReadOnly());
    ::chmod(project.c_str(), 0644);

    const std::string text = Path("lista.txt");
    std::ofstream(text) << "nie projekt";
    AnswerBox("bOk", &told);
    auto& w = Open(text);
    EXPECT_NE(told.find("nie jest archiwum ZIP"), std::string::npos) << told;
    // A file that is not a project leaves the editor on an unnamed project and leaves the file's
    // bytes untouched.
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("undefined-")));
    EXPECT_EQ(w.lbxKrokiAktualizacji->count(), 0);
    EXPECT_EQ(krk::ReadFileBytes(text), "nie projekt");
}

TEST_F(UnsavedWorkJourney, WorkWithoutAProjectIsOfferedASaveAndNeverEmptied)
{
    // Runs once with No and once with Yes to the closing question.
    for (const char* answer : {"bNo", "bYes"}) {
        SCOPED_TRACE(answer);
        auto& w = Start({});
        const std::string temp = w.Core().Zip().FileName();
        // Without a project the editor works in a file named undefined-<pid>.upr.
        EXPECT_NE(temp.find("undefined-" + std::to_string(::getpid()) + ".upr"), std::string::npos) << temp;
        WhenShown<T_dlgKrokownikPodajNazwe>([](T_dlgKrokownikPodajNazwe* d) {
            TypeText(d->edNazwa, QStringLiteral("Szkic"));
            d->btnOK->click();
        });
        // btnDodajKrok opens the name dialog, whose handler names the new step Szkic.
        QTest::mouseClick(w.btnDodajKrok, Qt::LeftButton);
        Reactivate(w);
        TypeText(w.mmoTekstSkryptu, QStringLiteral("SELECT 3 FROM RDB$DATABASE;"));
        ClickInto(w.mmoOpis);
        std::string question;
        AnswerBox(answer, &question);
        // With Yes, the save-as picker takes this path; with No the queue goes unused.
        w.Files = {Path("szkic.upr")};
        EXPECT_TRUE(w.close());
        EXPECT_EQ(question, "Zapisa\xE6 zmiany w projekcie " + temp + "?");
        // The windows are destroyed before checking that the temporary project file is gone in
        // both cases.
        windows.clear();
        EXPECT_FALSE(fs::exists(temp));
        if (std::string(answer) == "bYes") {
            EXPECT_EQ(TOnDisk(Path("szkic.upr")).Names, (std::vector<std::string>{"Szkic"}));
        } else {
            // Kept in the backups, not emptied.
            std::vector<std::string> kept;
            // With No, the work survives only as a backup whose name starts with undefined-, and
            // there must be exactly one such backup.
            for (const auto& e : fs::directory_iterator(Path("Backups")))
                if (e.path().filename().string().rfind("undefined-", 0) == 0)
                    kept.push_back(e.path().string());
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(TOnDisk(kept[0]).Names, (std::vector<std::string>{"Szkic"}));
        }
    }
}

TEST_F(UnsavedWorkJourney, TermSignalWritesTheChangedPanesAndEnds)
{
    // SIGTERM and SIGHUP must both write the work and end the editor.
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        auto& w = Open(project);
        ClickInto(w.mmoTekstSkryptu);
        TypeText(w.mmoTekstSkryptu, QStringLiteral("-- przed wylogowaniem\n"));
        // As the program's signal watcher reports it, from its own thread.
        std::thread([&w, signalNumber] { w.Core().OnEditorStopSignal(signalNumber); }).join();
        EXPECT_TRUE(krk_test::ProcessUntil([&] { return !w.isVisible(); }));
        // rfind with position 0 returning 0 means the stored script starts with the typed line.
        EXPECT_EQ(TOnDisk(project).Scripts.at(0).rfind("-- przed wylogowaniem\r\n", 0), 0u);
        windows.clear();
    }
}

} // namespace

// A signal that comes while a question is open leaves it unanswered and
// ends the editor all the same, with what was typed written: the closing
// question, and a question of a command ("Usunąć krok", default No).
TEST_F(UnsavedWorkJourney, TermSignalWhileAQuestionIsOpenWritesTheWorkAndEnds)
{
    const struct {
        const char* Name;
        std::function<void(TFilesMain&)> Ask;
    } cases[] = {
        {"closing question", [](TFilesMain& w) { w.close(); }},
        {"removal question", [](TFilesMain& w) { w.RemoveStep(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto& w = Open(project);
        ClickInto(w.mmoTekstSkryptu);
        TypeText(w.mmoTekstSkryptu, QStringLiteral("-- przed wylogowaniem\n"));
        QString asked;
        QTimer signal;
        // The polling timer plays the signal. The first time a TfrmMessageBox is the active modal
        // widget, it records the question and sends SIGTERM from another thread. A non-empty asked
        // keeps it from sending twice.
        QObject::connect(&signal, &QTimer::timeout, [&] {
            auto* box = qobject_cast<TfrmMessageBox*>(QApplication::activeModalWidget());
            if (!box || !asked.isEmpty())
                return;
            asked = box->findChild<QLabel*>(QStringLiteral("lblMessageText"))->text();
            std::thread([&w] { w.Core().OnEditorStopSignal(SIGTERM); }).join();
        });
        signal.start(20);
        // Ask blocks in the box's modal loop, and the signal arrives while that loop is running.
        c.Ask(w);
        EXPECT_FALSE(asked.isEmpty()) << "the question was open when the signal came";
        EXPECT_TRUE(krk_test::ProcessUntil([&] { return !w.isVisible(); }, 3000));
        signal.stop();
        const TOnDisk saved(project);
        // Both steps are kept in order and the typed line is written, even though the question was
        // never answered.
        EXPECT_EQ(saved.Names, (std::vector<std::string>{"Pierwszy", "Drugi"}));
        EXPECT_EQ(saved.Scripts.at(0).rfind("-- przed wylogowaniem\r\n", 0), 0u);
        windows.clear();
        // The project is rewritten to its starting content so that the next case begins the same
        // way.
        WriteProject(project, {{"Pierwszy", "SELECT 1 FROM RDB$DATABASE;"}, {"Drugi", "SELECT 2 FROM RDB$DATABASE;"}});
    }
}
