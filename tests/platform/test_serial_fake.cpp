// The serial port's contract, on the fake backend: exclusive open, renaming an open port
// reopens it, opened and closed notifications raised synchronously, reads that return at
// once with what has arrived, a receive notification that runs only from the event loop
// (never inside a blocking sleep) and again while unread characters remain, unread input
// held to the 1024-character input queue, NULs discarded when the line settings say so,
// and a vanished device reported once, from the event loop, while a transient fault is not.
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/PortList.h"
#include "platform/SerialPort.h"
#include "platform/fake/FakeSerial.h"

#include <gtest/gtest.h>

using platform::SerialPort;
using platform::fake::Reply;

class SerialFakeTest : public ::testing::Test {
protected:
    platform::VirtualClock clock;
    platform::fake::FakeBus bus;
};

TEST_F(SerialFakeTest, OpenIsExclusiveAndNotifiesSynchronously)
{
    bus.add("ttyUSB0");
    SerialPort a, b;
    QStringList events;
    QObject::connect(&a, &SerialPort::afterOpen, [&] { events << "open"; });
    QObject::connect(&a, &SerialPort::afterClose, [&] { events << "close"; });
    a.setPort("ttyUSB0");
    a.open();
    a.open(); // already open: nothing
    EXPECT_EQ(events, QStringList{"open"});
    b.setPort("ttyUSB0");
    EXPECT_THROW(b.open(), platform::Failure);
    EXPECT_FALSE(b.connected());
    a.close();
    EXPECT_EQ(events, (QStringList{"open", "close"}));
    EXPECT_NO_THROW(b.open());
}

TEST_F(SerialFakeTest, RenamingAnOpenPortReopensItOrLeavesItClosed)
{
    bus.add("ttyUSB0");
    bus.add("ttyUSB1");
    SerialPort p;
    p.setPort("ttyUSB0");
    p.open();
    p.setPort("ttyUSB1");
    EXPECT_TRUE(p.connected());
    EXPECT_TRUE(bus.device("ttyUSB1")->isOpen());
    EXPECT_FALSE(bus.device("ttyUSB0")->isOpen());
    EXPECT_THROW(p.setPort("ttyUSB9"), platform::Failure);
    EXPECT_FALSE(p.connected());
}

TEST_F(SerialFakeTest, ClosedPortRaisesOnWriteAndRead)
{
    SerialPort p;
    EXPECT_THROW(p.writeStr("FPOSRO"), platform::Failure);
    EXPECT_THROW(p.readStr(80), platform::Failure);
}

TEST_F(SerialFakeTest, ReadTakesWhatHasArrivedEvenInsideABlockingExchange)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    d.respond = [](const QByteArray&) { return std::vector<Reply>{{50, "P=01234\n"}}; };
    SerialPort p;
    int notifications = 0;
    QObject::connect(&p, &SerialPort::rxNotify, [&] { ++notifications; });
    p.setPort("ttyUSB0");
    p.open();
    p.writeStr("FPOSRO");
    EXPECT_EQ(d.received, QList<QByteArray>{"FPOSRO"});
    EXPECT_EQ(p.readStr(80), ""); // nothing yet, and no waiting
    platform::sleepMs(100);
    EXPECT_EQ(notifications, 0); // not inside the blocking sleep
    EXPECT_EQ(p.readStr(80), "P=01234\n");
    clock.settle();
    EXPECT_EQ(notifications, 0); // everything was read: nothing left to notify
}

TEST_F(SerialFakeTest, NotifiesAgainWhileUnreadCharactersRemain)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    SerialPort p;
    QStringList chunks;
    QObject::connect(&p, &SerialPort::rxNotify, [&] { chunks << p.readStr(80); });
    p.setPort("ttyUSB0");
    p.open();
    d.push(QByteArray(100, 'x') + "\n");
    clock.settle();
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].size(), 80);
    EXPECT_EQ(chunks[1].size(), 21);
}

TEST_F(SerialFakeTest, AHandlerThatReadsNothingDoesNotSpin)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    SerialPort p;
    int notifications = 0;
    QObject::connect(&p, &SerialPort::rxNotify, [&] { ++notifications; });
    p.setPort("ttyUSB0");
    p.open();
    d.push("abc");
    clock.settle();
    EXPECT_EQ(notifications, 1);
    d.push("def"); // new characters: one more notification
    clock.settle();
    EXPECT_EQ(notifications, 2);
}

TEST_F(SerialFakeTest, AFailedDeviceFailsWritesReadsAndClears)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    SerialPort p;
    p.setPort("ttyUSB0");
    p.open();
    d.failure = "Input/output error";
    EXPECT_TRUE(p.connected());
    for (auto op : std::initializer_list<std::function<void()>>{[&] { p.writeStr("SGETAL"); },
                                                               [&] { p.readStr(80); }, [&] { p.clearBuffer(); }}) {
        try {
            op();
            ADD_FAILURE() << "no failure raised";
        } catch (const platform::Failure& f) {
            EXPECT_EQ(f.message(), "Input/output error");
        }
    }
    p.close();
    EXPECT_FALSE(p.connected());
}

TEST_F(SerialFakeTest, UnreadInputIsHeldToTheInputQueueAndTheOldestIsKept)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    SerialPort p;
    p.setPort("ttyUSB0");
    p.open();
    QByteArray flood;
    for (int i = 0; i < 3000; ++i)
        flood += static_cast<char>('a' + i % 26);
    d.push(flood);
    clock.settle(); // nobody reads
    QString held;
    for (QString chunk = p.readStr(80); !chunk.isEmpty(); chunk = p.readStr(80))
        held += chunk;
    EXPECT_EQ(held.size(), platform::kInputQueue);
    EXPECT_EQ(held, QString::fromLatin1(flood.left(platform::kInputQueue)));
    // Once read, the queue takes new characters again, all of them.
    d.push("P=01234\n");
    clock.settle();
    EXPECT_EQ(p.readStr(80), "P=01234\n");
}

TEST_F(SerialFakeTest, NulCharactersAreDiscardedOnlyWhenTheLineSettingsSaySo)
{
    for (bool discard : {false, true}) {
        platform::fake::FakeDevice& d = bus.add("ttyUSB0");
        SerialPort p;
        p.settings().discardNull = discard;
        p.setPort("ttyUSB0");
        p.open();
        d.push(QByteArray("P=\0" "01234\0\n", 10));
        clock.settle();
        EXPECT_EQ(p.readStr(80), discard ? QString("P=01234\n") : QString::fromLatin1("P=\0" "01234\0\n", 10))
            << "discardNull " << discard;
    }
}

TEST_F(SerialFakeTest, AVanishedDeviceIsReportedOnceFromTheEventLoop)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    SerialPort p;
    QStringList lost;
    bool inside = false;
    bool lostInside = false;
    QObject::connect(&p, &SerialPort::lineLost, [&](const QString& m) {
        lost << m;
        lostInside = lostInside || inside;
    });
    p.setPort("ttyUSB0");
    p.open();
    d.vanish("Input/output error", 50);
    inside = true; // a blocking exchange: the loss comes in it, the notification after it
    platform::sleepMs(200);
    EXPECT_THROW(p.writeStr("FPOSRO"), platform::Failure);
    EXPECT_THROW(p.readStr(80), platform::Failure);
    inside = false;
    EXPECT_TRUE(lost.isEmpty());
    clock.settle();
    EXPECT_FALSE(lostInside);
    EXPECT_EQ(lost, QStringList{"Input/output error"});
    EXPECT_TRUE(p.connected()); // until the program closes it
    clock.advance(1000);
    EXPECT_EQ(lost.size(), 1);
    p.close();
    EXPECT_THROW(p.open(), platform::Failure); // gone from the system
    bus.add("ttyUSB0");                        // plugged in again
    EXPECT_NO_THROW(p.open());
    clock.advance(1000);
    EXPECT_EQ(lost.size(), 1);
}

TEST_F(SerialFakeTest, ALossSeenBeforeACloseIsNotReportedAfterIt)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    bus.add("ttyUSB1");
    SerialPort p;
    int lost = 0;
    QObject::connect(&p, &SerialPort::lineLost, [&] { ++lost; });
    p.setPort("ttyUSB0");
    p.open();
    d.vanish();
    platform::sleepMs(10); // seen inside a blocking exchange...
    p.setPort("ttyUSB1");  // ...which then switched the port to another device
    clock.advance(100);
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(p.connected());
}

TEST_F(SerialFakeTest, ATransientFaultIsNotALostLine)
{
    platform::fake::FakeDevice& d = bus.add("ttyUSB0");
    SerialPort p;
    int lost = 0;
    QObject::connect(&p, &SerialPort::lineLost, [&] { ++lost; });
    p.setPort("ttyUSB0");
    p.open();
    d.failure = "Resource temporarily unavailable";
    EXPECT_THROW(p.writeStr("SGETAL"), platform::Failure);
    d.failure.clear();
    clock.advance(100);
    EXPECT_EQ(lost, 0);
    EXPECT_NO_THROW(p.writeStr("SGETAL"));
}

TEST(PortList, SortsWithoutRegardToCaseCharacterByCharacter)
{
    platform::setPortLister([] { return QStringList{"ttyS2", "ttyUSB0", "ttyS10", "TTYacm0", "ttyACM1"}; });
    EXPECT_EQ(platform::listPorts(), (QStringList{"TTYacm0", "ttyACM1", "ttyS10", "ttyS2", "ttyUSB0"}));
    platform::setPortLister({});
}
