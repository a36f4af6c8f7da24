// The timer and the guard under the virtual clock. Guards against: a first tick that
// comes at once instead of one interval after the start, ticks counted from the start of
// the previous handler instead of its end, a tick after stop, a failure that stops the
// timer or escapes the guard, and ticks firing inside a blocking sleep.
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using platform::ThreadedTimer;
using platform::VirtualClock;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::errorReport::setShowBoxes(false); platform::errorReport::clear(); }
    VirtualClock clock;
    std::vector<qint64> ticks;
};

TEST_F(TimerTest, TicksOneIntervalAfterTheEndOfThePreviousHandler)
{
    ThreadedTimer timer;
    timer.setInterval(1000);
    timer.setOnTimer([&] {
        ticks.push_back(clock.nowMs());
        platform::sleepMs(300); // a handler that holds the thread
    });
    timer.setEnabled(true);
    clock.advance(999);
    EXPECT_TRUE(ticks.empty());
    clock.advance(4000);
    EXPECT_EQ(ticks, (std::vector<qint64>{1000, 2300, 3600, 4900}));
}

TEST_F(TimerTest, NothingRunsAfterStopAndAFailureDoesNotStopIt)
{
    ThreadedTimer timer;
    timer.setInterval(500);
    timer.setOnTimer([&] {
        ticks.push_back(clock.nowMs());
        throw std::runtime_error("tick failed");
    });
    timer.setEnabled(true);
    clock.advance(1600);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_TRUE(platform::errorReport::messages().isEmpty()); // discarded, not reported
    timer.setEnabled(false);
    clock.advance(5000);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(TimerTest, AHandlerThatStopsItsTimerGetsNoFurtherTick)
{
    ThreadedTimer timer;
    timer.setInterval(100);
    timer.setOnTimer([&] {
        ticks.push_back(clock.nowMs());
        timer.setEnabled(false);
    });
    timer.setEnabled(true);
    clock.advance(1000);
    EXPECT_EQ(ticks, (std::vector<qint64>{100}));
}

TEST_F(TimerTest, ADueTickWaitsForABlockingSleepToEnd)
{
    ThreadedTimer timer;
    timer.setInterval(1000);
    timer.setOnTimer([&] { ticks.push_back(clock.nowMs()); });
    timer.setEnabled(true);
    platform::sleepMs(5000); // a long blocking exchange: no tick may run inside it
    EXPECT_TRUE(ticks.empty());
    clock.settle(); // back in the event loop: one waiting tick, then one interval later
    clock.advance(1000);
    EXPECT_EQ(ticks, (std::vector<qint64>{5000, 6000}));
}

TEST(Guard, ReportsWhatEscapesAndCarriesOn)
{
    platform::errorReport::setShowBoxes(false);
    platform::errorReport::clear();
    bool after = false;
    platform::guarded([] { throw std::runtime_error("Port not open"); });
    platform::guarded([] { throw 42; });
    platform::guarded([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(platform::errorReport::messages(), (QStringList{"Port not open", "Unknown failure"}));
}
