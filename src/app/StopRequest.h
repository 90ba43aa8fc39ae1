#pragma once
// The one request to stop a run. The abort button, the host window's
// message and the program's signal handler feed it; the runner reads it
// between statements and steps. A failed step does not use it: a failure
// ends the run by itself.

#include <atomic>

namespace krk {

enum class TStopSource : int { None = 0, AbortButton = 1, Host = 2, Signal = 3 };

class TStopRequest {
public:
    // A run begins: a request of the button or the host belongs to the run
    // it was made for. A signal's stays, since the program is ending.
    void Reset() noexcept
    {
        int state = state_.load(std::memory_order_acquire);
        while (SourceOf(state) != TStopSource::Signal &&
               !state_.compare_exchange_weak(state, 0, std::memory_order_acq_rel))
        {
        }
    }

    // The first request wins. One lock-free atomic: safe from a signal
    // handler and from any thread.
    void Request(TStopSource source, int signalNumber = 0) noexcept
    {
        int expected = 0;
        state_.compare_exchange_strong(expected, static_cast<int>(source) | (signalNumber << 8),
                                       std::memory_order_acq_rel);
    }

    bool Requested() const noexcept { return state_.load(std::memory_order_acquire) != 0; }
    TStopSource Source() const noexcept { return SourceOf(state_.load(std::memory_order_acquire)); }
    // The signal that asked for the stop; 0 for the other sources.
    int SignalNumber() const noexcept { return state_.load(std::memory_order_acquire) >> 8; }

private:
    static TStopSource SourceOf(int state) noexcept { return static_cast<TStopSource>(state & 0xFF); }

    static_assert(std::atomic<int>::is_always_lock_free);
    std::atomic<int> state_{0};
};

} // namespace krk
