#include "app/SignalWatcher.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace krk {

namespace {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void TSignalWatcher::BlockStopSignals()
{
    sigset_t set = StopSignals();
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
        if (signalNumber > 0 && onSignal_)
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
