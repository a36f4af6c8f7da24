/*
 * Gives callers one clock: the installed VirtualClock while one lives, else a process-wide
 * RealClock. The real clock counts elapsed milliseconds from its first use and sleeps by blocking
 * the thread. The virtual clock keeps scheduled actions keyed by ascending id and moves time only
 * through them. sleep() runs due arrivals alone, while advance() runs arrivals and ticks in time
 * order and handles events between them.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace platform {
namespace {

class RealClock : public Clock {
public:
    // Time zero is the first call of clock() made while no virtual clock is installed, since the
    // function-local static is built then.
    RealClock() { started_.start(); }
    qint64 nowMs() const override { return started_.elapsed(); }
    void sleep(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer started_;
};

RealClock& realClock()
{
    static RealClock clock;
    return clock;
}

VirtualClock* g_virtual = nullptr;

} // namespace

Clock& clock() { return g_virtual ? static_cast<Clock&>(*g_virtual) : realClock(); }
VirtualClock* virtualClock() { return g_virtual; }

// A newer virtual clock replaces any earlier one; the destructor clears the slot only if it still
// holds this clock, so destroying an older clock keeps a newer one installed.
VirtualClock::VirtualClock() { g_virtual = this; }
VirtualClock::~VirtualClock()
{
    if (g_virtual == this)
        g_virtual = nullptr;
}

int VirtualClock::schedule(qint64 at, Kind kind, std::function<void()> action)
{
    const int id = nextId_++;
    actions_.emplace(id, Action{at, kind, std::move(action)});
    return id;
}

void VirtualClock::cancel(int id) { actions_.erase(id); }

bool VirtualClock::runNextDue(qint64 until, bool ticksToo)
{
    auto next = actions_.end();
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        if (it->second.at > until || (!ticksToo && it->second.kind == Kind::Tick))
            continue;
        if (next == actions_.end() || it->second.at < next->second.at)
            next = it; // ties keep scheduling order (ids ascend)
    }
    if (next == actions_.end())
        return false;
    // The action is moved out and erased before it runs, so it can schedule or cancel others
    // without invalidating the iterator.
    Action action = std::move(next->second);
    actions_.erase(next);
    // Time never goes back: an action scheduled in the past runs at the present time.
    if (action.at > now_)
        now_ = action.at;
    action.run();
    return true;
}

void VirtualClock::sleep(int ms)
{
    // Negative ms counts as 0. With now 1000 and sleep(500), arrivals due by 1500 run in order,
    // ticks stay pending, and time ends at 1500.
    const qint64 until = now_ + qMax(0, ms);
    while (runNextDue(until, false)) {
    }
    now_ = until;
}

void VirtualClock::processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualClock::advance(int ms)
{
    const qint64 until = now_ + qMax(0, ms);
    processEvents();
    // Events posted by one action are handled before the next due action runs.
    while (runNextDue(until, true))
        processEvents();
    now_ = qMax(now_, until);
    processEvents();
}

} // namespace platform
