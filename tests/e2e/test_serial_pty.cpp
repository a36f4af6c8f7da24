// The real serial layer over pseudo-terminals, a simulated device on the far side, real
// time with generous margins. Guards against: a write that does not reach the line, a
// receive notification that never comes, comes inside a blocking sleep, or stops after
// the first 80 characters; a read that waits; DTR/RTS refusals failing the open; a second
// open of a held port; and an unplugged device that spins the event loop or leaves later
// reads and writes "working".
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/SerialPort.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "RealTime.h"

using namespace std::chrono_literals;
using platform::SerialPort;

namespace {

QString path(const sim::PtyDevice& d) { return QString::fromStdString(d.path()); }

} // namespace

TEST(SerialPty, CommandGoesOutAndTheReplyComesThroughTheNotification)
{
    sim::FocuserState state;
    sim::PtyDevice device(sim::focuserResponder(state));
    SerialPort port;
    QString received;
    int notifications = 0;
    QObject::connect(&port, &SerialPort::rxNotify, [&] {
        ++notifications;
        received += port.readStr(80);
    });
    port.setPort(path(device));
    ASSERT_NO_THROW(port.open()); // DTR and RTS are refused by a pseudo-terminal: not a failure
    port.writeStr("FPOSRO");
    ASSERT_TRUE(device.waitForCommands(1, 2000ms));
    EXPECT_EQ(device.commands(), std::vector<std::string>{"FPOSRO"});
    ASSERT_TRUE(waitUntil([&] { return received.contains('\n'); }));
    EXPECT_EQ(received, "P=10000\n");
    EXPECT_GE(notifications, 1);
}

TEST(SerialPty, ABurstLongerThanOneReadIsDrainedAndCharactersAreEightBit)
{
    sim::PtyDevice device;
    SerialPort port;
    QString received;
    QList<int> sizes;
    QObject::connect(&port, &SerialPort::rxNotify, [&] {
        const QString chunk = port.readStr(80);
        sizes << static_cast<int>(chunk.size());
        received += chunk;
    });
    port.setPort(path(device));
    port.open();
    const std::string frame = "##" + std::string(150, '1') + "\xB0" + "**";
    device.send(frame);
    ASSERT_TRUE(waitUntil([&] { return received.size() == static_cast<qsizetype>(frame.size()); }));
    EXPECT_TRUE(received.endsWith(QStringLiteral("°**")));
    for (int s : sizes)
        EXPECT_LE(s, 80);
}

TEST(SerialPty, ReadInsideABlockingExchangeTakesTheReplyAndNoNotificationRunsMeanwhile)
{
    sim::FocuserState state;
    sim::PtyDevice device(sim::focuserResponder(state));
    SerialPort port;
    bool notifiedInside = false;
    bool inside = false;
    QObject::connect(&port, &SerialPort::rxNotify, [&] {
        if (inside)
            notifiedInside = true;
    });
    port.setPort(path(device));
    port.open();
    inside = true;
    port.writeStr("FTMPRO");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(port.readStr(80), ""); // returns at once, nothing has arrived yet
    EXPECT_LT(t.elapsed(), 1000);
    platform::sleepMs(300);
    const QString reply = port.readStr(80);
    inside = false;
    EXPECT_EQ(reply, "T=21.5\n");
    EXPECT_FALSE(notifiedInside);
}

TEST(SerialPty, APortIsOpenedForExclusiveUseAndRenamingReopens)
{
    sim::PtyDevice a, b;
    SerialPort first, second;
    first.setPort(path(a));
    first.open();
    second.setPort(path(a));
    EXPECT_THROW(second.open(), platform::Failure);
    EXPECT_FALSE(second.connected());
    first.setPort(path(b)); // switches the open port over
    EXPECT_TRUE(first.connected());
    EXPECT_NO_THROW(second.open()); // the first line is free again
    first.writeStr("SWHOIS");
    EXPECT_TRUE(b.waitForCommands(1, 2000ms));
    EXPECT_TRUE(a.commands().empty());
}

TEST(SerialPty, MissingPortFailsWithTheSystemsMessage)
{
    SerialPort port;
    port.setPort("/dev/pts/does-not-exist");
    try {
        port.open();
        FAIL() << "opened a missing port";
    } catch (const platform::Failure& f) {
        EXPECT_FALSE(f.message().isEmpty());
    }
    EXPECT_FALSE(port.connected());
}

TEST(SerialPty, AnUnpluggedDeviceFailsReadsAndWritesWithoutSpinning)
{
    auto device = std::make_unique<sim::PtyDevice>();
    SerialPort port;
    int notifications = 0;
    QObject::connect(&port, &SerialPort::rxNotify, [&] {
        ++notifications;
        try {
            port.readStr(80);
        } catch (const platform::Failure&) {
        }
    });
    port.setPort(path(*device));
    port.open();
    device->hangUp();
    // Let the event loop see the hang-up; a spinning notifier would run the loop flat out.
    QElapsedTimer t;
    t.start();
    int loops = 0;
    while (t.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ++loops;
    }
    EXPECT_LT(notifications, 5);
    EXPECT_TRUE(port.connected()); // counted open until the program closes it
    bool writeFailed = false;
    for (int i = 0; i < 3 && !writeFailed; ++i) {
        try {
            port.writeStr("FPOSRO");
            port.readStr(80);
        } catch (const platform::Failure& f) {
            writeFailed = true;
            EXPECT_FALSE(f.message().isEmpty());
        }
    }
    EXPECT_TRUE(writeFailed);
    port.close();
    EXPECT_FALSE(port.connected());
}
