// Journeys through the main window as a developer makes them: the real
// widgets are clicked and typed into, and the project file is read back
// afterwards with Info-ZIP's unzip, not with the program's own reader.

#include "QtTestApp.h"

#include "editmodel/StepTemplates.h"
#include "editor/frmMessageBox.h"
#include "editor/frmInformacja.h"
#include "editor/ProblemsPanel.h"
#include "editor/LiveCheck.h"
#include "editor/QtText.h"
#include "editor/frmMessageBox.h"
#include "editor/ScriptEdit.h"
#include "editor/FileDialogFolder.h"
#include "editor/MainMenu.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmKrokownikMain.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "app/StepHistory.h"
#include "project/ProjectStore.h"
#include "script/FbClient.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <deque>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <tuple>

using namespace krk;
using krk_test::QtApp;
using krk_test::WhenShown;
using krk_test::TypeText;

namespace {

// The main window with its file dialogs answered from a queue.
class TScriptedMain : public T_frmKrokownikMain {
public:
    // Answers for AskOpenFileName and AskSaveFileName, taken from the front one per dialog; an
    // empty queue answers with an empty string, and tests refill it just before the menu item or
    // shortcut that asks.
    std::deque<std::string> Files;
    // Every text passed to Confirm, in order. Questions asked through a TfrmMessageBox box never
    // land here, which is why removing a step or saving on close leaves it unchanged.
    std::vector<std::string> Questions;
    // Confirm returns true only when this equals mrYes, so any other value refuses every
    // confirmation.
    int Answer = mrYes;
    // Returned by BatchRun; the closing test sets it to see close() refused without a question.
    bool Batch = false;
    // Returned by AskLineNumber; ok is set only when it is above zero, so the default 0 reads as a
    // cancelled prompt.
    int LineAnswer = 0;
    // The (current, lines) pair of the last AskLineNumber call; with four typed lines and the
    // caret on the last one it holds {4, 4}, both counted from one.
    std::pair<int, int> LineAsked;
    // When set, the base class's real dialogs are used, so a test can read the folder a
    // QFileDialog starts in; otherwise the Files queue answers.
    bool RealFileDialogs = false;

protected:
    std::string AskOpenFileName() override { return RealFileDialogs ? T_frmKrokownikMain::AskOpenFileName() : Next(); }
    std::string AskSaveFileName() override { return RealFileDialogs ? T_frmKrokownikMain::AskSaveFileName() : Next(); }
    // Records the question before answering, so a test can check both what was asked and that
    // nothing was asked.
    bool Confirm(const std::string& question) override
    {
        Questions.push_back(question);
        return Answer == mrYes;
    }
    bool BatchRun() const override { return Batch; }
    // Stores what the window offered before answering, so the caret's line and the line count can
    // be checked afterwards.
    int AskLineNumber(int current, int lines, bool& ok) override
    {
        LineAsked = {current, lines};
        ok = LineAnswer > 0;
        return LineAnswer;
    }

private:
    // Pops one queued file name per call; the order of the Files queue is the order of the dialogs
    // the window opens.
    std::string Next()
    {
        if (Files.empty())
            return {};
        std::string f = Files.front();
        Files.pop_front();
        return f;
    }
};


// One entry of the project as Info-ZIP reads it; nullopt when missing.
std::optional<std::string> Unzip(const std::string& project, const std::string& entry)
{
    // unzip -p writes the entry's bytes to stdout and its messages go to /dev/null; the echo then
    // appends "#" and unzip's exit status after the data, so a missing entry can be told from an
    // empty one. Each argument is single-quoted so paths with spaces pass whole.
    std::string command = "unzip -p -P '" + std::string(DefaultArchivePassword) + "' '" + project + "' '" + entry +
                          "' 2>/dev/null; echo \"#$?\"";
    // The pipe runs a shell; a failed popen is reported the same way as a missing entry.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n;
    // Reads until fread returns 0 so entries larger than the buffer come through whole, in
    // 4096-byte pieces.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    // The last "#" is the appended marker, since an entry's own text may hold "#". For an entry
    // "A\r\n" the output is "A\r\n#0\n": the mark is at 3, the digit is "0", and "A\r\n" is
    // returned with the echo's newline left out.
    auto mark = out.rfind('#');
    // Only the first digit is read: a status of 0 gives "0", while a failing status such as 11
    // begins with another digit and gives nullopt.
    if (mark == std::string::npos || out.substr(mark + 1, 1) != "0")
        return std::nullopt;
    return out.substr(0, mark);
}

// Turns each row's text into Windows-1250 bytes, so rows compare with plain byte literals; the
// rows carry their step number, as "1 Klienci [1.0]".
std::vector<std::string> Items(QListWidget* list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(ToCp1250(list->item(i)->text()));
    return items;
}

// Answers every box of a run while it lives: the question before a run of
// steps with errors with the button named (bYes, bNo), any other box with
// its close box; the texts of all are kept.
class TRunBoxes {
public:
    // The timer fires from inside the nested event loop a modal box runs, so each box is seen
    // while it is open. Only a box whose text starts with the error-count question gets the named
    // button; every other box, and that question when the button is missing, is rejected. The
    // pointer answer is kept as given, so it needs to outlive the object, as a literal does.
    explicit TRunBoxes(const char* answer = "bYes")
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            // Polls with no modal widget, or one that is not a QDialog, do nothing.
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto* text = box->findChild<QLabel*>(QStringLiteral("lblMessageText"));
            // A box without the message label adds an empty string, so Shown still has one entry
            // per box seen.
            Shown << (text ? text->text() : QString());
            auto* button = box->findChild<QPushButton*>(QString::fromLatin1(answer));
            if (Shown.last().startsWith(QStringLiteral("Liczba błędów")) && button) {
                auto* no = box->findChild<QPushButton*>(QStringLiteral("bNo"));
                // Read before the click, while the box still exists; a later question overwrites
                // the earlier answer.
                QuestionDefaultNo = no && no->isDefault();
                button->click();
            }
            else
                box->reject();
        });
        // Polling every 10 ms; the answering stops only when the object is destroyed, so tests put
        // it in a block around the run.
        timer_.start(10);
    }
    // Box texts in the order the boxes came up.
    QStringList Shown;
    // Whether bNo was the default button of the last error-count question seen.
    bool QuestionDefaultNo = false;

private:
    // Owned here, so destroying the object stops the polling before the next step of a test.
    QTimer timer_;
};

class MainWindowJourney : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder holding the project, the templates file and the
    // settings placement.
    void SetUp() override
    {
        // Makes sure a QApplication exists before any widget is built.
        QtApp();
        ASSERT_TRUE(dir.isValid());
        // The placement folder is pointed at the temporary folder so the editor's files go there;
        // TearDown puts the old value back.
        savedPlacementDir = SystemTools->PlacementDir;
        // Path("") is the folder with a trailing slash.
        SystemTools->PlacementDir = Path("");
        project = Path("projekt.upr");
        {
            // An empty project to start from, made by the archive itself.
            struct THost : TArchiveHost {
                // The store is told it is in editor mode while it makes the project.
                bool EditorMode() const override { return true; }
            } host;
            TUpdateProject empty;
            TProjectStore archive(empty, host);
            // Opening a path on an empty TUpdateProject writes the empty project there; the block
            // ends the store before any window opens the same file.
            archive.OpenProject(project);
        }
        // One template, "Tabela", of two lines; the template test picks row 0 and expects the two
        // lines joined and ended with CRLF.
        TStepTemplates t(Path("templates.dat"));
        t.Store("Tabela", {"CREATE TABLE Klienci (ID INTEGER);", "COMMIT;"});
        t.Save();
    }
    void TearDown() override
    {
        // The window goes first, while the temporary placement is still in effect, then the saved
        // value is restored.
        window.reset();
        SystemTools->PlacementDir = savedPlacementDir;
    }
    // Path("") ends with "/", which the file dialog test removes with chopped(1) before comparing
    // with a dialog's folder.
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    // Replaces any earlier window, so a reference returned by an earlier call must not be used
    // after the next one; the tests use each only until they reopen.
    TScriptedMain& Open(const std::string& path)
    {
        window.reset();
        window = std::make_unique<TScriptedMain>();
        window->TemplatesFile = Path("templates.dat");
        window->Core().Zip().AppDir = Path("");
        // Starts as from a command line, with the project named after /SCRIPTNAME.
        window->Start({"krokownik", "/EDITORUNLOCKED", "/SCRIPTNAME", path});
        // Ending() true would mean Start decided to quit, leaving nothing to test.
        EXPECT_FALSE(window->Ending());
        // Without a window manager the information window, shown and hidden
        // around every save, leaves no window active: keep it away.
        window->Steps().Silent = true;
        // A normal state, a fixed size and an explicit activation, so clicks at item centres land
        // where expected and keyboard focus works on the offscreen platform.
        window->setWindowState(Qt::WindowNoState);
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Waits up to a second for activation; without it focus checks and key clicks would fail.
        EXPECT_TRUE(krk_test::ProcessUntil([&] { return window->isActiveWindow(); }, 1000));
        return *window;
    }

    // "Dodaj krok" through the real name dialog.
    void AddStep(T_frmKrokownikMain& w, const QString& name, int templateRow = -1)
    {
        // The handler is registered before the click because the name dialog is modal and the
        // click returns only after it closes. A templateRow of -1 leaves the template box
        // unticked; otherwise the box is ticked and that row chosen.
        WhenShown<T_dlgKrokownikPodajNazwe>([name, templateRow](T_dlgKrokownikPodajNazwe* d) {
            TypeText(d->edNazwa, name);
            if (templateRow >= 0) {
                d->cbxSzablony->setChecked(true);
                d->lstSzablony->setCurrentRow(templateRow);
            }
            d->btnOK->click();
        });
        QTest::mouseClick(w.btnDodajKrok, Qt::LeftButton);
        // The dialog's closing leaves no active window here, so it is given back before the next
        // key or click.
        Reactivate(w);
    }

    // A new step with its script typed in.
    void AddStepTyped(T_frmKrokownikMain& w, const QString& name, const QString& script)
    {
        // The script is typed straight into the script pane: after a new step the focus is in that
        // pane, which the first test checks.
        AddStep(w, name);
        TypeText(w.mmoTekstSkryptu, script);
    }

    // The offscreen platform has no window manager to give the activation
    // back when a dialog closes.
    void Reactivate(QWidget& w)
    {
        // Waits up to a second for the activation to take effect.
        QApplication::setActiveWindow(&w);
        krk_test::ProcessUntil([&] { return w.isActiveWindow(); }, 1000);
    }

    // Leaves the pane the way a person does: a click into another pane.
    void ClickInto(TScriptEdit* pane)
    {
        // The window is activated first so the click can move the focus. The click lands near the
        // top left of the text area; moving the focus out of the previous pane is what stores its
        // text, and tests read the project file right after. A failure message names the focused
        // and the active widget.
        Reactivate(*pane->window());
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
        EXPECT_TRUE(pane->hasFocus()) << pane->objectName().toStdString() << " focus: "
                                      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                                      << " active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    }

    // A shortcut typed wherever the focus is.
    void Shortcut(QWidget& w, Qt::Key key)
    {
        Reactivate(w);
        // Ctrl with the key goes to the focused widget, or to the window when nothing has focus,
        // so a shortcut takes the path a key press would.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(target, key, Qt::ControlModifier);
    }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
    // The placement folder before SetUp, put back in TearDown.
    std::string savedPlacementDir;
    // The empty project made in SetUp; several tests copy it to get more projects.
    std::string project;
    // The window under test; Open replaces it and TearDown destroys it.
    std::unique_ptr<TScriptedMain> window;
};

// Makes a step from a template, types into its script and description, checks the archive entries
// through unzip, then reopens the project in a new window and finds everything again.
TEST_F(MainWindowJourney, StepFromATemplateTypedIntoAndFoundAgainAfterReopening)
{
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Klienci [1.0]"), 0);
    ASSERT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Klienci [1.0]"}));
    // The template's lines are joined with CRLF and end with one; the focus is already in the
    // script pane.
    ASSERT_EQ(w.mmoTekstSkryptu->Bytes(), "CREATE TABLE Klienci (ID INTEGER);\r\nCOMMIT;\r\n");
    EXPECT_TRUE(w.mmoTekstSkryptu->hasFocus());
    // The caret sits at the start of the script, so the typed line comes first in the saved text.
    TypeText(w.mmoTekstSkryptu, QString::fromUtf8("-- zażółć\n"));
    // Leaving the script pane writes the script and leaving the description writes the
    // description; the entries are read from the file without an explicit save.
    ClickInto(w.mmoOpis);
    TypeText(w.mmoOpis, QString::fromUtf8("Tabela klientów"));
    ClickInto(w.mmoKomentarz);
    EXPECT_TRUE(w.lblNazwaSkryptu->text().endsWith(QStringLiteral("\"Klienci [1.0]\"")));

    // Each step's entries are named after its key: the script is key + ".sql", the description
    // comes from DescriptionEntryName.
    const std::string key = w.Core().Project().Steps.at(0).Key;
    // Names and keys are kept in two lists, one CRLF-ended line per step and in the same order.
    EXPECT_EQ(Unzip(project, "Nazwy.lst"), "Klienci [1.0]\r\n");
    EXPECT_EQ(Unzip(project, "NazwyPlikow.lst"), key + "\r\n");
    // The typed Polish letters are stored as single Windows-1250 bytes, and the pane's line ends
    // as CRLF.
    EXPECT_EQ(Unzip(project, key + ".sql"), "-- za\xBF\xF3\xB3\xE6\r\nCREATE TABLE Klienci (ID INTEGER);\r\nCOMMIT;\r\n");
    // In the file the description ends with CRLF, while the reopened pane shows it without that
    // ending.
    EXPECT_EQ(Unzip(project, DescriptionEntryName(key)), "Tabela klient\xF3w\r\n");

    // A new window over the same file, so nothing is carried over in memory.
    auto& again = Open(project);
    EXPECT_EQ(Items(again.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Klienci [1.0]"}));
    EXPECT_EQ(again.SelectedStep(), 0);
    EXPECT_EQ(again.mmoTekstSkryptu->Bytes(), "-- za\xBF\xF3\xB3\xE6\r\nCREATE TABLE Klienci (ID INTEGER);\r\nCOMMIT;\r\n");
    EXPECT_EQ(again.mmoOpis->Bytes(), "Tabela klient\xF3w");
    // The scan of CREATE statements made the table name known.
    EXPECT_NE(std::find(again.Core().Project().TableNames.begin(), again.Core().Project().TableNames.end(), "Klienci"),
              again.Core().Project().TableNames.end());
}

TEST_F(MainWindowJourney, LineEndsOfOtherLinesSurviveAnEdit)
{
    // Checks that saving keeps a lone CR and a lone LF as they were and only gives the last line
    // its ending.
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Konce"));
    // As a step written elsewhere loads: a lone CR and a lone LF inside.
    w.mmoTekstSkryptu->SetBytes("SELECT 1\rFROM RDB$DATABASE;\r\nSELECT 2\nFROM RDB$DATABASE;\r\nCOMMIT;");
    ClickInto(w.mmoTekstSkryptu);
    // Ctrl+End puts the caret at the very end, after "COMMIT;" with no line end, so the typed text
    // joins that last line.
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_End, Qt::ControlModifier);
    TypeText(w.mmoTekstSkryptu, QStringLiteral(" -- x"));
    ClickInto(w.mmoOpis);
    const std::string key = w.Core().Project().Steps.at(0).Key;
    // Only the edited last line changes, and a CRLF is added after it; the other line ends are
    // written back as they were loaded.
    EXPECT_EQ(Unzip(project, key + ".sql"),
              "SELECT 1\rFROM RDB$DATABASE;\r\nSELECT 2\nFROM RDB$DATABASE;\r\nCOMMIT; -- x\r\n");
}

TEST_F(MainWindowJourney, PolishFileNameReadsRightInTheCaptionAndTheProperties)
{
    // LC_ALL is set to C.UTF-8 so QFile::encodeName gives the name as UTF-8 bytes for the
    // std::string path handed to Start; the old value, or its absence, is put back at the end.
    const char* savedLocale = std::getenv("LC_ALL");
    const std::string restore = savedLocale ? savedLocale : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const QString name = QString::fromUtf8("zażółć.upr");
    // A copy of the empty project under the Polish name.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(project), QString::fromStdString(Path("")) + name));
    auto& w = Open(Path("") + QFile::encodeName(name).toStdString());
    // The caption shows the file name with its folder separator before it and "]" after it, as
    // Unicode text.
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("/") + name + QStringLiteral("]"))) << w.windowTitle().toStdString();
    QString shown;
    // Registered before the menu item fires, because the properties window is modal and trigger()
    // returns only after it closes.
    krk_test::WhenModalShown([&](QWidget* dialog) {
        auto* properties = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(dialog);
        ASSERT_NE(properties, nullptr);
        shown = properties->_lPlikProjektu->text();
        properties->btnClose->click();
    });
    // This menu item opens the project's properties window.
    w.MenuAction(QStringLiteral("Waciwoci1"))->trigger();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/") + name)) << shown.toStdString();
    if (savedLocale)
        ::setenv("LC_ALL", restore.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(MainWindowJourney, CharactersWindows1250LacksAreRefusedAtInput)
{
    // Typing and pasting into a pane drops characters that Windows-1250 lacks and names them in
    // PanelHint, in the script pane and in the description alike.
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Znaki"));
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QString::fromUtf8("-- aЖż"));
    // The Cyrillic letter is dropped and the Polish one kept as one byte.
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "-- a\xBF");
    EXPECT_TRUE(w.PanelHint->text().contains(QString::fromUtf8("Windows-1250: Ж"))) << w.PanelHint->text().toStdString();
    // Cleared so the next check shows that a character the code page holds adds no notice.
    w.PanelHint->clear();
    TypeText(w.mmoTekstSkryptu, QStringLiteral("b"));
    EXPECT_TRUE(w.PanelHint->text().isEmpty()) << "a character it holds goes in without a word";

    // The clipboard holds a newline, characters the code page holds (the euro sign among them) and
    // three it lacks; the paste keeps the first kind, turns the newline into CRLF and lists the
    // rest in the hint.
    QApplication::clipboard()->setText(QString::fromUtf8("\nx€ЖЯ✓y"));
    Shortcut(w, Qt::Key_V);
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "-- a\xBF" "b\r\nx\x80y");
    EXPECT_TRUE(w.PanelHint->text().endsWith(QString::fromUtf8("ЖЯ✓"))) << w.PanelHint->text().toStdString();
    // The notice stays while the caret moves, then the caret's place is back.
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_Left);
    QTest::qWait(300);
    EXPECT_TRUE(w.PanelHint->text().contains(QStringLiteral("Pominięto znaki"))) << w.PanelHint->text().toStdString();
    // After the notice time runs out the hint shows the caret's place again, starting " W 2" with
    // the caret on the second line.
    QTest::qWait(krk::T_frmAncestor::kNoticeMs);
    EXPECT_TRUE(w.PanelHint->text().startsWith(QStringLiteral(" W 2"))) << w.PanelHint->text().toStdString();
    ClickInto(w.mmoOpis);
    // The description pane drops the letter the same way.
    TypeText(w.mmoOpis, QString::fromUtf8("opisЖ"));
    EXPECT_EQ(w.mmoOpis->Bytes(), "opis");
    // The script was stored when the focus left it for the description, so the file holds the
    // pasted text with a final CRLF.
    ClickInto(w.mmoTekstSkryptu);
    EXPECT_EQ(Unzip(project, w.Core().Project().Steps.at(0).Key + ".sql"), "-- a\xBF" "b\r\nx\x80y\r\n");
}

TEST_F(MainWindowJourney, FileDialogsStartInTheProjectsFolderThenInTheLastOneUsed)
{
    // The remembered folder is cleared, so the first dialog starts in the project's folder.
    ForgetDialogFolder();
    const QString other = QString::fromStdString(Path("inne"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(project), other + QStringLiteral("/drugi.upr")));
    auto& w = Open(project);
    // Real QFileDialogs are needed here to read the folder each one opens in.
    w.RealFileDialogs = true;
    // Each dialog tells where it starts and is answered with a file.
    auto answer = [](QString& startedIn, const QString& file) {
        WhenShown<QFileDialog>([&startedIn, file](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            if (file.isEmpty()) {
                d->reject();
                return;
            }
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(file);
            QTest::keyClick(name, Qt::Key_Return);
        });
    };
    QString startedIn;
    answer(startedIn, QString());
    w.MenuAction(QStringLiteral("mnuiZapiszJako"))->trigger();
    // A cancelled dialog; it started in the project's folder, the temporary folder without its
    // trailing slash.
    EXPECT_EQ(startedIn, QString::fromStdString(Path("")).chopped(1)) << "the project's folder first";

    // This time a file in "inne" is chosen, which opens the second project.
    answer(startedIn, other + QStringLiteral("/drugi.upr"));
    w.MenuAction(QStringLiteral("Otwrzprojekt1"))->trigger();
    // The open dialog also started in the project's folder, since the earlier dialog chose
    // nothing.
    EXPECT_EQ(startedIn, QString::fromStdString(Path("")).chopped(1));
    EXPECT_EQ(w.Core().Zip().FileName(), Path("inne/drugi.upr"));

    AddStep(w, QStringLiteral("Wstawiony"));
    startedIn.clear();
    answer(startedIn, QString());
    w.MenuAction(QStringLiteral("Wstawzpliku1"))->trigger();
    // After a file was chosen in "inne", both the insert dialog and save-as start there.
    EXPECT_EQ(startedIn, other) << "then the folder last chosen from";
    answer(startedIn, QString());
    w.MenuAction(QStringLiteral("mnuiZapiszJako"))->trigger();
    EXPECT_EQ(startedIn, other);

    // The external files window's "Dodaj z pliku" too, whatever folder a
    // dialog outside the editor was last answered in.
    {
        // A plain QFileDialog outside the editor, answered in the temporary folder; the editor's
        // next dialog still starts in "inne", so the editor keeps its own folder.
        QFileDialog elsewhere(nullptr, QString(), QString::fromStdString(Path("")));
        answer(startedIn, QString::fromStdString(Path("obcy.txt")));
        elsewhere.exec();
    }
    startedIn.clear();
    // The external files window is modal, so its handler registers the file dialog's answer,
    // clicks "Dodaj z pliku", then closes the window.
    krk_test::WhenModalShown([&](QWidget* window) {
        auto* files = qobject_cast<T_frmKrokownikPlikiZewnetrzne*>(window);
        ASSERT_NE(files, nullptr);
        answer(startedIn, QString());
        files->bDodaj->click();
        files->close();
    });
    w.MenuAction(QStringLiteral("Listaplikwzewntrznych1"))->trigger();
    EXPECT_EQ(startedIn, other);
}

TEST_F(MainWindowJourney, DatabaseChosenInThePropertiesIsThereAfterReopening)
{
    const std::string second = Path("drugi.upr");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(project), QString::fromStdString(second)));
    // Registers a handler for the properties window that types the database name and confirms with
    // OK.
    auto setDatabase = [](const QString& name) {
        krk_test::WhenModalShown([name](QWidget* dialog) {
            auto* properties = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(dialog);
            ASSERT_NE(properties, nullptr);
            properties->edDatabase->setText(name);
            properties->btnOK->click();
        });
    };
    auto& w = Open(project);
    // A database name with Polish letters, given as Unicode text in the dialog.
    setDatabase(QString::fromUtf8("/bazy/pierwsza_żółw.fdb"));
    w.MenuAction(QStringLiteral("Waciwoci1"))->trigger();
    auto& w2 = Open(second);
    // The second project starts without a database although the first has one, so the choice is
    // per project.
    EXPECT_EQ(w2.Core().DatabaseName(), "") << "each project has its own";
    setDatabase(QStringLiteral("/bazy/druga.fdb"));
    w2.MenuAction(QStringLiteral("Waciwoci1"))->trigger();

    auto& again = Open(project);
    // Read back as Windows-1250 bytes, while the caption and the properties window show it as
    // Unicode text.
    EXPECT_EQ(again.Core().DatabaseName(), "/bazy/pierwsza_\xBF\xF3\xB3w.fdb");
    EXPECT_TRUE(again.windowTitle().endsWith(QString::fromUtf8("[Baza : /bazy/pierwsza_żółw.fdb]")))
        << again.windowTitle().toStdString();
    QString shown;
    krk_test::WhenModalShown([&](QWidget* dialog) {
        auto* properties = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(dialog);
        ASSERT_NE(properties, nullptr);
        shown = properties->edDatabase->text();
        properties->btnClose->click();
    });
    again.MenuAction(QStringLiteral("Waciwoci1"))->trigger();
    EXPECT_EQ(shown, QString::fromUtf8("/bazy/pierwsza_żółw.fdb"));
    // Opening the other project from the menu brings its own database.
    again.Files.push_back(second);
    again.MenuAction(QStringLiteral("Otwrzprojekt1"))->trigger();
    EXPECT_EQ(again.Core().DatabaseName(), "/bazy/druga.fdb");
    // Nothing of it went into the shared project file.
    EXPECT_EQ(Unzip(project, "*").value_or("").find("pierwsza"), std::string::npos);

    // A database on the command line wins over the remembered one.
    window.reset();
    window = std::make_unique<TScriptedMain>();
    window->TemplatesFile = Path("templates.dat");
    window->Core().Zip().AppDir = Path("");
    window->Start({"krokownik", "/EDITORUNLOCKED", "/DATABASENAME", "/bazy/inna.fdb", "/SCRIPTNAME", project});
    // The command-line name is the one in effect for the project that had remembered another.
    EXPECT_EQ(window->Core().DatabaseName(), "/bazy/inna.fdb");
}

TEST_F(MainWindowJourney, RenameRemoveMoveAndSave)
{
    auto& w = Open(project);
    // Three steps, each with its own SELECT; leaving the script pane stores each before the next
    // is added.
    for (const char* name : {"A", "B", "C"}) {
        AddStep(w, QString::fromLatin1(name));
        TypeText(w.mmoTekstSkryptu, QStringLiteral("SELECT '%1' FROM RDB$DATABASE;").arg(QLatin1String(name)));
        ClickInto(w.mmoOpis);
    }
    ASSERT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 A", "2 B", "3 C"}));

    // Rename B by a double click: blanks are kept as typed.
    QListWidgetItem* b = w.lbxKrokiAktualizacji->item(1);
    // In a rename the template part is hidden and the current name is offered; the field is
    // cleared and the new name typed with two blanks.
    WhenShown<T_dlgKrokownikPodajNazwe>([](T_dlgKrokownikPodajNazwe* d) {
        EXPECT_TRUE(d->pnlSzablon->isHidden());
        EXPECT_EQ(d->Name(), "B");
        d->edNazwa->clear();
        TypeText(d->edNazwa, QStringLiteral("Be  [2.0]"));
        d->btnOK->click();
    });
    // A single click selects the row and the double click then opens the rename on it.
    const QPoint at = w.lbxKrokiAktualizacji->visualItemRect(b).center();
    QTest::mouseClick(w.lbxKrokiAktualizacji->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.lbxKrokiAktualizacji->viewport(), Qt::LeftButton, {}, at);
    Reactivate(w);
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 A", "2 Be  [2.0]", "3 C"}));
    // The rename reaches the file at once, blanks and all.
    EXPECT_EQ(Unzip(project, "Nazwy.lst"), "A\r\nBe  [2.0]\r\nC\r\n");

    // Move A to the end with the button whose hint says so: the numbers
    // follow at once, the file waits for the save.
    EXPECT_TRUE(w.btnPrzesunKrokWDol->toolTip().endsWith(QStringLiteral("w dół")));
    EXPECT_TRUE(w.btnPrzesunKrokWGore->toolTip().endsWith(QStringLiteral("w górę")));
    // From the first row: A,B,C becomes B,A,C, then B,C,A; the third click on the last row changes
    // nothing, and the selection follows A to row 2.
    w.lbxKrokiAktualizacji->setCurrentRow(0);
    QTest::mouseClick(w.btnPrzesunKrokWDol, Qt::LeftButton);
    QTest::mouseClick(w.btnPrzesunKrokWDol, Qt::LeftButton);
    QTest::mouseClick(w.btnPrzesunKrokWDol, Qt::LeftButton); // already last
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Be  [2.0]", "2 C", "3 A"}));
    EXPECT_EQ(w.SelectedStep(), 2);
    // Moving only changes the list; the file still has the old order until Ctrl+S.
    EXPECT_EQ(Unzip(project, "Nazwy.lst"), "A\r\nBe  [2.0]\r\nC\r\n");
    Shortcut(w, Qt::Key_S);
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Be  [2.0]", "2 C", "3 A"}));
    EXPECT_EQ(Unzip(project, "Nazwy.lst"), "Be  [2.0]\r\nC\r\nA\r\n");

    // Remove C (asked, Yes): its script entry goes, the description stays.
    w.lbxKrokiAktualizacji->setCurrentRow(1);
    const std::string key = w.Core().Project().Steps.at(1).Key;
    // A description typed for C and stored by leaving the pane, to show later that it outlives the
    // step.
    ClickInto(w.mmoOpis);
    TypeText(w.mmoOpis, QStringLiteral("opis C"));
    ClickInto(w.mmoKomentarz);
    // The question names the step; Enter keeps it.
    QString question;
    // Return takes the default button, which is bNo, so the step stays.
    WhenShown<TfrmMessageBox>([&question](TfrmMessageBox* box) {
        question = box->lblMessageText->text();
        EXPECT_TRUE(box->bNo->isDefault());
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(w.btnUsunKrok, Qt::LeftButton);
    // The question names the step with its number as listed.
    EXPECT_EQ(question, QStringLiteral("Usunąć krok \"2 C\"?"));
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Be  [2.0]", "2 C", "3 A"}));
    Reactivate(w);
    // The second attempt is answered with bYes.
    WhenShown<TfrmMessageBox>([](TfrmMessageBox* box) { box->bYes->click(); });
    QTest::mouseClick(w.btnUsunKrok, Qt::LeftButton);
    Reactivate(w);
    // The removal asks through a TfrmMessageBox box, never through Confirm, so Questions stays
    // empty.
    EXPECT_TRUE(w.Questions.empty());
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Be  [2.0]", "2 A"}));
    // After a removal no step is selected: the header and the time label are empty and the script
    // pane is disabled.
    EXPECT_EQ(w.SelectedStep(), -1);
    EXPECT_EQ(w.lblNazwaSkryptu->text(), QString()) << "the removed step is not shown in the header";
    EXPECT_EQ(w.lblCzasAktualizacji->text(), QString());
    EXPECT_FALSE(w.mmoTekstSkryptu->isEnabled());
    EXPECT_EQ(w.mmoOpis->Bytes(), "");
    EXPECT_EQ(Unzip(project, "Nazwy.lst"), "Be  [2.0]\r\nA\r\n");
    // The removed step's script entry is gone while its description entry stays in the file.
    EXPECT_EQ(Unzip(project, key + ".sql"), std::nullopt);
    EXPECT_EQ(Unzip(project, DescriptionEntryName(key)), "opis C\r\n");

    // With none selected a new step goes to the end.
    AddStep(w, QStringLiteral("D"));
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Be  [2.0]", "2 A", "3 D"}));
    EXPECT_EQ(w.SelectedStep(), 2);
    EXPECT_EQ(w.lblNazwaSkryptu->text(), QStringLiteral("Skrypt aktualizacyjny \"D\""));
}

TEST_F(MainWindowJourney, StepListIsBrowsedFromTheKeyboard)
{
    // Checks the grey panes of an empty project, then arrows, Tab, clicks and Ctrl+Tab across a
    // list of three steps, and Ctrl+G in the script.
    auto& w = Open(project);
    // An empty project: grey panes and a word on how to begin.
    EXPECT_EQ(w.lblNazwaSkryptu->text(), QStringLiteral("Projekt nie ma kroków: \"Dodaj krok\" dodaje pierwszy."));
    for (TScriptEdit* pane : {w.mmoTekstSkryptu, w.mmoOpis, w.mmoKomentarz})
        EXPECT_FALSE(pane->isEnabled()) << pane->objectName().toStdString();
    for (const char* name : {"A", "B", "C"})
        AddStep(w, QString::fromLatin1(name));
    EXPECT_TRUE(w.mmoOpis->isEnabled());
    QListWidget* list = w.lbxKrokiAktualizacji;
    list->setCurrentRow(0);
    Reactivate(w);
    list->setFocus();
    // Waits for the focus to reach the list before keys are sent to it.
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return list->hasFocus(); }));

    // Arrows walk the steps and the focus stays in the list.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(w.SelectedStep(), 2);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(w.lblNazwaSkryptu->text(), QStringLiteral("Skrypt aktualizacyjny \"C\""));

    // Tab leaves the list for the buttons; Shift+Tab comes back.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.btnDodajKrok);
    QTest::keyClick(w.btnDodajKrok, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);

    // A click on a step goes on into its script.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(w.SelectedStep(), 0);
    EXPECT_TRUE(w.mmoTekstSkryptu->hasFocus());

    // Ctrl+Tab and Shift+Ctrl+Tab from the script pane.
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.SelectedStep(), 1);
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.SelectedStep(), 2) << "the last step stays";
    // Shift+Ctrl+Tab steps back one; neither key types a tab into the script.
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.SelectedStep(), 1);
    EXPECT_TRUE(w.mmoTekstSkryptu->hasFocus());
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "") << "no tab typed into the script";

    // Ctrl+G: the caret to the start of the line asked for.
    TypeText(w.mmoTekstSkryptu, QStringLiteral("a\nb\nc\nd"));
    w.LineAnswer = 3;
    QTest::keyClick(w.mmoTekstSkryptu, Qt::Key_G, Qt::ControlModifier);
    int line = -1, column = -1;
    w.mmoTekstSkryptu->getCursorPosition(&line, &column);
    // getCursorPosition counts from zero, so the third line reads as 2, with the caret at column
    // 0.
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(w.LineAsked, std::make_pair(4, 4)) << "asked from the caret's line, of four";
}

TEST_F(MainWindowJourney, ClosingAsksAndBatchRunsRefuse)
{
    // Tests close() with Confirm answering no, with unsaved text and a save box answered bYes, and
    // in a batch run.
    auto& w = Open(project);
    // A plain close asks through Confirm; answering mrNo keeps the window open.
    w.Answer = mrNo;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.Questions, (std::vector<std::string>{"Czy zako\xF1" "czy\xE6 prac\xEA z programem?"}));
    EXPECT_TRUE(w.isVisible());
    // With something typed the question is whether to save it; Tak closes,
    // and what was typed without leaving the pane is kept.
    AddStep(w, QStringLiteral("A"));
    TypeText(w.mmoTekstSkryptu, QStringLiteral("SELECT 1 FROM RDB$DATABASE;"));
    // The save question comes as a TfrmMessageBox box and is answered bYes, so Questions keeps its
    // single entry.
    WhenShown<TfrmMessageBox>([](TfrmMessageBox* box) { box->findChild<QPushButton*>(QStringLiteral("bYes"))->click(); });
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.Questions.size(), 1u);
    const std::string key = w.Core().Project().Steps.at(0).Key;
    // The text typed without leaving the pane is saved by the close.
    EXPECT_EQ(Unzip(project, key + ".sql"), "SELECT 1 FROM RDB$DATABASE;\r\n");

    auto& batch = Open(project);
    // In a batch run close() is refused without asking anything.
    batch.Batch = true;
    EXPECT_FALSE(batch.close());
    EXPECT_TRUE(batch.Questions.empty());
    batch.Batch = false;
}

TEST_F(MainWindowJourney, NewOpenAndSaveAsThroughTheFileMenu)
{
    // Ctrl+N starts an unnamed project, Ctrl+S asks a name for it, and Ctrl+O brings the first
    // project back.
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Stary"));
    // Leaving the pane stores the step "Stary" in the first project before the new one starts.
    ClickInto(w.mmoOpis);
    Shortcut(w, Qt::Key_N);
    EXPECT_EQ(w.lbxKrokiAktualizacji->count(), 0);
    // An unsaved new project shows "undefined-" in its caption and has no steps.
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("undefined-")));
    AddStep(w, QStringLiteral("Nowy"));
    TypeText(w.mmoTekstSkryptu, QStringLiteral("SELECT 2 FROM RDB$DATABASE;"));
    // Ctrl+S on a never-saved project asks for a name.
    const std::string saved = Path("nowy.upr");
    // The queued name answers the save dialog Ctrl+S opens for a project without a file.
    w.Files = {saved};
    Shortcut(w, Qt::Key_S);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("nowy.upr")));
    EXPECT_EQ(Unzip(saved, "Nazwy.lst"), "Nowy\r\n");
    EXPECT_EQ(Unzip(saved, w.Core().Project().Steps.at(0).Key + ".sql"), "SELECT 2 FROM RDB$DATABASE;\r\n");
    // Ctrl+O brings the first project back with its first step shown.
    w.Files = {project};
    // The queued first project answers the open dialog; it opens with its first step selected.
    Shortcut(w, Qt::Key_O);
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), (std::vector<std::string>{"1 Stary"}));
    EXPECT_EQ(w.SelectedStep(), 0);
}

TEST_F(MainWindowJourney, FailedRunShowsTheStepAndMarksTheLine)
{
    // A run that fails shows the failing step and marks its line.
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Dobry"));
    ClickInto(w.mmoOpis);
    w.lbxKrokiAktualizacji->setCurrentRow(0);
    // With row 0 selected the new step goes after it, at index 1.
    AddStep(w, QStringLiteral("Zepsuty"));
    // The bad statement is on the script's second line.
    TypeText(w.mmoTekstSkryptu, QStringLiteral("SET TERM ^ ;\nSET FOO^\n"));
    w.lbxKrokiAktualizacji->setCurrentRow(0);
    ASSERT_EQ(w.SelectedStep(), 0);
    // The question about the step's errors is answered Tak; every other
    // box of the run with its close box, and read.
    QStringList shown;
    {
        // The run's boxes are answered by the object until the block ends; bYes makes the run go
        // on despite the errors.
        TRunBoxes boxes("bYes");
        w.RunAll();
        shown = boxes.Shown;
    }
    // Three boxes: the error-count question, the parse error, and a third whose text is not
    // checked.
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Liczba błędów w kroku \"Zepsuty\": 1 (pierwszy w wierszu 2)")));
    shown.removeFirst();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Parse error w linii 2"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.SelectedStep(), 1);
    // The failing step is selected; its error line and the caret's line are both 2, counted from
    // one as in the box, unlike getCursorPosition.
    EXPECT_EQ(w.mmoTekstSkryptu->ErrorLine(), 2);
    EXPECT_EQ(w.mmoTekstSkryptu->Caret().Line, 2);
}

// The shown step is checked as it is typed: its bad line is signed in the
// pane with the finding as the tooltip and listed in the problems panel,
// which a save fills with the findings of the whole project; a double click
// on a row shows its step with the caret on its line.
TEST_F(MainWindowJourney, ProblemsAreSignedOnTheirLinesListedAndReachedFromThePanel)
{
    auto& w = Open(project);
    // A 20 ms delay makes the live check come soon after typing.
    w.Problems().Live().SetDelay(20);
    TScriptEdit* pane = w.mmoTekstSkryptu;
    AddStepTyped(w, QStringLiteral("Pierwszy"), QStringLiteral("$IFDEF BRAK;\nCOMMIT;\n$ENDIF;\n"));
    // "--" is no comment for the statement parser: the run would refuse this.
    AddStepTyped(w, QStringLiteral("Drugi"),
                 QStringLiteral("CONNECT 'x.fdb';\n-- nowa tabela\nCREATE TABLE T (ID INTEGER);\nCOMMIT;\n"));
    // Right after typing a check is still pending; the wait then lets it finish.
    EXPECT_FALSE(w.Problems().Live().Idle());
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return w.Problems().Live().Idle(); }));
    for (int line = 1; line <= 5; ++line)
        EXPECT_EQ(pane->LineNoteSigns(line), line == 2 ? 1 : 0) << line;
    EXPECT_TRUE(pane->LineNoteText(2).startsWith(QStringLiteral("Invalid statement: -- nowa tabela")))
        << pane->LineNoteText(2).toStdString();

    // Copies the panel's rows as (step, line, error); steps count from one here, so Drugi is 2.
    auto rows = [&] {
        std::vector<std::tuple<int, int, bool>> r;
        for (const auto& row : w.Problems().Panel().Model().Rows())
            r.emplace_back(row.Finding.Step, row.Finding.Line, row.Finding.Error);
        return r;
    };
    using Rows = std::vector<std::tuple<int, int, bool>>;
    // Before any save: the live results (Pierwszy's too, when its check
    // ended before Drugi was added).
    ASSERT_FALSE(rows().empty());
    EXPECT_EQ(rows().back(), (std::tuple<int, int, bool>{2, 2, true}));
    // The save replaces the live rows with the whole project's findings: Pierwszy's warning, then
    // Drugi's error.
    w.SaveProject();
    EXPECT_EQ(rows(), (Rows{{1, 1, false}, {2, 2, true}}));
    QTableView* table = w.Problems().Panel().Table;
    // Row 1 shows the step as in the list, its line and the finding's text.
    EXPECT_EQ(table->model()->index(1, 0).data().toString(), QStringLiteral("2 Drugi"));
    EXPECT_EQ(table->model()->index(1, 1).data().toInt(), 2);
    EXPECT_TRUE(table->model()->index(1, 2).data().toString().startsWith(QStringLiteral("Invalid statement")));
    EXPECT_EQ(w.Problems().Panel().Caption->text(), QStringLiteral("Problemy projektu: błędy 1, ostrzeżenia 1"));

    // Row 0 is selected first, so the double click has to move the selection to reach Drugi.
    w.lbxKrokiAktualizacji->setCurrentRow(0);
    ASSERT_EQ(w.SelectedStep(), 0);
    Reactivate(w);
    const QRect row = table->visualRect(table->model()->index(1, 2));
    // A double click as the window system delivers it: press, release, then the double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(w.SelectedStep(), 1);
    EXPECT_EQ(pane->Caret().Line, 2);
    EXPECT_TRUE(pane->hasFocus());

    // The item of the Skrypt menu hides and shows the panel.
    QAction* item = w.MenuAction(QStringLiteral("mnuiProblemy"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(w.Problems().Panel().isVisible());
    item->trigger();
    EXPECT_TRUE(w.Problems().Panel().isVisible());
}

// A result that arrives after another step is shown belongs to the text
// that was there: it is dropped, and the shown step keeps its own signs.
TEST_F(MainWindowJourney, ACheckOfAStepNoLongerShownIsDropped)
{
    auto& w = Open(project);
    // A 20 ms delay makes the live check come soon after typing.
    w.Problems().Live().SetDelay(20);
    TScriptEdit* pane = w.mmoTekstSkryptu;
    AddStepTyped(w, QStringLiteral("Dobry"), QStringLiteral("CONNECT 'x.fdb';\nCOMMIT;\nCOMMIT;\n"));
    AddStepTyped(w, QStringLiteral("Zepsuty"), QStringLiteral("CONNECT 'x.fdb';\nFOO;\nCOMMIT;\n"));
    // The check of Zepsuty's text is held back until Dobry is shown.
    QSemaphore gate;
    std::atomic<bool> first{true};
    // OnWorkerStart runs where the check starts; holding it keeps the result for Zepsuty's text
    // from arriving before Dobry is shown.
    w.Problems().Live().OnWorkerStart = [&] {
        if (first.exchange(false))
            gate.acquire();
    };
    // Starts the check of Zepsuty, the step shown now; the selection then moves to Dobry before
    // the gate opens.
    w.Problems().Live().CheckNow();
    w.lbxKrokiAktualizacji->setCurrentRow(0);
    gate.release();

    ASSERT_TRUE(krk_test::ProcessUntil([&] { return w.Problems().Live().Idle(); }));
    // At least one result was discarded for belonging to text no longer shown.
    EXPECT_GE(w.Problems().Live().Dropped(), 1);
    ASSERT_EQ(w.SelectedStep(), 0);
    // Dobry's four lines have no signs, so the late result left nothing on them.
    for (int line = 1; line <= 4; ++line)
        EXPECT_EQ(pane->LineNoteSigns(line), 0) << line;
    // Back on Zepsuty its own check signs its line again.
    w.lbxKrokiAktualizacji->setCurrentRow(1);
    ASSERT_TRUE(krk_test::ProcessUntil([&] { return w.Problems().Live().Idle(); }));
    EXPECT_EQ(pane->LineNoteSigns(2), 1);
}

// Every run command of a range with a step the check finds errors in asks
// first, No being the default; No runs nothing, and a range without errors
// runs without the question.
TEST_F(MainWindowJourney, ARunOfStepsWithErrorsAsksFirstAndNoRunsNothing)
{
    // Runs six commands against three steps with the question answered bNo, checking the text, the
    // default button and that nothing ran.
    auto& w = Open(project);
    AddStepTyped(w, QStringLiteral("Dobry"), QStringLiteral("COMMIT;\n"));
    AddStepTyped(w, QStringLiteral("Zepsuty"), QStringLiteral("COMMIT;\nFOO;\nBAR;\n"));
    AddStepTyped(w, QStringLiteral("Trzeci"), QStringLiteral("SET TERM ^ ;\nSET FOO^\n"));
    const QString both = QStringLiteral("Liczba błędów w uruchamianych krokach: 3 (kroki z błędami: 2, pierwszy w "
                                        "kroku \"Zepsuty\", wiersz 2).\nCzy mimo to uruchomić?");
    // The question for a range where Zepsuty is the only step with errors.
    const QString second = QStringLiteral("Liczba błędów w kroku \"Zepsuty\": 2 (pierwszy w wierszu 2).\n"
                                          "Czy mimo to uruchomić?");
    // Command is the menu item's object name, Selected the row chosen first. From row 1 "from
    // here" covers Zepsuty and Trzeci, while "to here" and step-by-step cover only Zepsuty; "to
    // here" from row 0 covers only Dobry, so nothing is asked.
    const struct {
        const char* Command;
        int Selected;
        QString Question; // empty: none asked
    } cases[] = {
        {"Uruchom1", 0, both},
        {"Uruchomodtegomiejsca1", 1, both},
        {"Uruchomdotegomiejsca1", 1, second},
        {"Wykonywaniekrokowe1", 1, second},
        {"Uruchomdotegomiejsca1", 0, {}},
        {"mnuiProba", 0, both},
    };
    for (const auto& c : cases) {
        w.lbxKrokiAktualizacji->setCurrentRow(c.Selected);
        // Answers the error-count question with bNo and rejects every other box.
        TRunBoxes boxes("bNo");
        w.MenuAction(QString::fromLatin1(c.Command))->trigger();
        if (c.Question.isEmpty()) {
            // Without errors in the range no box may begin with the error-count text.
            EXPECT_FALSE(!boxes.Shown.isEmpty() && boxes.Shown[0].startsWith(QStringLiteral("Liczba błędów")))
                << c.Command;
            continue;
        }
        ASSERT_EQ(boxes.Shown.size(), 1) << c.Command << ": " << boxes.Shown.join(QLatin1Char('|')).toStdString();
        // The box's CRLF line ends become LF before comparing with the expected text.
        EXPECT_EQ(boxes.Shown[0].replace(QStringLiteral("\r\n"), QStringLiteral("\n")), c.Question) << c.Command;
        EXPECT_TRUE(boxes.QuestionDefaultNo) << c.Command;
        // The runner records every declined run; the rehearsal item is excepted from that check.
        EXPECT_TRUE(w.Core().Runner().LastRun().Declined || std::string(c.Command) == "mnuiProba") << c.Command;
        // A declined run leaves the selection where it was.
        EXPECT_EQ(w.SelectedStep(), c.Selected) << c.Command << ": nothing ran, nothing moved on";
    }
}

// "Próba na kopii bazy" runs the steps on a copy of the database of the
// project's properties; its boxes say so, and the database keeps its rows.
TEST_F(MainWindowJourney, RehearsalFromTheMenuLeavesTheDatabaseAndMarksItsBoxes)
{
    // A database with an empty table T is made first, then closed.
    const std::string db = Path("baza.fdb");
    {
        TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + db + "'");
        TFbTransaction tr(&c);
        tr.Start();
        TFbStatement s(&c, &tr);
        // The statement is set up with named parameters turned off before its SQL.
        s.NamedParams = false;
        s.SetSQL("CREATE TABLE T (ID INTEGER)");
        s.Execute();
        tr.Commit();
        c.Disconnect();
    }
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Dobry"));
    // The script connects to another name, yet the rows must go to the copy of the properties
    // database.
    TypeText(w.mmoTekstSkryptu, QStringLiteral("CONNECT 'inna-nazwa.fdb';\nINSERT INTO T VALUES (1);\nCOMMIT;\n"));
    // Sets the database of the project's properties directly instead of through the properties
    // window.
    w.Core().EditedProject().DatabaseName = db;
    QStringList shown;
    // Records and rejects every modal box of the rehearsal, polling every 10 ms.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("lblMessageText")))
                shown << text->text();
            box->reject();
        }
    });
    boxes.start(10);
    w.MenuAction(QStringLiteral("mnuiProba"))->trigger();
    boxes.stop();
    ASSERT_FALSE(shown.isEmpty());
    // Every box of a rehearsal carries its prefix, and the last one reports the update ended.
    for (const QString& text : shown)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Próba na kopii bazy: "))) << text.toStdString();
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Próba na kopii bazy: Aktualizacja zakończona")))
        << shown.join(QLatin1Char('|')).toStdString();
    // The rehearsal ended with exit code 0 and one step completed.
    EXPECT_EQ(w.Core().LastRehearsal().ExitCode, 0);
    EXPECT_EQ(w.Core().LastRehearsal().Completed, 1);
    // The original database still holds no rows in T.
    TFbConnection c;
    c.DatabaseName = db;
    c.Connect();
    TFbTransaction tr(&c);
    tr.Start();
    TFbStatement s(&c, &tr);
    s.SetSQL("SELECT COUNT(*) FROM T");
    s.Execute();
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.Field(0), std::optional<std::string>("0"));
}

// With a database in the project's properties the step list shows what its
// history says of each step, and a run from the editor adds to it.
TEST_F(MainWindowJourney, StepListShowsTheHistoryOfThePropertiesDatabase)
{
    // An empty database that will hold the history.
    const std::string db = Path("historia.fdb");
    {
        TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + db + "'");
        c.Disconnect();
    }
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Pierwszy"));
    TypeText(w.mmoTekstSkryptu, QStringLiteral("CONNECT 'inna.fdb';\nCREATE TABLE A (ID INTEGER);\nCOMMIT;\n"));
    AddStep(w, QStringLiteral("Drugi"));
    TypeText(w.mmoTekstSkryptu, QStringLiteral("CONNECT 'inna.fdb';\nCREATE TABLE B (ID INTEGER);\nCOMMIT;\n"));
    AddStep(w, QStringLiteral("Trzeci"));
    TypeText(w.mmoTekstSkryptu, QStringLiteral("CONNECT 'inna.fdb';\nCREATE TABLE C (ID INTEGER);\nCOMMIT;\n"));
    // Saved so the digests computed below match the stored scripts.
    w.SaveProject();
    // The list texts without any history marks, for comparison later.
    const std::vector<std::string> plain = Items(w.lbxKrokiAktualizacji);

    // The first step applied by someone else, the second failed, the third
    // never run; Trzeci's script is changed after it was applied.
    {
        // History rows are written straight into the database: step 0 applied, step 1 failed with
        // code 3; the last argument, 2, appears in the tooltip as the line committed to.
        TStepHistory h;
        h.Open({db, "", "", ""});
        h.EnsureTables();
        const TUpdateProject& p = w.Core().Project();
        const std::vector<std::string> digests = ProjectDigests(p, w.Core().Zip());
        const std::string name = HistoryProjectName(p);
        const auto row = [&](int i, THistoryOutcome outcome, int code, const std::string& digest) {
            const TUpdateStep& step = p.Steps[static_cast<std::size_t>(i)];
            h.EndStep(h.BeginStep({name, step.Key, step.Name, digest}), outcome, code, 2);
        };
        row(0, THistoryOutcome::Applied, 0, digests[0]);
        row(1, THistoryOutcome::Failed, 3, digests[1]);
        // Another project: another name and another step key.
        h.BeginStep({"INNY", "P1", "x", digests[2]});
    }
    // The list shows no marks until the properties name this database.
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), plain) << "no database in the properties, no marks";

    // The properties window gets the database and the history box ticked, then OK.
    krk_test::WhenModalShown([db](QWidget* dialog) {
        auto* window = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(dialog);
        ASSERT_NE(window, nullptr);
        window->edDatabase->setText(QString::fromStdString(db));
        window->cbHistoria->setChecked(true);
        QTest::mouseClick(window->btnOK, Qt::LeftButton);
    });
    w.MenuAction(QStringLiteral("Waciwoci1"))->trigger();
    Reactivate(w);
    QListWidget* list = w.lbxKrokiAktualizacji;
    ASSERT_EQ(list->count(), 3);
    // An applied step gets a check mark prefix.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("\u2713 ") + FromCp1250(plain[0]));
    const QString tip = list->item(0)->toolTip();
    // The tooltip is matched with a pattern: a word, a time, the user@host of this machine, and a
    // part in parentheses.
    const QRegularExpression appliedTip(QStringLiteral("^Zastosowany \\S+ \\d{1,2}:\\d\\d:\\d\\d przez ") +
                                        QRegularExpression::escape(FromCp1250(OsUserName() + "@" + HostName())) +
                                        QStringLiteral(" \\(.+\\)$"));
    EXPECT_TRUE(appliedTip.match(tip).hasMatch()) << tip.toStdString();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("\u2717 ") + FromCp1250(plain[1]));
    EXPECT_TRUE(list->item(1)->toolTip().startsWith(QStringLiteral("Nieudany "))) << list->item(1)->toolTip().toStdString();
    EXPECT_TRUE(list->item(1)->toolTip().endsWith(QStringLiteral("kod wyjścia 3, zatwierdzony do wiersza 2")));
    // The failed step gets a cross, a tooltip with its exit code and committed line, and another
    // colour than the applied one.
    EXPECT_NE(list->item(1)->foreground().color(), list->item(0)->foreground().color());
    EXPECT_EQ(list->item(2)->text(), FromCp1250(plain[2])) << "another project's row is not this step's";
    EXPECT_TRUE(list->item(2)->toolTip().isEmpty());

    // A run from the second step on: both get their tick once it ends.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });
    boxes.start(10);
    list->setCurrentRow(1);
    // Running from row 1 runs Drugi and Trzeci; afterwards all three show as applied.
    w.RunFromSelected();
    boxes.stop();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->item(i)->text(), QStringLiteral("\u2713 ") + FromCp1250(plain[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(list->item(i)->toolTip().startsWith(QStringLiteral("Zastosowany "))) << i;
    }

    // A changed script shows once the list is read again after a run.
    list->setCurrentRow(0);
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QStringLiteral("-- x\n"));
    w.SaveProject();
    boxes.start(10);
    list->setCurrentRow(2);
    w.RunFromSelected();
    boxes.stop();
    // After the run the list is read again and Pierwszy shows "*" after its mark.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("\u2713* ") + FromCp1250(plain[0]));
    EXPECT_TRUE(list->item(0)->toolTip().startsWith(QStringLiteral("Zmieniony po zastosowaniu ")));
}

// A database that cannot be opened leaves the list unmarked, without a box.
TEST_F(MainWindowJourney, AnUnreadableHistoryDatabaseLeavesTheListUnmarked)
{
    auto& w = Open(project);
    AddStep(w, QStringLiteral("Pierwszy"));
    w.SaveProject();
    const std::vector<std::string> plain = Items(w.lbxKrokiAktualizacji);
    // Every modal box other than the properties window is rejected and noted; the properties
    // window itself is handled by the registered handler.
    bool boxShown = false;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&boxShown] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            box && !qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(box)) {
            boxShown = true;
            box->reject();
        }
    });
    boxes.start(10);
    krk_test::WhenModalShown([this](QWidget* dialog) {
        auto* window = qobject_cast<T_frmKrokownikWlasciwosciProjektu*>(dialog);
        ASSERT_NE(window, nullptr);
        // A database path that does not exist.
        window->edDatabase->setText(QString::fromStdString(Path("brak.fdb")));
        QTest::mouseClick(window->btnOK, Qt::LeftButton);
    });
    w.MenuAction(QStringLiteral("Waciwoci1"))->trigger();
    boxes.stop();
    EXPECT_FALSE(boxShown);
    // The list keeps its plain texts and no box came up; the failure is only named in PanelHint.
    EXPECT_EQ(Items(w.lbxKrokiAktualizacji), plain);
    EXPECT_TRUE(w.PanelHint->text().contains(QStringLiteral("Historia kroków: "))) << w.PanelHint->text().toStdString();
}

TEST_F(MainWindowJourney, ScrollBarToggles)
{
    // Clicks on bHorizontal change both the buttons and the script pane's scroll bars.
    auto& w = Open(project);
    EXPECT_TRUE(w.bVertical->isChecked());
    // At start vertical is checked and ScrollBars returns 2; the first click on bHorizontal
    // unchecks vertical and gives 1, the second gives 0.
    EXPECT_EQ(w.mmoTekstSkryptu->ScrollBars(), 2);
    QTest::mouseClick(w.bHorizontal, Qt::LeftButton);
    EXPECT_FALSE(w.bVertical->isChecked());
    EXPECT_EQ(w.mmoTekstSkryptu->ScrollBars(), 1);
    QTest::mouseClick(w.bHorizontal, Qt::LeftButton);
    EXPECT_EQ(w.mmoTekstSkryptu->ScrollBars(), 0);
}

TEST_F(MainWindowJourney, EveryMenuItemIsThereWithItsShortcut)
{
    // Each named menu item is looked up and checked for its shortcut and being enabled; then the
    // panes are checked for binding none of those keys.
    auto& w = Open(project);
    struct TItem {
        const char* name;
        QKeySequence key;
        bool enabled;
    };
    // Object name, expected shortcut (empty for none) and whether enabled; every entry here
    // expects the item enabled.
    const TItem items[] = {
        {"Nowyprojekt1", QKeySequence(Qt::CTRL | Qt::Key_N), true},
        {"Otwrzprojekt1", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {"Zapiszprojekt1", QKeySequence(Qt::CTRL | Qt::Key_S), true},
        {"mnuiZapiszJako", QKeySequence(), true},
        {"mnuiTemplate", QKeySequence(Qt::CTRL | Qt::Key_T), true},
        {"Wyjcie1", QKeySequence(Qt::CTRL | Qt::Key_Q), true},
        {"Uruchom1", QKeySequence(Qt::Key_F9), true},
        {"Uruchomodtegomiejsca1", QKeySequence(Qt::CTRL | Qt::Key_F9), true},
        {"Uruchomdotegomiejsca1", QKeySequence(Qt::CTRL | Qt::Key_F8), true},
        {"Wykonywaniekrokowe1", QKeySequence(Qt::Key_F8), true},
        {"mnuiProba", QKeySequence(), true},
        {"Wstawzpliku1", QKeySequence(Qt::Key_F4), true},
        {"Zastpplikiem1", QKeySequence(Qt::CTRL | Qt::Key_F4), true},
        {"Listaplikw1", QKeySequence(), true},
        {"Listaplikwzewntrznych1", QKeySequence(), true},
        {"mnuiUsunBaze", QKeySequence(), true},
        {"Waciwoci1", QKeySequence(Qt::CTRL | Qt::Key_P), true},
        {"mnuiZnajdz", QKeySequence(Qt::CTRL | Qt::Key_F), true},
        {"mnuiZnajdzNastepny", QKeySequence(Qt::Key_F3), true},
        {"mnuiZamien", QKeySequence(Qt::CTRL | Qt::Key_F3), true},
        {"mnuiWytnij", QKeySequence(), true},
        {"mnuiKopiuj", QKeySequence(), true},
        {"mnuiWklej", QKeySequence(), true},
        {"OProgramie1", QKeySequence(), true},
    };
    for (const TItem& item : items) {
        QAction* a = w.MenuAction(QString::fromLatin1(item.name));
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(a->shortcut(), item.key) << item.name;
        EXPECT_EQ(a->isEnabled(), item.enabled) << item.name;
    }
    // A pane with the focus leaves the menu's shortcuts to the menu (Scintilla
    // binds Ctrl+T, Ctrl+L and Ctrl+U itself).
    for (const char* pane : {"mmoTekstSkryptu", "mmoOpis", "mmoKomentarz"}) {
        auto* edit = w.findChild<krk::TScriptEdit*>(QString::fromLatin1(pane));
        ASSERT_NE(edit, nullptr) << pane;
        for (const TItem& item : items) {
            // Items without a shortcut have nothing to clash with.
            if (item.key.isEmpty())
                continue;
            // The first key of the sequence with its modifiers as one int, the form QsciCommand
            // keys compare with.
            const int key = item.key[0].toCombined();
            // Neither the main nor the alternate key of any standard Scintilla command may equal a
            // menu shortcut.
            for (QsciCommand* c : edit->standardCommands()->commands())
                EXPECT_TRUE(c->key() != key && c->alternateKey() != key) << pane << " keeps " << item.name;
        }
    }
}

// The language files are keyed on the items' object names: the table builds
// exactly these, each once, with its caption and shortcut, and nothing else.
TEST_F(MainWindowJourney, MenuTableBuildsEveryItemUnderItsLanguageKey)
{
    // Every row of MainMenuRows must build one object under its name: submenus as QMenu, items as
    // actions with the row's caption and key; the built menus must hold exactly the expected
    // names.
    auto& w = Open(project);
    // The expected object names of all items, the popup menus' included.
    const std::set<QString> keys = {
        "Nowyprojekt1", "Otwrzprojekt1", "Zapiszprojekt1", "mnuiZapiszJako", "mnuiTemplate", "Wyjcie1",
        "Uruchom1", "Uruchomodtegomiejsca1", "Uruchomdotegomiejsca1", "Wykonywaniekrokowe1", "mnuiProba",
        "Wstawzpliku1", "Zastpplikiem1", "Listaplikw1", "Listaplikwzewntrznych1", "mnuiProblemy", "mnuiUsunBaze",
        "Waciwoci1", "mnuiZnajdz", "mnuiZnajdzNastepny", "mnuiZamien", "mnuiWytnij", "mnuiKopiuj", "mnuiWklej", "OProgramie1",
        "Dodajkrok1", "Usukrok1", "Przesukrokwd1", "Przesukrokwgr1", "Zmiennazw1",
        "Wytnij1", "Kopiuj1", "Wklej1", "Znajd1", "Znajdnastpny1", "Zamie1",
        "mnuiIfDef", "mnuiIfNDef", "De1", "SprawdzeniewarunkowenegatywneIFNCHECK1", "mnuiEndIf",
        "BLOB1", "Infooblobie1", "UpperCase1", "mnuiLowerCase", "FirstCharUpper1", "oggleCase1",
        "Normalny1", "Linia1", "Blok1", "mnuiCofnij", "mnuiPonow", "mnuiZaznaczWszystko", "mnuiBarIfDef",
        "mnuiBarIfNDef", "mnuiBarIfCheck", "mnuiBarIfNCheck", "mnuiBarEndIf", "mnuiBarBlob", "mnuiBarInfoOBlobie",
        "mnuiBarUpperCase", "mnuiBarLowerCase", "mnuiBarTitleCase", "mnuiBarToggleCase", "mnuiBarNormalny",
        "mnuiBarLinia", "mnuiBarBlok"};
    std::set<QString> inTable;
    for (const TMenuRow& row : MainMenuRows()) {
        const QString name = QString::fromLatin1(row.Name);
        // Rows without a name are skipped.
        if (name.isEmpty())
            continue;
        const QList<QObject*> found = w.findChildren<QObject*>(name);
        // Each name occurs exactly once among the window's children.
        ASSERT_EQ(found.size(), 1) << row.Name;
        const bool checkable = row.Kind == TMenuRow::Choice || row.Kind == TMenuRow::Toggle;
        // A row that is neither an item nor checkable has to be a submenu.
        if (row.Kind != TMenuRow::Item && !checkable) {
            EXPECT_NE(qobject_cast<QMenu*>(found[0]), nullptr) << row.Name;
            continue;
        }
        inTable.insert(name);
        EXPECT_NE(row.Run, nullptr) << row.Name;
        auto* a = qobject_cast<QAction*>(found[0]);
        ASSERT_NE(a, nullptr) << row.Name;
        EXPECT_EQ(a->text(), QString::fromUtf8(row.Caption)) << row.Name;
        // A Key of 0 means no shortcut.
        EXPECT_EQ(a->shortcut(), row.Key ? QKeySequence(row.Key) : QKeySequence()) << row.Name;
        EXPECT_TRUE(a->isEnabled()) << row.Name;
        EXPECT_TRUE(a->statusTip().isEmpty()) << row.Name;
        // Only Choice and Toggle rows give checkable actions.
        EXPECT_EQ(a->isCheckable(), checkable) << row.Name;
    }
    EXPECT_EQ(inTable, keys);
    std::set<QString> built;
    // The actions found in the menu bar and both popups, unnamed ones left out, must be exactly
    // the expected set, so nothing unlisted was built.
    for (QWidget* menu : {static_cast<QWidget*>(w.MainMenu1), static_cast<QWidget*>(w.PopupMenu1),
                        static_cast<QWidget*>(w.PopupMenu2)})
        for (QAction* a : menu->findChildren<QAction*>())
            if (!a->objectName().isEmpty())
                built.insert(a->objectName());
    EXPECT_EQ(built, keys);
    // The "Normalny" choice starts checked in both menus.
    EXPECT_TRUE(w.MenuAction(QStringLiteral("Normalny1"))->isChecked());
    EXPECT_TRUE(w.MenuAction(QStringLiteral("mnuiBarNormalny"))->isChecked());
}

// Every command of the script pane's popup is in the menu bar too, with the
// same key shown; a key only shown leaves the pane's own key working.
TEST_F(MainWindowJourney, TheMenuBarHoldsEveryScriptCommandWithItsKey)
{
    // Compares the script pane's popup with the menu bar by caption, then checks undo, redo, case
    // change and the choice between the two menus.
    auto& w = Open(project);
    // Captions lose their "&" so the same caption matches in both menus.
    std::map<QString, QString> popup; // caption -> key
    for (QAction* a : w.PopupMenu2->findChildren<QAction*>())
        if (!a->objectName().isEmpty())
            popup[a->text().remove(QLatin1Char('&'))] = a->shortcut().toString();
    std::map<QString, QString> bar;
    for (QAction* a : w.MainMenu1->findChildren<QAction*>())
        if (!a->objectName().isEmpty())
            bar[a->text().remove(QLatin1Char('&'))] = a->shortcut().toString();
    for (const auto& [caption, key] : popup) {
        ASSERT_TRUE(bar.count(caption)) << caption.toStdString();
        // A popup item without a shortcut only needs its caption in the bar.
        if (!key.isEmpty())
            EXPECT_EQ(bar[caption], key) << caption.toStdString();
    }
    // These three are only in the menu bar.
    for (const char* caption : {"Cofnij", "Ponów", "Zaznacz wszystko"})
        EXPECT_TRUE(bar.count(QString::fromUtf8(caption))) << caption;
    EXPECT_EQ(bar[QStringLiteral("Cofnij")], QStringLiteral("Ctrl+Z"));

    // Ctrl+Z undoes in the pane with the focus; the menu's item in the script pane.
    AddStep(w, QStringLiteral("Cofanie"));
    ClickInto(w.mmoOpis);
    TypeText(w.mmoOpis, QStringLiteral("opis"));
    ClickInto(w.mmoTekstSkryptu);
    TypeText(w.mmoTekstSkryptu, QStringLiteral("abc"));
    ClickInto(w.mmoOpis);
    // Ctrl+Z undoes in the description pane, where the focus is, and leaves the script pane as it
    // was.
    QTest::keyClick(w.mmoOpis, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.mmoOpis->Bytes(), "");
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "abc");
    // The menu's undo and redo act on the script pane even with the focus in the description.
    w.MenuAction(QStringLiteral("mnuiCofnij"))->trigger();
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "");
    w.MenuAction(QStringLiteral("mnuiPonow"))->trigger();
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "abc");
    // The first upper-case command changes nothing; after select all the second makes the whole
    // script upper case.
    w.MenuAction(QStringLiteral("mnuiBarUpperCase"))->trigger();
    w.MenuAction(QStringLiteral("mnuiZaznaczWszystko"))->trigger();
    w.MenuAction(QStringLiteral("mnuiBarUpperCase"))->trigger();
    EXPECT_EQ(w.mmoTekstSkryptu->Bytes(), "ABC");
    // Choosing "Linia" in one menu checks it in the other as well.
    w.MenuAction(QStringLiteral("mnuiBarLinia"))->trigger();
    EXPECT_TRUE(w.MenuAction(QStringLiteral("Linia1"))->isChecked());
    EXPECT_TRUE(w.MenuAction(QStringLiteral("mnuiBarLinia"))->isChecked());
}

} // namespace

namespace {

// Every box of a run is closed and its text kept; a question that starts
// with ask is answered with the button named.
class TAllBoxes {
public:
    // Like TRunBoxes, but answers any box whose text starts with ask; with an empty ask every box
    // is rejected. For each box it also records whether bNo is visible and the default, and
    // whether the error sign is visible, so the three lists line up by index.
    TAllBoxes(QString ask = {}, const char* button = "bYes")
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, ask, button] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The message label is looked up and used directly, so each box answered here needs to
            // have one.
            Shown << box->findChild<QLabel*>(QStringLiteral("lblMessageText"))->text();
            auto* no = box->findChild<QPushButton*>(QStringLiteral("bNo"));
            DefaultNo << (no && no->isVisible() && no->isDefault());
            auto* errorSign = box->findChild<QLabel*>(QStringLiteral("imgError"));
            ErrorSign << (errorSign && errorSign->isVisible());
            // The named button is clicked only for a box starting with ask.
            if (!ask.isEmpty() && Shown.last().startsWith(ask))
                box->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            else
                box->reject();
        });
        // Polls every 10 ms until the object is destroyed.
        timer_.start(10);
    }
    // True when any recorded text starts with start.
    bool Any(const QString& start) const
    {
        return std::any_of(Shown.begin(), Shown.end(), [&](const QString& s) { return s.startsWith(start); });
    }
    // Box texts in the order they came up.
    QStringList Shown;
    // Per box: whether bNo was visible and the default.
    QList<bool> DefaultNo;
    // Per box: whether the error sign was visible.
    QList<bool> ErrorSign;

private:
    QTimer timer_;
};

// Opens the database, runs the query and returns the first column of the first row, or "" when
// there is no row or the value is null.
std::string Count(const std::string& db, const std::string& query)
{
    TFbConnection c;
    c.DatabaseName = db;
    c.Connect();
    TFbTransaction tr(&c);
    tr.Start();
    TFbStatement s(&c, &tr);
    s.SetSQL(query);
    s.Execute();
    return s.Fetch() ? s.Field(0).value_or("") : "";
}

// True when stat succeeds on the path.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// Deleting a database is offered only right after the run whose step made
// it failed in that step: never for a database earlier steps built on, and
// never by a rehearsal, whose copy is its own.
TEST_F(MainWindowJourney, OnlyAHalfMadeDatabaseIsOfferedForDeletion)
{
    // The first step creates this database; the second connects to it and fails on a missing
    // table.
    const std::string db = Path("sklep.fdb");
    auto& w = Open(project);
    AddStepTyped(w, QStringLiteral("Baza"),
                 QString::fromStdString("CREATE DATABASE '" + db + "';\nCREATE TABLE T (ID INTEGER);\nCOMMIT;\n"));
    AddStepTyped(w, QStringLiteral("Zepsuty"),
                 QString::fromStdString("CONNECT '" + db + "';\nINSERT INTO BRAK VALUES (1);\nCOMMIT;\n"));
    const QString deleteQuestion = QStringLiteral("Usunąć bazę");
    {
        // Every box is rejected; no delete question may come up, since the failing step did not
        // create the database.
        TAllBoxes boxes;
        w.RunAll();
        EXPECT_TRUE(boxes.Any(QStringLiteral("Execute error"))) << boxes.Shown.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(boxes.Any(deleteQuestion)) << boxes.Shown.join(QLatin1Char('|')).toStdString();
        // An error's box shows the error's sign, the run's summary the information's.
        for (int i = 0; i < boxes.Shown.size(); ++i)
            EXPECT_EQ(boxes.ErrorSign[i], boxes.Shown[i].startsWith(QStringLiteral("Execute error")))
                << boxes.Shown[i].toStdString();
    }
    ASSERT_TRUE(Exists(db));

    // The rehearsal's step 1 cannot create what exists: it fails there.
    w.Core().EditedProject().DatabaseName = db;
    {
        // Answers bYes to a delete question, so if one came up the database would be gone.
        TAllBoxes boxes(deleteQuestion, "bYes");
        w.MenuAction(QStringLiteral("mnuiProba"))->trigger();
        EXPECT_NE(w.Core().LastRehearsal().ExitCode, 0);
        EXPECT_FALSE(boxes.Any(deleteQuestion)) << boxes.Shown.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(boxes.Any(QStringLiteral("Próba na kopii bazy: Baza usunięta")));
    }
    EXPECT_TRUE(Exists(db));
    // The database still has its table T.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"), "1");
    ASSERT_FALSE(w.Core().LastRehearsal().Copy.Name.empty());
    // The copy's name is kept after the rehearsal, while the file itself is already removed.
    EXPECT_FALSE(Exists(w.Core().LastRehearsal().Copy.Name)) << "the rehearsal removes its copy itself";

    // A step that creates its database and then fails leaves it half-made:
    // that one is offered, No being the default.
    const std::string half = Path("polowa.fdb");
    // This step creates a new database and then fails in the same step.
    AddStepTyped(w, QStringLiteral("Pół"),
                 QString::fromStdString("CREATE DATABASE '" + half + "';\nINSERT INTO BRAK VALUES (1);\n"));
    {
        TAllBoxes boxes(deleteQuestion, "bYes");
        // Runs only the selected step, the one just added.
        w.RunSelectedStep();
        ASSERT_TRUE(boxes.Any(deleteQuestion + QString::fromStdString(" " + half))) << boxes.Shown.join(QLatin1Char('|')).toStdString();
        // The question reads the delete text, a space, the path and " ?", and bNo is its default;
        // bYes answers it.
        EXPECT_TRUE(boxes.DefaultNo[boxes.Shown.indexOf(deleteQuestion + QString::fromStdString(" " + half + " ?"))]);
    }
    // The half-made database is removed, the other one kept.
    EXPECT_FALSE(Exists(half));
    EXPECT_TRUE(Exists(db));
}

// The rehearsal starts at the selected step, and its item says so: on the
// database the first step created, the next increment can be rehearsed.
TEST_F(MainWindowJourney, TheRehearsalStartsAtTheSelectedStep)
{
    // The first step creates the database and a run makes it; then a second step inserts into it.
    const std::string db = Path("przyrost.fdb");
    auto& w = Open(project);
    AddStepTyped(w, QStringLiteral("Baza"),
                 QString::fromStdString("CREATE DATABASE '" + db + "';\nCREATE TABLE T (ID INTEGER);\nCOMMIT;\n"));
    {
        TAllBoxes boxes;
        w.RunAll();
    }
    ASSERT_TRUE(Exists(db));
    AddStepTyped(w, QStringLiteral("Przyrost"),
                 QString::fromStdString("CONNECT '" + db + "';\nINSERT INTO T VALUES (1);\nCOMMIT;\n"));
    // The new step is selected, at index 1.
    const int selected = w.SelectedStep();
    ASSERT_GT(selected, 0);
    QAction* rehearse = w.MenuAction(QStringLiteral("mnuiProba"));
    // The item's caption shows the step number counted from one, so index 1 reads as 2.
    EXPECT_EQ(rehearse->text(), QStringLiteral("Próba na kopii bazy od kroku %1").arg(selected + 1));
    {
        TAllBoxes boxes;
        rehearse->trigger();
        // The rehearsal began at the selected step and ended with exit code 0.
        EXPECT_EQ(w.Core().LastRehearsal().First, selected);
        EXPECT_EQ(w.Core().LastRehearsal().ExitCode, 0) << boxes.Shown.join(QLatin1Char('|')).toStdString();
    }
    // The insert went into the copy; the original table still has no rows.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM T"), "0") << "the original is untouched";
    w.lbxKrokiAktualizacji->setCurrentRow(0);
    // With the first step selected the caption has no step number.
    EXPECT_EQ(rehearse->text(), QStringLiteral("Próba na kopii bazy"));
}

// Closing the information window during a run asks first (No by default);
// Tak stops the run: the step's statement in progress is cancelled, what
// it did after its last COMMIT rolled back, and the message says so.
TEST_F(MainWindowJourney, ClosingTheInformationWindowStopsTheStepAndRollsItBack)
{
    const std::string db = Path("stop.fdb");
    {
        TFbConnection c;
        c.CreateDatabase("CREATE DATABASE '" + db + "'");
        c.Disconnect();
    }
    auto& w = Open(project);
    QString script = QString::fromStdString("CONNECT '" + db + "';\nCREATE TABLE A (ID INTEGER);\nCOMMIT;\n"
                                            "INSERT INTO A VALUES (0);\nCOMMIT;\n");
    for (int i = 1; i <= 3000; ++i)
        script += QStringLiteral("INSERT INTO A VALUES (%1);\n").arg(i);
    script += QStringLiteral("COMMIT;\n");
    AddStepTyped(w, QStringLiteral("Długi"), script);
    ClickInto(w.mmoOpis);

    const QString question = QStringLiteral("Trwa aktualizacja. Przerwać");
    // Answers the stop question with bYes and rejects every other box.
    TAllBoxes boxes(question, "bYes");
    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // After the step's second COMMIT (line 5), with inserts still to come.
        if (closed || w.Core().Script().CommittedToLine() < 5 || w.Informacja().bAbort->isHidden())
            return;
        closed = true;
        w.Informacja().close();
    });
    closer.start(1);
    w.RunAll();
    closer.stop();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(boxes.Any(question)) << boxes.Shown.join(QLatin1Char('|')).toStdString();
    // The index of the first box matching the question gives its DefaultNo entry, which must be
    // true.
    EXPECT_TRUE(boxes.DefaultNo[boxes.Shown.indexOf(QRegularExpression(QLatin1Char('^') + question + QStringLiteral(".*")))]);
    EXPECT_FALSE(boxes.Any(QStringLiteral("Execute error"))) << boxes.Shown.join(QLatin1Char('|')).toStdString();
    // The message names the step and the line committed to and counts no step as done.
    EXPECT_TRUE(boxes.Any(QStringLiteral("Aktualizacja przerwana w kroku \"Długi\": zatwierdzone do linii 5, reszta "
                                         "zmian kroku wycofana. Wykonano kroków: 0.")))
        << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.Core().Runner().LastRun().Outcome, TRunOutcome::Aborted);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM A"), "1");
}

