// Renders the program's windows into PNG files, so that anyone can look at
// them: krokownik-screenshots <output folder> <project file> [editor arguments].

#include "editmodel/StepTemplates.h"
#include "editor/KrkApplication.h"
#include "editor/frmInformacja.h"
#include "editor/KrokownikAbout.h"
#include "editor/KrokownikPlikiZewnetrzne.h"
#include "editor/LiveCheck.h"
#include "editor/ProblemsPanel.h"
#include "editor/LangToolsQt.h"
#include "editor/frmMessageBox.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "editor/dlgKrokownikPodajNazwe.h"
#include "editor/frmKrokownikMain.h"
#include "editor/frmKrokownikSzablonyKrokow.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QScreen>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The output folder, set once in main before any shot and read by Shoot for every file path.
QString outputDir;

// Pumps the event loop for the given time, in slices of at most 10 ms, so that showing, layout and
// painting are done before a grab.
void Settle(int milliseconds = 150)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// QWidget::grab renders the widget itself, so the shot holds the client area without any
// window-manager frame. The file goes to the output folder as name.png and is reported on standard
// output as wrote or FAILED.
void Shoot(QWidget& window, const char* name)
{
    window.show();
    window.raise();
    Settle();
    QString path = outputDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // Only the output folder and the project file are required; anything after them is passed to
    // the editor.
    if (argc < 3) {
        std::fprintf(stderr, "usage: krokownik-screenshots <output folder> <project file>\n");
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parent folders as well and succeeds when the folder already exists.
    QDir().mkpath(outputDir);
    const std::string project = argv[2];
    krk::InitSystemTools();
    krk::SystemTools->PlacementDir = outputDir.toStdString() + "/";
    int code = 0;
    {
        // The application and every window live in this block, so all of them are destroyed before
        // DoneSystemTools runs.
        krk::TKrkApplication app(argc, argv);
        krk::InstallQtTranslations();
        // Writes a template file with three templates into the output folder. The inner block ends
        // the writer's lifetime after Save and before the windows below open the same path.
        const std::string templates = outputDir.toStdString() + "/templates.dat";
        {
            krk::TStepTemplates t(templates);
            t.Store("Nowa tabela", {"CREATE TABLE  (", "  ID INTEGER NOT NULL,", "  CONSTRAINT PK_ PRIMARY KEY (ID)", ");", "COMMIT;"});
            t.Store("Procedura", {"SET TERM ^ ;", "CREATE PROCEDURE  AS", "BEGIN", "END^", "SET TERM ; ^", "COMMIT;"});
            t.Store("Wpis s\xB3ownika", {"INSERT INTO  VALUES ();", "COMMIT;"});
            t.Save();
        }

        krk::T_frmKrokownikMain main;
        // Further arguments go to the editor (e.g. /DATABASENAME for the step marks).
        std::vector<std::string> args{"krokownik", "/EDITORUNLOCKED", "/SCRIPTNAME", project};
        args.insert(args.end(), argv + 3, argv + argc);
        main.Start(args);
        // A fixed size on a window that is not maximized gives shots of the same size on every
        // display.
        main.setWindowState(Qt::WindowNoState);
        main.resize(1100, 720);
        // Row 1 is the second step; with one step or none, the selection stays as Start left it.
        if (main.lbxKrokiAktualizacji->count() > 1)
            main.lbxKrokiAktualizacji->setCurrentRow(1);
        Shoot(main, "main-window");
        // The Skrypt menu open over the window, with its run commands.
        if (QMenu* script = main.findChild<QMenu*>(QStringLiteral("Skrypt1"))) {
            // The popup opens at a fixed point near the menu bar, and only the menu's own pixels
            // are grabbed.
            script->popup(main.mapToGlobal(QPoint(60, 28)));
            Settle();
            const QString path = outputDir + QStringLiteral("/script-menu.png");
            const bool saved = script->grab().save(path);
            std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
            script->hide();
        }
        // Every menu of the bar, the popups and their submenus, each alone.
        for (QMenu* menu : main.findChildren<QMenu*>()) {
            QString name = menu->objectName().isEmpty() ? menu->title() : menu->objectName();
            name.remove(QLatin1Char('&')).replace(QLatin1Char(' '), QLatin1Char('-'));
            if (name.isEmpty())
                continue;
            menu->popup(main.mapToGlobal(QPoint(60, 28)));
            // A shorter wait than Shoot's default, because there are many menus.
            Settle(50);
            const QString path = outputDir + QStringLiteral("/menu-") + name + QStringLiteral(".png");
            const bool saved = menu->grab().save(path);
            std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
            menu->hide();
        }

        // A comment line typed before a statement, which the statement parser
        // refuses, and a definition the project lacks: signed in the pane,
        // listed in the problems panel.
        if (main.lbxKrokiAktualizacji->count() > 1) {
            krk::TScriptEdit* pane = main.mmoTekstSkryptu;
            pane->setReadOnly(false);
            // Two lines are inserted at row 11 first, then one at row 10. In this order the first
            // insert does not shift the row of the second, so each lands at the row its number
            // gives.
            pane->setCursorPosition(11, 0);
            pane->insert(QStringLiteral("$IFDEF TESTOWE;\r\n$ENDIF;\r\n"));
            pane->setCursorPosition(10, 0);
            pane->insert(QStringLiteral("-- klienci z Krakowa\r\n"));
            // The check is started at once and waited for up to five seconds in 20 ms steps; if it
            // is not idle by then, the window is shot as it is.
            main.Problems().Live().CheckNow();
            QElapsedTimer clock;
            clock.start();
            while (!main.Problems().Live().Idle() && clock.elapsed() < 5000)
                Settle(20);
            Shoot(main, "problems-panel");
        }

        krk::T_frmKrokownikSzablonyKrokow templatesWindow(nullptr, templates);
        // Row 1 selects the second of the three templates stored above.
        templatesWindow.lstNazwy->setCurrentRow(1);
        Shoot(templatesWindow, "templates-window");
        templatesWindow.hide();

        krk::T_dlgKrokownikPodajNazwe nameDialog(nullptr, templates);
        nameDialog.SetName("Nowe tabele [1.4.0.2]");
        nameDialog.SetHeights(225, 0);
        Shoot(nameDialog, "name-dialog");
        nameDialog.hide();

        krk::T_dlgKrokownikPodajNazwe renameDialog(nullptr, templates);
        // The rename dialog is the name dialog without its template panel.
        renameDialog.HideTemplatePanel();
        renameDialog.SetHeights(125, 125, 105);
        renameDialog.SetName("Klienci [1.0]");
        Shoot(renameDialog, "rename-dialog");
        renameDialog.hide();

        krk::T_frmKrokownikAbout about;
        Shoot(about, "about");
        about.hide();

        krk::T_frmInformacja info;
        info.SetInfo(QStringLiteral("Wykonywanie skryptu \"Klienci i zamówienia [1.0]\""));
        info.SetComment(QStringLiteral("Tworzenie tabel klientów i zamówień, indeksów, generatorów oraz procedur "
                                       "przeliczających stany. Krok może potrwać kilka minut na dużej bazie; "
                                       "prosimy nie wyłączać komputera. Po zakończeniu kroku program sam przejdzie "
                                       "do następnego; w razie błędu pokaże jego treść i numer wiersza skryptu, a "
                                       "dziennik aktualizacji zachowa całą resztę opisu."));
        info.bAbort->show();
        info.SetProgress(42);
        Shoot(info, "information-window");
        info.hide();

        krk::T_frmKrokownikPlikiZewnetrzne files;
        // The file list is filled from the Zip of the main window's core, so the pointer has to be
        // set before FillFileList.
        files.Zip = &main.Core().Zip();
        files.FillFileList();
        files.SetChooseMode(true);
        Shoot(files, "external-files-window");
        files.hide();

        QInputDialog prompt;
        prompt.setWindowTitle(QStringLiteral("Nowy szablon"));
        prompt.setLabelText(QStringLiteral("Podaj nazwę szablonu"));
        Shoot(prompt, "input-prompt");
        prompt.hide();

        krk::TfrmMessageBox box(krk::MessageText(krk::TMessage::QuitQuestion), krk::mkConfirmation,
                                krk::mbYes | krk::mbNo);
        Shoot(box, "message-box");
        box.hide();

        // Finish is called while the main window still exists, before the block ends.
        main.Finish();
    }
    krk::DoneSystemTools();
    return code;
}
