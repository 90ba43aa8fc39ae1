#pragma once
// The stop signals (SIGTERM, SIGINT, SIGHUP) handled by the program itself:
// they are blocked in every thread, and one thread of their own waits for
// them and reports each on that thread, where anything may be called
// (unlike in a signal handler). A batch run stops on them; the editor may
// take the report for its own ending.

#include <atomic>
#include <functional>
#include <thread>

namespace krk {

class TSignalWatcher {
public:
    // Blocks the stop signals in the calling thread and in every thread it
    // starts from now on: call it first thing, before any thread (the
    // database client's, the window system's) exists. Signals that were
    // ignored at the first call stay ignored: never reported.
    static void BlockStopSignals();

    // Starts the waiting thread; onSignal(signalNumber) runs on it for
    // every stop signal until the watcher is destroyed.
    explicit TSignalWatcher(std::function<void(int)> onSignal);
    ~TSignalWatcher();
    TSignalWatcher(const TSignalWatcher&) = delete;
    TSignalWatcher& operator=(const TSignalWatcher&) = delete;

    // The signal's name as the log writes it ("SIGTERM").
    static const char* SignalName(int signalNumber);

private:
    void Run();

    std::function<void(int)> onSignal_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace krk
