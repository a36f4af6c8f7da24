#pragma once
// Every handler wired to a control, a port, a timer or a socket runs through guarded():
// whatever escapes it is reported and swallowed, so no failure ends a notification,
// a timer or the program.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

enum class OnFailure {
    Report,  // the default error report: a non-modal message box
    Discard, // timer ticks: the failure is dropped (a warning on stderr only)
};

void guarded(const std::function<void()>& handler, OnFailure policy = OnFailure::Report);

// The default error report. Messages are recorded so that tests can read them.
namespace errorReport {
void report(const QString& message);
QStringList messages();
void clear();
// Tests turn the boxes off; the messages are still recorded.
void setShowBoxes(bool show);
} // namespace errorReport

// Connects a signal to a handler taking no arguments, called through the guard.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection wire(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler]() { guarded(handler); });
}

} // namespace platform
