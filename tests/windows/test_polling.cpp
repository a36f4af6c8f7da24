// The poll ticks and the receive handlers, on fake ports and the virtual clock. Guards
// against: the wrong request on a tick, a failed write logged after its request line or the
// flag not toggling after it, a tracked Connect All whose first tick does not ask every
// position, focuser 2's queue purged (or focuser 1's not), a reply split over notifications
// lost or taken too early, digits counted instead of characters, a line other than the first
// examined, a device decimal read with the computer's separator, a failed conversion that
// refreshes the display or leaves the buffer full, a focuser buffer that grows without a
// line feed, a dew-heater frame parsed despite a discard letter or past the length limit, a
// handled frame's rest kept to block the next frame, fields stored past a failing one, a
// burst longer than one read that is never finished, and an unplugged device that crashes
// the polling or survives a Disconnect All. Expected log texts, values and orders are the
// polling and reply handling's own; the log wording for a caught receive failure and the
// focuser buffer bound are this program's.
#include "OrbastelFixture.h"
#include "LocaleScope.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <array>
#include <ostream>
#include <tuple>

using platform::fake::FakeDevice;
using platform::fake::Reply;

namespace {

// The log line the receive handlers write when the buffer holds no complete reply yet. The leading
// spaces are part of the expected text, so every comparison below depends on them.
const QString kIncomplete = QStringLiteral("    incomplet, Bufferisation !");

} // namespace

// Adds one log filter to OrbastelFixture. Every test here runs on fake ports, and time moves only
// through clock->advance, so tick timing is exact to the millisecond.
class Polling : public OrbastelFixture {
protected:
    // Keeps the entries that contain part, in their original order. The tests use it to pull the "
    // Tx: " request lines or the "Erreur" lines out of the full log.
    static QStringList onlyContaining(const QStringList& entries, const QString& part)
    {
        QStringList out;
        for (const QString& e : entries)
            if (e.contains(part))
                out << e;
        return out;
    }
};

// ---- Poll tick ---------------------------------------------------------------------

TEST_F(Polling, FirstConnectAllAsksTemperaturesThenTicksAlternateStartingWithPositions)
{
    // The first focuser added becomes MRV and the second MRV2, as the Tx log lines below show.
    FakeDevice& f1 = addFocuser("ttyUSB0");
    FakeDevice& f2 = addFocuser("ttyUSB1");
    clickConnectAll();
    // The identification requests SWHOIS and FMMODE are sent but not logged as Tx lines; only the
    // one-off FTMPRO poll of each focuser is.
    EXPECT_EQ(onlyContaining(debugEntries(), " Tx: "), (QStringList{"MRV Tx: FTMPRO", "MRV2 Tx: FTMPRO"}));
    EXPECT_EQ(texts(f1.takeReceived()), (QStringList{"SWHOIS", "FMMODE", "FTMPRO"}));
    EXPECT_EQ(texts(f2.takeReceived()), (QStringList{"SWHOIS", "FMMODE", "FTMPRO"}));
    // Both flags are true after the temperature poll of Connect All, so the next tick asks for
    // positions.
    EXPECT_TRUE(DeviceValues.NextPollPositionMRV);
    EXPECT_TRUE(DeviceValues.NextPollPositionMRV2);

    // The first timed tick comes one interval after the start, not before.
    markLog();
    // At 999 ms nothing has been sent; the extra millisecond reaches the first tick at exactly
    // 1000 ms.
    clock->advance(999);
    EXPECT_TRUE(f1.received.isEmpty());
    clock->advance(1);
    EXPECT_EQ(texts(f1.takeReceived()), QStringList{"FPOSRO"});
    EXPECT_EQ(texts(f2.takeReceived()), QStringList{"FPOSRO"});
    // Two more ticks, at 2000 and 3000 ms, ask temperature and then position, so each device sees
    // FTMPRO then FPOSRO.
    clock->advance(2000);
    EXPECT_EQ(texts(f1.takeReceived()), (QStringList{"FTMPRO", "FPOSRO"}));
    EXPECT_EQ(texts(f2.takeReceived()), (QStringList{"FTMPRO", "FPOSRO"}));
    // Within each tick MRV is asked before MRV2.
    EXPECT_EQ(onlyContaining(logSinceMark(), " Tx: "),
              (QStringList{"MRV Tx: FPOSRO", "MRV2 Tx: FPOSRO", "MRV Tx: FTMPRO", "MRV2 Tx: FTMPRO", "MRV Tx: FPOSRO",
                           "MRV2 Tx: FPOSRO"}));
    // The replies went through: both focusers' values are in the store.
    EXPECT_EQ(DeviceValues.MRV2Position, 1234);
    // These values come from the canned replies of the added focusers. The check proves that the
    // polled replies were assembled and stored, not only sent.
    EXPECT_DOUBLE_EQ(DeviceValues.MRVTemp, 21.5);
}

// Guards against the first tick after a reconnect following whatever flags the previous session
// left.
TEST_F(Polling, EveryTrackedConnectAllStartsTheTicksWithPositions)
{
    // Ticks at 1000 ms (positions) and 2000 ms (temperatures) leave both flags on the position
    // before the disconnect.
    FakeDevice& f1 = addFocuser("ttyUSB0");
    FakeDevice& f2 = addFocuser("ttyUSB1");
    clickConnectAll();
    // Two ticks, positions then temperatures: both flags are left on the position.
    clock->advance(2000);
    clickConnectAll();
    // ASSERT rather than EXPECT: if the second click had not disconnected, the third click would
    // disconnect instead of reconnecting, and every later check would be meaningless.
    ASSERT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    clickConnectAll();
    // The connect poll follows the flags as they were left; the first tick asks positions all the same.
    for (FakeDevice* d : {&f1, &f2})
        EXPECT_EQ(texts(d->takeReceived()).last(), "FPOSRO");
    // The first tick one interval later asks positions again, even though the connect poll just
    // did. So a tracked Connect All sets the flags to the position rather than toggling from where
    // its own poll left them.
    clock->advance(1000);
    EXPECT_EQ(texts(f1.takeReceived()), QStringList{"FPOSRO"});
    EXPECT_EQ(texts(f2.takeReceived()), QStringList{"FPOSRO"});
}

// Both focusers get the same stray text, so the difference between their results shows which one
// purges before asking.
TEST_F(Polling, FocuserOneDropsWhatIsWaitingBeforeItAsksAndFocuserTwoDoesNot)
{
    FakeDevice& f1 = quietFocuser("ttyUSB0");
    FakeDevice& f2 = quietFocuser("ttyUSB1");
    connectUntracked();
    for (FakeDevice* d : {&f1, &f2}) {
        // Each FPOSRO is answered 20 ms later with a well-formed five-digit position line.
        d->respond = platform::fake::answers({{"FPOSRO", {{20, "P=01234\n"}}}});
        d->push("P=9");
    }
    // The stray characters reach the driver queues, but no notification has run yet.
    platform::sleepMs(0);
    // getValuesMRV sends the request to both focusers. Focuser 1 drops its waiting "P=9" first;
    // focuser 2 keeps it, so its reply lands behind the stray text.
    FormMain->getValuesMRV();
    // 500 ms covers the 20 ms reply delay and all resulting notifications.
    clock->advance(500);

    EXPECT_EQ(DeviceValues.MRVPosition, 1234);
    // Focuser 2's stray text stands in front of its reply: "9P=01234" is not five characters.
    EXPECT_EQ(DeviceValues.MRV2Position, 0);
    // Focuser 1's Rx line shows an empty buffer before its reply. Focuser 2 first logs "P=9" on
    // its own, then extracts "9P=01234", which is eight characters.
    const QStringList log = logSinceMark();
    EXPECT_TRUE(log.contains("MRV Rx:P=01234\n - RxBufferMRV:")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("MRV2 Rx:P=9 - RxBufferMRV2:")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("     extracted MRV2 pos:9P=01234")) << log.join('|').toStdString();
}

// Every write on every port fails, yet the tick flags must keep alternating as though the requests
// had gone out.
TEST_F(Polling, FailedPollWritesAreLoggedAndTheRequestsStillAlternate)
{
    FakeDevice& f1 = addFocuser("ttyUSB0");
    FakeDevice& f2 = addFocuser("ttyUSB1");
    FakeDevice& k = addDewHeater("ttyUSB2");
    clickConnectAll();
    // Lets the replies to the one-off Connect All polls arrive, so they cannot mix with the
    // failures logged below.
    clock->advance(100); // the replies to the one-off polls
    for (FakeDevice* d : {&f1, &f2, &k}) {
        d->takeReceived();
        // From here the fake devices fail each operation with this text, and nothing reaches their
        // received lists.
        d->failure = "Input/output error";
    }
    markLog();
    // Brings time to the first tick at 1000 ms. Only the focusers are polled there; the dew
    // heater's first request comes at 2000 ms.
    clock->advance(900);
    EXPECT_EQ(logSinceMark(),
              (QStringList{"Erreur écriture ComPortMRV :Input/output error", "MRV Tx: FPOSRO",
                           "Erreur écriture ComPortMRV2 :Input/output error", "MRV2 Tx: FPOSRO"}));
    markLog();
    clock->advance(1000);
    QStringList log = logSinceMark();
    // Each tick's failure comes before its request line.
    EXPECT_LT(log.indexOf("Erreur écriture ComPortKVR :Input/output error"), log.indexOf("KVR Tx: SGETAL"));
    // Sorting compares the tick's six lines regardless of the order between devices; only the KVR
    // error-before-request order is pinned, by the check above.
    log.sort();
    QStringList expected{"Erreur écriture ComPortMRV :Input/output error",
                         "MRV Tx: FTMPRO",
                         "Erreur écriture ComPortMRV2 :Input/output error",
                         "MRV2 Tx: FTMPRO",
                         "Erreur écriture ComPortKVR :Input/output error",
                         "KVR Tx: SGETAL"};
    expected.sort();
    EXPECT_EQ(log, expected);

    // Two failed ticks toggled the flags twice: the next request is the position again.
    for (FakeDevice* d : {&f1, &f2, &k})
        d->failure.clear();
    clock->advance(1000);
    EXPECT_EQ(texts(f1.takeReceived()), QStringList{"FPOSRO"});
    EXPECT_EQ(texts(f2.takeReceived()), QStringList{"FPOSRO"});
    // The tick at 4000 ms is the dew heater's next, second-second request.
    clock->advance(1000);
    EXPECT_EQ(texts(k.takeReceived()), QStringList{"SGETAL"});
}

// ---- Focuser reply assembly ----------------------------------------------------------

struct ReplyCase {
    // Also the gtest parameter name, through PrintTo and the suite's name generator.
    const char* name;
    std::vector<Reply> chunks; // pushed together; each delay counts from the push
    qint32 position;           // the focuser's stored position afterwards (777 = kept)
    double temp;               // its stored temperature afterwards (-3.25 = kept)
    int refreshes;             // display refreshes, counted by the chart points they add
    QStringList log;           // "{F}" stands for MRV or MRV2
};
// Cases print as their names in test listings.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Each case runs once per focuser. In the first case, "P=01" has no line feed, so kIncomplete is
// logged; "234\n" completes "P=01234\n", with Pos(P)=1 and Pos(#10)=8 counted from 1 and 0 meaning
// absent. The five characters 01234 give 1234. Four or six characters, or "01234\r", keep 777 but
// still refresh. With "P=01234 T=7", both steps run: "01234 T=7" is not five characters, so the
// position is kept and the temperature becomes 7. A mark past the first line feed is not examined.
std::vector<ReplyCase> replyCases()
{
    return {
        {"PositionSplitOverTwoNotifications",
         {{0, "P=01"}, {50, "234\n"}},
         1234,
         -3.25,
         1,
         {"{F} Rx:P=01 - RxBuffer{F}:", kIncomplete, "{F} Rx:234\n - RxBuffer{F}:P=01",
          "OK RxBuffer{F}:P=01234\n Pos(P)=1 Pos(T)=0 Pos(#10)=8", "     extracted {F} pos:01234"}},
        {"FourCharactersKeepThePositionButRefresh",
         {{0, "P=0123\n"}},
         777,
         -3.25,
         1,
         {"{F} Rx:P=0123\n - RxBuffer{F}:", "OK RxBuffer{F}:P=0123\n Pos(P)=1 Pos(T)=0 Pos(#10)=7",
          "     extracted {F} pos:0123"}},
        {"SixCharactersKeepThePositionButRefresh",
         {{0, "P=012345\n"}},
         777,
         -3.25,
         1,
         {"{F} Rx:P=012345\n - RxBuffer{F}:", "OK RxBuffer{F}:P=012345\n Pos(P)=1 Pos(T)=0 Pos(#10)=9",
          "     extracted {F} pos:012345"}},
        {"CarriageReturnMakesSixCharacters",
         {{0, "P=01234\r\n"}},
         777,
         -3.25,
         1,
         {"{F} Rx:P=01234\r\n - RxBuffer{F}:", "OK RxBuffer{F}:P=01234\r\n Pos(P)=1 Pos(T)=0 Pos(#10)=9",
          "     extracted {F} pos:01234\r"}},
        {"CharactersBeforeTheMarkAreIgnored",
         {{0, "xxP=01234\n"}},
         1234,
         -3.25,
         1,
         {"{F} Rx:xxP=01234\n - RxBuffer{F}:", "OK RxBuffer{F}:xxP=01234\n Pos(P)=3 Pos(T)=0 Pos(#10)=10",
          "     extracted {F} pos:01234"}},
        {"SignedPosition",
         {{0, "P=-0012\n"}},
         -12,
         -3.25,
         1,
         {"{F} Rx:P=-0012\n - RxBuffer{F}:", "OK RxBuffer{F}:P=-0012\n Pos(P)=1 Pos(T)=0 Pos(#10)=8",
          "     extracted {F} pos:-0012"}},
        {"PositionAndTemperatureLinesInOneChunkTakeOnlyThePosition",
         {{0, "P=01234\nT=21.5\n"}},
         1234,
         -3.25,
         1,
         {"{F} Rx:P=01234\nT=21.5\n - RxBuffer{F}:", "OK RxBuffer{F}:P=01234\nT=21.5\n Pos(P)=1 Pos(T)=9 Pos(#10)=8",
          "     extracted {F} pos:01234"}},
        {"Temperature",
         {{0, "T=21.5\n"}},
         777,
         21.5,
         1,
         {"{F} Rx:T=21.5\n - RxBuffer{F}:", "OK RxBuffer{F}:T=21.5\n Pos(P)=0 Pos(T)=1 Pos(#10)=7",
          "Left:T=21.5 Length:6", "Right:21.5 Length:4", "     extracted {F} temp:21.5"}},
        {"TemperatureWithADecimalComma",
         {{0, "T=21,5\n"}},
         777,
         21.5,
         1,
         {"{F} Rx:T=21,5\n - RxBuffer{F}:", "OK RxBuffer{F}:T=21,5\n Pos(P)=0 Pos(T)=1 Pos(#10)=7",
          "Left:T=21,5 Length:6", "Right:21,5 Length:4", "     extracted {F} temp:21,5"}},
        {"BothMarksOnOneLineRunBothStepsAndRefreshTwice",
         {{0, "P=01234 T=7\n"}},
         777,
         7,
         2,
         {"{F} Rx:P=01234 T=7\n - RxBuffer{F}:", "OK RxBuffer{F}:P=01234 T=7\n Pos(P)=1 Pos(T)=9 Pos(#10)=12",
          "     extracted {F} pos:01234 T=7", "Left:P=01234 T=7 Length:11", "Right:7 Length:1",
          "     extracted {F} temp:7"}},
        {"TemperatureNotANumberFailsOnceAndTheNextReplyIsHandled",
         {{0, "T=abc\n"}, {50, "T=19\n"}},
         777,
         19,
         1,
         {"{F} Rx:T=abc\n - RxBuffer{F}:", "OK RxBuffer{F}:T=abc\n Pos(P)=0 Pos(T)=1 Pos(#10)=6",
          "Left:T=abc Length:5", "Right:abc Length:3", "     extracted {F} temp:abc",
          "Erreur extraction {F} :'abc' is not a valid floating point value", "{F} Rx:T=19\n - RxBuffer{F}:",
          "OK RxBuffer{F}:T=19\n Pos(P)=0 Pos(T)=1 Pos(#10)=5", "Left:T=19 Length:4", "Right:19 Length:2",
          "     extracted {F} temp:19"}},
        {"TemperatureNotANumberDoesNotRefresh",
         {{0, "T=\n"}},
         777,
         -3.25,
         0,
         {"{F} Rx:T=\n - RxBuffer{F}:", "OK RxBuffer{F}:T=\n Pos(P)=0 Pos(T)=1 Pos(#10)=3", "Left:T= Length:2",
          "Right: Length:0", "     extracted {F} temp:", "Erreur extraction {F} :'' is not a valid floating point value"}},
        {"DeviceTextInAFailureIsOneCharacterAByte",
         {{0, "T=21\xB0\n"}},
         777,
         -3.25,
         0,
         {"{F} Rx:T=21°\n - RxBuffer{F}:", "OK RxBuffer{F}:T=21°\n Pos(P)=0 Pos(T)=1 Pos(#10)=6",
          "Left:T=21° Length:5", "Right:21° Length:3", "     extracted {F} temp:21°",
          "Erreur extraction {F} :'21°' is not a valid floating point value"}},
        {"FiveCharactersThatAreNotAnInteger",
         {{0, "P=12a45\n"}},
         777,
         -3.25,
         0,
         {"{F} Rx:P=12a45\n - RxBuffer{F}:", "OK RxBuffer{F}:P=12a45\n Pos(P)=1 Pos(T)=0 Pos(#10)=8",
          "     extracted {F} pos:12a45", "Erreur extraction {F} :'12a45' is not a valid integer value"}},
        {"LineWithoutMarkChangesNothing",
         {{0, "P01234\n"}},
         777,
         -3.25,
         0,
         {"{F} Rx:P01234\n - RxBuffer{F}:", "OK RxBuffer{F}:P01234\n Pos(P)=1 Pos(T)=0 Pos(#10)=7"}},
        {"MarkOnTheSecondLineIsNotLookedAt",
         {{0, "abc\nP=01234\n"}},
         777,
         -3.25,
         0,
         {"{F} Rx:abc\nP=01234\n - RxBuffer{F}:", "OK RxBuffer{F}:abc\nP=01234\n Pos(P)=5 Pos(T)=0 Pos(#10)=4"}},
    };
}

// Parameters are a reply case and the focuser number, 1 or 2.
class FocuserReplies : public Polling, public ::testing::WithParamInterface<std::tuple<ReplyCase, int>> {};

TEST_P(FocuserReplies, AssembleStoreAndLog)
{
    const auto& [c, number] = GetParam();
    FakeDevice& f1 = quietFocuser("ttyUSB0");
    FakeDevice& f2 = quietFocuser("ttyUSB1");
    connectUntracked();
    TDeviceValueStore& v = DeviceValues;
    // Sentinel values, so a case that keeps a value can be told apart from one that stores 0 or
    // the same number.
    v.MRVPosition = v.MRV2Position = 777;
    v.MRVTemp = v.MRV2Temp = -3.25;

    const bool one = number == 1;
    const QString tag = one ? QStringLiteral("MRV") : QStringLiteral("MRV2");
    FakeDevice& device = one ? f1 : f2;
    for (const Reply& r : c.chunks)
        device.push(r.text, r.delayMs);
    // One second covers every chunk delay in the table, whose largest is 50 ms.
    clock->advance(1000);

    EXPECT_EQ(one ? v.MRVPosition : v.MRV2Position, c.position);
    EXPECT_DOUBLE_EQ(one ? v.MRVTemp : v.MRV2Temp, c.temp);
    // The buffer ends empty in every case, including failed conversions and lines without a mark.
    EXPECT_TRUE((one ? v.RxBufferMRV : v.RxBufferMRV2).isEmpty());
    // Focuser 1 plots on series 0 and focuser 2 on series 1 of ChartMRV, one point per refresh.
    // The point count is therefore the refresh count.
    EXPECT_EQ(FormMain->ChartMRV->series(number - 1).count(), c.refreshes);
    QLabel* positionLabel = one ? FormMain->LabelMRVPositionValue : FormMain->LabelMRV2PositionValue;
    // A refresh shows the stored position even when the reply was rejected: a four-character reply
    // shows "777". Without a refresh the label stays empty.
    EXPECT_EQ(positionLabel->text(), c.refreshes > 0 ? QString::number(c.position) : QString());
    // The other focuser is not touched.
    EXPECT_EQ(one ? v.MRV2Position : v.MRVPosition, 777);
    // Catches a handler that writes the other focuser's fields.
    EXPECT_DOUBLE_EQ(one ? v.MRV2Temp : v.MRVTemp, -3.25);

    QStringList expected;
    for (const QString& line : c.log)
        expected << asShown(QString(line).replace(QStringLiteral("{F}"), tag));
    EXPECT_EQ(logSinceMark(), expected);
}

// Combine runs every case for both focusers. The generator names them such as
// "Temperature_Focuser2".
INSTANTIATE_TEST_SUITE_P(Cases, FocuserReplies, ::testing::Combine(::testing::ValuesIn(replyCases()), ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Focuser" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The boundary: a buffer of exactly 100 characters is kept and waits for its line feed; 101
// characters without one empty it.
TEST_F(Polling, FocuserBufferOfExactlyHundredIsKeptAndOneMoreEmptiesIt)
{
    FakeDevice& f = quietFocuser("ttyUSB0");
    connectUntracked();
    // The 50 ms delay makes the two chunks arrive in separate notifications, so the 100 characters
    // are reached by appending.
    f.push(QByteArray(60, 'x'), 0);
    f.push(QByteArray(40, 'x'), 50);
    clock->advance(100);
    EXPECT_EQ(DeviceValues.RxBufferMRV.size(), 100);
    ASSERT_FALSE(logSinceMark().isEmpty());
    EXPECT_EQ(logSinceMark().last(), kIncomplete);

    markLog();
    // 100 + 1 = 101 characters. The Rx line still shows the full old buffer, then the buffer is
    // emptied with its own message.
    f.push("x");
    clock->advance(100);
    EXPECT_TRUE(DeviceValues.RxBufferMRV.isEmpty());
    EXPECT_EQ(logSinceMark(), (QStringList{"MRV Rx:x - RxBufferMRV:" + QString(100, 'x'),
                                           "RxBufferMRV emptied: more than 100 characters without a line feed"}));

    // The next reply starts from an empty buffer.
    f.push("P=01234\n");
    clock->advance(100);
    EXPECT_EQ(DeviceValues.MRVPosition, 1234);
}

TEST_F(Polling, FocuserThatNeverEndsItsLineKeepsBufferAndLogLinesBounded)
{
    FakeDevice& f = quietFocuser("ttyUSB0");
    connectUntracked();
    // 200 chunks of 30 characters and never a line feed. The buffer must stay within
    // kFocuserBufferLimit after every notification, not only at the end.
    for (int i = 0; i < 200; ++i) {
        f.push(QByteArray(30, 'y'));
        clock->advance(10);
        ASSERT_LE(DeviceValues.RxBufferMRV.size(), TFormMain::kFocuserBufferLimit) << "after push " << i;
    }
    const QStringList log = logSinceMark();
    // Two entries a notification, none longer than one chunk and a bounded buffer.
    EXPECT_EQ(log.size(), 400);
    for (const QString& e : log)
        EXPECT_LE(e.size(), QStringLiteral("MRV Rx: - RxBufferMRV:").size() + 30 + TFormMain::kFocuserBufferLimit);
}

// A notification on the probe port ComPort runs focuser 1's buffer handling on RxBufferMRV but
// appends nothing from the probe. So "zz" never appears and no Rx line is logged.
TEST_F(Polling, ProbePortNotificationExaminesFocuserOnesBufferWithoutReading)
{
    FakeDevice& probe = bus->add("ttyS0");
    FormMain->ComPort->setPort("ttyS0");
    FormMain->ComPort->open();
    // The buffer is set directly, with no focuser connected, so only the probe's notification can
    // examine it.
    DeviceValues.RxBufferMRV = "P=01";
    markLog();
    probe.push("zz");
    clock->advance(100);
    EXPECT_EQ(logSinceMark(), QStringList{kIncomplete});
    EXPECT_EQ(DeviceValues.RxBufferMRV, "P=01");

    // A line already in the buffer is handled on the probe port's next notification.
    DeviceValues.RxBufferMRV = "P=01234\n";
    markLog();
    probe.push("zz");
    clock->advance(100);
    // The line was already complete in the buffer; the probe's notification alone parsed and
    // stored it.
    EXPECT_EQ(DeviceValues.MRVPosition, 1234);
    EXPECT_EQ(logSinceMark(),
              (QStringList{"OK RxBufferMRV:P=01234\n Pos(P)=1 Pos(T)=0 Pos(#10)=8", "     extracted MRV pos:01234"}));
    FormMain->ComPort->close();
}

// ---- Decimal marks and the locale ------------------------------------------------------
// The locales are QLocale's own data: no system locale is needed.

struct LocaleCase {
    const char* name;
    // Held in scope for the whole test body, so every conversion and label format below runs under
    // it.
    QLocale locale;
    QString mark; // the decimal separator the labels must show
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class DeviceDecimals : public Polling, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(DeviceDecimals, AcceptPointOrCommaWhateverTheLocaleAndShowTheLocalesMark)
{
    const LocaleCase& c = GetParam();
    const LocaleScope scope(c.locale);
    FakeDevice& f = quietFocuser("ttyUSB0");
    FakeDevice& k = quietDewHeater("ttyUSB1");
    connectUntracked();
    // Builds the expected label text by putting the locale's decimal mark in place of each point.
    auto shown = [&c](const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('.'), c.mark); };

    f.push("T=21.5\n");
    clock->advance(100);
    EXPECT_DOUBLE_EQ(DeviceValues.MRVTemp, 21.5);
    EXPECT_EQ(FormMain->LabelMRVTempValue->text(), shown("21.5 °C"));

    // A comma in the device text must convert under either locale, just as the point did above.
    f.push("T=-3,25\n");
    clock->advance(100);
    EXPECT_DOUBLE_EQ(DeviceValues.MRVTemp, -3.25);
    EXPECT_EQ(FormMain->LabelMRVTempValue->text(), shown("-3.25 °C"));

    // The frame mixes a point and a comma in its first two fields. Both CalT fields are 2, and the
    // labels show 14.5 and 15.5 for stored 12.5 and 13.5, while the dew point label shows its
    // stored 7.25.
    k.push("##12.5/13,5/10/85/7.25/50/40/40/2/2/0/3/3/1/1/2**");
    clock->advance(100);
    EXPECT_DOUBLE_EQ(DeviceValues.KVRLocTemp1, 12.5);
    EXPECT_DOUBLE_EQ(DeviceValues.KVRLocTemp2, 13.5);
    EXPECT_DOUBLE_EQ(DeviceValues.KVRDewpoint, 7.25);
    EXPECT_EQ(FormMain->Aggressivity, 2);
    EXPECT_EQ(FormMain->LabelKVRLocTemp1Value->text(), shown("14.5 °C"));
    EXPECT_EQ(FormMain->LabelKVRLocTemp2Value->text(), shown("15.5 °C"));
    EXPECT_EQ(FormMain->LabelKVRDewpointValue->text(), shown("7.25 °C"));
    // No conversion failed in either locale; the log is joined into the failure message for
    // diagnosis.
    EXPECT_TRUE(onlyContaining(logSinceMark(), "Erreur").isEmpty()) << logSinceMark().join('|').toStdString();
}

// English (United States) uses a point and German (Germany) a comma. Both locales are QLocale's
// built-in data.
INSTANTIATE_TEST_SUITE_P(Locales, DeviceDecimals,
                         ::testing::Values(LocaleCase{"PointLocale", QLocale(QLocale::English, QLocale::UnitedStates), "."},
                                           LocaleCase{"CommaLocale", QLocale(QLocale::German, QLocale::Germany), ","}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Dew-heater status frames -----------------------------------------------------------

using Values16 = std::array<double, 16>;

namespace {

// A status frame: sixteen slash-separated fields between "##" and "**", 42 characters in all.
const QByteArray kFrame = "##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**";
const Values16 kFrameValues{12, 13, 10, 85, 7, 50, 40, 40, 2, 2, 0, 3, 3, 1, 1, 2};
// All sixteen stored values left at zero, which means no frame was stored.
const Values16 kNothing{};

// The Rx log line: the chunk just read, then the buffer as it stood before the chunk was appended.
QString rx(const QByteArray& chunk, const QByteArray& before)
{
    return "KVR Rx:" + QString::fromLatin1(chunk) + " - RxBufferKVR:" + QString::fromLatin1(before);
}
// The line logged when both frame marks are found, followed by the whole buffer.
QString found(const QByteArray& buffer) { return QStringLiteral("!!Début et fin trouvés :") + QString::fromLatin1(buffer); }

// The field lines of a frame, as many as texts are given.
QStringList fieldLines(const QStringList& texts)
{
    static const QStringList names{"Temp1", "Temp2", "TempAmb", "RH",    "DP",    "Out1",     "Out2",       "Out3",
                                   "CalT1", "CalT2", "CalTA",   "ThrT1", "ThrT2", "Automode", "Outslinked", "Aggressive"};
    QStringList out;
    for (int i = 0; i < texts.size(); ++i)
        out << "   extracted KVR " + names[i] + ":" + texts[i];
    return out;
}
const QStringList kFrameFields = fieldLines({"12", "13", "10", "85", "7", "50", "40", "40", "2", "2", "0", "3", "3", "1",
                                             "1", "2"});

} // namespace

struct FrameCase {
    const char* name;
    std::vector<Reply> chunks;
    Values16 values; // the sixteen stored values afterwards, in frame order
    int refreshes;
    QStringList log;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

std::vector<FrameCase> frameCases()
{
    const QByteArray head = "##12/13/10/85/7/50/40/40";
    const QByteArray tail = "/2/2/0/3/3/1/1/2**";
    // 58 x characters plus the 42-character frame make exactly 100; hundredOne makes 101.
    const QByteArray hundred = QByteArray(100 - kFrame.size(), 'x') + kFrame;
    const QByteArray hundredOne = QByteArray(101 - kFrame.size(), 'x') + kFrame;
    // 53 x characters plus the frame make 95, pushed at once. The expected log shows it arriving
    // as 80 characters and then the rest, with kIncomplete in between.
    const QByteArray burst = QByteArray(95 - kFrame.size(), 'x') + kFrame;
    const QByteArray small = "##1/2/3/4/5/6/7/8/9/1/2/3/4/5/6/7**";
    const QStringList smallFields = fieldLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "1", "2", "3", "4", "5", "6", "7"});
    // Field seven holds a letter, so the integer conversion fails there.
    const QByteArray field7 = "##12/13/10/85/7/50/A/40/2/2/0/3/3/1/1/2**";
    // A slash before "##" makes the first field empty.
    const QByteArray slashFirst = "/" + kFrame;
    // An uppercase letter anywhere in the chunk drops the frame; lowercase does not. After a
    // handled frame the rest of the buffer is discarded, so a second frame in the same chunk is
    // lost. After a failed field, the remainder "A/40/…**" stays and blocks the next frame. In the
    // slash case the buffer grows 43, 85, then 127 characters; past 100 it is emptied, and the
    // fourth frame parses from empty.
    return {
        {"FrameInTwoChunks",
         {{0, head}, {50, tail}},
         kFrameValues,
         1,
         QStringList{rx(head, ""), kIncomplete, rx(tail, head), found(kFrame)} + kFrameFields},
        {"WholeFrame", {{0, kFrame}}, kFrameValues, 1, QStringList{rx(kFrame, ""), found(kFrame)} + kFrameFields},
        {"DiscardLetterLosesTheFrame",
         {{0, head}, {50, tail + "OK"}},
         kNothing,
         0,
         {rx(head, ""), kIncomplete, rx(tail + "OK", head), kIncomplete}},
        {"AWholeFrameWithADiscardLetterInItsChunkIsDroppedWhole",
         {{0, kFrame + "E"}},
         kNothing,
         0,
         {rx(kFrame + "E", ""), kIncomplete}},
        {"LowerCaseLettersDoNotDiscard",
         {{0, head}, {50, tail + "ok"}},
         kFrameValues,
         1,
         QStringList{rx(head, ""), kIncomplete, rx(tail + "ok", head), found(head + tail + "ok")} + kFrameFields},
        {"ExactlyHundredCharactersAreExamined",
         {{0, hundred.left(60)}, {50, hundred.mid(60)}},
         kFrameValues,
         1,
         QStringList{rx(hundred.left(60), ""), kIncomplete, rx(hundred.mid(60), hundred.left(60)), found(hundred)} +
             kFrameFields},
        {"HundredAndOneCharactersAreEmptied",
         {{0, hundredOne.left(61)}, {50, hundredOne.mid(61)}},
         kNothing,
         0,
         {rx(hundredOne.left(61), ""), kIncomplete, rx(hundredOne.mid(61), hundredOne.left(61)), kIncomplete}},
        {"BurstLongerThanOneReadDrains",
         {{0, burst}},
         kFrameValues,
         1,
         QStringList{rx(burst.left(80), ""), kIncomplete, rx(burst.mid(80), burst.left(80)), found(burst)} +
             kFrameFields},
        {"ConsecutiveFramesAreEachHandled",
         {{0, small}, {50, kFrame}},
         kFrameValues,
         2,
         QStringList{rx(small, ""), found(small)} +
             smallFields +
             QStringList{rx(kFrame, ""), found(kFrame)} + kFrameFields},
        {"OnlyTheFirstOfTwoFramesIsHandled",
         {{0, small + kFrame}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7},
         1,
         QStringList{rx(small + kFrame, ""), found(small + kFrame)} +
             smallFields},
        {"LetterInFieldSevenStopsAfterSixAndBlocksTheNextFrame",
         {{0, field7}, {50, kFrame}},
         {12, 13, 10, 85, 7, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         QStringList{rx(field7, ""), found(field7)} + fieldLines({"12", "13", "10", "85", "7", "50"}) +
             QStringList{"Erreur extraction KVR getall :'A' is not a valid integer value",
                         rx(kFrame, "A/40/2/2/0/3/3/1/1/2**"), kIncomplete}},
        {"SlashBeforeTheStartFailsUntilTheLengthLimitEmptiesTheBuffer",
         {{0, slashFirst}, {50, kFrame}, {100, kFrame}, {150, kFrame}},
         kFrameValues,
         1,
         QStringList{rx(slashFirst, ""), found(slashFirst),
                     "Erreur extraction KVR getall :'' is not a valid floating point value", rx(kFrame, slashFirst),
                     found(slashFirst + kFrame), "Erreur extraction KVR getall :'' is not a valid floating point value",
                     rx(kFrame, slashFirst + kFrame), kIncomplete, rx(kFrame, ""), found(kFrame)} +
             kFrameFields},
    };
}

class DewHeaterFrames : public Polling, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DewHeaterFrames, AssembleStoreAndLog)
{
    const FrameCase& c = GetParam();
    FakeDevice& k = quietDewHeater("ttyUSB0");
    connectUntracked();
    for (const Reply& r : c.chunks)
        k.push(r.text, r.delayMs);
    // One second covers the largest chunk delay, 150 ms, and the follow-up read of the burst.
    clock->advance(1000);

    const TDeviceValueStore& v = DeviceValues;
    const TFormMain& m = *FormMain;
    // Gathers the store's temperatures and the form's settings as doubles in frame order, so one
    // array comparison covers all sixteen fields.
    const Values16 stored{v.KVRLocTemp1, v.KVRLocTemp2, v.KVRAmbTemp, v.KVRHumidity, v.KVRDewpoint,
                          double(m.Out1), double(m.Out2),  double(m.Out3),  double(m.CalT1), double(m.CalT2),
                          double(m.CalTA), double(m.ThrT1), double(m.ThrT2), double(m.Automode),
                          double(m.OutsLinked), double(m.Aggressivity)};
    EXPECT_EQ(stored, c.values);
    // The dew point is plotted on every refresh.
    EXPECT_EQ(FormMain->ChartKVR->series(2).count(), c.refreshes);
    // The dew point label is filled exactly when at least one refresh happened.
    EXPECT_EQ(FormMain->LabelKVRDewpointValue->text().isEmpty(), c.refreshes == 0);
    QStringList expected;
    for (const QString& line : c.log)
        expected << asShown(line);
    EXPECT_EQ(logSinceMark(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DewHeaterFrames, ::testing::ValuesIn(frameCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A device unplugged while tracked ------------------------------------------------------

TEST_F(Polling, UnpluggedDevicesFailQuietlyAndAreFoundAgainAfterReconnection)
{
    FakeDevice& f1 = addFocuser("ttyUSB0");
    FakeDevice& f2 = addFocuser("ttyUSB1");
    FakeDevice& k = addDewHeater("ttyUSB2");
    clickConnectAll();
    // By 2500 ms the ticks at 1000 and 2000 ms have run, and the dew heater has been polled once.
    clock->advance(2500);
    for (FakeDevice* d : {&f1, &f2, &k}) {
        d->takeReceived();
        d->failure = "Input/output error";
    }
    markLog();
    // Characters still reach the driver once, and every read of them fails.
    f1.push("P=01234\n");
    k.push(kFrame);
    // Runs to 7500 ms. The focusers tick at 3000, 4000, 5000, 6000 and 7000 ms, giving five failed
    // writes each. The dew heater ticks at 4000 and 6000 ms, giving two. Only f1 and k received
    // characters, so each logs one failed read.
    clock->advance(5000);
    const QStringList log = logSinceMark();
    EXPECT_EQ(log.count("Erreur lecture ComPortMRV :Input/output error"), 1);
    EXPECT_EQ(log.count("Erreur lecture ComPortKVR :Input/output error"), 1);
    EXPECT_EQ(log.count("Erreur écriture ComPortMRV :Input/output error"), 5);
    EXPECT_EQ(log.count("Erreur écriture ComPortMRV2 :Input/output error"), 5);
    EXPECT_EQ(log.count("Erreur écriture ComPortKVR :Input/output error"), 2);
    // Failed writes deliver nothing to the devices.
    for (FakeDevice* d : {&f1, &f2, &k})
        EXPECT_TRUE(d->received.isEmpty());

    // Disconnect All must still close the failing ports, delete both timers and reset the button
    // and the labels.
    clickConnectAll();
    for (FakeDevice* d : {&f1, &f2, &k})
        EXPECT_FALSE(d->isOpen());
    EXPECT_EQ(FormMain->ThreadedTimerMRV, nullptr);
    EXPECT_EQ(FormMain->ThreadedTimerKVR, nullptr);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    EXPECT_EQ(FormMain->LabelPortStatusMRV->text(), "Disconnected");
    EXPECT_EQ(FormMain->LabelPortStatusKVR->text(), "Disconnected");
    EXPECT_TRUE(FormMain->LabelMRVTempValue->text().isEmpty());
    EXPECT_TRUE(FormMain->LabelKVRDewpointValue->text().isEmpty());
    // With no timers left, five seconds pass without any request or crash.
    clock->advance(5000);

    // Plugged back in: found again, and one timer of each kind polls.
    for (FakeDevice* d : {&f1, &f2, &k})
        d->failure.clear();
    // After the failures are cleared, a new Connect All must find all three devices again.
    clickConnectAll();
    EXPECT_TRUE(f1.isOpen() && f2.isOpen() && k.isOpen());
    // Drops the identification and one-off poll requests, so only timed ticks are counted below.
    for (FakeDevice* d : {&f1, &f2, &k})
        d->takeReceived();
    clock->advance(2000);
    // Exactly two focuser ticks and one dew-heater tick in 2000 ms. A timer left over from the
    // first session would add requests.
    EXPECT_EQ(texts(f1.takeReceived()), (QStringList{"FPOSRO", "FTMPRO"}));
    EXPECT_EQ(texts(f2.takeReceived()), (QStringList{"FPOSRO", "FTMPRO"}));
    EXPECT_EQ(texts(k.takeReceived()), QStringList{"SGETAL"});
}
