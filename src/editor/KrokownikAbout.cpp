/*
 * Builds the fixed-size about window: a version caption with bold navy version text, a read-only
 * notice that scrolls vertically, and the web-address label, each placed at an absolute position
 * in the client area. Both visible buttons only set a modal result.
 */
#include "editor/KrokownikAbout.h"
#include "editor/QtText.h"

#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace krk {

T_frmKrokownikAbout::T_frmKrokownikAbout(QWidget* parent)
    : T_frmAncestorModal(QStringLiteral("_frmKrokownikAbout"), parent)
{
    setWindowTitle(QStringLiteral("O programie"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetVisibleButtons(bOK | bAnuluj);

    QWidget* c = Client();
    lblWersjaOpis = new QLabel(QStringLiteral("Krokownik wersja"), c);
    lblWersjaOpis->setObjectName(QStringLiteral("lblWersjaOpis"));
    lblWersjaOpis->setGeometry(12, 12, 411, 16);

    lblWersja = new QLabel(c);
    lblWersja->setObjectName(QStringLiteral("lblWersja"));
    QFont bold = lblWersja->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    lblWersja->setFont(bold);
    QPalette vp = lblWersja->palette();
    vp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lblWersja->setPalette(vp);
    lblWersja->setGeometry(12, 32, 411, 20);
    // With no SystemTools the version label stays empty.
    if (SystemTools)
        lblWersja->setText(FromCp1250(SystemTools->VersionText));

    mmoUwaga = new QPlainTextEdit(c);
    mmoUwaga->setObjectName(QStringLiteral("mmoUwaga"));
    mmoUwaga->setReadOnly(true);
    mmoUwaga->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off, the notice's lines wrap at the widget's width.
    mmoUwaga->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmoUwaga->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette mp = mmoUwaga->palette();
    // Painting the text area in the button colour makes the notice blend into the window
    // background.
    mp.setColor(QPalette::Base, mp.color(QPalette::Button));
    mmoUwaga->setPalette(mp);
    mmoUwaga->setPlainText(QStringLiteral(
        "UWAGA!!!\n\n"
        "Ten program służy wyłącznie do aktualizacji baz danych aplikacji jego producenta "
        "i jest uruchamiany przez programy instalacyjne tych aplikacji.\n\n"
        "Nie należy uruchamiać go samodzielnie. Samodzielne wykonanie skryptów aktualizacyjnych "
        "na bazie danych może ją nieodwracalnie uszkodzić.\n\n"
        "Producent nie odpowiada za skutki użycia programu w inny sposób."));
    mmoUwaga->setGeometry(12, 64, 411, 300);

    lblWWW = new QLabel(c);
    lblWWW->setObjectName(QStringLiteral("lblWWW"));
    lblWWW->setText(QStringLiteral("<a href=\"#\">www.krokownik.example</a>"));
    lblWWW->setTextInteractionFlags(Qt::NoTextInteraction);
    lblWWW->setCursor(Qt::PointingHandCursor);
    lblWWW->setGeometry(12, 372, 411, 16);

    // Both buttons only close the window.
    btnOK->ModalResult = mrOk;
    btnClose->ModalResult = mrCancel;
    // Every control sits at left 12 with width 411, so 12 + 411 + 12 = 435 leaves equal side
    // margins; the notice ends at 64 + 300 = 364, just above the link at 372.
    setFixedSize(435, 448);
}

} // namespace krk
