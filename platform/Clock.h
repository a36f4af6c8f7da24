#pragma once
// The GUI thread's blocking sleep, behind a clock that tests replace by a virtual one,
// so a six-second probe of a silent port costs no real time.
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    // Blocks the calling (GUI) thread; no event is handled meanwhile.
    virtual void sleep(int ms) = 0;
};

Clock& clock();
inline void sleepMs(int ms) { clock().sleep(ms); }

class VirtualClock;
// The virtual clock in force, or nullptr while the real clock runs.
VirtualClock* virtualClock();

// Time moves only when told. Scheduled actions are of two kinds: arrivals (characters
// reaching a fake port), which also happen during a blocking sleep, and ticks (timers),
// which wait until the test lets the event loop run with advance().
class VirtualClock : public Clock {
public:
    enum class Kind { Arrival, Tick };

    VirtualClock();  // installs itself as the clock
    ~VirtualClock() override; // restores the real clock

    qint64 nowMs() const override { return now_; }
    void sleep(int ms) override;

    // Lets ms of virtual time pass with the event loop running: posted events are
    // handled, arrivals delivered and due ticks run, in time order.
    void advance(int ms);
    // Handles what is pending now without moving time.
    void settle() { advance(0); }

    int schedule(qint64 at, Kind kind, std::function<void()> action);
    void cancel(int id);

private:
    struct Action {
        qint64 at;
        Kind kind;
        std::function<void()> run;
    };
    bool runNextDue(qint64 until, bool ticksToo);
    static void processEvents();

    qint64 now_ = 0;
    int nextId_ = 1;
    std::map<int, Action> actions_;
};

} // namespace platform
