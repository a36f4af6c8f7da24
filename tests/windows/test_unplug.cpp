// A device unplugged while Orbastel runs, on fake ports and the virtual clock. Guards
// against: a dead line still shown as connected, a close that differs from the one of
// Disconnect All (labels, buttons, dialog, log lines), a close run twice or inside a
// blocking exchange, the loss of one device disturbing the polling of the others, a timer
// left running with no device (which a later Connect All would double), a transient fault
// taken for an unplug, a close run inside a dialog's exchange or a move's wait or leaving
// the dialog shown, a Connect All that cannot find the device once it is back, and a device
// lost again after that reconnection that is no longer reported (nor shown disconnected).
#include "OrbastelFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using platform::fake::FakeDevice;

namespace {

const QString kLost = QStringLiteral("Input/output error");

// The notification lines without their "hh:nn " time.
QStringList untimed(const QStringList& lines)
{
    QStringList out;
    for (int i = 0; i < lines.size(); ++i)
        out << (i == 0 ? lines[i] : lines[i].mid(lines[i].indexOf(QLatin1Char(' ')) + 1));
    return out;
}

} // namespace

class Unplug : public OrbastelFixture {
protected:
    void SetUp() override
    {
        OrbastelFixture::SetUp();
        f1 = &addFocuser("ttyUSB0");
        f2 = &addFocuser("ttyUSB1");
        kvr = &addDewHeater("ttyUSB2");
        panels = &addPanels("ttyUSB3");
        clickConnectAll();
        clock->advance(1500);
        for (FakeDevice* d : devices())
            d->takeReceived();
        markLog();
    }
    std::vector<FakeDevice*> devices() const { return {f1, f2, kvr, panels}; }
    static platform::SerialPort* port(int device)
    {
        platform::SerialPort* ports[] = {FormMain->ComPortMRV, FormMain->ComPortMRV2, FormMain->ComPortKVR,
                                         FormMain->ComPortPrimaryPanels};
        return ports[device];
    }
    static QLabel* status(int device)
    {
        QLabel* statuses[] = {FormMain->LabelPortStatusMRV, FormMain->LabelPortStatusMRV2, FormMain->LabelPortStatusKVR,
                              FormMain->LabelPortStatusPanels};
        return statuses[device];
    }
    int count(const QString& line) const { return static_cast<int>(logSinceMark().count(line)); }

    FakeDevice* f1 = nullptr;
    FakeDevice* f2 = nullptr;
    FakeDevice* kvr = nullptr;
    FakeDevice* panels = nullptr;
};

struct UnplugCase {
    const char* name;
    int device; // 0 focuser 1, 1 focuser 2, 2 dew heater, 3 panels
    QString port;
    QStringList closeLines;         // debug lines of the close, in order
    QStringList notificationsAfter; // after the start of tracking
    // What the others get in the 4 s that follow (focusers polled every second, the dew
    // heater every two seconds), in device order.
    std::vector<int> pollsAfter;
};
void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

class UnplugEachDevice : public Unplug, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UnplugEachDevice, ClosesItOnceAsDisconnectAllWouldAndTheOthersGoOn)
{
    const UnplugCase& c = GetParam();
    FakeDevice* gone = devices()[static_cast<size_t>(c.device)];
    QPushButton* details[] = {FormMain->ButtonDetailsMRV, FormMain->ButtonDetailsMRV2, FormMain->ButtonDetailsKVR,
                              FormMain->ButtonDetailsPanels};
    if (c.device == 2)
        FormKVR->show();
    if (c.device <= 1)
        FormMRV->show();

    gone->vanish(kLost, 300); // between two polls
    clock->advance(300);

    EXPECT_FALSE(port(c.device)->connected());
    EXPECT_EQ(status(c.device)->text(), "Disconnected");
    EXPECT_FALSE(details[c.device]->isEnabled());
    for (const QString& line : c.closeLines)
        EXPECT_EQ(count(line), 1) << line.toStdString();
    const QStringList log = logSinceMark();
    for (int i = 1; i < c.closeLines.size(); ++i)
        EXPECT_LT(log.indexOf(c.closeLines[i - 1]), log.indexOf(c.closeLines[i]));
    EXPECT_EQ(untimed(notifLines()).mid(1),
              QStringList({"Start tracking Mirovan..", "Start tracking Kavrin..",
                           "Connection lost on " + c.port + ": " + kLost}) +
                  c.notificationsAfter);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Disconnect All");
    if (c.device == 0) {
        EXPECT_TRUE(FormMain->LabelMRVPositionValue->text().isEmpty());
        EXPECT_TRUE(FormMain->LabelMRVTempValue->text().isEmpty());
        EXPECT_FALSE(FormMain->ButtonMRVWS->isEnabled());
        EXPECT_EQ(FormMain->LabelMRV2PositionValue->text(), "1234");
    }
    if (c.device <= 1) {
        EXPECT_FALSE(FormMRV->isVisible());
    }
    if (c.device == 2) {
        EXPECT_TRUE(FormMain->LabelKVRAmbTempValue->text().isEmpty());
        EXPECT_EQ(FormMain->ProgressBarOut1->value(), 0);
        EXPECT_EQ(FormMain->TrackBarKVR1->value(), 0);
        EXPECT_FALSE(FormKVR->isVisible());
        EXPECT_EQ(FormMain->ThreadedTimerKVR, nullptr);
    }

    // Each of the others is polled as before; the one gone gets nothing, and is closed once.
    clock->advance(3700);
    ASSERT_EQ(c.pollsAfter.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(devices()[static_cast<size_t>(i)]->takeReceived().size(), c.pollsAfter[static_cast<size_t>(i)])
            << "device " << i;
    EXPECT_EQ(count(c.closeLines.last()), 1);
    EXPECT_EQ(untimed(notifLines()).size(), 4 + c.notificationsAfter.size());

    // Disconnect All afterwards closes the others only.
    markLog();
    clickConnectAll();
    EXPECT_EQ(count(c.closeLines.last()), 0);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
}

TEST_P(UnplugEachDevice, LostAgainAfterConnectAllFoundItIsReportedAgain)
{
    const UnplugCase& c = GetParam();
    FakeDevice** held[] = {&f1, &f2, &kvr, &panels};
    FakeDevice*& gone = *held[c.device];
    const QString lostLine = "Connection lost on " + c.port + ": " + kLost;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        markLog();
        gone->vanish(kLost, 300);
        clock->advance(300);
        EXPECT_FALSE(port(c.device)->connected());
        EXPECT_EQ(status(c.device)->text(), "Disconnected");
        EXPECT_EQ(untimed(notifLines()).count(lostLine), round);
        EXPECT_EQ(count(c.closeLines.last()), 1);
        if (round == 2)
            break;
        // Plugged in again on the same port: Disconnect All, then Connect All finds it.
        FakeDevice& back = bus->add(c.port);
        back.respond = gone->respond;
        gone = &back;
        clickConnectAll();
        clickConnectAll();
        ASSERT_TRUE(port(c.device)->connected());
        ASSERT_EQ(status(c.device)->text(), "connected " + c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, UnplugEachDevice,
    ::testing::Values(
        UnplugCase{"Focuser1",
                   0,
                   "ttyUSB0",
                   {"Erreur écriture ComPortMRV :" + kLost, "Close MRV Port"},
                   {},
                   {0, 4, 2, 0}},
        UnplugCase{"Focuser2",
                   1,
                   "ttyUSB1",
                   {"Erreur écriture ComPortMRV2 :" + kLost, "Close MRV2 Port"},
                   {},
                   {4, 0, 2, 0}},
        UnplugCase{"DewHeater", 2, "ttyUSB2", {"Close KVR Port"}, {"Stopped tracking Kavrin"}, {4, 4, 0, 0}},
        UnplugCase{"Panels", 3, "ttyUSB3", {"Close Panels Port"}, {}, {4, 4, 2, 0}}),
    [](const ::testing::TestParamInfo<UnplugCase>& info) { return std::string(info.param.name); });

TEST_F(Unplug, TheLastFocuserGoneStopsItsTrackingAndConnectAllFindsItAgain)
{
    f2->vanish(kLost, 100);
    f1->vanish(kLost, 200);
    kvr->vanish(kLost, 300);
    panels->vanish(kLost, 400);
    clock->advance(1000);
    EXPECT_EQ(FormMain->ThreadedTimerMRV, nullptr);
    EXPECT_EQ(FormMain->ThreadedTimerKVR, nullptr);
    EXPECT_EQ(untimed(notifLines()).mid(3),
              (QStringList{"Connection lost on ttyUSB1: " + kLost, "Connection lost on ttyUSB0: " + kLost,
                           "Stopped tracking Mirovan", "Connection lost on ttyUSB2: " + kLost,
                           "Stopped tracking Kavrin", "Connection lost on ttyUSB3: " + kLost}));
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");

    // A new focuser on the first port; the others stay away.
    FakeDevice& back = bus->add("ttyUSB0");
    back.respond = f1->respond;
    clickConnectAll();
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyUSB0");
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Disconnect All");
    ASSERT_NE(FormMain->ThreadedTimerMRV, nullptr);
    back.takeReceived();
    clock->advance(4000);
    EXPECT_EQ(texts(back.takeReceived()), (QStringList{"FPOSRO", "FTMPRO", "FPOSRO", "FTMPRO"})); // one timer
    EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), "1234");
}

TEST_F(Unplug, ALossDuringABlockingExchangeClosesOnlyAfterIt)
{
    // Disconnect, then a Connect All whose probe of a silent port holds the GUI thread for
    // six seconds; focuser 1, already connected, goes in the middle of it.
    clickConnectAll();
    f1->takeReceived();
    addSilent("ttyUSB9");
    markLog();
    bool closedInside = false;
    QObject::connect(FormMain->ComPortMRV, &platform::SerialPort::afterClose, [&] {
        closedInside = closedInside || FormMain->ComPort->connected();
    });
    f1->respond = [inner = f1->respond, this](const QByteArray& w) {
        if (w == "SWHOIS")
            f1->vanish(kLost, 1000);
        return inner(w);
    };
    clickConnectAll();
    EXPECT_FALSE(closedInside);
    EXPECT_FALSE(FormMain->ComPortMRV->connected());
    const QStringList log = logSinceMark();
    EXPECT_EQ(count("Close MRV Port"), 1);
    EXPECT_LT(log.indexOf("ttyUSB9"), log.indexOf("Close MRV Port"));
    EXPECT_LT(log.indexOf("Start tracking MRV.."), log.indexOf("Close MRV Port"));
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "Disconnected");
    EXPECT_EQ(FormMain->LabelPortStatusMRV2->text(), "connected ttyUSB1");
    ASSERT_NE(FormMain->ThreadedTimerMRV, nullptr); // focuser 2 is still tracked
    clock->advance(3000);
    EXPECT_EQ(count("Close MRV Port"), 1);
}

struct DialogCase {
    const char* name;
    int focuser; // 1 or 2, the one the dialog shows and that vanishes
    bool move;   // a move's wait, else the exchange of a Read values click
    QStringList operationLines; // debug lines the operation itself writes, in order
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class UnplugDuringDialog : public Unplug, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(UnplugDuringDialog, ClosesOnceAfterTheOperationEndsAndHidesTheDialog)
{
    const DialogCase& c = GetParam();
    FakeDevice* gone = c.focuser == 1 ? f1 : f2;
    FakeDevice* other = c.focuser == 1 ? f2 : f1;
    platform::SerialPort* port = c.focuser == 1 ? FormMain->ComPortMRV : FormMain->ComPortMRV2;
    const QString tag = c.focuser == 1 ? QStringLiteral("MRV") : QStringLiteral("MRV2");
    bool armed = false; // the device goes during the operation, not while the dialog opens
    for (FakeDevice* d : {f1, f2})
        d->respond = [inner = d->respond, d, &c, gone, &armed](const QByteArray& w) -> std::vector<platform::fake::Reply> {
            const bool trigger = c.move ? w == "I00100" : w == "FTAXXA";
            if (d == gone && trigger && armed) {
                armed = false;
                d->vanish(kLost, c.move ? 700 : 50); // inside the wait that follows the write
                return {};
            }
            if (w == "FTAXXA")
                return {{20, "A=1\n"}};
            if (w == "SGETAL")
                return {{30, "G=1:1:4:010:005:1320:01000\n"}};
            return inner(w);
        };
    QTest::mouseClick(c.focuser == 1 ? FormMain->ButtonDetailsMRV : FormMain->ButtonDetailsMRV2, Qt::LeftButton);
    clock->settle();
    ASSERT_TRUE(FormMRV->isVisible());
    markLog();
    for (FakeDevice* d : devices())
        d->takeReceived();

    bool operating = false;
    int closes = 0;
    bool closedInside = false;
    QObject::connect(port, &platform::SerialPort::afterClose, [&] {
        ++closes;
        closedInside = closedInside || operating;
    });
    operating = true;
    armed = true;
    if (c.move) {
        FormMRV->ComboMove->setEditText(QStringLiteral("100"));
        FormMRV->ButtonMoveIn->click();
    } else {
        FormMRV->Button_Getvalues->click();
    }
    operating = false;
    EXPECT_TRUE(gone->vanished());
    EXPECT_TRUE(port->connected()); // the close waits for the event loop
    EXPECT_TRUE(FormMRV->isVisible());
    EXPECT_EQ(logSinceMark().mid(0, c.operationLines.size()), c.operationLines);

    clock->settle();
    EXPECT_FALSE(closedInside);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(port->connected());
    EXPECT_FALSE(FormMRV->isVisible());
    EXPECT_EQ((c.focuser == 1 ? FormMain->LabelPortStatusMRV : FormMain->LabelPortStatusMRV2)->text(),
              "Disconnected");
    EXPECT_FALSE((c.focuser == 1 ? FormMain->ButtonDetailsMRV : FormMain->ButtonDetailsMRV2)->isEnabled());
    EXPECT_EQ(FormMain->ButtonMRVWS->isEnabled(), c.focuser == 2);
    EXPECT_EQ((c.focuser == 1 ? FormMain->LabelMRV2PositionValue : FormMain->LabelMRVPositionValue)->text(), "1234");
    // The close's own lines, after the operation's (receive notifications may come between).
    const QStringList afterOperation = logSinceMark().mid(c.operationLines.size());
    const QString failedManualMode = "Erreur écriture ComPort" + tag + " :" + kLost;
    EXPECT_EQ(afterOperation.count(failedManualMode), 1);
    EXPECT_LT(afterOperation.indexOf(failedManualMode), afterOperation.indexOf("Close " + tag + " Port"));
    EXPECT_EQ(untimed(notifLines()).mid(1),
              (QStringList{"Start tracking Mirovan..", "Start tracking Kavrin..",
                           "Connection lost on ttyUSB" + QString::number(c.focuser - 1) + ": " + kLost}));

    // The others are polled as before; the one gone gets nothing and is not closed again.
    for (FakeDevice* d : devices())
        d->takeReceived();
    clock->advance(4000);
    EXPECT_EQ(other->takeReceived().size(), 4);
    EXPECT_EQ(texts(kvr->takeReceived()), (QStringList{"SGETAL", "SGETAL"}));
    EXPECT_TRUE(gone->takeReceived().isEmpty());
    EXPECT_TRUE(panels->takeReceived().isEmpty());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(count("Close " + tag + " Port"), 1);
    EXPECT_EQ(untimed(notifLines()).size(), 4);
}

QStringList failedMoveReads(const QString& portWord)
{
    QStringList lines;
    for (int i = 0; i < 4; ++i)
        lines << "Erreur lecture " + portWord + " MoveIn :" + kLost;
    return lines << portWord + " MoveIn: wait for the end of the move given up after 4 failed reads in a row";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, UnplugDuringDialog,
    ::testing::Values(DialogCase{"ExchangeFocuser1",
                                 1,
                                 false,
                                 {"MRVForm tx: FTAXXA",
                                  "Erreur écriture ComPortMRV [GetValues FTAXXA] :" + kLost,
                                  "Erreur écriture ComPortMRV [GetValues SGETAL] :" + kLost}},
                      DialogCase{"ExchangeFocuser2", 2, false, {"Erreur écriture ComPortMRV2 [GetValues] :" + kLost}},
                      DialogCase{"MoveFocuser1", 1, true, failedMoveReads("ComPortMRV")},
                      DialogCase{"MoveFocuser2", 2, true, failedMoveReads("ComPortMRV2")}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(Unplug, ATransientFaultKeepsTheDeviceConnected)
{
    f1->failure = QStringLiteral("Resource temporarily unavailable");
    clock->advance(1000);
    f1->failure.clear();
    clock->advance(2000);
    EXPECT_TRUE(FormMain->ComPortMRV->connected());
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyUSB0");
    EXPECT_EQ(count("Erreur écriture ComPortMRV :Resource temporarily unavailable"), 1);
    EXPECT_EQ(count("Close MRV Port"), 0);
    EXPECT_EQ(f1->takeReceived().size(), 2);
}
