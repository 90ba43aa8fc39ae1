// The program entry: set up the support services, create the main window
// (its creation decides and, in batch mode, performs the run), enter the
// message loop only when the editor stays open, return the exit code.

#include "editor/KrkApplication.h"
#include "editor/DisplayLoss.h"
#include "editor/LangToolsQt.h"
#include "editor/frmMessageBox.h"
#include "editor/frmKrokownikMain.h"
#include "support/CompressedIni.h"
#include "support/Messages.h"
#include "support/SystemTools.h"
#include "app/SignalWatcher.h"
#include "app/WindowPlatform.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// A display that accepts the connection but never answers (a frozen X
// server) would hold the start-up forever: what does not answer within a
// few seconds counts as unreachable, and its probe is left behind.
bool DisplayReachable(const std::string& display)
{
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> reachable = answer->get_future();
    std::thread([display, answer] {
        Display* d = XOpenDisplay(display.c_str());
        if (d)
            XCloseDisplay(d);
        answer->set_value(d != nullptr);
    }).detach();
    return reachable.wait_for(std::chrono::seconds(3)) == std::future_status::ready && reachable.get();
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

// A run that shows no window and reports to no host needs no display: it
// does not connect to one, so it neither waits for one that froze nor dies
// with one that went away, and spares the window system's start-up.
void DoWithoutDisplay()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

std::atomic<krk::T_frmKrokownikMain*> runningWindow{nullptr};
std::atomic<bool> displayLossLogged{false};

void LogDisplayLoss(krk::TKrokownikMain& core)
{
    if (!displayLossLogged.exchange(true))
        core.WriteLog(krk::Message(krk::TMessage::DisplayLost));
}

// The window system ends the process itself when its connection breaks
// while it processes events (exit(1) from inside the event loop): a batch
// run still ends as an abort that the log tells, with the exit code it has
// when it had already ended.
void EndAbortedByTheWindowSystem()
{
    krk::T_frmKrokownikMain* window = runningWindow.exchange(nullptr);
    if (!window || window->Core().EditorMode())
        return;
    try {
        if (!window->Ending())
            LogDisplayLoss(window->Core());
        window->Core().EndProgram(krk::ecAborted);
    } catch (...) {
    }
    // Leaving now: the database client's own shutdown must not race an exit.
    ::_exit(window->ExitCode());
}

// Whatever the window system does while the program ends (a display that
// froze answers nothing), the exit code is returned within seconds.
void EndWithin(std::chrono::seconds limit, int code)
{
    std::thread([limit, code] {
        std::this_thread::sleep_for(limit);
        ::_exit(code);
    }).detach();
}

// What the system would have done with a stop signal the editor does not handle.
void DefaultSignalAction(int signalNumber)
{
    ::signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signalNumber);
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

// The stop signals are blocked before the libraries' own start-up code and
// before any thread exists, so that every thread inherits it and only the
// watcher takes them: a signal in the first moments of the program waits
// for the watcher instead of ending the process unlogged.
void BlockStopSignalsEarly(int, char**, char**)
{
    krk::TSignalWatcher::BlockStopSignals();
    // A standard error that a closed pipe ends is written to no more; it
    // never ends the run.
    ::signal(SIGPIPE, SIG_IGN);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const blockStopSignalsEarly)(int, char**, char**) =
    BlockStopSignalsEarly;

} // namespace

int main(int argc, char** argv)
{
    krk::TSignalWatcher::BlockStopSignals();
    std::vector<std::string> args(argv, argv + argc);
    // The key of compressed INI and language files is a setting; without it
    // the files every installation already has are read with the default.
    if (const char* key = std::getenv("KROKOWNIK_INI_KEY"); key && *key)
        krk::SetCompressedIniKey(key);
    krk::InitSystemTools();
    if (krk::TKrokownikMain::NeedsNoDisplay(args))
        DoWithoutDisplay();
    else
        ChooseWindowPlatform();
    EnsureRuntimeFolder();
    EnsureEngineLockFolder();

    int code;
    {
        krk::TKrkApplication app(argc, argv);
        krk::InstallWindowTranslator();
        krk::InstallQtTranslations();
        krk::T_frmKrokownikMain mainWindow;
        // Without a display no box can be answered: texts go to standard
        // error and questions get their cautious answer, so a start that
        // would wait for the user ends with its exit code instead.
        const bool headless =
            QGuiApplication::platformName() == "offscreen" && !std::getenv("KROKOWNIK_ALLOW_OFFSCREEN_EDITOR");
        mainWindow.Core().SetHeadless(headless);
        krk::SetDisplayLostHandler([&mainWindow] {
            LogDisplayLoss(mainWindow.Core());
            mainWindow.Core().Runner().RequestAbort();
        });
        krk::TKrokownikMain& core = mainWindow.Core();
        // Until the editor is open, and to the end in a batch run, a stop
        // signal is the run's: the process never ends by one, so its exit
        // status is always the code the log gives.
        std::atomic<bool> editorOpen{false};
        krk::TSignalWatcher watcher([&core, &editorOpen](int signalNumber) {
            if (!editorOpen) {
                core.Runner().RequestStop(krk::TStopSource::Signal, signalNumber);
                return;
            }
            if (core.OnEditorStopSignal)
                core.OnEditorStopSignal(signalNumber);
            else
                DefaultSignalAction(signalNumber);
        });
        runningWindow = &mainWindow;
        std::atexit(EndAbortedByTheWindowSystem);
        mainWindow.Start(args);
        // A signal during the start-up of the editor ends the program.
        if (!mainWindow.Ending() && core.Runner().Stop().Source() == krk::TStopSource::Signal)
            core.EndProgram(krk::ecAborted);
        editorOpen = !mainWindow.Ending();
        if (mainWindow.Ending() && !mainWindow.Core().EditorMode())
            EndWithin(std::chrono::seconds(10), mainWindow.ExitCode());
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
        mainWindow.Finish();
        runningWindow = nullptr;
    }
    krk::DoneSystemTools();
    return code;
}
