/*
 * Checks that message boxes and small dialogs are created as dialogs with a close button but no
 * minimise or maximise button, and are at least as wide as their caption needs. A parameterised
 * table builds each window, shows it and checks its flags and widths. Two further tests check that
 * a box widened for its caption keeps its buttons centred, and that a dialog resized narrower than
 * its caption is widened when shown.
 */
#include "QtTestApp.h"

#include "editor/CaptionWidth.h"
#include "editor/FindDialogs.h"
#include "editor/KrkApplication.h"
#include "editor/KrokownikAbout.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/KrokownikWyborDefinicji.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmMessageBox.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

using namespace krk;
using krk_test::QtApp;

namespace {

// The message boxes and the small dialogs: answered, never minimised or
// maximised, and never so narrow that the frame cuts their caption.
struct TitleBarCase {
    // Becomes the generated test's name.
    const char* label;
    // Builds a fresh window for each run, so no case sees another case's window.
    std::function<std::unique_ptr<QWidget>()> make;
};

void PrintTo(const TitleBarCase& c, std::ostream* os)
{
    *os << c.label;
}

// The one-shot caption is set just before the box is built and cleared right after, so later boxes
// get their usual caption. The empty default leaves the usual caption in place.
std::unique_ptr<QWidget> Box(int kind, std::uint16_t buttons, const QString& oneShotCaption = {})
{
    TfrmMessageBox::SetOneShotCaption(oneShotCaption);
    auto box = std::make_unique<TfrmMessageBox>(QStringLiteral("Ok?"), kind, buttons);
    TfrmMessageBox::SetOneShotCaption(QString());
    return box;
}

class TitleBarTable : public ::testing::TestWithParam<TitleBarCase> {
protected:
    void SetUp() override
    {
        QtApp();
        // Clears the message width remembered across boxes, so each case starts from the same
        // state whatever ran before.
        TfrmMessageBox::ResetWidestMessageWidth();
    }
};

TEST_P(TitleBarTable, NoMinimiseOrMaximiseAndTheCaptionFits)
{
    std::unique_ptr<QWidget> window = GetParam().make();
    window->show();
    // Lets any resizing done on show take effect before the widths are read.
    QCoreApplication::processEvents();

    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    // The caption is measured in the bold font that Qt uses for the title bar of a subwindow.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const int caption = QFontMetrics(bold).horizontalAdvance(window->windowTitle());
    // On failure, the message names the window by its caption.
    EXPECT_GE(window->width(), CaptionWidth(*window)) << window->windowTitle().toStdString();
    // Room for at least the close button beside the caption.
    EXPECT_GT(window->width(), caption + 22);
    window->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TitleBarTable,
    ::testing::Values(
        TitleBarCase{"Warning", [] { return Box(mkWarning, mbOK); }},
        TitleBarCase{"Error", [] { return Box(mkError, mbOK); }},
        TitleBarCase{"Information", [] { return Box(mkInformation, mbOK); }},
        TitleBarCase{"ConfirmationYesNo", [] { return Box(mkConfirmation, mbYes | mbNo); }},
        TitleBarCase{"ApplicationTitle", [] { return Box(mkCustom, mbOK); }},
        TitleBarCase{"InfoMessage",
                     [] { return Box(mkInformation, mbOK, ApplicationTitleText() + QStringLiteral(" - komunikat")); }},
        TitleBarCase{"LongCaption",
                     [] {
                         return Box(mkWarning, mbOK,
                                    QStringLiteral("Zmiany w projekcie nie zostały zapisane na dysku - komunikat"));
                     }},
        TitleBarCase{"StepName", [] { return std::make_unique<T_dlgKrokownikPodajNazwe>(); }},
        TitleBarCase{"DefinitionChooser", [] { return std::make_unique<T_frmKrokownikWyborDefinicji>(); }},
        TitleBarCase{"About", [] { return std::make_unique<T_frmKrokownikAbout>(); }},
        TitleBarCase{"ExternalFiles", [] { return std::make_unique<T_frmKrokownikPlikiZewnetrzne>(); }},
        TitleBarCase{"Find", [] { return std::make_unique<T_dlgFind>(nullptr); }}),
    [](const ::testing::TestParamInfo<TitleBarCase>& info) { return std::string(info.param.label); });

// The box widened for its caption still centres its buttons.
TEST(CaptionWidth, ABoxWidenedForItsCaptionCentresItsButtons)
{
    QtApp();
    TfrmMessageBox::ResetWidestMessageWidth();
    const QString caption = QStringLiteral("Zmiany w projekcie nie zostały zapisane na dysku - komunikat");
    TfrmMessageBox::SetOneShotCaption(caption);
    TfrmMessageBox box(QStringLiteral("Ok?"), mkConfirmation, mbYes | mbNo);
    TfrmMessageBox::SetOneShotCaption(QString());
    ASSERT_EQ(box.windowTitle(), caption);
    // This is the box's width from its picture and message area alone. The assert confirms the
    // caption made the box wider, without which the centring check below would prove nothing.
    const int area = box.Picture()->width() + box.scbxMessageArea->width() + 18;
    ASSERT_GT(box.width(), area) << "the caption widened the box";
    const int left = box.bYes->x();
    const int right = box.width() - (box.bNo->x() + box.bNo->width());
    // The gap left of Yes and the gap right of No may differ by one pixel, to allow for an odd
    // amount of spare width split in two.
    EXPECT_LE(std::abs(left - right), 1);
}

// A dialog made narrower than its caption, as a remembered placement may,
// is widened when shown; a wide one keeps its width.
TEST(CaptionWidth, ADialogIsWidenedWhenShownNarrowerThanItsCaption)
{
    QtApp();
    T_frmKrokownikWyborDefinicji narrow;
    narrow.SetStorageActive(false);
    narrow.setWindowTitle(QStringLiteral("Wybierz definicję, dla której ma być wykonany krok"));
    // 120 pixels is narrower than the long caption set above.
    narrow.resize(120, narrow.height());
    narrow.show();
    QCoreApplication::processEvents();
    EXPECT_GE(narrow.width(), CaptionWidth(narrow));
    narrow.hide();

    T_frmKrokownikWyborDefinicji wide;
    wide.SetStorageActive(false);
    wide.resize(600, wide.height());
    wide.show();
    QCoreApplication::processEvents();
    // 600 pixels already fits the caption, so showing the dialog leaves the width unchanged.
    EXPECT_EQ(wide.width(), 600);
    wide.hide();
}

} // namespace
