#pragma once
// What the benchmarks share: the devices they track, one painted refresh, and the process's
// memory and CPU time.
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Clock.h"
#include "platform/PortList.h"
#include "platform/fake/FakeSerial.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A night's temperature at second t: a slow daily swing with a little ripple.
inline double temperatureAt(double t, double offset)
{
    return offset + 6 * std::sin(2 * M_PI * t / 86400) + 0.3 * std::sin(t / 7);
}

// Two focusers and the dew heater on fake ports, answering the polls as the devices do, with
// temperatures that follow the virtual clock.
inline QStringList addTrackedDevices(platform::fake::FakeBus& bus)
{
    using platform::fake::Reply;
    const auto seconds = [] { return static_cast<double>(platform::clock().nowMs()) / 1000; };
    for (int n = 0; n < 2; ++n) {
        auto& focuser = bus.add(QStringLiteral("ttyUSB%1").arg(n));
        focuser.respond = [n, seconds](const QByteArray& w) -> std::vector<Reply> {
            if (w == "SWHOIS")
                return {{10, "MRV\r\n"}};
            if (w == "FPOSRO")
                return {{20, QByteArray("P=0") + QByteArray::number(1234 + n * 1000) + "\n"}};
            if (w == "FTMPRO")
                return {{20, "T=" + QByteArray::number(temperatureAt(seconds(), 11 + n), 'f', 2) + "\n"}};
            return {};
        };
    }
    auto& heater = bus.add(QStringLiteral("ttyUSB2"));
    heater.respond = [seconds](const QByteArray& w) -> std::vector<Reply> {
        if (w == "SWHOIS")
            return {{10, "KVR(1234)\r\n"}};
        if (w == "SGETAL") {
            const double t = seconds();
            const auto f = [](double v) { return QByteArray::number(v, 'f', 1); };
            return {{30, "##" + f(temperatureAt(t, 12)) + "/" + f(temperatureAt(t, 13)) + "/" +
                             f(temperatureAt(t, 10)) + "/85/" + f(temperatureAt(t, 4)) +
                             "/50/40/40/2/2/0/3/3/1/1/2**"}};
        }
        return {};
    };
    return {QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1"), QStringLiteral("ttyUSB2")};
}

// The window set on the simulated devices, connected and tracking, the first replies handled.
inline QStringList startTracking(platform::VirtualClock& clock, platform::fake::FakeBus& bus)
{
    const QStringList ports = addTrackedDevices(bus);
    platform::setPortLister([ports] { return ports; });
    CreateWindows();
    ApplyStartupSettings();
    FormMain->show();
    FormMain->CheckBoxTrackAll->setChecked(true);
    FormMain->ButtonLoadDevicesClick();
    clock.settle();
    if (!FormMain->ComPortMRV->connected() || !FormMain->ComPortMRV2->connected() || !FormMain->ComPortKVR->connected())
        std::printf("not every simulated device was found\n");
    return ports;
}

// Renders both charts as a screen would show them after a refresh.
inline void paintCharts()
{
    for (platform::Chart* chart : {FormMain->ChartMRV, FormMain->ChartKVR}) {
        QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
        chart->render(&image);
    }
}

// One refresh as the user sees it: every label rewritten and a point added to each series,
// the event loop turned (which replots the charts and repaints the window), both charts
// rendered. In microseconds, whole and by stage.
struct RefreshCost {
    double total = 0;
    double values = 0; // setValues: labels and chart points
    double events = 0; // the event loop's turn: replots and the window's repaint
    double render = 0; // both charts rendered into images
};

inline RefreshCost paintedRefresh()
{
    QElapsedTimer t;
    t.start();
    FormMain->setValues();
    const qint64 a = t.nsecsElapsed();
    QApplication::processEvents();
    const qint64 b = t.nsecsElapsed();
    paintCharts();
    const qint64 c = t.nsecsElapsed();
    return {c / 1000.0, a / 1000.0, (b - a) / 1000.0, (c - b) / 1000.0};
}

inline double paintedRefreshMicros() { return paintedRefresh().total; }

} // namespace bench
