// Orbastel end to end: the real window set and serial layer, simulated devices on
// pseudo-terminals, real time. Guards against: devices not found or put on the wrong
// port, polls in the wrong order or at the wrong pace, replies that never reach the
// labels and charts, a Disconnect All that forgets "FMMODE" or leaves a port open, a
// second Connect All that cannot find the devices again, and an unplugged focuser still
// shown as connected or stopping the others' polling, or no longer reported when it goes
// again after Connect All found it back on its port, and a live line taken as unplugged (and
// no longer polled) when a reply's last character comes a moment after the rest while a phone
// reloads the web page: the read notification that then finds nothing carries the web
// server's EAGAIN, not a word from the line. Expected orders and intervals
// are the connect path's (temperature first, position a second later, "SGETAL" every two
// seconds); margins are generous, since this runs on a loaded machine.
#include "MRVManager/MRVWebserver.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Guard.h"
#include "platform/LocalAddress.h"
#include "platform/PortList.h"
#include "platform/ServerSocket.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Loopback.h"
#include "RealTime.h"

#include "ProgramOnPorts.h"

using namespace std::chrono_literals;

namespace {

// The lost line this guards against showed within the first second of every run.
constexpr int kSplitRunMs = 10000;

// The commands a device received, without the identification exchange.
std::vector<std::string> after(const std::vector<std::string>& commands, const std::string& marker)
{
    auto it = std::find(commands.begin(), commands.end(), marker);
    return it == commands.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, commands.end());
}

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        focuserA.update([](sim::Focuser& f) {
            f.position = 1234;
            f.temperature = "18.5";
        });
        focuserB.update([](sim::Focuser& f) {
            f.position = 4321;
            f.temperature = "-2.25";
        });
        heater.update([](sim::DewHeater& d) { d.version = "7"; });
        devices.push_back(std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuserA)));
        devices.push_back(std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuserB)));
        devices.push_back(std::make_unique<sim::PtyDevice>(sim::dewHeaterResponder(heater)));
        devices.push_back(std::make_unique<sim::PtyDevice>(sim::panelsResponder()));
        devices.push_back(std::make_unique<sim::PtyDevice>(sim::silentResponder()));
        QStringList names;
        for (const auto& d : devices)
            names << QString::fromStdString(d->path());
        // The listing order decides which focuser is focuser 1.
        const QStringList sorted = platform::sortedPortNames(names);
        aIsFirst = sorted.indexOf(names[0]) < sorted.indexOf(names[1]);
        startProgramOn(names);
    }
    void TearDown() override
    {
        stopProgram();
    }
    sim::PtyDevice& first() { return *devices[aIsFirst ? 0 : 1]; }
    sim::PtyDevice& second() { return *devices[aIsFirst ? 1 : 0]; }
    sim::PtyDevice& kvr() { return *devices[2]; }
    sim::PtyDevice& panels() { return *devices[3]; }
    sim::PtyDevice& silent() { return *devices[4]; }

    sim::FocuserState focuserA, focuserB;
    sim::DewHeaterState heater;
    std::vector<std::unique_ptr<sim::PtyDevice>> devices;
    bool aIsFirst = true;
};

// The focusers' and the dew heater's replies come in two pieces, as USB serial adapters deliver
// short replies: the last character up to 3 ms after the rest.
class MainRoadSplitReplies : public MainRoad {
protected:
    void SetUp() override
    {
        platform::localaddress::setSources({[] { return std::optional<QStringList>(QStringList{"192.168.1.20"}); },
                                            [] { return QList<platform::localaddress::NetInterface>{}; }});
        MainRoad::SetUp();
        for (int i = 0; i < 3; ++i)
            devices[i]->setReplySplit(3ms);
    }
    void TearDown() override
    {
        MainRoad::TearDown();
        platform::localaddress::setSources({});
    }
};

// A phone that reloads the page every 30 ms, each time on a new connection, from the GUI
// thread. A raw socket, so that nothing but the server touches errno there: the accept that
// finds no further connection leaves EAGAIN in it.
class PageReloader {
public:
    explicit PageReloader(quint16 port) : port_(port)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { reload(); });
        timer_.start(30);
        reload();
    }
    ~PageReloader() { hangUp(); }
    int pages = 0; // answered in full

private:
    void reload()
    {
        hangUp();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        static const char request[] = "GET / HTTP/1.1\r\nHost: 192.168.1.20:1321\r\nAccept: */*\r\n\r\n";
        if (fd_ < 0 || connectToLoopback(fd_, port_) != 0
            || ::send(fd_, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1)) {
            ADD_FAILURE() << "the page cannot be asked for: " << std::strerror(errno);
            hangUp();
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
    }
    void readable()
    {
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            received_.append(buf, n);
        if (received_.contains("</html>")) {
            ++pages;
            hangUp();
        } else if (n == 0 || (n < 0 && errno != EAGAIN)) {
            hangUp();
        }
    }
    void hangUp()
    {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        received_.clear();
    }
    quint16 port_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer timer_;
    QByteArray received_;
};

} // namespace

TEST_F(MainRoad, ConnectPollShowDisconnectAndConnectAgain)
{
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);

    // Identification found every device on its own port.
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected " + QString::fromStdString(first().path()));
    EXPECT_EQ(FormMain->LabelPortStatusMRV2->text(), "connected " + QString::fromStdString(second().path()));
    EXPECT_EQ(FormMain->LabelPortStatusKVR->text(), "connected " + QString::fromStdString(kvr().path()));
    EXPECT_EQ(FormMain->LabelPortStatusPanels->text(), "connected " + QString::fromStdString(panels().path()));
    EXPECT_EQ(FormMain->KVRFirmwareVersion, 7);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Disconnect All");
    EXPECT_EQ(silent().commands(), (std::vector<std::string>{"SWHOIS", "FMMODE"}));
    EXPECT_EQ(panels().commands(), std::vector<std::string>{"SWHOIS"});

    // About 3.5 s of tracking: the temperature at once, then position and temperature in turn.
    runFor(3500);
    for (sim::PtyDevice* f : {&first(), &second()}) {
        const auto polls = after(f->commands(), "SWHOIS");
        ASSERT_GE(polls.size(), 4u);
        EXPECT_EQ(polls[0], "FMMODE");
        EXPECT_EQ(polls[1], "FTMPRO");
        EXPECT_EQ(polls[2], "FPOSRO");
        EXPECT_EQ(polls[3], "FTMPRO");
        EXPECT_LE(polls.size(), 6u);
    }
    const auto status = after(kvr().commands(), "SWHOIS");
    EXPECT_GE(status.size(), 2u);
    EXPECT_LE(status.size(), 3u);
    for (const std::string& c : status)
        EXPECT_EQ(c, "SGETAL");

    const bool firstIsA = aIsFirst;
    EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), firstIsA ? "1234" : "4321");
    EXPECT_EQ(FormMain->LabelMRV2PositionValue->text(), firstIsA ? "4321" : "1234");
    EXPECT_EQ(FormMain->LabelMRVTempValue->text(), firstIsA ? "18.5 °C" : "-2.25 °C");
    EXPECT_EQ(FormMain->LabelKVRLocTemp1Value->text(), "14.5 °C"); // 12.5 plus its offset 2
    EXPECT_EQ(FormMain->LabelKVRDewpointValue->text(), "7.00 °C");
    EXPECT_EQ(FormMain->LabelKVROut1Value->text(), "50 %");
    EXPECT_EQ(FormMain->ProgressBarOut1->value(), 50);
    EXPECT_GT(FormMain->ChartMRV->series(0).count(), 0);
    EXPECT_GT(FormMain->ChartMRV->series(1).count(), 0);
    EXPECT_GT(FormMain->ChartKVR->series(2).count(), 0);

    // Disconnect All: "FMMODE" to each focuser, then every port closed and no more polls.
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    for (sim::PtyDevice* f : {&first(), &second()}) {
        ASSERT_TRUE(waitUntil([f] { return !f->commands().empty() && f->commands().back() == "FMMODE"; }, 2000));
    }
    const std::size_t firstCount = first().commands().size();
    const std::size_t kvrCount = kvr().commands().size();
    runFor(2500);
    EXPECT_EQ(first().commands().size(), firstCount);
    EXPECT_EQ(kvr().commands().size(), kvrCount);
    EXPECT_FALSE(FormMain->ComPortMRV->connected());
    EXPECT_FALSE(FormMain->ComPortPrimaryPanels->connected());
    EXPECT_TRUE(FormMain->LabelMRVPositionValue->text().isEmpty());

    // A second Connect All, without tracking, finds them again and polls once.
    for (auto& d : devices)
        d->clearCommands();
    FormMain->CheckBoxTrackAll->setChecked(false);
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    EXPECT_TRUE(FormMain->ComPortMRV->connected());
    EXPECT_TRUE(FormMain->ComPortMRV2->connected());
    EXPECT_TRUE(FormMain->ComPortKVR->connected());
    runFor(1500);
    // The flags were left by the last timed tick: each focuser is asked once, whatever comes next.
    EXPECT_EQ(after(first().commands(), "SWHOIS").size(), 2u);
    EXPECT_EQ(after(kvr().commands(), "SWHOIS"), std::vector<std::string>{"SGETAL"});
}

TEST_F(MainRoad, AnUnpluggedFocuserShowsDisconnectedAndConnectAllFindsANewOne)
{
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    ASSERT_TRUE(FormMain->ComPortMRV->connected());
    const QString gonePath = QString::fromStdString(first().path());
    runFor(1200);
    first().hangUp();
    // Shown disconnected within one poll interval.
    EXPECT_TRUE(waitUntil([] { return FormMain->LabelPortStatusMRV->text() == "Disconnected"; }, 1000));
    EXPECT_FALSE(FormMain->ComPortMRV->connected());
    EXPECT_FALSE(FormMain->ButtonDetailsMRV->isEnabled());
    EXPECT_FALSE(FormMain->ButtonMRVWS->isEnabled());
    EXPECT_TRUE(FormMain->MemoAdminMsgs->toPlainText().contains("Connection lost on " + gonePath + ": "));
    // Focuser 2 and the dew heater are still polled and tracked.
    const std::size_t before = second().commands().size();
    const std::size_t kvrBefore = kvr().commands().size();
    runFor(2500);
    EXPECT_GT(second().commands().size(), before);
    EXPECT_GT(kvr().commands().size(), kvrBefore);
    EXPECT_EQ(FormMain->memoDebugLogs->toPlainText().count("Close MRV Port"), 1);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Disconnect All");

    // A new focuser is plugged in; the gone one is no longer listed.
    sim::FocuserState state;
    state.update([](sim::Focuser& f) { f.position = 777; });
    sim::PtyDevice fresh(sim::focuserResponder(state));
    QStringList names;
    for (const auto& d : devices)
        if (d.get() != &first())
            names << QString::fromStdString(d->path());
    names << QString::fromStdString(fresh.path());
    platform::setPortLister([names] { return names; });
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton); // Disconnect All
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton); // Connect All
    const QString freshStatus = "connected " + QString::fromStdString(fresh.path());
    EXPECT_TRUE(FormMain->LabelPortStatusMRV->text() == freshStatus ||
                FormMain->LabelPortStatusMRV2->text() == freshStatus);
    EXPECT_TRUE(waitUntil([&] { return after(fresh.commands(), "SWHOIS").size() >= 3; }, 3000)); // FMMODE, then polls
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
}

TEST_F(MainRoad, AFocuserLostFoundAgainOnItsPortAndLostAgainIsReportedAgain)
{
    // The focuser comes back under its old name, as a USB adapter does.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("ttyUSB0"));
    auto device = std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuserA));
    ASSERT_TRUE(device->linkAs(name.toStdString()));
    platform::setPortLister([name] { return QStringList{name}; });
    const QString lostLine = "Connection lost on " + name + ": " + QString::fromLocal8Bit(std::strerror(EIO));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
        QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
        ASSERT_EQ(FormMain->LabelPortStatusMRV->text(), "connected " + name);
        ASSERT_TRUE(waitUntil([&] { return after(device->commands(), "SWHOIS").size() >= 2; })); // polled
        device->hangUp();
        EXPECT_TRUE(waitUntil([] { return FormMain->LabelPortStatusMRV->text() == "Disconnected"; }));
        EXPECT_FALSE(FormMain->ComPortMRV->connected());
        const QString notifications = FormMain->MemoAdminMsgs->toPlainText();
        EXPECT_EQ(notifications.count(lostLine), round) << notifications.toStdString();
        if (round == 2)
            break;
        device = std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuserA));
        ASSERT_TRUE(device->linkAs(name.toStdString()));
    }
}

TEST_F(MainRoadSplitReplies, TrackedDevicesStayConnectedWhileAPhoneReloadsThePage)
{
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    ASSERT_TRUE(FormMain->CheckBoxTrackAll->isChecked());
    ASSERT_TRUE(FormMain->ComPortMRV->connected());
    ASSERT_TRUE(FormMain->ComPortMRV2->connected());
    ASSERT_TRUE(FormMain->ComPortKVR->connected());
    QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
    ASSERT_TRUE(FormMRVWS->Server->active());
    PageReloader phone(FormMRVWS->Server->port());

    // Besides tracking, every device is asked every 30 ms: what tracking's pace meets after
    // minutes, if at all, comes within a second.
    QTimer asking;
    QObject::connect(&asking, &QTimer::timeout, [] {
        FormMain->getValuesMRV();
        FormMain->getValuesKVR();
    });
    asking.start(30);
    const std::vector<QLabel*> statuses{FormMain->LabelPortStatusMRV, FormMain->LabelPortStatusMRV2,
                                        FormMain->LabelPortStatusKVR};
    waitUntil([&] {
        return std::any_of(statuses.begin(), statuses.end(), [](QLabel* s) { return s->text() == "Disconnected"; });
    }, kSplitRunMs);
    asking.stop();

    // Still tracked at the end: what each device receives over the last poll intervals.
    for (auto& d : devices)
        d->clearCommands();
    const int pages = phone.pages;
    runFor(2500);
    EXPECT_GT(phone.pages, pages);
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected " + QString::fromStdString(first().path()));
    EXPECT_EQ(FormMain->LabelPortStatusMRV2->text(), "connected " + QString::fromStdString(second().path()));
    EXPECT_EQ(FormMain->LabelPortStatusKVR->text(), "connected " + QString::fromStdString(kvr().path()));
    const QString notifications = FormMain->MemoAdminMsgs->toPlainText();
    EXPECT_FALSE(notifications.contains("Connection lost on")) << notifications.toStdString();
    for (sim::PtyDevice* f : {&first(), &second()}) {
        const auto polls = f->commands();
        EXPECT_GE(polls.size(), 2u) << f->path();
        for (const std::string& c : polls)
            EXPECT_TRUE(c == "FPOSRO" || c == "FTMPRO") << c;
    }
    const auto status = kvr().commands();
    EXPECT_GE(status.size(), 1u);
    for (const std::string& c : status)
        EXPECT_EQ(c, "SGETAL");
}
