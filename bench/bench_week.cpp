// A week of tracking on the virtual clock: two focusers and the dew heater on fake ports,
// polled by the program's own timers, their replies and frames taken in by the receive
// handlers, the display refreshed after each, both logs at their bounds. Prints the memory at
// the start, after a day and after the week, and the cost of the last refresh with both
// charts painted. It measures and prints; it never fails on a figure.
#include "BenchSupport.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/PortList.h"
#include "platform/fake/FakeSerial.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void report(const char* when, const QElapsedTimer& real)
{
    const platform::ChartSeries& s = FormMain->ChartMRV->series(0);
    std::printf("%-14s RSS %7ld KiB | focuser-1 series: %7lld points added, %5d held, stride %5lld | "
                "debug log %5d lines, notifications %4d lines | %6.1f s real\n",
                when, bench::residentKiB(), static_cast<long long>(s.added()), s.count(),
                static_cast<long long>(s.stride()), FormMain->memoDebugLogs->document()->blockCount(),
                FormMain->MemoAdminMsgs->document()->blockCount(), static_cast<double>(real.elapsed()) / 1000);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::errorReport::setShowBoxes(false);
    // A shorter run for a quick look: bench_week DAYS.
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    platform::VirtualClock clock;
    platform::fake::FakeBus bus;
    const QStringList ports = bench::startTracking(clock, bus);
    // Only tracking's start and stop reach the notification log: put it at its bound at once.
    for (int i = 0; i < TFormMain::kNotifLogLines; ++i)
        FormMain->LogNotifs(QStringLiteral("Start tracking Mirovan.."));
    // Ten minutes of polling put the debug log at its bound too.
    clock.advance(10 * 60 * 1000);
    for (const QString& port : ports)
        bus.device(port)->takeReceived();
    bench::paintedRefreshMicros();

    QElapsedTimer real;
    real.start();
    report("start", real);
    // Nothing is painted while the week runs (the window is hidden); the last refresh is.
    FormMain->hide();
    constexpr int kHour = 3600;
    for (int day = 1; day <= days; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            for (int s = 0; s < kHour; ++s)
                clock.advance(1000);
            // The fake devices record every command they get; only the program's memory counts.
            for (const QString& port : ports)
                bus.device(port)->takeReceived();
        }
        if (day == 1)
            report("after a day", real);
    }
    report(days == 7 ? "after the week" : "at the end", real);

    FormMain->show();
    QApplication::processEvents();
    bench::paintCharts();
    std::vector<double> costs;
    for (int i = 0; i < 50; ++i)
        costs.push_back(bench::paintedRefreshMicros());
    std::printf("last refresh, charts painted: %.0f us (median of %zu)\n", bench::median(costs), costs.size());

    ReleaseWindows();
    platform::setPortLister({});
    return 0;
}
