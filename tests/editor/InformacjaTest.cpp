#include "QtTestApp.h"

#include "editor/frmInformacja.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace krk;
using krk_test::QtApp;

namespace {

class InformacjaTest : public ::testing::Test {
protected:
    QApplication& app = QtApp(); // before the window
    T_frmInformacja info;
};

TEST_F(InformacjaTest, StartsHiddenWithTheDesignedFrame)
{
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.windowTitle(), "Informacja");
    EXPECT_TRUE(info.windowFlags() & Qt::WindowStaysOnTopHint);
    // A close button, no minimise or maximise.
    EXPECT_TRUE(info.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(info.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(info.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(info.PanelPrzyciskow->isHidden());
    EXPECT_TRUE(info._PanelNazwaOkna->isHidden());
    EXPECT_TRUE(info.bAbort->isHidden());
    EXPECT_EQ(info.bAbort->text(), "&Przerwij");
    EXPECT_FALSE(info.StorageActive());
}

TEST_F(InformacjaTest, SetInfoShowsTheWindowFittedToTheStatusLine)
{
    info.SetGaugeValue(30);
    info.SetInfo("Wykonywanie skryptu \"Krok [1.0]\". Krok 1 z 3");
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.lblInfo->text(), "Wykonywanie skryptu \"Krok [1.0]\". Krok 1 z 3");
    EXPECT_EQ(info.GaugeValue(), 0);
    EXPECT_EQ(info.height(), info.lblInfo->y() + 3 * info.lblInfo->height() + info.PanelBottom->height() + 8);
    EXPECT_EQ(info.lblInfo->pos(), QPoint(4, 4));
}

TEST_F(InformacjaTest, ProgressShowsThePercentageInTheGauge)
{
    info.SetInfo("Trwa");
    info.SetProgress(42);
    EXPECT_TRUE(info.Gauge->isVisible());
    EXPECT_EQ(info.Gauge->text(), "Postęp : (42%)");
    info.SetProgress(0);
    EXPECT_FALSE(info.Gauge->isVisible());
}

TEST_F(InformacjaTest, CommentWrapsToTheWindowWidth)
{
    info.SetComment("Jedna linia");
    const int oneLine = info.lblComment->height();
    const QString longText = QString("Opis instalacji kroku, ").repeated(60);
    info.SetComment(longText);
    // Left of the abort button, at most three lines, the whole text as the
    // tooltip, and never under the progress bar.
    EXPECT_EQ(info.lblComment->width(), info.width() - 8 - (info.bAbort->width() + 8));
    EXPECT_GT(info.lblComment->height(), 2 * oneLine);
    EXPECT_LE(info.lblComment->height(), 3 * oneLine + 6);
    EXPECT_EQ(info.lblComment->toolTip(), longText);
    EXPECT_LT(info.lblComment->geometry().bottom() + info.PanelBottom->height(), info.height());
    EXPECT_EQ(info.lblComment->pos(), QPoint(4, 20));
    EXPECT_FALSE(info.isVisible()); // filling the description does not show the window
}

TEST_F(InformacjaTest, AbortButtonTurnsIntoAbortingAndRequestsTheAbort)
{
    int requests = 0;
    QObject::connect(&info, &T_frmInformacja::AbortRequest, [&] { ++requests; });
    info.bAbort->hide();
    EXPECT_FALSE(info.IsAborting());
    EXPECT_TRUE(info.bAbort->isHidden()); // asking shows nothing
    info.View().SetAbortButtonVisible(true);
    info.bAbort->click();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(info.IsAborting());
    EXPECT_EQ(info.bAbort->text(), "Przerywam...");
    EXPECT_FALSE(info.bAbort->isEnabled());
    info.SetAborting(false);
    EXPECT_EQ(info.bAbort->text(), "&Przerwij");
    EXPECT_TRUE(info.bAbort->isEnabled());
    EXPECT_FALSE(info.IsAborting());
}

TEST_F(InformacjaTest, ClosingDuringARunAsksForTheAbortAndKeepsTheProgress)
{
    int requests = 0;
    QObject::connect(&info, &T_frmInformacja::AbortRequest, [&] { ++requests; });
    info.SetInfo("Krok 1");
    info.View().SetAbortButtonVisible(true); // a run shows the button
    info.SetProgress(40);
    EXPECT_FALSE(info.close());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(info.isVisible());
    EXPECT_TRUE(info.IsAborting());
    EXPECT_EQ(info.bAbort->text(), "Przerywam...");
    // Asked once: closing again while aborting asks nothing more.
    info.close();
    EXPECT_EQ(requests, 1);
    // After the run (no abort button) closing only hides it.
    info.SetAborting(false);
    info.bAbort->hide();
    info.close();
    EXPECT_FALSE(info.isVisible());
}

TEST_F(InformacjaTest, ClosingOnlyHidesTheWindowItsOwnerKeeps)
{
    info.SetInfo("Trwa");
    info.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(info.isVisible());
    info.SetInfo("Dalej"); // still alive
    EXPECT_TRUE(info.isVisible());
}

TEST_F(InformacjaTest, ProgressAndDescriptionLeaveTheEventsToTheRun)
{
    // The run pumps once per progress update; the window must not add rounds
    // of its own (an abort click would be handled in the middle of a call).
    info.SetInfo("Krok 1");
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    info.SetComment("Opis kroku");
    info.SetProgress(10);
    info.SetProgress(11);
    info.View().SetProgress(12);
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(info.GaugeString(), "Postęp : ");
}

TEST_F(InformacjaTest, ProgressAfterEveryStatementStaysCheap)
{
    // What a run does per statement: the progress bar and the pending window
    // events. 20,000 statements must not spend seconds here.
    info.SetInfo("Wykonywanie skryptu \"Krok\". Krok 1 z 1");
    const int statements = 20000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= statements; ++i) {
        info.SetProgress((i * 100 + statements / 2) / statements);
        QCoreApplication::processEvents();
    }
    const double perStatementUs = clock.nsecsElapsed() / 1000.0 / statements;
    std::printf("information window: %.1f us per statement\n", perStatementUs);
    EXPECT_LT(perStatementUs, 500.0);
}

TEST_F(InformacjaTest, EngineViewConvertsWindows1250)
{
    TInfoView& view = info.View();
    view.SetInfo("Prosz\xEA czeka\xE6");
    EXPECT_EQ(info.lblInfo->text(), "Proszę czekać");
    view.SetCaption("Zmiana struktury \xBF\xF3\xB3tej tabeli");
    EXPECT_EQ(info.windowTitle(), "Zmiana struktury żółtej tabeli");
    EXPECT_EQ(view.Caption(), "Zmiana struktury \xBF\xF3\xB3tej tabeli");
    view.SetAborting(true);
    EXPECT_TRUE(view.IsAborting());
    view.SetAbortButtonVisible(false);
    EXPECT_TRUE(info.bAbort->isHidden());
    view.HideWindow();
    EXPECT_FALSE(info.isVisible());
}

} // namespace
