#pragma once
// Waiting in real time with the event loop running, for the end-to-end tests.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// True once done() holds; false when timeoutMs pass first.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void runFor(int ms)
{
    waitUntil([] { return false; }, ms);
}
