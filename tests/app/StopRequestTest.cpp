// The one stop request of a run: the first request wins, a new run forgets
// the button's and the host's requests but never a signal's.

#include "app/StopRequest.h"

#include <gtest/gtest.h>
#include <csignal>

using krk::TStopRequest;
using krk::TStopSource;

TEST(StopRequest, FirstRequestWinsAndKeepsItsSignal)
{
    TStopRequest stop;
    EXPECT_FALSE(stop.Requested());
    EXPECT_EQ(stop.Source(), TStopSource::None);

    stop.Request(TStopSource::Signal, SIGTERM);
    stop.Request(TStopSource::AbortButton);
    EXPECT_TRUE(stop.Requested());
    EXPECT_EQ(stop.Source(), TStopSource::Signal);
    EXPECT_EQ(stop.SignalNumber(), SIGTERM);
}

TEST(StopRequest, ANewRunForgetsTheButtonAndTheHostButNotASignal)
{
    struct Row {
        const char* name;
        TStopSource source;
        int signal;
        bool keptAfterReset;
    };
    const Row rows[] = {
        {"abort button", TStopSource::AbortButton, 0, false},
        {"host window", TStopSource::Host, 0, false},
        {"SIGHUP", TStopSource::Signal, SIGHUP, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TStopRequest stop;
        stop.Request(row.source, row.signal);
        stop.Reset();
        EXPECT_EQ(stop.Requested(), row.keptAfterReset);
        EXPECT_EQ(stop.SignalNumber(), row.keptAfterReset ? row.signal : 0);
        // After a reset the next request is taken again.
        stop.Request(TStopSource::Host);
        EXPECT_EQ(stop.Source(), row.keptAfterReset ? TStopSource::Signal : TStopSource::Host);
    }
}
