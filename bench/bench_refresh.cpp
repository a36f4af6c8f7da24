// Prints what grows with a night's tracking: the time of one value refresh and the memory
// held, after 100 points and after 65,000 refreshes per series; and the time from a
// simulated focuser writing a reply on a pseudo-terminal to the label showing it.
// It measures and prints; it never fails on a figure.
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
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double refreshMicros(int calls)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        FormMain->setValues();
    return static_cast<double>(t.nsecsElapsed()) / 1000.0 / calls;
}

void benchRefresh()
{
    platform::VirtualClock clock;
    platform::fake::FakeBus bus;
    auto& focuser = bus.add("ttyUSB0");
    focuser.respond = platform::fake::answers({{"SWHOIS", {{10, "MRV\r"}}}});
    auto& heater = bus.add("ttyUSB1");
    heater.respond = platform::fake::answers({{"SWHOIS", {{10, "KVR(1)\r"}}}});
    platform::setPortLister([] { return QStringList{"ttyUSB0", "ttyUSB1"}; });
    CreateWindows();
    ApplyStartupSettings();
    FormMain->CheckBoxTrackAll->setChecked(false);
    FormMain->ButtonLoadDevicesClick();
    DeviceValues.MRVTemp = 12.5;
    DeviceValues.KVRLocTemp1 = 8;
    DeviceValues.KVRDewpoint = 3;
    const int seriesBefore = FormMain->ChartMRV->series(0).count();

    const long rssStart = residentKiB();
    for (int i = seriesBefore; i < 100; ++i)
        FormMain->setValues();
    QApplication::processEvents();
    const int points = FormMain->ChartMRV->series(0).count();
    const double early = refreshMicros(20);
    std::printf("refresh after %6d points per series: %8.1f us per setValues, RSS %ld KiB\n", points, early,
                residentKiB());
    const int night = 65000;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < night; ++i) {
        FormMain->setValues();
        if (i % 500 == 0)
            QApplication::processEvents(); // let the charts repaint now and then, as the event loop would
    }
    QApplication::processEvents();
    std::printf("%d refreshes took %.1f s; series now hold %d points (cap %d)\n", night,
                static_cast<double>(total.elapsed()) / 1000.0, FormMain->ChartMRV->series(0).count(),
                platform::Chart::kMaxPoints);
    const double late = refreshMicros(200);
    std::printf("refresh after %6d refreshes per series: %8.1f us per setValues, RSS %ld KiB (start %ld KiB)\n",
                night, late, residentKiB(), rssStart);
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
