/*
 * Builds a modal message box whose picture, caption, buttons and size all follow from the text,
 * kind and button set given to the constructor. The constructor creates all five pictures and all
 * eleven buttons hidden. It then shows the picture for the kind and the buttons whose bit is set,
 * and places everything by hand in fixed pixels. All boxes share two static values: a one-shot
 * caption, which the constructor reads and Execute clears, so it must be set before the box is
 * built; and the widest message width, which only grows until it is reset.
 */
#include "editor/frmMessageBox.h"
#include "editor/QtText.h"

#include "editor/CaptionWidth.h"
#include "editor/KrkApplication.h"
#include "editor/WindowFonts.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace krk {

namespace {

// One row per button: the row index is also the bit of the button set that shows it, and result is
// what a click returns through done.
struct TButtonDef {
    const char* name;
    const char16_t* caption;
    int result;
    QStyle::StandardPixmap glyph;
};

// The order must match buttonRefs in the constructor and Buttons(); bHelp carries mrNone, so it
// gets no click handler and never closes the box.
const TButtonDef buttonDefs[11] = {
    {"bYes", u"&Tak", mrYes, QStyle::SP_DialogYesButton},
    {"bNo", u"&Nie", mrNo, QStyle::SP_DialogNoButton},
    {"bOk", u"&Ok", mrOk, QStyle::SP_DialogOkButton},
    {"bCancel", u"&Anuluj", mrCancel, QStyle::SP_DialogCancelButton},
    {"bAbort", u"&Przerwij", mrAbort, QStyle::SP_DialogAbortButton},
    {"bRetry", u"Po&wtórz", mrRetry, QStyle::SP_DialogRetryButton},
    {"bIgnore", u"&Ignoruj", mrIgnore, QStyle::SP_DialogIgnoreButton},
    {"bAll", u"W&szystko", mrAll, QStyle::SP_DialogYesToAllButton},
    {"bNoToAll", u"Ni&e na wszystko", mrNoToAll, QStyle::SP_DialogNoToAllButton},
    {"bYesToAll", u"Ta&k na Wszystko", mrYesToAll, QStyle::SP_DialogYesToAllButton},
    {"bHelp", u"Po&moc", mrNone, QStyle::SP_DialogHelpButton},
};

// Any kind other than the four named ones, a custom one for example, is captioned with the
// application title.
QString KindCaption(int kind)
{
    switch (kind) {
    case mkWarning:
        return QStringLiteral("Ostrzeżenie");
    case mkError:
        return QStringLiteral("Błąd");
    case mkInformation:
        return QStringLiteral("Informacja");
    case mkConfirmation:
        return QStringLiteral("Potwierdź");
    default:
        return ApplicationTitleText();
    }
}

// The picture is a fixed 32 by 32 and stays hidden until the constructor picks it; with empty set
// it has no pixmap, as used for the custom kind.
QLabel* MakePicture(QWidget* parent, const char* name, QStyle::StandardPixmap icon, bool empty)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(32, 32);
    if (!empty)
        label->setPixmap(parent->style()->standardIcon(icon).pixmap(32, 32));
    label->hide();
    return label;
}

} // namespace

// A close button only in the title bar: a box is answered, not minimised or
// maximised.
TfrmMessageBox::TfrmMessageBox(const QString& text, int kind, std::uint16_t buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    PrepareWindowFonts();
    setObjectName(QStringLiteral("frmMessageBox"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    QFont bold = f;
    bold.setBold(true);

    imgWarning = MakePicture(this, "imgWarning", QStyle::SP_MessageBoxWarning, false);
    imgError = MakePicture(this, "imgError", QStyle::SP_MessageBoxCritical, false);
    imgInformation = MakePicture(this, "imgInformation", QStyle::SP_MessageBoxInformation, false);
    imgConfirmation = MakePicture(this, "imgConfirmation", QStyle::SP_MessageBoxQuestion, false);
    imgCustom = MakePicture(this, "imgCustom", QStyle::SP_CustomBase, true);

    // These are addresses of the member pointers, so the loop can fill bYes through bHelp in table
    // order.
    std::array<QPushButton**, 11> buttonRefs{&bYes, &bNo, &bOk, &bCancel, &bAbort, &bRetry,
                                        &bIgnore, &bAll, &bNoToAll, &bYesToAll, &bHelp};
    for (int i = 0; i < 11; ++i) {
        const TButtonDef& def = buttonDefs[i];
        auto* b = new QPushButton(QString::fromUtf16(def.caption), this);
        b->setObjectName(QString::fromLatin1(def.name));
        b->setFont(bold);
        b->setFixedSize(111, 41);
        b->setIcon(style()->standardIcon(def.glyph));
        b->setAutoDefault(false);
        b->hide();
        // Every button starts hidden and disabled; step 3 enables only the buttons it shows.
        b->setEnabled(false);
        int result = def.result;
        // Only a button with a result closes the box, and exec then returns that result.
        if (result != mrNone)
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        *buttonRefs[i] = b;
    }

    scbxMessageArea = new QScrollArea(this);
    scbxMessageArea->setObjectName(QStringLiteral("scbxMessageArea"));
    scbxMessageArea->setFrameShape(QFrame::NoFrame);
    scbxMessageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not resize its widget, so the label keeps the size step 5 gives it and
    // a tall label scrolls instead of being squeezed.
    scbxMessageArea->setWidgetResizable(false);
    scbxMessageArea->viewport()->setAutoFillBackground(false);
    lblMessageText = new QLabel;
    lblMessageText->setObjectName(QStringLiteral("lblMessageText"));
    lblMessageText->setFont(bold);
    lblMessageText->setTextFormat(Qt::PlainText);
    lblMessageText->setAutoFillBackground(false);

    // 1. Text and picture.
    lblMessageText->setText(text);
    switch (kind) {
    case mkWarning:
        picture_ = imgWarning;
        break;
    case mkError:
        picture_ = imgError;
        break;
    case mkInformation:
        picture_ = imgInformation;
        break;
    case mkConfirmation:
        picture_ = imgConfirmation;
        break;
    default:
        picture_ = imgCustom;
        break;
    }
    picture_->show();

    // 2. Caption.
    setWindowTitle(oneShotCaption_.isEmpty() ? KindCaption(kind) : oneShotCaption_);

    // 3. Buttons.
    std::vector<QPushButton*> shown;
    for (int i = 0; i < 11; ++i) {
        QPushButton* b = *buttonRefs[i];
        // Bit i of buttons selects buttonDefs[i]; with bits 2 and 3 set, bOk and bCancel are
        // shown, in that order.
        if (buttons & (1u << i)) {
            b->setEnabled(true);
            b->show();
            shown.push_back(b);
        } else {
            b->hide();
        }
    }
    const int n = static_cast<int>(shown.size());
    // Every button is 111 pixels wide from setFixedSize, so the width of bOk serves for each shown
    // one.
    const int w = bOk->width();
    const int pw = picture_->width();
    const int ph = picture_->height();

    // 4. The widest message width only grows.
    widestWidth_ = std::max(widestWidth_, (w + 8) * n - pw - 10);
    // With pw at 32, three buttons give 119 * 3 - 32 - 10 = 315, below the initial 400, so W stays
    // 400; four buttons give 434, which then holds for every later box.
    const int W = widestWidth_;

    // 5. A label wider than that wraps.
    lblMessageText->setWordWrap(false);
    // The unwrapped size decides whether wrapping is needed; once the label wraps, its height is
    // computed at width W.
    QSize natural = lblMessageText->sizeHint();
    int labelWidth = natural.width();
    int labelHeight = natural.height();
    if (labelWidth > W) {
        lblMessageText->setWordWrap(true);
        labelWidth = W;
        labelHeight = lblMessageText->heightForWidth(W);
    }
    lblMessageText->resize(labelWidth, labelHeight);
    scbxMessageArea->setWidget(lblMessageText);

    // 6. The message area; a label higher than 155 pixels scrolls.
    int areaWidth = std::max(std::min(W, labelWidth), 100);
    int areaHeight = labelHeight;
    bool scrolls = labelHeight > 155;
    if (scrolls) {
        // A scrolling area is cut to 156 pixels high and widened by the scrollbar, so the bar does
        // not cover the text.
        areaHeight = 156;
        scbxMessageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        areaWidth += scbxMessageArea->verticalScrollBar()->sizeHint().width();
    } else {
        scbxMessageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // 7. Picture and area.
    picture_->move(6, 6);
    scbxMessageArea->setGeometry(picture_->x() + pw + 6, 6, areaWidth, areaHeight);

    // 8. Box width; the frame must not cut the caption either.
    const int rowWidth = (w + 8) * n + 8;
    // 18 is the picture's left margin of 6, the gap of 6 and a right margin of 6; the button row
    // has 8 before each button.
    const int boxWidth = std::max({pw + areaWidth + 18, rowWidth, CaptionWidth(*this)});

    // 9. Buttons centred under the higher of area and picture.
    const int top = std::max(areaHeight + 22, ph + 22);
    // For a box 520 wide with two buttons the row is 246, so the offset is 137 and the buttons go
    // to x 145 and 264.
    for (int k = 0; k < n; ++k)
        shown[k]->move((boxWidth - rowWidth) / 2 + (w + 8) * k + 8, top);
    if (n > 0) {
        // The first shown button is the default and has the focus; SetDefaultButton can change
        // this after construction.
        shown[0]->setDefault(true);
        shown[0]->setFocus();
    }

    // 10. Box height.
    const int buttonHeight = n > 0 ? shown[0]->height() : bOk->height();
    // Continuing the example, 62 + 41 + 10 gives a box 113 high, and the box is fixed at that
    // size.
    setFixedSize(boxWidth, top + buttonHeight + 6 + 4);
}

std::array<QPushButton*, 11> TfrmMessageBox::Buttons() const
{
    return {bYes, bNo, bOk, bCancel, bAbort, bRetry, bIgnore, bAll, bNoToAll, bYesToAll, bHelp};
}

void TfrmMessageBox::reject()
{
    // Escape and closing from the title bar both end here and answer mrCancel, even when no Cancel
    // button is shown.
    done(mrCancel);
}

void TfrmMessageBox::SetDefaultButton(QPushButton* button)
{
    // A null or hidden button leaves the current default as it is.
    if (!button || button->isHidden())
        return;
    for (QPushButton* b : Buttons())
        b->setDefault(b == button);
    button->setFocus();
}

int TfrmMessageBox::Execute()
{
    int result = exec();
    // The caption is cleared after exec, so it applies to one box only.
    oneShotCaption_.clear();
    return result;
}

int TfrmMessageBox::ShowMessageBox(const QString& text, int kind, std::uint16_t buttons, int)
{
    TfrmMessageBox box(text, kind, buttons);
    return box.Execute();
}

void TfrmMessageBox::ShowInfoMessage(const QString& text)
{
    // The caption must be set before ShowMessageBox, because the constructor reads it.
    SetOneShotCaption(ApplicationTitleText() + QStringLiteral(" - komunikat"));
    ShowMessageBox(text, mkInformation, mbOK, 0);
}

void TfrmMessageBox::ShowErrorMessage(const QString& text)
{
    SetOneShotCaption(ApplicationTitleText() + QStringLiteral(" - komunikat"));
    ShowMessageBox(text, mkError, mbOK, 0);
}

void TfrmMessageBox::SetOneShotCaption(const QString& caption)
{
    oneShotCaption_ = caption;
}

QString TfrmMessageBox::OneShotCaption()
{
    return oneShotCaption_;
}

int TfrmMessageBox::WidestMessageWidth()
{
    return widestWidth_;
}

void TfrmMessageBox::ResetWidestMessageWidth()
{
    widestWidth_ = InitialWidestWidth;
}

} // namespace krk
