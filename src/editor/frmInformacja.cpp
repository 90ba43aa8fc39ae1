#include "editor/frmInformacja.h"
#include "editor/QtText.h"

#include "support/Text.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <chrono>
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

namespace krk {

namespace {

class TInformacjaView : public TInfoView {
public:
    explicit TInformacjaView(T_frmInformacja& w) : w_(w) {}
    void SetInfo(const std::string& text) override { w_.SetInfo(FromCp1250(text)); }
    void SetComment(const std::string& text) override { w_.SetComment(FromCp1250(text)); }
    void SetProgress(int percent) override
    {
        // The runner reports after every statement. A value already shown
        // changes nothing, and repainting the bar for each new percent of a
        // fast script costs more than the statements: the bar follows at
        // most every 40 ms, and always reaches 0 and 100.
        const bool shown = w_.GaugeString() == QStringLiteral("Postęp : ");
        if (shown && w_.GaugeValue() == percent)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (shown && percent != 0 && percent != 100 && now - lastPaint_ < std::chrono::milliseconds(40))
            return;
        lastPaint_ = now;
        w_.SetProgress(percent);
    }
    void SetAborting(bool aborting) override { w_.SetAborting(aborting); }
    bool IsAborting() const override { return w_.IsAborting(); }
    void SetAbortButtonVisible(bool visible) override { w_.bAbort->setVisible(visible); }
    void SetCaption(const std::string& text) override { w_.setWindowTitle(FromCp1250(text)); }
    std::string Caption() const override { return ToCp1250(w_.windowTitle()); }
    void HideWindow() override { w_.hide(); }

private:
    T_frmInformacja& w_;
    std::chrono::steady_clock::time_point lastPaint_{};
};

} // namespace

T_frmInformacja::T_frmInformacja(QWidget* parent) : T_frmAncestor(QStringLiteral("_frmInformacja"), parent)
{
    // Owned by the main window: closing only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A close button only: minimised or maximised it would hide the
    // progress and the abort button of a run that goes on.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Informacja"));

    PanelPrzyciskow->hide();
    _PanelNazwaOkna->hide();
    Gauge->setAlignment(Qt::AlignCenter);
    QFont gf = Gauge->font();
    gf.setBold(true);
    Gauge->setFont(gf);
    QPalette gp = Gauge->palette();
    gp.setColor(QPalette::Highlight, Qt::blue);
    Gauge->setPalette(gp);

    lblInfo = new QLabel(Client());
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->move(4, 4);
    lblInfo->adjustSize();
    lblComment = new QLabel(Client());
    lblComment->setObjectName(QStringLiteral("lblComment"));
    lblComment->setWordWrap(true);
    lblComment->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblComment->setGeometry(4, 20, 783, lblComment->sizeHint().height());
    bAbort = new QPushButton(QStringLiteral("&Przerwij"), Client());
    bAbort->setObjectName(QStringLiteral("bAbort"));
    bAbort->setGeometry(700, 3, 89, 24);
    bAbort->hide();
    connect(bAbort, &QPushButton::clicked, this, [this] { bAbortClick(); });

    setFixedSize(792, 143);
    view_ = std::make_unique<TInformacjaView>(*this);
}

T_frmInformacja::~T_frmInformacja() = default;

TInfoView& T_frmInformacja::View()
{
    return *view_;
}

void T_frmInformacja::SetInfo(const QString& text)
{
    lblInfo->setText(text);
    lblInfo->adjustSize();
    SetGaugeValue(0);
    FitHeight();
    if (!isVisible())
        show();
    QCoreApplication::processEvents();
}

namespace {

// The description is shown on at most this many lines; the rest is elided
// and the whole text is the label's tooltip.
constexpr int kCommentLines = 3;

QString ElidedToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lastStart = line.textStart();
            lines << QString();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() < maxLines)
        return text;
    lines.last() = QFontMetrics(font).elidedText(text.mid(lastStart), Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int T_frmInformacja::CommentWidth() const
{
    // The abort button sits at the right: the text stays left of it.
    return width() - 8 - (bAbort->width() + 8);
}

void T_frmInformacja::SetComment(const QString& text)
{
    const int width = CommentWidth();
    const QString shown = ElidedToLines(text, lblComment->font(), width, kCommentLines);
    lblComment->setWordWrap(shown == text);
    lblComment->setText(shown);
    lblComment->setToolTip(shown == text ? QString() : text);
    lblComment->setGeometry(4, 20, width, lblComment->heightForWidth(width) > 0 ? lblComment->heightForWidth(width)
                                                                               : lblComment->sizeHint().height());
    FitHeight();
}

// The run pumps the window's events once per progress update; the window
// itself only sets what it shows.
void T_frmInformacja::SetProgress(int percent)
{
    if (GaugeString() != QStringLiteral("Postęp : "))
        SetGaugeString(QStringLiteral("Postęp : "));
    SetGaugeValue(percent);
}

void T_frmInformacja::SetAborting(bool aborting)
{
    aborting_ = aborting;
    bAbort->setEnabled(!aborting);
    bAbort->setText(aborting ? QStringLiteral("Przerywam...") : QStringLiteral("&Przerwij"));
}

bool T_frmInformacja::IsAborting() const
{
    return aborting_;
}

void T_frmInformacja::FitHeight()
{
    // The progress bar never covers the description.
    const int text = std::max(lblInfo->y() + 3 * lblInfo->height(), lblComment->geometry().bottom() + 4);
    setFixedSize(width(), text + PanelBottom->height() + 8);
}

void T_frmInformacja::bAbortClick()
{
    SetAborting(true);
    emit AbortRequest();
}

void T_frmInformacja::resizeEvent(QResizeEvent* event)
{
    T_frmAncestor::resizeEvent(event);
    const int clientWidth = width();
    bAbort->move(clientWidth - 92, bAbort->y());
    lblComment->resize(CommentWidth(), lblComment->height());
}

void T_frmInformacja::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // During a run closing stops it, as the button does, once the person
    // has said so; the window stays until the run has ended.
    if (!bAbort->isHidden()) {
        if (bAbort->isEnabled() && (!ConfirmAbort || ConfirmAbort()))
            bAbortClick();
        return;
    }
    hide();
}

} // namespace krk
