#include "platform/Timer.h"

#include "platform/Clock.h"
#include "platform/Guard.h"

#include <QPointer>

namespace platform {

ThreadedTimer::ThreadedTimer(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; ticks must never come before their interval.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ThreadedTimer::tick);
}

ThreadedTimer::~ThreadedTimer() { disarm(); }

void ThreadedTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Inside a tick the end of the handler arms the next one: the interval counts from there.
    if (ticking_)
        return;
    if (enabled_)
        arm();
    else
        disarm();
}

bool ThreadedTimer::armed() const { return timer_.isActive() || virtualId_ != 0; }

void ThreadedTimer::arm()
{
    if (armed())
        return;
    if (VirtualClock* vc = virtualClock())
        virtualId_ = vc->schedule(vc->nowMs() + interval_, VirtualClock::Kind::Tick, [this] {
            virtualId_ = 0;
            tick();
        });
    else
        timer_.start(interval_);
}

void ThreadedTimer::disarm()
{
    timer_.stop();
    if (virtualId_ != 0) {
        if (VirtualClock* vc = virtualClock())
            vc->cancel(virtualId_);
        virtualId_ = 0;
    }
}

void ThreadedTimer::tick()
{
    if (!enabled_)
        return;
    // The handler may stop, restart or even release this timer: it runs from a copy, and
    // nothing of the timer is touched afterwards unless it still exists.
    const std::function<void()> handler = handler_;
    const QPointer<ThreadedTimer> self(this);
    ticking_ = true;
    if (handler)
        guarded(handler, OnFailure::Discard);
    if (!self)
        return;
    ticking_ = false;
    if (enabled_)
        arm();
}

} // namespace platform
