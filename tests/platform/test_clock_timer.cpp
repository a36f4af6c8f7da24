// The timer and the guard. Guards against: a first tick that comes at once instead of one
// interval after the start, ticks counted from the start of the previous handler instead of
// its end, a tick after stop, a failure that stops the timer or escapes the guard, ticks
// firing inside a blocking sleep, a timer armed twice (two chains of ticks), a handler that
// releases its own timer, a stop and start inside the handler counting the interval from
// the restart instead of the handler's end, and on the real clock a tick that comes early.
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// A second chain of ticks would show as ticks closer than one interval.
TEST(TimerChains, StopsAndRestartsNeverArmASecondChain)
{
    struct Case {
        const char* name;
        // Called at each tick with its number (1, 2, ...), then once at 550 ms.
        std::function<void(ThreadedTimer&, int)> onTick;
        std::function<void(ThreadedTimer&)> at550;
        std::vector<qint64> expected;
    };
    const std::vector<Case> cases = {
        {"enabled while running", {}, [](ThreadedTimer& t) { t.setEnabled(true); },
         {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {"stopped by its handler, enabled later",
         [](ThreadedTimer& t, int n) {
             if (n == 2)
                 t.setEnabled(false);
         },
         [](ThreadedTimer& t) { t.setEnabled(true); }, {100, 200, 650, 750, 850, 950}},
        {"stopped and enabled again inside its handler",
         [](ThreadedTimer& t, int n) {
             if (n == 2) {
                 t.setEnabled(false);
                 t.setEnabled(true);
             }
         },
         {}, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {"stopped and enabled again inside its handler, which then blocks 50 ms",
         [](ThreadedTimer& t, int n) {
             if (n == 2) {
                 t.setEnabled(false);
                 t.setEnabled(true);
                 platform::sleepMs(50);
             }
         },
         {}, {100, 200, 350, 450, 550, 650, 750, 850, 950}},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        std::vector<qint64> ticks;
        ThreadedTimer timer;
        timer.setInterval(100);
        bool inside = false;
        timer.setOnTimer([&] {
            EXPECT_FALSE(inside) << c.name << ": a tick inside the handler";
            inside = true;
            ticks.push_back(clock.nowMs());
            if (c.onTick)
                c.onTick(timer, static_cast<int>(ticks.size()));
            inside = false;
        });
        timer.setEnabled(true);
        clock.advance(550);
        if (c.at550)
            c.at550(timer);
        clock.advance(450);
        EXPECT_EQ(ticks, c.expected) << c.name;
    }
}

TEST_F(TimerTest, AHandlerMayReleaseItsOwnTimer)
{
    auto* timer = new ThreadedTimer;
    timer->setInterval(100);
    timer->setOnTimer([&, timer] {
        ticks.push_back(clock.nowMs());
        delete timer;
    });
    timer->setEnabled(true);
    clock.advance(1000);
    EXPECT_EQ(ticks, (std::vector<qint64>{100}));
}

// Real clock: only the lower bound is checked, a loaded machine may always be late.
TEST(RealTimer, NoTickComesBeforeItsIntervalAfterTheHandlerEnded)
{
    constexpr int kInterval = 200;
    constexpr int kTicks = 12;
    struct Case {
        const char* name;
        bool restartInside; // stop and start the timer first thing in the handler
        int blockMs;
    };
    const std::vector<Case> cases = {
        {"a handler that takes its time", false, 37},
        {"stopped and started inside its handler, which then blocks", true, 50},
    };
    for (const Case& c : cases) {
        ThreadedTimer timer;
        timer.setInterval(kInterval);
        QElapsedTimer clock;
        std::vector<qint64> gapsUs;
        qint64 lastEndNs = -1;
        bool inside = false;
        timer.setOnTimer([&] {
            EXPECT_FALSE(inside) << c.name << ": a tick inside the handler";
            inside = true;
            const qint64 startNs = clock.nsecsElapsed();
            if (lastEndNs >= 0)
                gapsUs.push_back((startNs - lastEndNs) / 1000);
            if (c.restartInside) {
                timer.setEnabled(false);
                timer.setEnabled(true);
            }
            platform::sleepMs(c.blockMs);
            lastEndNs = clock.nsecsElapsed();
            inside = false;
        });
        clock.start();
        timer.setEnabled(true);
        while (gapsUs.size() < kTicks - 1 && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        timer.setEnabled(false);
        ASSERT_EQ(gapsUs.size(), static_cast<size_t>(kTicks - 1)) << c.name;
        for (qint64 gap : gapsUs)
            EXPECT_GE(gap, kInterval * 1000) << c.name << ": a tick came " << (kInterval * 1000 - gap) << " us early";
    }
}

TEST(Guard, ReportsWhatEscapesAndCarriesOn)
{
    platform::errorReport::setShowBoxes(false);
    platform::errorReport::clear();
    bool after = false;
    platform::guarded([] { throw std::runtime_error("Port not open"); });
    platform::guarded([] { throw 42; });
    // Device text is one byte a character; a Failure keeps its own text whole.
    platform::guarded([] { throw std::runtime_error("'21\xB0' is not a valid floating point value"); });
    platform::guarded([] { throw platform::Failure(QStringLiteral("Périphérique absent")); });
    platform::guarded([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(platform::errorReport::messages(),
              (QStringList{"Port not open", "Unknown failure", "'21°' is not a valid floating point value",
                           "Périphérique absent"}));
}
