/*
 * Runs a handler and catches anything it throws, turning it into a message through messageOf or
 * "Unknown failure". The message is then reported or written as a warning. report() keeps the
 * latest 200 messages process-wide and shows a self-deleting non-modal box, unless boxes are off
 * or no application exists.
 */
#include "platform/Guard.h"

#include "platform/Failure.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace platform {
namespace {
QStringList g_messages;
bool g_showBoxes = true;
constexpr int kRecordedMessages = 200;
} // namespace

void guarded(const std::function<void()>& handler, OnFailure policy)
{
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        message = messageOf(e);
    } catch (...) {
        message = QStringLiteral("Unknown failure");
    }
    if (policy == OnFailure::Report)
        errorReport::report(message);
    else
        qWarning("discarded failure: %s", qUtf8Printable(message));
}

namespace errorReport {

void report(const QString& message)
{
    g_messages.append(message);
    // The oldest message goes first: the 201st message drops the earliest.
    while (g_messages.size() > kRecordedMessages)
        g_messages.removeFirst();
    // The message is recorded before this check, so it stays readable even when no box appears.
    if (!g_showBoxes || !qApp)
        return;
    // Non-modal: a nested event loop here would let ticks and notifications run re-entrantly.
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), message,
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

QStringList messages() { return g_messages; }
void clear() { g_messages.clear(); }
void setShowBoxes(bool show) { g_showBoxes = show; }

} // namespace errorReport
} // namespace platform
