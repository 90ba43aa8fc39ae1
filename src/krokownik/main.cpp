// The program entry: set up the support services, create the main window
// (its creation decides and, in batch mode, performs the run), enter the
// message loop only when the editor stays open, return the exit code.

#include "editor/Ancestor.h"
#include "editor/LangToolsQt.h"
#include "editor/MessageBox.h"
#include "editor/frmKrokownikMain.h"
#include "support/CompressedIni.h"
#include "support/SystemTools.h"

#include <QApplication>
#include <X11/Xlib.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool DisplayReachable()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    Display* d = XOpenDisplay(display);
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

// Installers run on servers without a display: Qt then uses its offscreen
// platform instead of aborting for want of an X server.
void ChooseWindowPlatform()
{
    if (std::getenv("QT_QPA_PLATFORM"))
        return;
    if (std::getenv("WAYLAND_DISPLAY") || DisplayReachable())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Qt wants a private runtime folder and warns on stderr when the session
// has none (installers on servers): give it the one it would make itself.
void EnsureRuntimeFolder()
{
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700)
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    ChooseWindowPlatform();
    EnsureRuntimeFolder();
    // The key of compressed INI and language files is a setting; without it
    // the files every installation already has are read with the default.
    if (const char* key = std::getenv("KROKOWNIK_INI_KEY"); key && *key)
        krk::SetCompressedIniKey(key);
    krk::InitSystemTools();

    int code;
    {
        krk::TKrkApplication app(argc, argv);
        krk::InstallWindowTranslator();
        T_frmKrokownikMain mainWindow;
        mainWindow.FormCreate(args);
        if (!mainWindow.Ending()) {
            if (QGuiApplication::platformName() == "offscreen" && !std::getenv("KROKOWNIK_ALLOW_OFFSCREEN_EDITOR")) {
                std::fprintf(stderr, "krokownik: the editor needs a display (set DISPLAY)\n");
                mainWindow.Core().EndProgram(krk::ecApplicationError);
            } else {
                mainWindow.show();
                app.exec();
            }
        }
        code = mainWindow.ExitCode();
        mainWindow.FormDestroy();
    }
    krk::DoneSystemTools();
    return code;
}
