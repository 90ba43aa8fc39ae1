#include "app/SignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace krk {

namespace {

// Filled by the first BlockStopSignals, which runs before any library's
// own start-up code; plain data, so it needs no initialisation of its own.
sigset_t ignoredAtStart;
std::atomic<bool> startKnown{false};

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// A stop signal that was ignored when the program started (SIGHUP under
// nohup, SIGINT of a job a shell started in the background) stays ignored.
// It is blocked and taken by the watcher all the same, and dropped there:
// the database client puts handlers of its own on SIGINT and SIGTERM, which
// would otherwise shut the engine down on such a signal.
void NoteIgnoredAtStart()
{
    if (startKnown.load(std::memory_order_acquire))
        return;
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            sigaddset(&set, signalNumber);
    }
    ignoredAtStart = set;
    startKnown.store(true, std::memory_order_release);
}

} // namespace

void TSignalWatcher::BlockStopSignals()
{
    NoteIgnoredAtStart();
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TSignalWatcher::TSignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    BlockStopSignals();
    thread_ = std::thread([this] { Run(); });
}

TSignalWatcher::~TSignalWatcher()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void TSignalWatcher::Run()
{
    const sigset_t set = StopSignals();
    // A short wait, so that the watcher notices its end without a signal of
    // its own (a signal sent to this thread could be taken for the user's).
    const timespec tick{0, 100 * 1000 * 1000};
    while (!stopping_) {
        siginfo_t info{};
        const int signalNumber = sigtimedwait(&set, &info, &tick);
        if (signalNumber > 0 && !sigismember(&ignoredAtStart, signalNumber) && onSignal_)
            onSignal_(signalNumber);
    }
}

const char* TSignalWatcher::SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "?";
    }
}

} // namespace krk
