// The real serial layer over pseudo-terminals, a simulated device on the far side, real
// time with generous margins. Guards against: a write that does not reach the line, a
// receive notification that never comes, comes inside a blocking sleep, or stops after
// the first 80 characters; a read that waits; DTR/RTS refusals failing the open; a second
// open of a held port; an unplugged device that spins the event loop (the processor busy
// while nobody closes the port), leaves later reads and writes "working", is not reported,
// or is reported inside a blocking exchange or twice; a hang-up taken as gone only after a
// run of errors, or reported in other words than the system's I/O error (whatever errno
// held before), whether a read or a write alone meets it first; unread input that grows
// without bound when nobody reads the port; NULs kept when the line settings discard them;
// a live line taken for a lost one, or no longer watched, after a read that found nothing,
// whether the port is opened by its full path or by the bare name the system lists.
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/SerialPort.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <ostream>
#include <fcntl.h>
#include <unistd.h>

#include "RealTime.h"

using namespace std::chrono_literals;
using platform::SerialPort;

namespace {

QString path(const sim::PtyDevice& d) { return QString::fromStdString(d.path()); }

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Runs the event loop for ms, sleeping while it has nothing to do (unlike runFor), and
// answers the share of that time the GUI thread spent on the processor.
double busyShareWhileIdle(int ms)
{
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
    return cpuMs / static_cast<double>(qMax<qint64>(1, wall.elapsed()));
}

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
    // Returns at once with what has arrived, usually nothing yet (a loaded machine may
    // already have the reply).
    QString reply = port.readStr(80);
    EXPECT_LT(t.elapsed(), 1000);
    platform::sleepMs(300);
    reply += port.readStr(80);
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

TEST(SerialPty, AFloodNobodyReadsKeepsMemoryFlat)
{
    sim::PtyDevice device;
    SerialPort port; // no receive handler, as the panels device's port
    port.setPort(path(device));
    port.open();
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const std::string block(16384, 'x');
        while (!stop) {
            device.send(block);
            sent += static_cast<qint64>(block.size());
        }
        done = true;
    });
    runFor(300); // let the buffers settle
    const qint64 before = residentBytes();
    const qint64 sentBefore = sent;
    runFor(2000);
    const qint64 after = residentBytes();
    const qint64 flooded = sent - sentBefore;
    stop = true;
    waitUntil([&] { return done.load(); }, 5000);
    device.hangUp();
    sender.join();
    ASSERT_GT(before, 0);
    ASSERT_GT(flooded, 1 << 20) << "the flood did not get going";
    EXPECT_LT(after - before, 2 << 20) << flooded << " bytes sent, memory grew by " << (after - before);
}

TEST(SerialPty, NulCharactersAreDiscardedWhenTheLineSettingsSaySo)
{
    for (bool discard : {false, true}) {
        sim::PtyDevice device;
        SerialPort port;
        port.settings().discardNull = discard;
        port.setPort(path(device));
        port.open();
        device.send(std::string("P=\0" "01234\0\n", 10));
        QString received;
        waitUntil([&] {
            received += port.readStr(80);
            return received.contains('\n');
        });
        EXPECT_EQ(received, discard ? QString("P=01234\n") : QString::fromLatin1("P=\0" "01234\0\n", 10))
            << "discardNull " << discard;
    }
}

TEST(SerialPty, AHangUpIsReportedOnceFromTheEventLoopAndNeverInsideABlockingExchange)
{
    sim::PtyDevice device;
    SerialPort port;
    QStringList lost;
    bool inside = false;
    bool lostInside = false;
    QObject::connect(&port, &SerialPort::lineLost, [&](const QString& m) {
        lost << m;
        lostInside = lostInside || inside;
    });
    QObject::connect(&port, &SerialPort::rxNotify, [&] {
        try {
            port.readStr(80);
        } catch (const platform::Failure&) {
        }
    });
    port.setPort(path(device));
    port.open();
    runFor(200);
    EXPECT_TRUE(lost.isEmpty()); // a live, quiet line is not lost

    // The device goes while a blocking exchange writes and reads.
    inside = true;
    device.hangUp();
    bool failed = false;
    for (int i = 0; i < 5 && !failed; ++i) {
        try {
            platform::sleepMs(50);
            port.writeStr("FPOSRO");
            port.readStr(80);
        } catch (const platform::Failure&) {
            failed = true;
        }
    }
    inside = false;
    EXPECT_TRUE(failed);
    EXPECT_TRUE(lost.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty(); }));
    runFor(500);
    EXPECT_FALSE(lostInside);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_FALSE(lost[0].isEmpty());
    EXPECT_TRUE(port.connected()); // until the program closes it
    port.close();
    runFor(200);
    EXPECT_EQ(lost.size(), 1);
}

TEST(SerialPty, AHangUpWhileIdleIsReportedWithoutSpinning)
{
    auto device = std::make_unique<sim::PtyDevice>();
    SerialPort port;
    int lost = 0;
    int notifications = 0;
    QObject::connect(&port, &SerialPort::lineLost, [&] { ++lost; });
    QObject::connect(&port, &SerialPort::rxNotify, [&] { ++notifications; });
    port.setPort(path(*device));
    port.open();
    device->hangUp();
    ASSERT_TRUE(waitUntil([&] { return lost > 0; }));
    // A dead line whose errors Qt raised in a loop would keep the thread busy all the time
    // (about 100 %); an idle loop uses next to nothing, however loaded the machine.
    EXPECT_LT(busyShareWhileIdle(1000), 0.5);
    EXPECT_EQ(lost, 1);
    EXPECT_LT(notifications, 5);
}

// One operation in a blocking exchange, the event loop not running, so the line gives one
// error only: that first error must tell it is gone, not the last of a run of them. A write
// alone, with no read before it, must find it out as well. A hung-up line's reads end with
// no error number of their own, so errno still holds what some earlier call left there
// (often EAGAIN, from a read that found nothing): the report must not take it for the line's.
struct FirstErrorCase {
    const char* name;
    bool write;      // a write alone, no read before it
    int errnoBefore; // what errno holds when the operation starts; 0 leaves it as the open left it
};
void PrintTo(const FirstErrorCase& c, std::ostream* os) { *os << c.name; }

class HangUpAtFirstError : public ::testing::TestWithParam<FirstErrorCase> {};

TEST_P(HangUpAtFirstError, FailsWithTheSystemsTextAndIsReportedOnce)
{
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    sim::PtyDevice device;
    SerialPort port;
    QStringList lost;
    QObject::connect(&port, &SerialPort::lineLost, [&](const QString& m) { lost << m; });
    port.setPort(path(device));
    port.open();
    device.hangUp();
    if (GetParam().errnoBefore != 0)
        errno = GetParam().errnoBefore;
    try {
        if (GetParam().write)
            port.writeStr("FPOSRO");
        else
            port.readStr(80);
        ADD_FAILURE() << "the first operation on a hung-up line went through";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.message().toStdString(), eio.toStdString());
    }
    ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty(); }));
    runFor(300);
    EXPECT_EQ(lost.join('|').toStdString(), eio.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, HangUpAtFirstError,
    ::testing::Values(FirstErrorCase{"Read", false, 0}, FirstErrorCase{"Write", true, 0},
                      FirstErrorCase{"ReadAfterEAGAIN", false, EAGAIN}, FirstErrorCase{"WriteAfterEAGAIN", true, EAGAIN}),
    [](const ::testing::TestParamInfo<FirstErrorCase>& info) { return std::string(info.param.name); });

TEST(SerialPty, TheHangUpProbeTellsALiveLineFromADeadOne)
{
    sim::PtyDevice device;
    const int fd = ::open(device.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(platform::detail::lineHungUp(fd));
    device.send("T=21.5\n"); // characters waiting are no hang-up either
    runFor(100);
    EXPECT_FALSE(platform::detail::lineHungUp(fd));
    device.hangUp();
    EXPECT_TRUE(waitUntil([&] { return platform::detail::lineHungUp(fd); }, 2000));
    ::close(fd);
    EXPECT_TRUE(platform::detail::lineHungUp(-1));
}

// A reply that reaches the line in two pieces, as USB adapters deliver short replies: the
// handler's zero-wait read may take the second piece after the event loop has seen it, and
// the loop's own read then finds nothing. Qt names that error after whatever errno holds
// (in Orbastel, the web server's last recv: EAGAIN, which Qt calls a ResourceError and stops
// watching the line after). A live line must never be taken for a lost one that way, and no
// character may be lost or held back.
struct SplitReplyCase {
    const char* name;
    int errnoAfterRead; // what the receive handler leaves in errno
};
void PrintTo(const SplitReplyCase& c, std::ostream* os) { *os << c.name; }

class SplitReplies : public ::testing::TestWithParam<SplitReplyCase> {};

TEST_P(SplitReplies, ALiveLineIsNeverLostAndEveryCharacterArrivesInOrder)
{
    sim::PtyDevice device;
    SerialPort port;
    QStringList lost;
    QString received;
    QObject::connect(&port, &SerialPort::lineLost, [&](const QString& m) { lost << m; });
    QObject::connect(&port, &SerialPort::rxNotify, [&] {
        received += port.readStr(80);
        errno = GetParam().errnoAfterRead;
    });
    port.setPort(path(device));
    port.open();

    std::atomic<bool> done{false};
    std::string sent;
    std::thread writer([&] {
        std::mt19937 random(16);
        QElapsedTimer t;
        t.start();
        for (int n = 0; t.elapsed() < 5000 && !device.isHungUp(); ++n) {
            char reply[16];
            std::snprintf(reply, sizeof reply, "P=%05d\n", n % 100000);
            const std::string text(reply);
            device.send(text.substr(0, text.size() - 1));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3001));
            device.send(text.substr(text.size() - 1));
            sent += text;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        }
        done = true;
    });
    waitUntil([&] { return done.load() || !lost.isEmpty(); }, 15000);
    const bool writerDone = done.load();
    if (!writerDone)
        device.hangUp(); // ends the writer
    writer.join();
    ASSERT_TRUE(writerDone) << "line lost after " << received.size() << " characters: " << lost.join('|').toStdString();
    waitUntil([&] { return received.size() >= static_cast<qsizetype>(sent.size()); }, 3000);
    EXPECT_TRUE(lost.isEmpty()) << lost.join('|').toStdString();
    EXPECT_GT(sent.size(), 10000u) << "too few replies to meet the race";
    EXPECT_TRUE(received.toStdString() == sent)
        << received.size() << " characters received of " << sent.size();
}

INSTANTIATE_TEST_SUITE_P(
    Errno, SplitReplies,
    ::testing::Values(SplitReplyCase{"EAGAIN", EAGAIN}, SplitReplyCase{"StaleENOENT", ENOENT}),
    [](const ::testing::TestParamInfo<SplitReplyCase>& info) { return std::string(info.param.name); });

// The same race made to happen once: a handler, posted before the event loop runs, takes
// what the loop has seen arrive, so the loop's own read finds nothing, with EAGAIN left in
// errno. Answers what the handler took; its failures go to failures. The handler queues
// queuedBehind, if given: it runs in the loop's next pass, after the loop's own read and
// before whatever that read queued.
namespace {
QString readBeforeTheLoopLooks(SerialPort& port, sim::PtyDevice& device, const std::string& text,
                               QStringList& failures, std::function<void()> queuedBehind = {})
{
    QString taken;
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            try {
                taken += port.readStr(80);
            } catch (const platform::Failure& f) {
                failures << "read failed: " + f.message();
            }
            errno = EAGAIN;
            if (queuedBehind)
                QMetaObject::invokeMethod(&port, queuedBehind, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    device.send(text);
    platform::sleepMs(50); // on the line before the loop looks
    QCoreApplication::processEvents();
    return taken;
}
} // namespace

// The names a port is opened by: the full path, or the bare name the system lists ports by
// (ttyUSB0, relative to /dev; a pseudo-terminal /dev/pts/N is pts/N), the way both programs
// open every port. The line-loss rule must find the device node either way.
struct PortNameCase {
    const char* name;
    bool bare;
};
void PrintTo(const PortNameCase& c, std::ostream* os) { *os << c.name; }

class ByPortName : public ::testing::TestWithParam<PortNameCase> {
protected:
    // The port opened by the row's name, its losses and what its receive notifications read.
    void SetUp() override
    {
        QObject::connect(&port, &SerialPort::lineLost, [this](const QString& m) { lost << m; });
        QObject::connect(&port, &SerialPort::rxNotify, [this] {
            try {
                notified += port.readStr(80);
            } catch (const platform::Failure& f) {
                failures << "read failed: " + f.message();
            }
        });
        const QString full = path(device);
        port.setPort(GetParam().bare ? full.mid(QStringLiteral("/dev/").size()) : full);
        port.open();
        runFor(100);
    }

    sim::PtyDevice device;
    SerialPort port;
    QStringList lost;
    QStringList failures; // of reads
    QString notified;
};

// Replies after such a read must still arrive and raise the receive notification.
TEST_P(ByPortName, RepliesAfterAReadThatFoundNothingStillRaiseTheNotification)
{
    QString taken;
    for (int i = 0; i < 3; ++i)
        taken += readBeforeTheLoopLooks(port, device, "P=1000", failures);
    ASSERT_EQ(taken.toStdString(), "P=1000P=1000P=1000") << (lost + failures).join('|').toStdString();
    runFor(100);
    device.send("P=10200\n");
    EXPECT_TRUE(waitUntil([&] { return notified.contains('\n'); }, 3000)) << notified.toStdString();
    EXPECT_EQ(notified.toStdString(), "P=10200\n");
    EXPECT_TRUE(lost.isEmpty() && failures.isEmpty()) << (lost + failures).join('|').toStdString();
}

// A reply that lands on the line after the loop's read found nothing, before the port
// watches the line again (here sent by a call queued behind the one that met the race), must
// raise the receive notification on its own: nothing comes after it to do so.
TEST_P(ByPortName, AReplyThatLandsBeforeTheLineIsWatchedAgainIsNotifiedOnItsOwn)
{
    const QString taken = readBeforeTheLoopLooks(port, device, "P=1000", failures, [&] {
        device.send("P=10200\n");
        platform::sleepMs(50); // on the line
    });
    EXPECT_EQ(taken.toStdString(), "P=1000");
    EXPECT_TRUE(waitUntil([&] { return notified.contains('\n'); }, 3000)) << notified.toStdString();
    EXPECT_EQ(notified.toStdString(), "P=10200\n");
    EXPECT_TRUE(lost.isEmpty() && failures.isEmpty()) << (lost + failures).join('|').toStdString();
}

// A real unplug is still reported, once, in the system's I/O error text.
TEST_P(ByPortName, AnUnplugIsReportedOnce)
{
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    device.send("P=1000\n");
    runFor(100);
    device.hangUp();
    ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty(); }));
    runFor(300);
    EXPECT_EQ(lost.join('|').toStdString(), eio.toStdString());
    EXPECT_THROW(port.readStr(80), platform::Failure);
}

INSTANTIATE_TEST_SUITE_P(
    SerialPty, ByPortName,
    ::testing::Values(PortNameCase{"FullPath", false}, PortNameCase{"BareName", true}),
    [](const ::testing::TestParamInfo<PortNameCase>& info) { return std::string(info.param.name); });

// A device node that has disappeared is the line's own word that it is gone: the first
// error then reports it, in the system's I/O error text.
TEST(SerialPty, AnErrorOnAPortWhoseNodeIsGoneReportsTheLineLost)
{
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    sim::PtyDevice device;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("focuser"));
    ASSERT_TRUE(device.linkAs(link.toStdString()));
    SerialPort port;
    QStringList lost;
    QObject::connect(&port, &SerialPort::lineLost, [&](const QString& m) { lost << m; });
    port.setPort(link);
    port.open();
    runFor(100);
    ASSERT_TRUE(QFile::remove(link));

    QStringList failures;
    EXPECT_EQ(readBeforeTheLoopLooks(port, device, "P=1000", failures), "P=1000");
    ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty(); })) << failures.join('|').toStdString();
    runFor(200);
    EXPECT_EQ(lost.join('|').toStdString(), eio.toStdString());
    EXPECT_THROW(port.readStr(80), platform::Failure);
}
