/*
 * Tests drive the external-files window against a real project archive kept in a temporary
 * directory. The file dialog is replaced by a queue of paths, and the archive's questions go
 * through a switchable UI that normally answers from a quiet fake. SetUp points the placement
 * directory and the archive at that directory, starts a new project and hands the archive to the
 * window. Each test then fills the list, clicks buttons and compares the list, the info label and
 * the archive contents. Tests read and set the shared counters quiet.Count, quiet.LastText,
 * quiet.Answer, window.Answers and window.Dialogs, and parameter tables cover the replace
 * question, refused changes and the chooser modes of ShowExternalFiles.
 */
#include "QtTestApp.h"

#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/frmMessageBox.h"
#include "editor/QtUi.h"
#include "project/ProjectArchive.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::WhenModalShown;

namespace {

// Host that reports editor mode and keeps each log line in Log instead of writing it anywhere.
class THost : public TArchiveHost {
public:
    bool EditorMode() const override { return true; }
    void WriteLog(const std::string& text) override { Log.push_back(text); }
    std::vector<std::string> Log;
};

// The archive's questions go to the quiet fake, or to the real message boxes
// while a test wants to click them.
class TSwitchUi : public TUiServices {
public:
    // Target is a pointer so a test can retarget it mid-test; the archive is built over this
    // object, so retargeting changes where its questions go without rebuilding the archive.
    explicit TSwitchUi(TUiServices& target) : Target(&target) {}
    int ShowMessageBox(const std::string& text, int kind, std::uint16_t buttons, int helpContext) override
    {
        return Target->ShowMessageBox(text, kind, buttons, helpContext);
    }
    void ShowInfoMessage(const std::string& text) override { Target->ShowInfoMessage(text); }
    void ProcessMessages() override { Target->ProcessMessages(); }
    TUiServices* Target;
};

// The window with the file dialog replaced by a queue of answers; an empty
// answer is a cancelled dialog.
class TScriptedWindow : public T_frmKrokownikPlikiZewnetrzne {
public:
    // Answers are taken front to back, one per dialog. Dialogs counts every call, including calls
    // made with the queue empty, so a test can tell "no dialog" from "cancelled dialog".
    std::deque<std::string> Answers;
    int Dialogs = 0;

protected:
    // Overriding the window's file chooser keeps the tests from opening a real modal file dialog.
    std::string ChooseFile() override
    {
        ++Dialogs;
        if (Answers.empty())
            return {};
        std::string path = Answers.front();
        Answers.pop_front();
        return path;
    }
};

// Converts a CP1250 string to QString through UTF-8, so the archive's CP1250 descriptions can be
// compared with label text.
QString Utf8(const std::string& cp1250)
{
    return QString::fromUtf8(Cp1250ToUtf8(cp1250));
}

class PlikiZewnetrzneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path below lives in the temporary directory, so setup stops here if it could not
        // be created.
        ASSERT_TRUE(dir.isValid());
        // PlacementDir is global state on SystemTools; it is saved here and restored in TearDown
        // so later tests see the old value.
        savedPlacementDir = SystemTools->PlacementDir;
        SystemTools->PlacementDir = dir.path().toStdString() + "/";
        archive.AppDir = dir.path().toStdString();
        // The project is created before the window gets the archive, so the window never sees an
        // archive without an open project.
        archive.NewProject();
        window.Zip = &archive;
    }
    void TearDown() override { SystemTools->PlacementDir = savedPlacementDir; }

    // Writes the content byte for byte ("wb" avoids newline translation) and returns the full
    // path. A failed open is a non-fatal failure, and the path is still returned, so the file is
    // then simply absent.
    std::string File(const std::string& name, const std::string& content)
    {
        std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // Keys are read from the UserRole data, not from the shown text, because the shown text can
    // carry more (in the chooser it starts with the key and ends with the source name).
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < window.lstNazwyPlikow->count(); ++i)
            out.push_back(window.lstNazwyPlikow->item(i)->data(Qt::UserRole).toByteArray().toStdString());
        return out;
    }

    // ClearAndSelect leaves exactly one row selected, and the window's selection handling updates
    // lblInfo from it.
    void Select(int row) { window.lstNazwyPlikow->setCurrentRow(row, QItemSelectionModel::ClearAndSelect); }

    // Counts exact matches among all entries, so a duplicate stored under the same name would show
    // as 2.
    int EntriesNamed(const std::string& name)
    {
        int n = 0;
        for (const auto& entry : archive.EntryNames("*.*"))
            n += entry == name;
        return n;
    }

    // Members are built in declaration order: the Qt application comes before any widget, quiet
    // before ui, and ui before the archive that is built over it. The window comes last and is
    // destroyed first.
    QApplication& app = QtApp(); // before the window
    QTemporaryDir dir;
    std::string savedPlacementDir;
    TQuietUi quiet;
    TSwitchUi ui{quiet};
    THost host;
    TUpdateProject project;
    TProjectArchive archive{project, host, ui};
    TScriptedWindow window;
};

TEST_F(PlikiZewnetrzneTest, WindowHasItsControlsCaptionsAndRowOfButtons)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pliki zewnętrzne dodane do projektu"));
    // Fixed sizes of the window and of each control are part of what the test checks.
    EXPECT_EQ(window.size(), QSize(439, 341));
    EXPECT_TRUE(window.StorageActive());

    struct Named {
        const char* name;
        const char* caption;
    };
    for (Named n : {Named{"Label1", "Lista plików zewnętrznych w projekcie"}, Named{"lblInfo", ""}}) {
        auto* label = window.findChild<QLabel*>(n.name);
        ASSERT_NE(label, nullptr) << n.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(n.caption)) << n.name;
    }
    auto* list = window.findChild<QListWidget*>("lstNazwyPlikow");
    ASSERT_EQ(list, window.lstNazwyPlikow);
    EXPECT_EQ(list->size(), QSize(433, 221));

    std::vector<QPushButton*> row;
    for (Named n : {Named{"bDodaj", "&Dodaj z pliku"}, Named{"bDodajZeSchowka", "Dodaj ze schowka"},
                    Named{"bUsun", "&Usuń"}, Named{"bZmien", "&Zmień"}}) {
        auto* b = window.findChild<QPushButton*>(n.name);
        ASSERT_NE(b, nullptr) << n.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(n.caption)) << n.name;
        EXPECT_EQ(b->size(), QSize(100, 24)) << n.name;
        EXPECT_GT(b->y(), list->geometry().bottom()) << n.name;
        row.push_back(b);
    }
    // Each button sits on the same row, 104 pixels right of the one before it; with 100-pixel
    // buttons that is a 4-pixel gap.
    for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_EQ(row[i]->y(), row[0]->y());
        EXPECT_EQ(row[i]->x(), row[i - 1]->x() + 104) << row[i]->objectName().toStdString();
    }
    EXPECT_GT(window.lblInfo->y(), list->geometry().bottom());
    EXPECT_LT(window.lblInfo->geometry().bottom(), row[0]->y());

    EXPECT_EQ(window.btnOK->text(), QStringLiteral("&Wstaw"));
    EXPECT_EQ(window.btnClose->text(), QStringLiteral("&Zamknij okno"));
    EXPECT_EQ(window.DlgOpen()->objectName(), QStringLiteral("dlgOpen"));
    EXPECT_EQ(window.DlgOpen()->nameFilters(), QStringList{QStringLiteral("Wszystkie pliki w sumie... (*)")});
    EXPECT_EQ(window.DlgOpen()->fileMode(), QFileDialog::ExistingFile);
}

// The clipboard button opens no dialog, asks nothing and stores nothing.
TEST_F(PlikiZewnetrzneTest, ClipboardButtonDoesNothing)
{
    window.FillFileList();
    window.bDodajZeSchowka->click();
    EXPECT_EQ(window.Dialogs, 0);
    EXPECT_EQ(quiet.Count, 0);
    EXPECT_TRUE(archive.ExternalFileKeys().empty());
}

// Files are added in the order c, a, b, and the list keeps that order rather than sorting. Entries
// that are not external files (.HASHtmp, .sql) stay out. No shown key contains ".txt", so keys do
// not carry the source name.
TEST_F(PlikiZewnetrzneTest, ListShowsKeysOnlyInArchiveOrder)
{
    std::vector<std::string> keys;
    for (const char* name : {"c.txt", "a.txt", "b.txt"})
        keys.push_back(archive.AddExternalFile(File(name, std::string("tre") + name)));
    // Entries that are not external files stay out of the list.
    archive.WriteEntry("Inny.HASHtmp", "x");
    archive.WriteEntry("Z.sql", "y");

    window.FillFileList();
    EXPECT_EQ(Listed(), keys);
    EXPECT_EQ(Listed(), archive.ExternalFileKeys());
    for (const std::string& text : Listed())
        EXPECT_EQ(text.find(".txt"), std::string::npos) << text;
    // FillFileList leaves no row selected.
    EXPECT_EQ(window.SelectedIndex(), -1);

    // A refill shows the project as it is now.
    archive.RemoveExternalFile(keys[1]);
    // The list is rebuilt from the archive, so the removed middle key disappears and the order of
    // the rest is kept.
    window.FillFileList();
    EXPECT_EQ(Listed(), (std::vector<std::string>{keys[0], keys[2]}));
}

TEST_F(PlikiZewnetrzneTest, AddFromFileStoresUnderDigestAndListsIt)
{
    std::string content = "raport;" + std::string(5000, 'r');
    window.FillFileList();
    window.Answers = {File("raport.fr3", content)};
    window.bDodaj->click();

    // The key is the digest of the content, and the source file name is kept as the Comment of the
    // key's .HASH entry.
    std::string key = Md5Key(content);
    EXPECT_EQ(Listed(), (std::vector<std::string>{key}));
    EXPECT_EQ(*archive.ReadExternalFile(key), content);
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, "raport.fr3");
    EXPECT_EQ(quiet.Count, 0);

    // A cancelled dialog changes nothing.
    window.bDodajClick();
    EXPECT_EQ(window.Dialogs, 2);
    EXPECT_EQ(Listed(), (std::vector<std::string>{key}));
    EXPECT_EQ(quiet.Count, 0);
}

TEST_F(PlikiZewnetrzneTest, FileThatCannotBeOpenedGivesBadNewsAndChangesNothing)
{
    // The path names a file that does not exist, so opening it fails.
    window.Answers = {dir.filePath("nie-ma-takiego.bin").toStdString()};
    window.bDodajClick();
    EXPECT_EQ(quiet.Count, 1);
    // rfind(prefix, 0) == 0 is a prefix test; the message is stored in CP1250, hence the
    // conversion of the expected text.
    EXPECT_EQ(quiet.LastText.rfind(Utf8ToCp1250("Bad news : nie udało się otworzyć pliku. Komunikat : \r\n"), 0), 0u)
        << quiet.LastText;
    EXPECT_EQ(window.lstNazwyPlikow->count(), 0);
    EXPECT_TRUE(archive.ExternalFileKeys().empty());
}

// answer is given to the replace question; comment is what the surviving .HASH entry must hold.
struct AddAgainCase {
    const char* label;
    int answer;
    const char* comment; // of the one entry left
};

// Lets gtest print the case by its label.
void PrintTo(const AddAgainCase& c, std::ostream* os)
{
    *os << c.label;
}

class AddAgainTable : public PlikiZewnetrzneTest, public ::testing::WithParamInterface<AddAgainCase> {};

// Two files with the same content give the same key, so the second add asks once whether to
// replace. Yes leaves the second file's name as the comment, No keeps the first, and neither
// leaves a .HASHtmp entry behind.
TEST_P(AddAgainTable, SameContentAddedTwiceLeavesOneEntry)
{
    const AddAgainCase& c = GetParam();
    std::string content = "ta sama tre\xB9\x9C\xE6";
    window.Answers = {File("pierwszy.dat", content), File("drugi.dat", content)};
    window.bDodajClick();
    // The answer is set only after the first add, which asks nothing, so Count ends at 1.
    quiet.Answer = c.answer;
    window.bDodajClick();

    std::string key = Md5Key(content);
    EXPECT_EQ(quiet.Count, 1);
    EXPECT_EQ(quiet.LastText, Utf8ToCp1250("Taki plik już dodano do projektu. Chcesz go zastąpić?"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{key}));
    EXPECT_EQ(EntriesNamed(key + ".HASH"), 1);
    EXPECT_EQ(EntriesNamed(key + ".HASHtmp"), 0);
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, c.comment);

    // The same holds after the project is read again from its file.
    std::string copy = dir.filePath("kopia.upr").toStdString();
    TProjectArchive::CopyFile(archive.FileName(), copy);
    archive.OpenProject(copy);
    window.FillFileList();
    EXPECT_EQ(Listed(), (std::vector<std::string>{key}));
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, c.comment);
}

// OK without a selection leaves the chooser open with ModalResult mrNone and a hint in lblInfo.
// Selecting row 0 and clicking OK again closes it, and ShowExternalFiles returns that key. The row
// text starts with the key and ends with the source name.
TEST_F(PlikiZewnetrzneTest, ChooserNamesTheSourcesAndInsertWithoutAChoiceStaysOpen)
{
    const std::string key = archive.AddExternalFile(File("logo.png", "png"));
    bool stayed = false;
    QString said, shown;
    WhenModalShown([&](QWidget* m) {
        auto* w = qobject_cast<T_frmKrokownikPlikiZewnetrzne*>(m);
        ASSERT_NE(w, nullptr);
        shown = w->lstNazwyPlikow->item(0)->text();
        w->lstNazwyPlikow->clearSelection();
        w->btnOK->click();
        // Read right after the first OK, before the second OK closes the window.
        stayed = w->isVisible() && w->ModalResult() == mrNone;
        said = w->lblInfo->text();
        w->lstNazwyPlikow->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        w->btnOK->click();
    });
    // The callback's final OK is what lets ShowExternalFiles return the key.
    EXPECT_EQ(T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(archive, true).toStdString(), key);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(said, QStringLiteral("Wybierz plik z listy, który ma być wstawiony."));
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(key))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("logo.png"))) << shown.toStdString();
}

// Each test instance is named after its case label.
INSTANTIATE_TEST_SUITE_P(Answers, AddAgainTable,
                         ::testing::Values(AddAgainCase{"YesReplaces", mrYes, "drugi.dat"},
                                           AddAgainCase{"NoKeepsTheFirst", mrNo, "pierwszy.dat"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlikiZewnetrzneTest, ClickShowsTheDescriptionOfTheSelectedKey)
{
    std::string content(4000, 'a');
    // A non-ASCII source name checks that the CP1250 description survives conversion into the
    // label.
    std::string big = archive.AddExternalFile(File("żółw.txt", content));
    std::string empty = archive.AddExternalFile(File("pusty.txt", ""));
    window.FillFileList();
    // Filling the list selects nothing, so the label stays empty.
    EXPECT_EQ(window.lblInfo->text(), QString());

    Select(0);
    QString described = window.lblInfo->text();
    EXPECT_EQ(described, Utf8(archive.DescribeExternalFile(big)));
    EXPECT_TRUE(described.startsWith(QStringLiteral("Source : żółw.txt; Size : 4000; Compr. Size : ")))
        << described.toStdString();

    Select(1);
    EXPECT_EQ(Listed()[1], empty);
    EXPECT_EQ(empty, "D41D8CD98F00B204E9800998ECF8427E");
    described = window.lblInfo->text();
    EXPECT_TRUE(described.startsWith(QStringLiteral("Source : pusty.txt; Size : 0; Compr. Size : ")))
        << described.toStdString();
    // An empty file reports a ratio of 100 percent; either decimal separator is accepted.
    EXPECT_TRUE(described.contains(QRegularExpression(QStringLiteral("; Ratio : 100[.,]00 %$"))))
        << described.toStdString();

    // A key whose entry went away meanwhile keeps the last description.
    archive.RemoveExternalFile(big);
    // Row 0 still shows the removed key because the list was not refilled; selecting it finds no
    // entry, and the label keeps the description of row 1.
    window.lstNazwyPlikow->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(window.lblInfo->text(), described);

    // With nothing selected the label is cleared.
    window.lstNazwyPlikow->clearSelection();
    EXPECT_EQ(window.lblInfo->text(), QString());
}

// Changing a file asks first and names the key in the question. On Yes the new content is stored
// under the same key. Because the entry is written anew it moves to the end: with keys a, b, c,
// changing b gives a, c, b. The selection follows the key, and the label shows the new source name
// and size.
TEST_F(PlikiZewnetrzneTest, ChangeKeepsTheKeyAndShowsTheNewFile)
{
    std::vector<std::string> keys;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        keys.push_back(archive.AddExternalFile(File(name, std::string("stara ") + name)));
    window.FillFileList();
    Select(1);

    quiet.Answer = mrYes;
    std::string fresh = "nowa tre\xB9\x9C\xE6, d\xB3u\xBFsza ni\xBF stara";
    window.Answers = {File("nowy.bin", fresh)};
    window.bZmien->click();

    EXPECT_EQ(quiet.Count, 1);
    EXPECT_EQ(quiet.LastText, Utf8ToCp1250("Chcesz zamienić plik \"" + keys[1] +
                                           "\" innym plikiem. Bieżący plik zostanie wysłany co najbliższego DEV "
                                           "NULL\r\nAr Ju Siur?"));
    // The key stays; stored anew, it is the last entry now.
    EXPECT_EQ(Listed(), archive.ExternalFileKeys());
    EXPECT_EQ(Listed(), (std::vector<std::string>{keys[0], keys[2], keys[1]}));
    EXPECT_EQ(window.SelectedKey().toStdString(), keys[1]);
    EXPECT_EQ(*archive.ReadExternalFile(keys[1]), fresh);
    EXPECT_TRUE(window.lblInfo->text().startsWith(
        QStringLiteral("Source : nowy.bin; Size : %1; ").arg(fresh.size())))
        << window.lblInfo->text().toStdString();
}

// select says whether row 0 is selected first; dialogs and boxes are the expected counts of file
// choosers and questions.
struct ChangeRefusedCase {
    const char* label;
    int answer;
    bool select;
    int dialogs;
    int boxes;
};

void PrintTo(const ChangeRefusedCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChangeRefusedTable : public PlikiZewnetrzneTest, public ::testing::WithParamInterface<ChangeRefusedCase> {};

// Every refusal leaves both the content and the comment of the stored entry as they were.
TEST_P(ChangeRefusedTable, ContentStays)
{
    const ChangeRefusedCase& c = GetParam();
    std::string key = archive.AddExternalFile(File("a.txt", "stara"));
    window.FillFileList();
    if (c.select)
        Select(0);
    quiet.Answer = c.answer;
    // An empty queue makes any chooser that opens return a cancel.
    window.Answers = {}; // a dialog, if shown, is cancelled
    window.bZmienClick();
    EXPECT_EQ(window.Dialogs, c.dialogs);
    EXPECT_EQ(quiet.Count, c.boxes);
    EXPECT_EQ(*archive.ReadExternalFile(key), "stara");
    EXPECT_EQ(archive.FindEntry(key + ".HASH")->Comment, "a.txt");
}

// The counts show the order: no selection stops before the question, No stops before the dialog,
// and a cancelled dialog comes after a Yes.
INSTANTIATE_TEST_SUITE_P(Refusals, ChangeRefusedTable,
                         ::testing::Values(ChangeRefusedCase{"NothingSelected", mrYes, false, 0, 0},
                                           ChangeRefusedCase{"AnsweredNo", mrNo, true, 0, 1},
                                           ChangeRefusedCase{"DialogCancelled", mrYes, true, 1, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

// Removal asks through a real message box. No keeps both keys; Yes removes the entry with its
// .HASH, clears the selection and empties the label.
TEST_F(PlikiZewnetrzneTest, RemoveAsksInTheMessageBox)
{
    std::string first = archive.AddExternalFile(File("a.txt", "a"));
    std::string second = archive.AddExternalFile(File("b.txt", "b"));
    window.FillFileList();

    // Nothing selected: no question.
    window.bUsunClick();
    EXPECT_EQ(quiet.Count, 0);

    ui.Target = &QtUi();
    QString question;
    // The pointer to member picks which button of the next modal box gets clicked, and the box
    // text is recorded in question.
    auto answer = [&question](QPushButton* TfrmMessageBox::*button) {
        WhenModalShown([&question, button](QWidget* m) {
            auto* box = qobject_cast<TfrmMessageBox*>(m);
            ASSERT_NE(box, nullptr);
            question = box->lblMessageText->text();
            (box->*button)->click();
        });
    };

    Select(0);
    answer(&TfrmMessageBox::bNo);
    window.bUsun->click();
    EXPECT_EQ(question, QStringLiteral("Ar Ju Siur?"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{first, second}));

    answer(&TfrmMessageBox::bYes);
    window.bUsun->click();
    // Questions go back to the quiet fake once the last real box has been answered.
    ui.Target = &quiet;
    EXPECT_EQ(Listed(), (std::vector<std::string>{second}));
    EXPECT_FALSE(archive.FindEntry(first + ".HASH"));
    EXPECT_EQ(window.SelectedIndex(), -1);
    EXPECT_EQ(window.lblInfo->text(), QString());
}

// choose is passed to ShowExternalFiles. then names the button clicked if the window is still open
// after the double click. closedByDoubleClick expects ModalResult to be set already. answersKey
// expects the second key back.
struct ModeCase {
    const char* label;
    bool choose;
    bool select;      // the second key
    bool doubleClick;
    const char* then; // "OK" or "Close" when the window is still open
    bool okShown;
    bool closedByDoubleClick;
    bool answersKey;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.label;
}

class ModeTable : public PlikiZewnetrzneTest, public ::testing::WithParamInterface<ModeCase> {};

// In choose mode, a double click with the second row selected closes the window with that key. In
// list mode the OK button is hidden and a double click does nothing. Close always returns an empty
// string.
TEST_P(ModeTable, ShowExternalFilesAnswersTheChosenKey)
{
    const ModeCase& c = GetParam();
    std::string first = archive.AddExternalFile(File("a.txt", "a"));
    std::string second = archive.AddExternalFile(File("b.txt", "b"));

    bool okShown = false, stillOpen = true;
    std::vector<std::string> shownKeys;
    WhenModalShown([&](QWidget* m) {
        auto* w = qobject_cast<T_frmKrokownikPlikiZewnetrzne*>(m);
        ASSERT_NE(w, nullptr);
        okShown = w->btnOK->isVisible();
        for (int i = 0; i < w->lstNazwyPlikow->count(); ++i)
            shownKeys.push_back(w->lstNazwyPlikow->item(i)->data(Qt::UserRole).toByteArray().toStdString());
        if (c.select)
            w->lstNazwyPlikow->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
        if (c.doubleClick)
            emit w->lstNazwyPlikow->itemDoubleClicked(w->lstNazwyPlikow->item(1));
        // Read before the fallback click, so it reflects only what the double click did.
        stillOpen = w->ModalResult() == mrNone;
        if (stillOpen)
            (std::string(c.then) == "OK" ? w->btnOK : w->btnClose)->click();
    });
    QString key = T_frmKrokownikPlikiZewnetrzne::ShowExternalFiles(archive, c.choose);

    EXPECT_EQ(shownKeys, (std::vector<std::string>{first, second}));
    EXPECT_EQ(okShown, c.okShown);
    EXPECT_EQ(!stillOpen, c.closedByDoubleClick);
    EXPECT_EQ(key.toStdString(), c.answersKey ? second : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTable,
    ::testing::Values(ModeCase{"ChooseDoubleClickAnswersOK", true, true, true, "", true, true, true},
                      ModeCase{"ChooseDoubleClickWithoutSelection", true, false, true, "Close", true, false, false},
                      ModeCase{"ChooseInsertButton", true, true, false, "OK", true, false, true},
                      ModeCase{"ChooseCloseButton", true, true, false, "Close", true, false, false},
                      ModeCase{"ListDoubleClickDoesNothing", false, true, true, "Close", false, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
