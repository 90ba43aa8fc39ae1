/*
 * Tests the message box dialog and the QtUi calls that show it: captions and pictures per kind,
 * button order, captions and results, the default button, layout geometry, scrolling, wrapping
 * width and text conversion. Some tests build a box directly to read its geometry. Others call a
 * static or QtUi Show function and answer the modal box from a WhenModalShown callback before the
 * call returns. The widest message width is static state that carries over from one box to the
 * next, so the fixture resets it around each test. It also clears the one-shot caption so that no
 * test inherits another test's caption.
 */
#include "QtTestApp.h"

#include "editor/KrkApplication.h"
#include "editor/frmMessageBox.h"
#include "editor/QtUi.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <string>
#include <vector>

using namespace krk;
using krk_test::QtApp;
using krk_test::WhenModalShown;

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtApp();
        TfrmMessageBox::ResetWidestMessageWidth();
        TfrmMessageBox::SetOneShotCaption(QString());
    }
    void TearDown() override { TfrmMessageBox::ResetWidestMessageWidth(); }

    // Keeps the Buttons() order and drops hidden buttons, so tests can check both which buttons a
    // set of flags shows and the order they appear in.
    static std::vector<QPushButton*> Shown(const TfrmMessageBox& box)
    {
        std::vector<QPushButton*> out;
        for (QPushButton* b : box.Buttons())
            if (!b->isHidden())
                out.push_back(b);
        return out;
    }
};

struct KindCase {
    const char* label;
    int kind;
    const char* caption; // nullptr: the application title
    // Member pointer to the one picture label this kind must show; it is compared with Picture()
    // and with every image label.
    QLabel* TfrmMessageBox::*picture;
};

// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.label;
}

class KindTable : public MessageBoxTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTable, KindGivesCaptionAndPicture)
{
    const KindCase& c = GetParam();
    TfrmMessageBox box("Tekst", c.kind, mbOK);
    EXPECT_EQ(box.windowTitle(), c.caption ? QString::fromUtf8(c.caption) : ApplicationTitleText());
    EXPECT_EQ(box.Picture(), box.*c.picture);
    // Only the picture for this kind is visible; every other image label stays hidden.
    for (QLabel* p : {box.imgWarning, box.imgError, box.imgInformation, box.imgConfirmation, box.imgCustom})
        EXPECT_EQ(p->isHidden(), p != box.*c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTable,
    ::testing::Values(KindCase{"Warning", mkWarning, "Ostrzeżenie", &TfrmMessageBox::imgWarning},
                      KindCase{"Error", mkError, "Błąd", &TfrmMessageBox::imgError},
                      KindCase{"Information", mkInformation, "Informacja", &TfrmMessageBox::imgInformation},
                      KindCase{"Confirmation", mkConfirmation, "Potwierdź", &TfrmMessageBox::imgConfirmation},
                      KindCase{"Custom", mkCustom, nullptr, &TfrmMessageBox::imgCustom}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MessageBoxTest, YesNoConfirmationIsCentredYesLeftOfNo)
{
    TfrmMessageBox box("Usunąć bazę test.fdb ?", mkConfirmation, mbYes | mbNo);
    auto shown = Shown(box);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], box.bYes);
    EXPECT_EQ(shown[1], box.bNo);
    EXPECT_EQ(box.bYes->text(), "&Tak");
    EXPECT_EQ(box.bNo->text(), "&Nie");
    EXPECT_TRUE(box.bYes->isEnabled());
    EXPECT_FALSE(box.bOk->isEnabled());
    EXPECT_TRUE(box.bYes->isDefault());
    EXPECT_EQ(box.bYes->y(), box.bNo->y());
    // Two 111-pixel buttons, each followed by an 8-pixel gap, plus a trailing 8 give (111 + 8) * 2
    // + 8 = 246. The row is centred, so in a box 300 wide Yes sits at (300 - 246) / 2 + 8 = 35 and
    // No at 35 + 119 = 154.
    const int row = (111 + 8) * 2 + 8;
    const int left = (box.width() - row) / 2 + 8;
    EXPECT_EQ(box.bYes->x(), left);
    EXPECT_EQ(box.bNo->x(), left + 119);
    EXPECT_GE(box.width(), row);
    // The box ends 41 + 10 pixels below the top of the button row.
    EXPECT_EQ(box.height(), box.bYes->y() + 41 + 10);
    EXPECT_EQ(box.Picture()->pos(), QPoint(6, 6));
    EXPECT_EQ(box.scbxMessageArea->pos(), QPoint(44, 6));
}

struct ResultCase {
    const char* label;
    std::uint16_t button;
    // The button to click in the shown box; its caption is checked against caption and the
    // returned value against result.
    QPushButton* TfrmMessageBox::*control;
    const char* caption;
    int result;
};

void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.label;
}

class ResultTable : public MessageBoxTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultTable, ClickedButtonGivesItsResult)
{
    const ResultCase& c = GetParam();
    QString caption;
    WhenModalShown([&](QWidget* m) {
        auto* box = static_cast<TfrmMessageBox*>(m);
        // The caption is read before the click, because clicking ends the modal box.
        caption = (box->*c.control)->text();
        (box->*c.control)->click();
    });
    // Next to Help, which closes nothing.
    EXPECT_EQ(TfrmMessageBox::ShowMessageBox("Pytanie", mkConfirmation, c.button | mbHelp, 0), c.result);
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ResultTable,
    ::testing::Values(ResultCase{"Yes", mbYes, &TfrmMessageBox::bYes, "&Tak", mrYes},
                      ResultCase{"No", mbNo, &TfrmMessageBox::bNo, "&Nie", mrNo},
                      ResultCase{"Ok", mbOK, &TfrmMessageBox::bOk, "&Ok", mrOk},
                      ResultCase{"Cancel", mbCancel, &TfrmMessageBox::bCancel, "&Anuluj", mrCancel},
                      ResultCase{"Abort", mbAbort, &TfrmMessageBox::bAbort, "&Przerwij", mrAbort},
                      ResultCase{"Retry", mbRetry, &TfrmMessageBox::bRetry, "Po&wtórz", mrRetry},
                      ResultCase{"Ignore", mbIgnore, &TfrmMessageBox::bIgnore, "&Ignoruj", mrIgnore},
                      ResultCase{"All", mbAll, &TfrmMessageBox::bAll, "W&szystko", mrAll},
                      ResultCase{"NoToAll", mbNoToAll, &TfrmMessageBox::bNoToAll, "Ni&e na wszystko", mrNoToAll},
                      ResultCase{"YesToAll", mbYesToAll, &TfrmMessageBox::bYesToAll, "Ta&k na Wszystko",
                                 mrYesToAll}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MessageBoxTest, ClosedFromTheTitleBarGivesCancel)
{
    WhenModalShown([](QWidget* m) { m->close(); });
    // The window is closed without pressing any button, and the call still returns mrCancel even
    // though Cancel was never offered.
    EXPECT_EQ(TfrmMessageBox::ShowMessageBox("Zamknij mnie", mkWarning, mbYes | mbNo), mrCancel);
}

TEST_F(MessageBoxTest, DestructiveQuestionHasNoAsItsDefault)
{
    // Enter on "Usunąć bazę ... ?" keeps the database.
    bool noIsDefault = false;
    WhenModalShown([&noIsDefault](QWidget* m) {
        auto* box = qobject_cast<TfrmMessageBox*>(m);
        // qobject_cast gives null if the modal is not a message box, which makes the check fail
        // instead of crashing.
        noIsDefault = box && box->bNo->isDefault() && !box->bYes->isDefault();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return activates the default button, so the returned answer shows which button Enter
        // picks.
        QApplication::sendEvent(m, &enter);
    });
    // AskDefaultNo takes its text in the same byte form as the other QtUi calls.
    EXPECT_EQ(QtUi().AskDefaultNo("Usun\xB9\xE6 baz\xEA x.fdb ?", mkConfirmation, mbYes | mbNo), mrNo);
    EXPECT_TRUE(noIsDefault);
}

TEST_F(MessageBoxTest, InfoMessageCaptionHoldsForOneBoxOnly)
{
    QString infoCaption, nextCaption;
    QStringList infoButtons;
    bool pictureIsInformation = false;
    WhenModalShown([&](QWidget* m) {
        auto* box = static_cast<TfrmMessageBox*>(m);
        infoCaption = box->windowTitle();
        for (QPushButton* b : Shown(*box))
            infoButtons << b->text();
        pictureIsInformation = box->Picture() == box->imgInformation;
        box->bOk->click();
    });
    TfrmMessageBox::ShowInfoMessage("Baza usunięta");
    // An info message takes the application title plus a suffix, not the per-kind Information
    // caption.
    EXPECT_EQ(infoCaption, ApplicationTitleText() + " - komunikat");
    EXPECT_EQ(infoButtons, QStringList{"&Ok"});
    EXPECT_TRUE(pictureIsInformation);

    WhenModalShown([&](QWidget* m) {
        nextCaption = m->windowTitle();
        static_cast<TfrmMessageBox*>(m)->bOk->click();
    });
    // A later box of the same kind gets the normal caption back, which shows the info caption was
    // used for one box only.
    TfrmMessageBox::ShowMessageBox("Dalej", mkInformation, mbOK);
    EXPECT_EQ(nextCaption, "Informacja");
}

TEST_F(MessageBoxTest, TallMessageScrollsInA156PixelArea)
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString("Wiersz %1").arg(i);
    TfrmMessageBox tall(lines.join("\n"), mkInformation, mbOK);
    // Forty lines exceed the 156-pixel cap, so the label grows past the area and the area scrolls.
    EXPECT_EQ(tall.scbxMessageArea->height(), 156);
    EXPECT_GT(tall.lblMessageText->height(), 155);
    // Buttons start 22 pixels below the message area: 156 + 22 = 178.
    EXPECT_EQ(tall.bOk->y(), 156 + 22);

    TfrmMessageBox shortBox("Krótko", mkInformation, mbOK);
    EXPECT_EQ(shortBox.scbxMessageArea->height(), shortBox.lblMessageText->height());
    EXPECT_EQ(shortBox.scbxMessageArea->width(), 100); // at least 100 wide
    // The one-line text is shorter than the 32-pixel picture, so the buttons sit at 32 + 22 = 54.
    EXPECT_EQ(shortBox.bOk->y(), 32 + 22);             // under the picture
}

TEST_F(MessageBoxTest, LongLineWrapsAtTheWidestWidthWhichOnlyGrows)
{
    const QString longLine = QString("słowo ").repeated(30);
    // After a reset the width is 400, before any box has widened it.
    EXPECT_EQ(TfrmMessageBox::WidestMessageWidth(), 400);
    {
        TfrmMessageBox box(longLine, mkWarning, mbOK);
        EXPECT_TRUE(box.lblMessageText->wordWrap());
        EXPECT_EQ(box.lblMessageText->width(), 400);
        ASSERT_LT(box.lblMessageText->height(), 156);
        // A 32-pixel picture column, 400 of text and 18 more give a box 450 wide.
        EXPECT_EQ(box.width(), 32 + 400 + 18);
    }
    {
        TfrmMessageBox wide("x", mkWarning, 0x7FF); // eleven buttons
        // Eleven 119-pixel slots need 1309 pixels, so the text width grows to 1309 - 32 - 10 =
        // 1267 and the box to 1309 + 8 = 1317.
        EXPECT_EQ(TfrmMessageBox::WidestMessageWidth(), 119 * 11 - 32 - 10);
        EXPECT_EQ(wide.width(), 119 * 11 + 8);
    }
    // The grown width outlives the wide box, so text three times as long now wraps at 1267.
    TfrmMessageBox after(longLine + longLine + longLine, mkWarning, mbOK);
    EXPECT_TRUE(after.lblMessageText->wordWrap());
    EXPECT_EQ(after.lblMessageText->width(), 119 * 11 - 32 - 10);
    TfrmMessageBox two("x", mkWarning, mbYes | mbNo);
    // A box with only two buttons does not shrink the width back.
    EXPECT_EQ(TfrmMessageBox::WidestMessageWidth(), 119 * 11 - 32 - 10);
}

TEST_F(MessageBoxTest, EngineTextsArriveAsWindows1250)
{
    QString text, caption;
    WhenModalShown([&](QWidget* m) {
        auto* box = static_cast<TfrmMessageBox*>(m);
        text = box->lblMessageText->text();
        caption = box->windowTitle();
        box->bYes->click();
    });
    // The byte string passed to QtUi must reach the label as the Unicode text asserted below, and
    // the caption still follows the kind.
    EXPECT_EQ(QtUi().ShowMessageBox("Usun\xB9\xE6 baz\xEA ?", mkConfirmation, mbYes | mbNo, 0), mrYes);
    EXPECT_EQ(text, "Usunąć bazę ?");
    EXPECT_EQ(caption, "Potwierdź");

    WhenModalShown([&](QWidget* m) {
        caption = m->windowTitle();
        static_cast<TfrmMessageBox*>(m)->bOk->click();
    });
    // QtUi's info message also gets the application-title caption.
    QtUi().ShowInfoMessage("Baza usuni\xEAta");
    EXPECT_EQ(caption, ApplicationTitleText() + " - komunikat");
}

} // namespace
