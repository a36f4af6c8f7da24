/*
 * Builds the whole window set for each test on a fake serial bus and a virtual clock, takes it
 * down afterwards, and gives tests views of the debug and notification panes. SetUp makes a fresh
 * clock and bus, points the port lister at the fixture's own ports list, stops error boxes, clears
 * the global value store and creates the windows. The add helpers register a fake device on the
 * bus and append its port, so a test adds devices before pressing Connect All. The log helpers cut
 * the debug pane into messages without their time stamps, and a mark lets a test read only what
 * came after it.
 */
#include "OrbastelFixture.h"

#include "MRVManager/Orbastel.h"
#include "platform/Guard.h"
#include "platform/PortList.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using platform::fake::FakeDevice;
using platform::fake::Reply;

void OrbastelFixture::SetUp()
{
    clock = std::make_unique<platform::VirtualClock>();
    bus = std::make_unique<platform::fake::FakeBus>();
    // The lambda captures this, so the list is read at each listing: ports appended after SetUp by
    // the add helpers are seen by the next Connect All.
    platform::setPortLister([this] { return ports; });
    platform::errorReport::setShowBoxes(false);
    platform::errorReport::clear();
    // The store is global and outlives the windows; resetting it keeps an earlier test's readings
    // (such as a position of 1234) out of this one.
    DeviceValues = TDeviceValueStore{};
    CreateWindows(0); // never the fixed port: tests run in parallel
    ApplyStartupSettings();
}

void OrbastelFixture::ReleaseWindowsForTest() { ReleaseWindows(); }

void OrbastelFixture::TearDown()
{
    // Once a test has released the windows through ReleaseWindowsForTest there is nothing left to
    // release, and this check keeps TearDown from releasing them a second time.
    if (FormMain)
        ReleaseWindows();
    platform::setPortLister({});
    // Bus and clock go last, after the windows are released and the lister is cleared, which is
    // the reverse of the order SetUp builds them in.
    bus.reset();
    clock.reset();
}

// A line with no blank is kept whole; for example "12:00:01 Detecting devices..." becomes
// "Detecting devices...".
static QString stripTime(const QString& line)
{
    // "hh:nn:ss message": the message starts after the first blank.
    const int blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? line : line.mid(blank + 1);
}

QStringList OrbastelFixture::debugLines() const
{
    const QStringList raw = FormMain->memoDebugLogs->toPlainText().split(QLatin1Char('\n'));
    QStringList out;
    for (int i = 0; i < raw.size(); ++i)
        out.append(i == 0 ? raw[i] : stripTime(raw[i]));
    return out;
}

// The mark counts messages, not pane lines, so a message spanning several lines moves it by one.
void OrbastelFixture::markLog() { mark_ = static_cast<int>(debugEntries().size()); }

// If there are fewer messages than the mark, mid() returns an empty list.
QStringList OrbastelFixture::logSinceMark() const { return debugEntries().mid(mark_); }

// Before any mark the result includes the heading "Logs..".
QStringList OrbastelFixture::takeDebugLines()
{
    const QStringList fresh = logSinceMark();
    markLog();
    return fresh;
}

QStringList OrbastelFixture::notifLines() const
{
    return FormMain->MemoAdminMsgs->toPlainText().split(QLatin1Char('\n'));
}

void OrbastelFixture::clickConnectAll()
{
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    // The probe's writes, waits and reads run on the virtual clock. After settle() the run has
    // finished, which for a silent port is 6000 ms later.
    clock->settle();
}

// Latin-1 turns each byte into one character, so no byte is dropped or merged.
QStringList OrbastelFixture::texts(const QList<QByteArray>& written)
{
    QStringList out;
    for (const QByteArray& b : written)
        out << QString::fromLatin1(b);
    return out;
}

void OrbastelFixture::setPorts(const QStringList& list) { ports = list; }

// Answers the identification with whoReply and the position and temperature polls with fixed
// readings. Any other write, such as "FMMODE", gets no answer.
FakeDevice& OrbastelFixture::addFocuser(const QString& port, const QByteArray& whoReply)
{
    FakeDevice& d = bus->add(port);
    d.respond = [whoReply](const QByteArray& w) -> std::vector<Reply> {
        if (w == "SWHOIS")
            return {{10, whoReply}};
        if (w == "FPOSRO")
            return {{20, "P=01234\n"}};
        if (w == "FTMPRO")
            return {{20, "T=21.5\n"}};
        return {};
    };
    ports.append(port);
    return d;
}

FakeDevice& OrbastelFixture::addDewHeater(const QString& port, const QByteArray& whoReply)
{
    FakeDevice& d = bus->add(port);
    d.respond = [whoReply](const QByteArray& w) -> std::vector<Reply> {
        if (w == "SWHOIS")
            return {{10, whoReply}};
        if (w == "SGETAL")
            return {{30, "##12.5/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**"}};
        return {};
    };
    ports.append(port);
    return d;
}

FakeDevice& OrbastelFixture::addPanels(const QString& port)
{
    FakeDevice& d = bus->add(port);
    d.respond = platform::fake::answers({{"SWHOIS", {{10, "PANPRI\r\n"}}}});
    ports.append(port);
    return d;
}

FakeDevice& OrbastelFixture::quietFocuser(const QString& port)
{
    FakeDevice& d = bus->add(port);
    d.respond = platform::fake::answers({{"SWHOIS", {{10, "MRV\r\n"}}}});
    ports.append(port);
    return d;
}

FakeDevice& OrbastelFixture::quietDewHeater(const QString& port)
{
    FakeDevice& d = bus->add(port);
    d.respond = platform::fake::answers({{"SWHOIS", {{10, "KVR(1234)\r\n"}}}});
    ports.append(port);
    return d;
}

void OrbastelFixture::connectUntracked()
{
    FormMain->CheckBoxTrackAll->setChecked(false);
    clickConnectAll();
    for (const QString& p : ports)
        if (FakeDevice* d = bus->device(p))
            d->takeReceived();
    markLog();
}

// No respond is set, so the device answers nothing.
FakeDevice& OrbastelFixture::addSilent(const QString& port)
{
    FakeDevice& d = bus->add(port);
    ports.append(port);
    return d;
}

// With the pane lines "Logs..", "12:00:01 A", "b" and "12:00:02 C", the messages are "Logs..",
// "A\nb" and "C". \D accepts any time separator, whatever the locale uses.
QStringList OrbastelFixture::debugEntries() const
{
    // Each message starts a line with "hh:nn:ss " (whatever the time separator).
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\D\\d\\d\\D\\d\\d "));
    QStringList out;
    for (const QString& line : FormMain->memoDebugLogs->toPlainText().split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = stamp.match(line);
        if (m.hasMatch())
            out.append(line.mid(m.capturedLength()));
        else if (out.isEmpty())
            out.append(line);
        else
            out.last() += QLatin1Char('\n') + line;
    }
    return out;
}

QString OrbastelFixture::asShown(QString message)
{
    // The CR LF pair is replaced first, so it becomes one LF and not two. "a\r\nb\rc" becomes
    // "a\nb\nc".
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return message;
}
