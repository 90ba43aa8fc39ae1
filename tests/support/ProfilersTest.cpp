/*
 * Checks TProfilers' named stopwatches: an unknown name reads 0 and stopping it does nothing,
 * names match in any case, a running timer keeps growing, a stopped one stays fixed, and starting
 * again measures from the new start.
 */
#include "support/Profilers.h"

#include <gtest/gtest.h>
#include <thread>

using namespace krk;

TEST(Profilers, MeasuresNamedStopwatches)
{
    TProfilers p;
    EXPECT_EQ(p.GetTimer("never"), 0);
    p.StopTimer("never");

    p.StartTimer("quick");
    p.StopTimer("QUICK"); // names ignore case
    EXPECT_EQ(p.GetTimer("quick"), 0);

    p.StartTimer("run");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::int64_t first = p.GetTimer("run");
    // The bound is 25 rather than 30 to leave 5 ms of slack for how coarsely the timer reads the
    // clock.
    EXPECT_GE(first, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(p.GetTimer("run"), first); // still running

    p.StopTimer("run");
    std::int64_t stopped = p.GetTimer("run");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(p.GetTimer("run"), stopped);

    p.StartTimer("run"); // restart measures from the new start
    EXPECT_LT(p.GetTimer("run"), stopped);
}
