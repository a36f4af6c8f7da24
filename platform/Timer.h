#pragma once
// A polling timer whose ticks run on the GUI thread: the first tick one interval after
// the start, each next one an interval after the previous tick's handler ended, never
// earlier (ticks never overlap anything), nothing once stopped, one chain of ticks however
// often it is stopped and started, and a failure escaping a tick dropped while the timer
// keeps running. A handler may stop, restart or release its own timer. Under a virtual
// clock the ticks follow virtual time.
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>

namespace platform {

class ThreadedTimer : public QObject {
    Q_OBJECT
public:
    explicit ThreadedTimer(QObject* parent = nullptr);
    ~ThreadedTimer() override;

    void setInterval(int ms) { interval_ = ms; }
    int interval() const { return interval_; }
    // Kept for what it says; the waiting costs no thread here.
    void setThreadPriority(QThread::Priority p) { priority_ = p; }
    QThread::Priority threadPriority() const { return priority_; }
    void setOnTimer(std::function<void()> handler) { handler_ = std::move(handler); }

    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }

private:
    bool armed() const;
    void arm();
    void disarm();
    void tick();

    std::function<void()> handler_;
    int interval_ = 1000;
    QThread::Priority priority_ = QThread::NormalPriority;
    bool enabled_ = false;
    bool ticking_ = false; // inside the handler
    QTimer timer_;
    int virtualId_ = 0;
};

} // namespace platform
