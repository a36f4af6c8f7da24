// Prints what grows with tracking: the time of one value refresh with both charts painted,
// at 100 and 1,000 points per series and after a simulated week (900,000 refreshes a series),
// the memory held, and the CPU share of tracking two focusers and the dew heater; then the
// time from a simulated focuser writing a reply on a pseudo-terminal to the label showing it.
// It measures and prints; it never fails on a figure.
#include "BenchSupport.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/PortList.h"
#include "platform/fake/FakeSerial.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The value store as the n-th refresh since Connect All finds it, three refreshes every two seconds.
void storeValuesOfRefresh(qint64 n)
{
    const double t = static_cast<double>(n) * 2 / 3;
    DeviceValues.MRVTemp = bench::temperatureAt(t, 11);
    DeviceValues.MRV2Temp = bench::temperatureAt(t, 12);
    DeviceValues.KVRLocTemp1 = bench::temperatureAt(t, 12);
    DeviceValues.KVRLocTemp2 = bench::temperatureAt(t, 13);
    DeviceValues.KVRAmbTemp = bench::temperatureAt(t, 10);
    DeviceValues.KVRDewpoint = bench::temperatureAt(t, 4);
}

struct Figure {
    bench::RefreshCost cost; // medians
    int held;                // points held per series halfway through the samples
};

// Painted refreshes from the current fill on; the medians of their costs.
Figure measure(qint64& refreshes, int samples)
{
    std::vector<double> total, values, events, render;
    int held = 0;
    for (int i = 0; i < samples; ++i) {
        storeValuesOfRefresh(refreshes++);
        const bench::RefreshCost c = bench::paintedRefresh();
        total.push_back(c.total);
        values.push_back(c.values);
        events.push_back(c.events);
        render.push_back(c.render);
        if (i == samples / 2)
            held = FormMain->ChartMRV->series(0).count();
    }
    return {{bench::median(total), bench::median(values), bench::median(events), bench::median(render)}, held};
}

void printFigure(const char* when, const Figure& f)
{
    std::printf("%-26s %8d %10.0f %10.0f %10.0f %10.0f %10ld\n", when, f.held, f.cost.total, f.cost.values,
                f.cost.events, f.cost.render, bench::residentKiB());
}

// Refreshes without painting each one, as many as bring the series to `target` points added.
void fillTo(qint64& refreshes, qint64 target)
{
    while (FormMain->ChartMRV->series(0).added() < target) {
        storeValuesOfRefresh(refreshes++);
        FormMain->setValues();
        if (refreshes % 2000 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
}

void benchRefresh()
{
    platform::VirtualClock clock;
    platform::fake::FakeBus bus;
    bench::startTracking(clock, bus);
    // The charts start empty after Connect All; the poll it sent is answered only as the clock moves.
    qint64 refreshes = FormMain->ChartMRV->series(0).added();
    bench::paintedRefreshMicros();
    const long rssStart = bench::residentKiB();

    std::printf("one refresh = the labels rewritten, a point added to all six series, both charts painted;\n"
                "medians in microseconds: whole, setValues, event loop (replots, window repaint), rendering\n");
    std::printf("%-26s %8s %10s %10s %10s %10s %10s\n", "", "held", "refresh", "setValues", "events", "render",
                "RSS KiB");
    // Three rounds from empty series, so that a burst of load elsewhere on the machine shows
    // as a round that differs; the ratio takes the median round.
    std::vector<double> at1000s, atWeeks;
    long rssWeek = 0;
    for (int round = 1; round <= 3; ++round) {
        for (platform::Chart* chart : {FormMain->ChartMRV, FormMain->ChartKVR})
            for (int i = 0; i < chart->seriesCount(); ++i)
                chart->series(i).clear();
        refreshes = 0;
        std::printf("round %d\n", round);
        fillTo(refreshes, 80);
        printFigure("  100 points", measure(refreshes, 40));
        fillTo(refreshes, 950);
        const Figure at1000 = measure(refreshes, 100);
        printFigure("  1,000 points", at1000);
        QElapsedTimer filling;
        filling.start();
        fillTo(refreshes, 900000);
        const double fillSeconds = static_cast<double>(filling.elapsed()) / 1000;
        const Figure atWeek = measure(refreshes, 300);
        rssWeek = bench::residentKiB();
        printFigure("  a week (900,000 points)", atWeek);
        std::printf("  stride after the week: %lld points a bucket (cap %d held); the fill took %.1f s\n",
                    static_cast<long long>(FormMain->ChartMRV->series(0).stride()), platform::Chart::kMaxPoints,
                    fillSeconds);
        at1000s.push_back(at1000.cost.total);
        atWeeks.push_back(atWeek.cost.total);
    }
    std::printf("refresh week / 1,000 points: %.2f (goal <= 1.2; medians of the rounds, %.0f / %.0f us)\n",
                bench::median(atWeeks) / bench::median(at1000s), bench::median(atWeeks), bench::median(at1000s));
    std::printf("memory after the weeks vs start: %+.1f MB (goal within 10 MB; start %ld KiB)\n",
                static_cast<double>(rssWeek - rssStart) / 1024, rssStart);

    // Tracking as it runs: focuser ticks every second, heater ticks every two, the replies
    // coming back through the receive handlers, refreshes painted, on top of the week's series.
    const int trackedSeconds = 600;
    const double cpuBefore = bench::cpuSeconds();
    qint64 shown = FormMain->ChartKVR->series(0).added() + FormMain->ChartMRV->series(0).added();
    for (int s = 0; s < trackedSeconds * 10; ++s) {
        clock.advance(100);
        // A screen paints the charts again only when a refresh changed them.
        const qint64 now = FormMain->ChartKVR->series(0).added() + FormMain->ChartMRV->series(0).added();
        if (now != shown)
            bench::paintCharts();
        shown = now;
    }
    const double cpu = bench::cpuSeconds() - cpuBefore;
    std::printf("tracking two focusers and the dew heater: %.3f %% of a core (goal < 0.5 %%; %.0f ms CPU for %d s)\n",
                100 * cpu / trackedSeconds, cpu * 1000, trackedSeconds);

    ReleaseWindows();
    platform::setPortLister({});
}

void benchReplyLatency()
{
    sim::FocuserState state;
    sim::PtyDevice device(sim::focuserResponder(state));
    const std::string path = device.path();
    platform::setPortLister([path] { return QStringList{QString::fromStdString(path)}; });
    CreateWindows();
    ApplyStartupSettings();
    FormMain->CheckBoxTrackAll->setChecked(false);
    FormMain->ButtonLoadDevicesClick();
    if (!FormMain->ComPortMRV->connected()) {
        std::printf("reply latency: the simulated focuser was not found\n");
        ReleaseWindows();
        return;
    }
    // Let the answer to Connect All's own poll arrive first, so that no reply shares a line with it.
    QElapsedTimer settle;
    settle.start();
    while (FormMain->LabelMRVTempValue->text().isEmpty() && settle.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::vector<double> samples;
    for (int i = 0; i < 50; ++i) {
        QApplication::processEvents();
        const QString reply = QStringLiteral("P=%1\n").arg(10000 + i, 5, 10, QLatin1Char('0'));
        const QString expected = QString::number(10000 + i);
        QElapsedTimer t;
        t.start();
        device.send(reply.toStdString());
        while (FormMain->LabelMRVPositionValue->text() != expected && t.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        samples.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    std::printf("reply to label over a pseudo-terminal: median %.2f ms, worst %.2f ms (%zu replies)\n",
                samples[samples.size() / 2], samples.back(), samples.size());
    ReleaseWindows();
    platform::setPortLister({});
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::errorReport::setShowBoxes(false);
    benchRefresh();
    benchReplyLatency();
    return 0;
}
