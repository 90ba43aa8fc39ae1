/*
 * Times named sections of code. The global Profilers keeps one TProfiler per name in creation
 * order and finds it with SameText. StartTimer creates a timer on first use and restarts it after
 * that; StopTimer does nothing and GetTimer gives 0 for an unknown name. Counts are nanoseconds of
 * CLOCK_MONOTONIC.
 */
#include "support/Profilers.h"

#include "support/Text.h"

#include <cmath>
#include <ctime>

namespace krk {

TProfilers Profilers;

std::int64_t ReadTickCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // tv_sec 2 and tv_nsec 5 give 2000000005 nanoseconds.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

TProfiler::TProfiler()
{
    Frequency = 1000000000LL;
    std::int64_t a = ReadTickCounter();
    std::int64_t b = ReadTickCounter();
    // The cost of one counter read, measured once here and taken off every reading.
    Overhead = b - a;
}

void TProfiler::Start()
{
    StartCount = ReadTickCounter();
    StopCount = 0;
}

void TProfiler::Stop()
{
    StopCount = ReadTickCounter();
}

std::int64_t TProfiler::ElapsedMs() const
{
    std::int64_t now = ReadTickCounter();
    // StopCount 0 marks a running timer, which is read up to now; 1500000 ticks give 1.5 ms, which
    // rounds to 2.
    std::int64_t ticks = (StopCount != 0 ? StopCount : now) - StartCount - Overhead;
    double ms = static_cast<double>(ticks) / static_cast<double>(Frequency) * 1000.0;
    return static_cast<std::int64_t>(std::nearbyint(ms)); // default rounding mode: half to even
}

TProfilers::~TProfilers()
{
    while (!timers_.empty())
        timers_.pop_back();
}

TProfiler* TProfilers::Find(const std::string& name) const
{
    for (const auto& [n, p] : timers_)
        if (SameText(n, name))
            return p.get();
    return nullptr;
}

void TProfilers::StartTimer(const std::string& name)
{
    TProfiler* p = Find(name);
    if (!p) {
        timers_.emplace_back(name, std::make_unique<TProfiler>());
        p = timers_.back().second.get();
    }
    p->Start();
}

void TProfilers::StopTimer(const std::string& name)
{
    if (TProfiler* p = Find(name))
        p->Stop();
}

std::int64_t TProfilers::GetTimer(const std::string& name) const
{
    const TProfiler* p = Find(name);
    return p ? p->ElapsedMs() : 0;
}

} // namespace krk
