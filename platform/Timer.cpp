#include "platform/Timer.h"

#include "platform/Clock.h"
#include "platform/Guard.h"

namespace platform {

ThreadedTimer::ThreadedTimer(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ThreadedTimer::tick);
}

ThreadedTimer::~ThreadedTimer() { disarm(); }

void ThreadedTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_)
        arm();
    else
        disarm();
}

void ThreadedTimer::arm()
{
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
    if (handler_)
        guarded(handler_, OnFailure::Discard);
    // The handler may have stopped (or released) the timer; re-arm only a running one.
    if (enabled_)
        arm();
}

} // namespace platform
