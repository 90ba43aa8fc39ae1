// The program entry: set up the support services, create the main window
// (its creation decides and, in batch mode, performs the run), enter the
// message loop only when the editor stays open, return the exit code.

#include "editor/Ancestor.h"
#include "editor/LangToolsQt.h"
#include "editor/MessageBox.h"
#include "editor/frmKrokownikMain.h"
#include "support/CompressedIni.h"
#include "support/SystemTools.h"
#include "app/WindowPlatform.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool DisplayReachable(const std::string& display)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

bool SocketReachable(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool PlatformPluginAvailable(const std::string& platform)
{
    if (platform == "offscreen")
        return true;
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    if (const char* extra = std::getenv("QT_PLUGIN_PATH"))
        folders += QString::fromLocal8Bit(extra).split(':', Qt::SkipEmptyParts);
    const QString pattern = "libq" + QString::fromStdString(platform) + "*.so";
    for (const QString& folder : folders)
        if (!QDir(folder + "/platforms").entryList({pattern}, QDir::Files).isEmpty())
            return true;
    return false;
}

// Installers run on servers without a display, or with a variable that
// names a display that is gone: Qt would abort; it gets a platform that
// connects, the offscreen one when nothing else does.
void ChooseWindowPlatform()
{
    krk::TPlatformProbes probes;
    probes.GetEnv = [](const char* name) { return std::getenv(name); };
    probes.XServerReachable = DisplayReachable;
    probes.WaylandReachable = SocketReachable;
    probes.PluginAvailable = PlatformPluginAvailable;
    ::setenv("QT_QPA_PLATFORM", krk::ChooseWindowPlatform(probes).c_str(), 1);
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

// The embedded engine keeps its lock files in /tmp/firebird, which the
// server package makes for its own group only: a user outside that group
// could open no local database. Such a user gets a lock folder of their own
// (the server, which uses the shared folder, cannot write their databases).
void EnsureEngineLockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (std::getenv("FIREBIRD_LOCK") || !runtime || ::access("/tmp/firebird", F_OK) != 0 ||
        ::access("/tmp/firebird", W_OK | X_OK) == 0)
        return;
    const std::string dir = std::string(runtime) + "/krokownik-firebird";
    ::mkdir(dir.c_str(), 0700);
    if (::access(dir.c_str(), W_OK | X_OK) == 0)
        ::setenv("FIREBIRD_LOCK", dir.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    ChooseWindowPlatform();
    EnsureRuntimeFolder();
    EnsureEngineLockFolder();
    // The key of compressed INI and language files is a setting; without it
    // the files every installation already has are read with the default.
    if (const char* key = std::getenv("KROKOWNIK_INI_KEY"); key && *key)
        krk::SetCompressedIniKey(key);
    krk::InitSystemTools();

    int code;
    {
        krk::TKrkApplication app(argc, argv);
        krk::InstallWindowTranslator();
        krk::InstallQtTranslations();
        T_frmKrokownikMain mainWindow;
        // Without a display no box can be answered: texts go to standard
        // error and questions get their cautious answer, so a start that
        // would wait for the user ends with its exit code instead.
        const bool headless =
            QGuiApplication::platformName() == "offscreen" && !std::getenv("KROKOWNIK_ALLOW_OFFSCREEN_EDITOR");
        mainWindow.Core().SetHeadless(headless);
        mainWindow.FormCreate(args);
        if (!mainWindow.Ending()) {
            if (headless) {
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
