// krokownik-windowshots OUTDIR: shows each dialog of the editor with sample
// contents on the display and saves what the display shows of it as
// OUTDIR/<window>.png (called by tools/screenshots.sh). The message boxes and
// the small dialogs are saved with their frame (framed-<window>.png), as the
// window manager of the display draws it.

#include "editor/KrkApplication.h"
#include "editor/frmAncestor.h"
#include "editor/FindDialogs.h"
#include "editor/KrokownikWlasciwosciProjektu.h"
#include "editor/KrokownikAbout.h"
#include "editor/KrokownikWyborDefinicji.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmMessageBox.h"
#include "support/SystemTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Pumps events for ms milliseconds, in slices of at most 20 ms, so that a shown window is painted
// before it is grabbed.
void Settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Shoot(QWidget* w, const QString& file)
{
    w->raise();
    w->activateWindow();
    Settle();
    // Grabs what the screen shows in the window's native area rather than rendering the widget, so
    // anything covering the window would appear in the shot too.
    QPixmap shot = w->screen()->grabWindow(w->winId());
    bool ok = shot.save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// The window with its frame, from the screen's root window.
bool ShootFramed(QWidget* w, const QString& file)
{
    w->raise();
    w->activateWindow();
    // The window manager frames the window a moment after it is shown.
    Settle(1000);
    const QRect frame = w->frameGeometry();
    // Window id 0 grabs from the whole screen, cut to the frame geometry, so the shot includes the
    // decorations that the window manager draws.
    QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    bool ok = shot.save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// A modal window: shoot it once it is shown, then close it with Cancel.
bool ShootModal(krk::T_frmAncestor* w, const QString& file, const std::function<void()>& prepare = {})
{
    bool ok = false;
    // The zero timer is queued before ShowModal and runs from the event loop once the modal window
    // is up. prepare runs first, then the shot is taken, then the window is closed.
    QTimer::singleShot(0, [&] {
        if (prepare)
            prepare();
        ok = Shoot(w, file);
        w->close();
    });
    w->ShowModal();
    return ok;
}

// Fixed sample values for the project properties window; the paths are only text shown in its
// fields.
krk::TProjectProperties SampleProperties()
{
    krk::TProjectProperties p;
    p.ProjectFile = "/home/dev/projekty/sprzedaz.upr";
    p.DatabaseName = "localhost:/var/lib/firebird/data/sprzedaz.fdb";
    p.ApplicationCodeName = "SPRZEDAZ";
    p.MinVersion = "1.4.0.2";
    p.MaxVersion = "1.6.3.0";
    p.RecordHistory = true;
    p.Definitions = krk::TDefinitionList({{"DEMO", 1}, {"KLIENT_ZAGRANICZNY", 0}, {"NOWE_RAPORTY", 2}});
    p.Parameters = {"WERSJA=1.6", "ODDZIAL=KRAKOW"};
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    krk::TKrkApplication app(argc, argv);
    krk::InitSystemTools();
    // Without an argument, the shots go to a folder named screenshots in the working directory.
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    // Any failed save clears this flag, which makes the exit code 1.
    bool ok = true;

    auto* find = new krk::T_dlgFind(nullptr);
    find->HideArea();
    find->SetFindFlags(krk::DefaultFindFlags);
    find->SetFindText(QStringLiteral("KLIENCI"));
    // Shown without a modal loop, so Shoot can grab it directly.
    find->show();
    ok &= Shoot(find, out + "/find-window.png");
    find->close();

    auto* replace = new krk::T_dlgReplace(nullptr);
    replace->HideArea();
    replace->SetFindFlags(krk::DefaultFindFlags | krk::ffMatchCase);
    replace->SetFindText(QStringLiteral("VARCHAR(40)"));
    replace->SetReplaceText(QStringLiteral("VARCHAR(80)"));
    replace->show();
    ok &= Shoot(replace, out + "/replace-window.png");
    replace->close();

    {
        krk::T_frmKrokownikWyborDefinicji chooser;
        chooser.SetNames({"DEMO", "KLIENT_ZAGRANICZNY", "NOWE_RAPORTY"});
        ok &= ShootModal(&chooser, out + "/definition-chooser.png");
    }
    // The names follow the tab order. Each page gets a fresh window filled with the same sample,
    // and the page is switched inside the timer, before the shot.
    const char* pages[] = {"files", "definitions", "parameters"};
    for (int page = 0; page < 3; ++page) {
        krk::T_frmKrokownikWlasciwosciProjektu properties;
        properties.SetProperties(SampleProperties());
        ok &= ShootModal(&properties, out + "/properties-" + pages[page] + ".png",
                         [&] { properties.PageControl->setCurrentIndex(page); });
    }

    // One message box per entry: the part of its file name, its kind, its buttons, and a caption
    // set just before the box is built. An empty caption is not set.
    struct TBox {
        const char* name;
        int kind;
        std::uint16_t buttons;
        QString oneShotCaption;
    };
    const TBox boxes[] = {
        {"warning", krk::mkWarning, krk::mbOK, {}},
        {"error", krk::mkError, krk::mbOK, {}},
        {"information", krk::mkInformation, krk::mbOK, {}},
        {"confirmation", krk::mkConfirmation, krk::mbYes | krk::mbNo, {}},
        {"custom", krk::mkCustom, krk::mbOK, {}},
        {"info-message", krk::mkInformation, krk::mbOK, krk::ApplicationTitleText() + " - komunikat"},
    };
    for (const TBox& b : boxes) {
        if (!b.oneShotCaption.isEmpty())
            krk::TfrmMessageBox::SetOneShotCaption(b.oneShotCaption);
        krk::TfrmMessageBox box(QStringLiteral("Ok?"), b.kind, b.buttons);
        // As in ShootModal, the shot is queued before Execute, and the box is closed after it.
        QTimer::singleShot(0, [&] {
            ok &= ShootFramed(&box, out + "/framed-box-" + b.name + ".png");
            box.close();
        });
        box.Execute();
    }
    // The framed counterpart of ShootModal, for the small dialogs.
    auto shootFramedModal = [&](krk::T_frmAncestor& w, const char* name) {
        QTimer::singleShot(0, [&] {
            ok &= ShootFramed(&w, out + "/framed-" + name + ".png");
            w.close();
        });
        w.ShowModal();
    };
    {
        krk::T_dlgKrokownikPodajNazwe name;
        shootFramedModal(name, "step-name");
    }
    {
        krk::T_frmKrokownikWyborDefinicji chooser;
        chooser.SetNames({"DEMO"});
        shootFramedModal(chooser, "definition-chooser");
    }
    {
        krk::T_frmKrokownikAbout about;
        shootFramedModal(about, "about");
    }
    // One last short turn of the event loop after the final window has closed.
    Settle(50);
    return ok ? 0 : 1;
}
