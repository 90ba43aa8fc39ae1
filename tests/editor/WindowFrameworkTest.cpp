/*
 * Checks the editor's window base classes under a shared Qt test application: the window name
 * built from a component name and a CRC-32/BZIP2 checksum, the button, hint and gauge panels,
 * modal results, focus colouring, placement storage, the window registry and the route an error
 * takes through the open windows. Most tests go through the FrameTest fixture, which makes sure
 * the application object exists before any widget is built. Modal windows are ended by callbacks
 * handed to WhenModalShown, which get the shown window and click or close it, so each ShowModal
 * call returns the result that callback chose. Placement tests point SystemTools->PlacementDir at
 * a temporary folder and put the old value back at the end.
 */
#include "QtTestApp.h"

#include "editor/KrkApplication.h"
#include "editor/frmAncestorModal.h"
#include "editor/frmInformacja.h"
#include "editor/KrokownikAbout.h"
#include "editor/frmMessageBox.h"
#include "support/Crc32Bzip2.h"
#include "support/IniFile.h"
#include "support/SystemTools.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::WhenModalShown;

namespace {

TEST(WindowName, Crc32Bzip2CheckValue)
{
    // The nine digits are the usual check input for CRC variants, and the empty string pins the
    // result when no byte is fed in.
    EXPECT_EQ(Crc32Bzip2("123456789"), 0xFC891918u);
    EXPECT_EQ(Crc32Bzip2(""), 0x00000000u);
}

// One row of the window name table: label names the generated test, component is the input and
// expected the whole resulting name.
struct NameCase {
    const char* label;
    const char* component;
    const char* expected;
};

// gtest prints a parameter through this overload, so failure output shows only the short label and
// not the raw pointers.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class WindowNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowNameTable, CharactersTwoToFourAndReversedCrc)
{
    // The name is characters two to four of the component followed by the CRC in hex, read byte by
    // byte from the low end: for "123456789" that is "234" and fc 89 19 18 taken as 18 19 89 fc,
    // giving "234181989fc".
    EXPECT_EQ(WindowNameOf(QString::fromUtf8(GetParam().component)).toStdString(), GetParam().expected);
}

// The lambda names each instance after its label, so the tests appear as
// Names/WindowNameTable.../FindWindow and .../CheckText.
INSTANTIATE_TEST_SUITE_P(Names, WindowNameTable,
                         ::testing::Values(NameCase{"FindWindow", "_dlgFind", "dlg8851b5a3"},
                                           // CRC fc891918 written with its bytes reversed
                                           NameCase{"CheckText", "123456789", "234181989fc"}),
                         [](const auto& info) { return std::string(info.param.label); });

class FrameTest : public ::testing::Test {
protected:
    // Every widget needs the application object, so it is created or reused before any test body
    // runs.
    void SetUp() override { QtApp(); }
};

TEST_F(FrameTest, ShownWindowShowsItsNameAndKeepsNoPlacement)
{
    QTemporaryDir dir;
    std::string savedDir = SystemTools->PlacementDir;
    SystemTools->PlacementDir = QDir(dir.path()).filePath("").toStdString() + "/";

    T_frmAncestor w("_dlgFind");
    EXPECT_EQ(w.NazwaOkna(), "dlg8851b5a3");
    // Storage is off until SetStorageActive(true), so the SavePlacement below must leave no file
    // behind.
    EXPECT_FALSE(w.StorageActive());
    w.show();
    // The name panel shows the name with one leading space.
    EXPECT_EQ(w._PanelNazwaOkna->text(), " dlg8851b5a3");
    // A plain window starts with OK and Close as its visible buttons.
    EXPECT_EQ(w.VisibleButtons(), unsigned(bOK | bAnuluj));
    w.SavePlacement();
    w.hide();
    EXPECT_FALSE(QFile::exists(T_frmAncestor::PlacementFileName()));

    SystemTools->PlacementDir = savedDir;
}

TEST_F(FrameTest, ClosedWindowIsFreedButTheMainWindowStays)
{
    // The unique_ptr owns a main form only when this test had to create one, so an existing main
    // form is left to its owner.
    std::unique_ptr<T_frmAncestor> main;
    if (!T_frmAncestor::MainForm())
        main = std::make_unique<T_frmAncestor>("_frmKrokownikMain");
    T_frmAncestor* mainForm = T_frmAncestor::MainForm();
    ASSERT_NE(mainForm, nullptr);

    // QPointer turns null when the object is deleted, which is how the test sees that closing
    // freed the dialog.
    QPointer<T_frmAncestor> dialog = new T_frmAncestor("_dlgReplace");
    EXPECT_FALSE(dialog->IsMainForm());
    dialog->show();
    dialog->close();
    // Runs the pending deleteLater deletions now instead of waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    QPointer<T_frmAncestor> stays = mainForm;
    mainForm->show();
    mainForm->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing the main form must not free it, unlike the dialog above.
    EXPECT_FALSE(stays.isNull());
}

struct ButtonsCase {
    const char* label;
    unsigned buttons;
    // Expected maximumWidth of each panel; 0 means the panel takes no room.
    int ok, close, apply, help, left, right;
};

void PrintTo(const ButtonsCase& c, std::ostream* os)
{
    *os << c.label;
}

class VisibleButtonsTable : public FrameTest, public ::testing::WithParamInterface<ButtonsCase> {};

// Each visible button adds 93 to its panel, and the side panels sum their buttons: Apply and Help
// fill the left one, OK and Close the right, so "All" gives 186 on both sides and "ApplyOnly" 93
// on the left and 0 on the right.
TEST_P(VisibleButtonsTable, PanelWidthsFollowTheSet)
{
    const ButtonsCase& c = GetParam();
    T_frmAncestor w("_frmTest");
    w.SetVisibleButtons(c.buttons);
    EXPECT_EQ(w.VisibleButtons(), c.buttons);
    EXPECT_EQ(w.PanelOK->maximumWidth(), c.ok);
    EXPECT_EQ(w.PanelClose->maximumWidth(), c.close);
    EXPECT_EQ(w.PanelZastosuj->maximumWidth(), c.apply);
    EXPECT_EQ(w.PanelPomoc->maximumWidth(), c.help);
    EXPECT_EQ(w.PanelLewy->maximumWidth(), c.left);
    EXPECT_EQ(w.PanelPrawy->maximumWidth(), c.right);
    // Buttons left out of the set must also be disabled, not only hidden, so their shortcuts
    // cannot fire.
    EXPECT_EQ(w.btnOK->isEnabled(), (c.buttons & bOK) != 0);
    EXPECT_EQ(w.btnClose->isEnabled(), (c.buttons & bAnuluj) != 0);
    EXPECT_EQ(w.btnZastosuj->isEnabled(), (c.buttons & bZastosuj) != 0);
    EXPECT_EQ(w.btnPomoc->isEnabled(), (c.buttons & bPomoc) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, VisibleButtonsTable,
    ::testing::Values(ButtonsCase{"CloseOnly", bAnuluj, 0, 93, 0, 0, 0, 93},
                      ButtonsCase{"OkAndClose", bOK | bAnuluj, 93, 93, 0, 0, 0, 186},
                      ButtonsCase{"All", bOK | bAnuluj | bZastosuj | bPomoc, 93, 93, 93, 93, 186, 186},
                      ButtonsCase{"ApplyOnly", bZastosuj, 0, 0, 93, 0, 93, 0},
                      ButtonsCase{"None", 0, 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FrameTest, GaugeShowsCaptionWithPercentageAndHidesAtZero)
{
    T_frmAncestor w("_frmTest");
    w.show();
    // Value and caption are set separately; the text below joins them as "caption (n%)".
    w.SetGaugeValue(42);
    w.SetGaugeString("Kopiowanie");
    EXPECT_TRUE(w.Gauge->isVisible());
    EXPECT_EQ(w.Gauge->text(), "Kopiowanie (42%)");
    EXPECT_EQ(w.GaugeString(), "Kopiowanie");
    // A value of zero hides the gauge entirely.
    w.SetGaugeValue(0);
    EXPECT_FALSE(w.Gauge->isVisible());
    // Values past 100 are clamped, so 150 reads back as 100.
    w.SetGaugeValue(150);
    EXPECT_EQ(w.GaugeValue(), 100);
}

TEST_F(FrameTest, HintPanelShowsTheApplicationHint)
{
    // Two windows show that the hint reaches every open window, not only the newest one.
    T_frmAncestor older("_frmStarszy");
    T_frmAncestor newer("_frmNowszy");
    HandleAppHint("Zapisuje projekt");
    EXPECT_EQ(older.PanelHint->text(), " Zapisuje projekt");
    EXPECT_EQ(newer.PanelHint->text(), " Zapisuje projekt");
    // An empty hint clears the panel instead of keeping the last text.
    HandleAppHint("");
    EXPECT_EQ(newer.PanelHint->text(), "");

    // The control under the mouse gives its status tip, or its parent's.
    auto* button = new QPushButton("Dodaj", newer.Client());
    button->setStatusTip("Dodaje krok aktualizacji");
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    // The tip set on a control in the newer window also appears in the older one, so control hints
    // go to all windows like application hints.
    EXPECT_EQ(older.PanelHint->text(), " Dodaje krok aktualizacji");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    // Leaving the control clears the hint again.
    EXPECT_EQ(newer.PanelHint->text(), "");
}

TEST_F(FrameTest, ModalWindowShowsOkAndCloseAndReturnsTheirResults)
{
    T_frmAncestorModal w("_dlgModalny");
    // A modal window adds Help to OK and Close, yet its left panel stays hidden.
    EXPECT_EQ(w.VisibleButtons(), unsigned(bOK | bAnuluj | bPomoc));
    EXPECT_TRUE(w.PanelLewy->isHidden());
    // OK has the initial focus, so Enter and Space act on it at once.
    EXPECT_EQ(w.ActiveControl(), w.btnOK);

    WhenModalShown([&](QWidget* m) {
        EXPECT_EQ(m, &w);
        w.btnOK->click();
    });
    // OK ends the modal loop with mrOk and hides the window.
    EXPECT_EQ(w.ShowModal(), mrOk);
    EXPECT_FALSE(w.isVisible());

    WhenModalShown([&](QWidget*) { w.btnClose->click(); });
    EXPECT_EQ(w.ShowModal(), mrCancel);

    // Closing the window any other way counts as Cancel.
    WhenModalShown([&](QWidget*) { w.close(); });
    EXPECT_EQ(w.ShowModal(), mrCancel);

    // Enter presses the default button, OK.
    WhenModalShown([&](QWidget* m) {
        // The key goes to the window itself, not to a button, so the default button has to pick it
        // up.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m, &key);
    });
    EXPECT_EQ(w.ShowModal(), mrOk);
}

TEST_F(FrameTest, EndingApplicationClosesTheModalWindowWithCancel)
{
    // Leaving the event loops cannot be undone in this process: checked in a
    // child, started afresh as the application object runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, whose exit code is 0 only when ShowModal returned
    // mrCancel and left the window hidden.
    EXPECT_EXIT(
        {
            T_frmAncestorModal w("_dlgModalny");
            WhenModalShown([](QWidget*) { QCoreApplication::exit(0); });
            const int result = w.ShowModal();
            std::exit(result == mrCancel && !w.isVisible() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameTest, AboutWindowShowsTheVersionAndClosesWithEitherButton)
{
    T_frmKrokownikAbout about;
    EXPECT_EQ(about.windowTitle(), "O programie");
    EXPECT_EQ(about.lblWersjaOpis->text(), "Krokownik wersja");
    // The version label must match the text SystemTools holds, so the two never drift apart.
    EXPECT_EQ(about.lblWersja->text().toStdString(), SystemTools->VersionText);
    EXPECT_TRUE(about.mmoUwaga->toPlainText().startsWith("UWAGA!!!"));
    EXPECT_EQ(about.btnClose->text(), "&Zamknij okno");
    WhenModalShown([&](QWidget*) { about.btnClose->click(); });
    // Close answers mrCancel and OK answers mrOk; both end the modal loop.
    EXPECT_EQ(about.ShowModal(), mrCancel);
    WhenModalShown([&](QWidget*) { about.btnOK->click(); });
    EXPECT_EQ(about.ShowModal(), mrOk);
}

TEST_F(FrameTest, FocusedEditGetsTheFocusColour)
{
    T_frmAncestor w("_frmEdycja");
    auto* edit = new QLineEdit(w.Client());
    w.show();
    const QColor before = edit->palette().color(QPalette::Base);
    // The offscreen platform activates no window, so the focus changes are sent directly.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(edit, &in);
    // While focused, the edit's base colour becomes this fixed highlight.
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(218, 233, 243));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
    // Losing focus gives back exactly the colour it had before.
    EXPECT_EQ(edit->palette().color(QPalette::Base), before);

    QLineEdit loose; // not in a base window: left alone
    const QColor looseBefore = loose.palette().color(QPalette::Base);
    // The same focus event sent to a stand-alone edit must change nothing.
    QCoreApplication::sendEvent(&loose, &in);
    EXPECT_EQ(loose.palette().color(QPalette::Base), looseBefore);
}

TEST_F(FrameTest, PlacementRoundTripThroughTheFileNamedAfterTheProgram)
{
    QTemporaryDir dir;
    std::string savedDir = SystemTools->PlacementDir;
    SystemTools->PlacementDir = dir.path().toStdString() + "/";
    const QString file = T_frmAncestor::PlacementFileName();
    // The file is named after the application title, so every window of the program shares it, one
    // section each.
    EXPECT_EQ(file, dir.path() + "/" + ApplicationTitleText() + ".placement");

    {
        T_frmAncestorModal w("_dlgPodajNazwe");
        // Without switching storage on, nothing would be written, as the first test shows.
        w.SetStorageActive(true);
        w.show();
        w.move(40, 50);
        w.resize(300, 222);
        w.SavePlacement();
        w.hide();
    }
    ASSERT_TRUE(QFile::exists(file));
    TMemIniFile ini(file.toStdString());
    // The section is the window name, as "dlg8851b5a3" is for "_dlgFind", so renaming a component
    // moves its stored placement.
    const std::string section = WindowNameOf("_dlgPodajNazwe").toStdString();
    EXPECT_EQ(ini.ReadInteger(section, "Width", 0), 300);
    EXPECT_EQ(ini.ReadInteger(section, "Height", 0), 222);

    // A fresh window of the same name reads size and position back when shown.
    T_frmAncestorModal again("_dlgPodajNazwe");
    again.SetStorageActive(true);
    again.show();
    EXPECT_EQ(again.size(), QSize(300, 222));
    EXPECT_EQ(again.pos(), QPoint(40, 50));
    again.hide();

    SystemTools->PlacementDir = savedDir;
}

TEST_F(FrameTest, PlacementDoesNotCreepAndComesBackOnTheScreen)
{
    QTemporaryDir dir;
    std::string savedDir = SystemTools->PlacementDir;
    SystemTools->PlacementDir = dir.path().toStdString() + "/";
    // Each round builds a new window, lets the events of showing it run, applies the action,
    // records the geometry and closes it.
    auto round = [](const std::function<void(QWidget&)>& act) {
        T_frmAncestorModal w("_frmKrokownikWlasciwosciProjektu");
        w.SetStorageActive(true);
        w.show();
        QCoreApplication::processEvents();
        act(w);
        const QRect shown = w.geometry();
        // No SavePlacement is called in a round, so the rounds only agree if closing stores the
        // placement.
        w.close();
        return shown;
    };
    const QRect first = round([](QWidget& w) { w.move(120, 322); });
    // Five reopenings must give exactly the first geometry; any offset added on saving or
    // restoring, such as a frame margin, would pile up round after round.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(round([](QWidget&) {}), first) << "round " << i;

    // A placement above the screen (the title bar out of reach) or beyond it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QPoint far : {QPoint(100, -400), QPoint(screen.right() + 500, 100), QPoint(-5000, -5000)}) {
        // One round stores the far placement and the next reads it back.
        round([far](QWidget& w) { w.move(far); });
        const QRect back = round([](QWidget&) {});
        EXPECT_TRUE(screen.contains(back)) << far.x() << "," << far.y();
        // At least 20 pixels below the top of the usable area, so the title bar stays within
        // reach.
        EXPECT_GE(back.top(), screen.top() + 20) << "room for the title bar";
    }
    SystemTools->PlacementDir = savedDir;
}

TEST_F(FrameTest, UnwritablePlacementFileIsLostSilently)
{
    std::string savedDir = SystemTools->PlacementDir;
    // A folder under /proc cannot be created, so writing the placement file must fail.
    SystemTools->PlacementDir = "/proc/krokownik-no-such-folder/";
    T_frmAncestor w("_frmBezMiejsca");
    w.SetStorageActive(true);
    w.show();
    // The failure is swallowed inside SavePlacement and never reaches the caller.
    EXPECT_NO_THROW(w.SavePlacement());
    w.hide();
    SystemTools->PlacementDir = savedDir;
}

TEST_F(FrameTest, RegistryKeepsOneWindowPerClassName)
{
    auto* first = new T_frmInformacja;
    auto* second = new T_frmInformacja;
    auto* about = new T_frmKrokownikAbout;
    RegisterWindow(first);
    // The first window registered under a class name wins, so this call leaves the entry pointing
    // at first.
    RegisterWindow(second); // the class name is there already
    RegisterWindow(about);
    EXPECT_EQ(FindRegisteredWindow("T_frmInformacja"), first);
    EXPECT_EQ(FindRegisteredWindow("T_frmKrokownikAbout"), about);
    // A class name that was never registered gives nullptr.
    EXPECT_EQ(FindRegisteredWindow("T_dlgFind"), nullptr);

    UnregisterWindow("T_frmInformacja");
    EXPECT_EQ(FindRegisteredWindow("T_frmInformacja"), nullptr);
    UnregisterWindow("T_frmInformacja"); // not present: nothing happens
    // Once the entry is gone, another window of the class can take its place.
    RegisterWindow(second);
    EXPECT_EQ(FindRegisteredWindow("T_frmInformacja"), second);

    // A window freed without unregistering does not stay behind as a dangling entry.
    delete about;
    // The registry drops the entry on its own when the window is destroyed.
    EXPECT_EQ(FindRegisteredWindow("T_frmKrokownikAbout"), nullptr);
    UnregisterWindow("T_frmInformacja");
    delete first;
    delete second;
}

// Records each error as "component:message" instead of showing a message box, so the order of
// delivery can be checked.
class RecordingWindow : public T_frmAncestor {
public:
    RecordingWindow(const QString& name, std::vector<QString>& log) : T_frmAncestor(name), log_(log) {}
    void AppException(const QString& message, QObject*) override { log_.push_back(ComponentName() + ":" + message); }

private:
    // Held by reference, so the vector must outlive the window.
    std::vector<QString>& log_;
};

TEST_F(FrameTest, ErrorsReachTheWindowsNewestFirstThenTheApplication)
{
    std::vector<QString> log;
    auto oldest = std::make_unique<RecordingWindow>("_frmGlowne", log);
    auto middle = std::make_unique<RecordingWindow>("_frmSrodkowe", log);
    auto newest = std::make_unique<RecordingWindow>("_dlgNajnowsze", log);
    SetApplicationExceptionHandler([&](const QString& m, QObject*) { log.push_back("app:" + m); });
    // The middle window is destroyed before the error and must receive nothing.
    middle.reset();

    // The error goes to the live windows newest first, then to the application handler.
    HandleAppException(std::make_exception_ptr(std::runtime_error("Brak pliku \xB3")), nullptr);
    // Clearing the handler keeps later tests from writing into this test's log once it is gone.
    SetApplicationExceptionHandler(nullptr);
    std::vector<QString> expected{"_dlgNajnowsze:Brak pliku ł", "_frmGlowne:Brak pliku ł", "app:Brak pliku ł"};
    EXPECT_EQ(log, expected);
}

class ThrowingWidget : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("zepsute");
        return QWidget::event(e);
    }
};

TEST_F(FrameTest, ExceptionEscapingAnEventHandlerReachesTheHandlers)
{
    // Only TKrkApplication is expected to pass exceptions that escape an event handler on to the
    // windows, so under another application object the test is skipped.
    if (!dynamic_cast<TKrkApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "another application object was created first";
    std::vector<QString> log;
    RecordingWindow w("_frmOdbiorca", log);
    ThrowingWidget target;
    QEvent e(QEvent::User);
    // The exception must not leave sendEvent, and it must reach the recording window exactly once.
    QCoreApplication::sendEvent(&target, &e);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "_frmOdbiorca:zepsute");
}

TEST_F(FrameTest, BaseHandlerShowsTheErrorWithTheWindowNumber)
{
    T_frmAncestor w("_dlgFind");
    QString shown;
    QString caption;
    WhenModalShown([&](QWidget* m) {
        auto* box = qobject_cast<TfrmMessageBox*>(m);
        // A failed ASSERT here returns only from the callback, not from the test.
        ASSERT_NE(box, nullptr);
        shown = box->lblMessageText->text();
        caption = box->windowTitle();
        // Pressing OK ends the box, so AppException returns.
        box->bOk->click();
    });
    w.AppException("Dzielenie przez zero", &w); // no services handed over: a message box
    // The text quotes the message and adds the window name after a CR LF line break.
    EXPECT_EQ(shown, "Wystąpił błąd : \"Dzielenie przez zero\"\r\nNumer okna : dlg8851b5a3");
    EXPECT_EQ(caption, ApplicationTitleText() + " - komunikat");
}

} // namespace
