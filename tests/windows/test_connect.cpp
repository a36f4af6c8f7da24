// Connect All, identification and the per-device connections, on fake ports and the virtual
// clock. Guards against: a wrong probe sequence or wait (30 + 30 reads of 100 ms, "FMMODE"
// between), replies judged on more than one read, tokens matched without regard to case (or
// one left unexamined once another matched), the wrong focuser becoming focuser 1, a second
// device of a kind not taking the port over, failures that stop the run or drop the text
// read before them, timers created without "Track all" or released twice, focuser 2's
// connection that keeps its compensation flag or turns remote access on, and a Disconnect
// All that forgets "FMMODE" or a reset (of any value label or output bar, or of the
// panels dialog). Expected texts and timings are the identification exchange's and the
// connection operations' own.
#include "OrbastelFixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

using platform::fake::FakeDevice;
using platform::fake::Reply;

// With no ports, Connect All writes only the two opening messages. The caption stays "Connect
// All", no polling timer is made and no notification is written.
TEST_F(OrbastelFixture, NoPortProbesNothingAndStaysIdle)
{
    clickConnectAll();
    EXPECT_EQ(takeDebugLines(), (QStringList{"Logs..", "Detecting devices..."}));
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    EXPECT_EQ(FormMain->ThreadedTimerMRV, nullptr);
    EXPECT_EQ(notifLines(), QStringList{"Notifs.."});
}

// Each write is stamped with virtual time. "SWHOIS" goes at 0, and the fallback "FMMODE" goes at
// 3000, after 30 silent reads of 100 ms. The port closes at 6000, after 30 more reads. The log
// names the port and nothing else.
TEST_F(OrbastelFixture, SilentPortGetsFallbackAfterThirtyReadsAndIsClosedAfterSixty)
{
    FakeDevice& silent = addSilent("ttyS0");
    QList<qint64> writtenAt;
    silent.respond = [&](const QByteArray&) {
        writtenAt << clock->nowMs();
        return std::vector<Reply>{};
    };
    const qint64 start = clock->nowMs();
    clickConnectAll();
    EXPECT_EQ(texts(silent.received), (QStringList{"SWHOIS", "FMMODE"}));
    ASSERT_EQ(writtenAt.size(), 2);
    EXPECT_EQ(writtenAt[0] - start, 0);
    EXPECT_EQ(writtenAt[1] - start, 3000);
    EXPECT_EQ(clock->nowMs() - start, 6000);
    EXPECT_FALSE(silent.isOpen());
    EXPECT_EQ(takeDebugLines(), (QStringList{"Logs..", "Detecting devices...", "ttyS0"}));
}

TEST_F(OrbastelFixture, DeviceAnsweringOnlyAfterFallbackIsIdentified)
{
    FakeDevice& late = bus->add("ttyS0");
    // The device answers only the fallback write, and its "MRV\r" reply is enough to connect it as
    // the focuser.
    late.respond = platform::fake::answers({{"FMMODE", {{50, "MRV\r"}}}});
    setPorts({"ttyS0"});
    clickConnectAll();
    EXPECT_TRUE(FormMain->ComPortMRV->connected());
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyS0");
}

struct ClassifyCase {
    const char* name;
    QList<Reply> replies; // what the probed device sends after "SWHOIS"
    // These flags tell which kinds of device the reply should open on the one port.
    bool focuser, dewHeater, panels;
};

// This makes gtest print the case's name instead of the bytes of its replies.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class Classify : public OrbastelFixture, public ::testing::WithParamInterface<ClassifyCase> {};

TEST_P(Classify, ReplyTokensChooseTheDevicePorts)
{
    const ClassifyCase& c = GetParam();
    FakeDevice& d = bus->add("ttyUSB0");
    const std::vector<Reply> replies(c.replies.begin(), c.replies.end());
    // Only "SWHOIS" is answered, with the case's replies, so nothing after identification can
    // change which port opens.
    d.respond = [replies](const QByteArray& w) { return w == "SWHOIS" ? replies : std::vector<Reply>{}; };
    setPorts({"ttyUSB0"});
    clickConnectAll();
    // One system port serves one device: a reply naming several kinds opens the first.
    const bool anyOpen = FormMain->ComPortMRV->connected() || FormMain->ComPortKVR->connected() ||
                         FormMain->ComPortPrimaryPanels->connected();
    EXPECT_EQ(anyOpen, c.focuser || c.dewHeater || c.panels);
    EXPECT_EQ(FormMain->ComPortMRV->connected(), c.focuser);
    // Once the focuser holds the port, a later kind in the same reply fails to open it, so only
    // the first kind named is checked for being open.
    if (!c.focuser) {
        EXPECT_EQ(FormMain->ComPortKVR->connected(), c.dewHeater);
    }
    if (!c.focuser && !c.dewHeater) {
        EXPECT_EQ(FormMain->ComPortPrimaryPanels->connected(), c.panels);
    }
    const QStringList log = debugLines();
    EXPECT_EQ(log.contains("   MRV Detected on ttyUSB0"), c.focuser);
    EXPECT_EQ(log.contains("   Panels Detected on ttyUSB0"), c.panels);
}

// The tokens match case by case: lower case is not recognised, and a reply without a carriage
// return is not taken. A lone "!" counts as a focuser. When a reply names two kinds, the debug log
// records both detections.
INSTANTIATE_TEST_SUITE_P(
    Replies, Classify,
    ::testing::Values(ClassifyCase{"MrvToken", {{10, "MRV\r\n"}}, true, false, false},
                      ClassifyCase{"Bang", {{10, "!\r"}}, true, false, false},
                      ClassifyCase{"DewHeater", {{10, "KVR(12)\r"}}, false, true, false},
                      ClassifyCase{"Panels", {{10, "PANPRI\r"}}, false, false, true},
                      ClassifyCase{"LowerCaseIsNotRecognised", {{10, "mrv kvr panpri\r"}}, false, false, false},
                      ClassifyCase{"NoCarriageReturn", {{10, "MRV\n"}}, false, false, false},
                      // Token in the first read, carriage return in the second: judged on the second alone.
                      ClassifyCase{"SplitOverTwoReads", {{10, "MR"}, {150, "V\r"}}, false, false, false},
                      ClassifyCase{"BangAndPanels", {{10, "!PANPRI\r"}}, true, false, true},
                      ClassifyCase{"DewHeaterAndPanels", {{10, "KVR(12)PANPRI\r"}}, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The focuser opens the port first. The panels' opening then fails because the port is busy, and
// that failure is logged with the system's reason.
TEST_F(OrbastelFixture, ReplyNamingTwoKindsLogsTheSecondOpeningFailure)
{
    FakeDevice& d = bus->add("ttyUSB0");
    d.respond = platform::fake::answers({{"SWHOIS", {{10, "!PANPRI\r"}}}});
    setPorts({"ttyUSB0"});
    clickConnectAll();
    EXPECT_TRUE(FormMain->ComPortMRV->connected());
    EXPECT_FALSE(FormMain->ComPortPrimaryPanels->connected());
    EXPECT_TRUE(debugLines().contains("Erreur ouverture ComPortPanel :Device or resource busy"));
}

struct VersionCase {
    const char* name;
    QByteArray reply;
    // With the name, this gives each case's reply bytes, the version expected after connecting and
    // a debug line that must appear.
    qint32 version; // expected KVRFirmwareVersion (it starts at 0)
    const char* logLine;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class FirmwareVersion : public OrbastelFixture, public ::testing::WithParamInterface<VersionCase> {};

// The version is read between the parentheses. When the text there is not an integer, the error is
// logged, the version stays 0 and the dew heater connects all the same.
TEST_P(FirmwareVersion, IsReadBetweenTheParenthesesAndTheHeaterConnectsAnyway)
{
    const VersionCase& c = GetParam();
    addDewHeater("ttyUSB0", c.reply);
    clickConnectAll();
    EXPECT_EQ(FormMain->KVRFirmwareVersion, c.version);
    EXPECT_TRUE(FormMain->ComPortKVR->connected());
    EXPECT_TRUE(debugLines().contains(QString::fromUtf8(c.logLine))) << debugLines().join('\n').toStdString();
    // The whole reply is logged, its carriage return (a line break in the pane) included.
    const QString reply = QString::fromLatin1(c.reply);
    // For "KVR(1234)\r\n" the text matched is "   KVR version detected in KVR(1234)", because the
    // part after the carriage return starts a new pane line.
    EXPECT_TRUE(FormMain->memoDebugLogs->toPlainText().contains("   KVR version detected in " + reply.left(reply.indexOf('\r'))));
}

// Any prefix and any number of digits are taken. With no parentheses the extracted text is empty,
// and the error message shows it as ''.
INSTANTIATE_TEST_SUITE_P(
    Replies, FirmwareVersion,
    ::testing::Values(VersionCase{"FourDigits", "KVR(1234)\r\n", 1234, "   KVR version extracted 1234"},
                      VersionCase{"AnyLengthAnyPrefix", "hello KVR v(987654)\r", 987654, "   KVR version extracted 987654"},
                      VersionCase{"NoParentheses", "KVR\r", 0,
                                  "Erreur récupération version firmware :'' is not a valid integer value"},
                      VersionCase{"NotANumber", "KVR(1.2)\r", 0,
                                  "Erreur récupération version firmware :'1.2' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrbastelFixture, PortsAreProbedInCaseBlindOrderAndTheFirstFocuserIsFocuserOne)
{
    // By text order "ttyS10" comes before "ttyS2", so it is probed first and becomes focuser 1,
    // even though it was added second.
    addFocuser("ttyS2");
    addFocuser("ttyS10");
    clickConnectAll();
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyS10");
    EXPECT_EQ(FormMain->LabelPortStatusMRV2->text(), "connected ttyS2");
    EXPECT_TRUE(FormMRV->RadioButtonFocuser2->isEnabled());
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Disconnect All");
}

// Focuser 2's connection goes to ttyUSB1 and then to ttyUSB2, which closes ttyUSB1. Both
// connections sent "FMMODE".
TEST_F(OrbastelFixture, AThirdFocuserTakesFocuserTwosPortOver)
{
    FakeDevice& a = addFocuser("ttyUSB0");
    FakeDevice& b = addFocuser("ttyUSB1");
    FakeDevice& c = addFocuser("ttyUSB2");
    clickConnectAll();
    EXPECT_TRUE(a.isOpen());
    EXPECT_FALSE(b.isOpen());
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(FormMain->LabelPortStatusMRV2->text(), "connected ttyUSB2");
    // Each connection put its focuser into manual mode.
    EXPECT_TRUE(b.received.contains("FMMODE"));
    EXPECT_TRUE(c.received.contains("FMMODE"));
}

TEST_F(OrbastelFixture, UnopenablePortsAreLoggedAndTheRunGoesOn)
{
    FakeDevice& held = addFocuser("ttyUSB0");
    // The first port cannot be opened. The failure is logged, the probing goes on and ttyUSB1
    // becomes focuser 1.
    held.openFailure = "Permission denied";
    addFocuser("ttyUSB1");
    clickConnectAll();
    EXPECT_TRUE(debugLines().contains("Erreur ouverture ComPort :Permission denied"));
    // The next focuser found becomes focuser 1.
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyUSB1");
}

TEST_F(OrbastelFixture, FailedWriteOnTheProbeStillClassifiesTheLastRead)
{
    FakeDevice& d = addFocuser("ttyUSB0");
    // The failure is set during the first write, so the probe's "SWHOIS" fails. The port ends
    // closed and no focuser connects.
    d.respond = [&d](const QByteArray&) {
        d.failure = "Input/output error"; // the adapter goes away right after the request
        return std::vector<Reply>{};
    };
    clickConnectAll();
    EXPECT_TRUE(debugLines().contains("Erreur ouverture ComPort :Input/output error"));
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(FormMain->ComPortMRV->connected());
}

// A read failing once text has come ends the probe, and the text of the read before it is
// judged, carriage return or not: here a focuser, which then connects.
TEST_F(OrbastelFixture, FailedReadOnTheProbeClassifiesTheTextReadBeforeIt)
{
    // The identification comes without a carriage return, and the read after it fails. "Track all"
    // is unticked so that no poll adds to what the device receives.
    FakeDevice& d = addFocuser("ttyUSB0", "MRV");
    d.readFailureAfterText = "Input/output error";
    FormMain->CheckBoxTrackAll->setChecked(false);
    qint64 openedAt = -1;
    QObject::connect(FormMain->ComPortMRV, &platform::SerialPort::afterOpen, [&] { openedAt = clock->nowMs(); });
    const qint64 start = clock->nowMs();
    clickConnectAll();
    const QStringList log = debugLines();
    EXPECT_EQ(log.mid(0, 5), (QStringList{"Logs..", "Detecting devices...", "ttyUSB0",
                                          "Erreur ouverture ComPort :Input/output error",
                                          "   MRV Detected on ttyUSB0"}));
    // The second read failed: no more reads and no "FMMODE" from the probe.
    EXPECT_EQ(openedAt - start, 200);
    EXPECT_EQ(texts(d.takeReceived()).value(0), "SWHOIS");
    // The probing port is closed once identification ends, and only the focuser's own port stays
    // open.
    EXPECT_FALSE(FormMain->ComPort->connected());
    EXPECT_TRUE(FormMain->ComPortMRV->connected());
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyUSB0");
    EXPECT_TRUE(FormMain->ButtonDetailsMRV->isEnabled());
}

TEST_F(OrbastelFixture, ConnectAllWithTrackingPollsAtOnceThenEveryInterval)
{
    FakeDevice& f = addFocuser("ttyUSB0");
    FakeDevice& k = addDewHeater("ttyUSB1");
    clickConnectAll();
    // At connection the focuser gets "FMMODE" and one temperature poll, and the dew heater gets
    // one "SGETAL" poll.
    EXPECT_EQ(texts(f.takeReceived()), (QStringList{"SWHOIS", "FMMODE", "FTMPRO"}));
    EXPECT_EQ(texts(k.takeReceived()), (QStringList{"SWHOIS", "SGETAL"}));
    ASSERT_NE(FormMain->ThreadedTimerMRV, nullptr);
    ASSERT_NE(FormMain->ThreadedTimerKVR, nullptr);
    EXPECT_EQ(FormMain->ThreadedTimerMRV->interval(), 1000);
    EXPECT_EQ(FormMain->ThreadedTimerKVR->interval(), 2000);
    EXPECT_EQ(FormMain->ThreadedTimerMRV->threadPriority(), QThread::LowPriority);
    ASSERT_EQ(notifLines().size(), 3);
    EXPECT_TRUE(notifLines()[1].endsWith(" Start tracking Mirovan.."));
    EXPECT_TRUE(notifLines()[2].endsWith(" Start tracking Kavrin.."));
    const QStringList log = debugLines();
    EXPECT_LT(log.indexOf("Start tracking MRV.."), log.indexOf("Start tracking KVR.."));

    // In 4000 ms the 1000 ms timer ticks four times, alternating position and temperature, and the
    // 2000 ms timer ticks twice.
    clock->advance(4000);
    EXPECT_EQ(texts(f.takeReceived()), (QStringList{"FPOSRO", "FTMPRO", "FPOSRO", "FTMPRO"}));
    EXPECT_EQ(texts(k.takeReceived()), (QStringList{"SGETAL", "SGETAL"}));
}

TEST_F(OrbastelFixture, ConnectAllWithoutTrackingPollsOnceAndDisconnectStillNotifies)
{
    FakeDevice& f = addFocuser("ttyUSB0");
    FakeDevice& k = addDewHeater("ttyUSB1");
    FormMain->CheckBoxTrackAll->setChecked(false);
    clickConnectAll();
    // Without tracking there is one poll at connection and none in the 10 s after it, and no
    // tracking notification is written.
    clock->advance(10000);
    EXPECT_EQ(texts(f.takeReceived()), (QStringList{"SWHOIS", "FMMODE", "FTMPRO"}));
    EXPECT_EQ(texts(k.takeReceived()), (QStringList{"SWHOIS", "SGETAL"}));
    EXPECT_EQ(FormMain->ThreadedTimerMRV, nullptr);
    EXPECT_EQ(notifLines(), QStringList{"Notifs.."});

    // The second press disconnects. The focuser is sent "FMMODE" and the dew heater nothing, and
    // both "Stopped tracking" notifications are still written.
    clickConnectAll();
    EXPECT_EQ(texts(f.takeReceived()), QStringList{"FMMODE"});
    EXPECT_TRUE(k.takeReceived().isEmpty());
    ASSERT_EQ(notifLines().size(), 3);
    EXPECT_TRUE(notifLines()[1].endsWith(" Stopped tracking Mirovan"));
    EXPECT_TRUE(notifLines()[2].endsWith(" Stopped tracking Kavrin"));
}

TEST_F(OrbastelFixture, DisconnectAllStopsPollingClosesAndResetsEverything)
{
    FakeDevice& f1 = addFocuser("ttyUSB0");
    FakeDevice& f2 = addFocuser("ttyUSB1");
    FakeDevice& k = addDewHeater("ttyUSB2");
    FakeDevice& p = addPanels("ttyUSB3");
    clickConnectAll();
    // The 2500 ms run fills the readings. The slider, the labels and the open dialogs are set
    // beforehand so that the reset of each one can be seen.
    clock->advance(2500);
    FormMain->TrackBarKVR2->setValue(7);
    FormMRV->show();
    FormKVR->show();
    FormPanels->show();
    // Labels that the polling does not fill.
    for (QLabel* l : {FormMain->LabelTempComp, FormMain->LabelTempComp2, FormMain->LabelPanelsLeftValue,
                      FormMain->LabelPanelRightValue})
        l->setText("x");
    f1.takeReceived();
    f2.takeReceived();
    k.takeReceived();

    // The log is emptied first, so the close messages are checked exactly and in order: MRV, MRV2,
    // KVR and then Panels.
    takeDebugLines();
    clickConnectAll();
    EXPECT_EQ(texts(f1.takeReceived()), QStringList{"FMMODE"});
    EXPECT_EQ(texts(f2.takeReceived()), QStringList{"FMMODE"});
    EXPECT_TRUE(k.takeReceived().isEmpty()); // the sliders' reset sends nothing
    for (FakeDevice* d : {&f1, &f2, &k, &p})
        EXPECT_FALSE(d->isOpen());
    EXPECT_EQ(takeDebugLines(),
              (QStringList{"Close MRV Port", "Close MRV2 Port", "Close KVR Port", "Close Panels Port"}));
    EXPECT_EQ(FormMain->ThreadedTimerMRV, nullptr);
    EXPECT_EQ(FormMain->ThreadedTimerKVR, nullptr);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    for (QLabel* l : {FormMain->LabelPortStatusMRV, FormMain->LabelPortStatusMRV2, FormMain->LabelPortStatusKVR,
                      FormMain->LabelPortStatusPanels})
        EXPECT_EQ(l->text(), "Disconnected");
    for (QLabel* l : {FormMain->LabelMRVPositionValue, FormMain->LabelMRVTempValue, FormMain->LabelMRV2PositionValue,
                      FormMain->LabelMRV2TempValue, FormMain->LabelKVRLocTemp1Value, FormMain->LabelKVRLocTemp2Value,
                      FormMain->LabelKVRDewpointValue, FormMain->LabelKVRHumidityValue, FormMain->LabelKVRAmbTempValue,
                      FormMain->LabelKVROut1Value, FormMain->LabelKVROut2Value, FormMain->LabelKVROut3Value,
                      FormMain->LabelTempComp, FormMain->LabelTempComp2, FormMain->LabelPanelsLeftValue,
                      FormMain->LabelPanelRightValue})
        EXPECT_TRUE(l->text().isEmpty());
    for (QPushButton* b : {FormMain->ButtonDetailsMRV, FormMain->ButtonDetailsMRV2, FormMain->ButtonDetailsKVR,
                           FormMain->ButtonDetailsPanels, FormMain->ButtonMRVWS})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(FormMain->TrackBarKVR2->value(), 0);
    for (QProgressBar* b : {FormMain->ProgressBarOut1, FormMain->ProgressBarOut2, FormMain->ProgressBarOut3})
        EXPECT_EQ(b->value(), 0);
    EXPECT_FALSE(FormMRV->isVisible());
    EXPECT_FALSE(FormKVR->isVisible());
    EXPECT_FALSE(FormPanels->isVisible());
    // The value store keeps the last readings.
    EXPECT_EQ(DeviceValues.MRVPosition, 1234);

    // No timer survives the disconnect: in 5 s nothing is written to the focuser.
    clock->advance(5000);
    EXPECT_TRUE(f1.received.isEmpty());
    // A second press searches again and finds them all.
    clickConnectAll();
    EXPECT_TRUE(f1.isOpen() && f2.isOpen() && k.isOpen() && p.isOpen());
}

TEST_F(OrbastelFixture, OnlyThePanelsDeviceKeepsTheCaptionAndTheNextPressDisconnects)
{
    // A panels device alone opens but leaves the caption at "Connect All". The next press still
    // closes it, with no notification, and the press after that opens it again.
    FakeDevice& p = addPanels("ttyUSB0");
    clickConnectAll();
    EXPECT_TRUE(p.isOpen());
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    EXPECT_TRUE(FormMain->ButtonDetailsPanels->isEnabled());
    clickConnectAll();
    EXPECT_FALSE(p.isOpen());
    EXPECT_EQ(notifLines(), QStringList{"Notifs.."});
    clickConnectAll();
    EXPECT_TRUE(p.isOpen());
}

TEST_F(OrbastelFixture, ConnectionsEnableTheirControlsAndResetCompensation)
{
    addFocuser("ttyUSB0");
    // The compensation flag and caption are set beforehand, so the test can see that connecting
    // turns them back to off.
    FormMRV->TempCompOn1 = true;
    FormMRV->ButtonTempComp->setText("Stop t° comp");
    clickConnectAll();
    EXPECT_TRUE(FormMain->ButtonDetailsMRV->isEnabled());
    EXPECT_TRUE(FormMain->ButtonMRVWS->isEnabled());
    EXPECT_FALSE(FormMain->ButtonDetailsMRV2->isEnabled());
    EXPECT_TRUE(FormMRV->RadioButtonFocuser1->isEnabled());
    EXPECT_FALSE(FormMRV->TempCompOn1);
    EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Start t° comp");
}

TEST_F(OrbastelFixture, TheSecondFocuserResetsItsCompensationAndLeavesRemoteAccessAlone)
{
    addFocuser("ttyUSB0");
    addFocuser("ttyUSB1");
    FormMRV->TempCompOn2 = true;
    clickConnectAll();
    EXPECT_TRUE(FormMain->ButtonDetailsMRV2->isEnabled());
    EXPECT_FALSE(FormMRV->TempCompOn2);
    // Focuser 1 gone, focuser 2 connected again: remote access stays off.
    FormMain->ClosePortMRV();
    FormMain->ConnectMRV2("ttyUSB1");
    EXPECT_FALSE(FormMain->ButtonMRVWS->isEnabled());
}

TEST_F(OrbastelFixture, FailedManualModeWritesAreLoggedAndTheFocuserStillConnectsAndCloses)
{
    FakeDevice& f = addFocuser("ttyUSB0");
    FormMain->CheckBoxTrackAll->setChecked(false);
    // The adapter fails right after the port opens: every write from then on fails.
    QObject::connect(FormMain->ComPortMRV, &platform::SerialPort::afterOpen, [&f] { f.failure = "Input/output error"; });
    clickConnectAll();
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "connected ttyUSB0");
    EXPECT_TRUE(FormMain->ButtonDetailsMRV->isEnabled());
    EXPECT_TRUE(debugLines().contains("Erreur écriture ComPortMRV :Input/output error"));
    takeDebugLines();
    clickConnectAll();
    const QStringList log = takeDebugLines();
    EXPECT_EQ(log, (QStringList{"Erreur écriture ComPortMRV :Input/output error", "Close MRV Port"}));
    EXPECT_FALSE(FormMain->ComPortMRV->connected());
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "Disconnected");
}

TEST_F(OrbastelFixture, ClosePortWithTheDeviceClosedOnlyHidesTheDialog)
{
    FormMRV->show();
    // With no device open, closing hides the dialog and writes no log message.
    FormMain->ClosePortMRV2();
    EXPECT_FALSE(FormMRV->isVisible());
    EXPECT_EQ(takeDebugLines(), QStringList{"Logs.."});
}

TEST_F(OrbastelFixture, ReleasingTheWindowsWhileTrackingSendsNothing)
{
    FakeDevice& f = addFocuser("ttyUSB0");
    FakeDevice& k = addDewHeater("ttyUSB1");
    clickConnectAll();
    f.takeReceived();
    k.takeReceived();
    // Releasing while the timers run closes both ports. No write reaches either device in the 5 s
    // after, so the timers are stopped too.
    ReleaseWindowsForTest();
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(k.isOpen());
    clock->advance(5000);
    EXPECT_TRUE(f.received.isEmpty());
    EXPECT_TRUE(k.received.isEmpty());
}
