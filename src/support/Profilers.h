#pragma once
// Named stopwatches on a monotonic high-resolution clock.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace krk {

class TProfiler {
public:
    TProfiler();
    void Start();
    void Stop();
    // Elapsed whole milliseconds, rounded half to even.
    std::int64_t ElapsedMs() const;

    std::int64_t StartCount = 0;
    std::int64_t StopCount = 0;
    std::int64_t Frequency = 0;
    std::int64_t Overhead = 0;
};

class TProfilers {
public:
    ~TProfilers();
    void StartTimer(const std::string& name);
    void StopTimer(const std::string& name);
    std::int64_t GetTimer(const std::string& name) const;

private:
    TProfiler* Find(const std::string& name) const;
    std::vector<std::pair<std::string, std::unique_ptr<TProfiler>>> timers_;
};

// Counter in ticks of TProfiler::Frequency per second.
std::int64_t ReadTickCounter();

extern TProfilers Profilers;

} // namespace krk
