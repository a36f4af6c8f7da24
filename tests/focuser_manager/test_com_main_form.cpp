// MirovanManager's window on a fake focuser and the virtual clock. Guards against: a
// command written out of order, without its pause or with a pause too many; a speed
// command when no speed is chosen, or a speed list that fills twice, comes up with a
// choice or drops the user's choice on a later Settings click; a maximum position of the
// wrong width let through or padded differently; a reply that is cut or parsed instead of
// shown by its last characters, or read past 80 characters; settings fields taken from the
// wrong positions, converted when they are shown raw, or lost before a field that fails; a
// reply of a set or reset command left to pollute the next request; a move that paints
// nothing or paints before the word and the disabled buttons are set, ends before its
// marker, waits for ever, or leaves its buttons disabled; a failure that is swallowed or
// lets the operation run on; a caption that does not follow the port; set-up choices lost,
// applied on Cancel, or not reapplied to an open port; and a lost line that leaves the port
// open (the second time too, once Open found the device again) or closes it inside a
// running move. Expected texts, orders and waits are the manager's own; the move bound
// (300 s) and its message are this program's.
#include "focuser_manager/ComMainForm.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/PortList.h"
#include "platform/PortSetupDialog.h"
#include "platform/fake/FakeSerial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <utility>

#include "ModalDriver.h"

// Lets googletest print a QString as quoted text in failure messages, so a mismatched caption or
// memo line shows its characters.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using platform::PortSetupDialog;
using platform::fake::FakeDevice;
using platform::fake::Reply;
using Answers = QMap<QByteArray, std::vector<Reply>>;

// A settings record as the focuser sends it. The get-values checks read it as rotation 1 (ticked),
// half steps 0, speed code 3 (the "Slow" item), firmware "1321" and maximum position "00100". Its
// trailing newline is chopped off where memo lines are compared.
const QByteArray kRecord = "G=1:0:3:020:005:1321:00100\n";

Answers focuserAnswers()
{
    // Maps each written command to its replies. The number is the delay in ms after the write at
    // which the reply reaches the line: 50 ms here for position, temperature, the settings record
    // and the reset's OK.
    return {{"FPOSRO", {{50, "P=10000\n"}}},
            {"FTMPRO", {{50, "T=21.5\n"}}},
            {"SGETAL", {{50, kRecord}}},
            {"SEERAZ", {{50, "OK\n"}}}};
}

// Fixture for every group below. The parameterised groups derive from it with WithParamInterface,
// so they share the same clock, bus and helpers.
class ComMainForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock and bus are made before the form, and TearDown destroys the form first, so
        // both outlive it. The times in the write log are read off this virtual clock.
        clock = std::make_unique<platform::VirtualClock>();
        bus = std::make_unique<platform::fake::FakeBus>();
        // The set-up dialog lists whatever a test puts into ports. The list stays empty unless a
        // test fills it.
        platform::setPortLister([this] { return ports; });
        // Reports are collected instead of shown as boxes, then cleared, so errors() returns only
        // what this test raised.
        platform::errorReport::setShowBoxes(false);
        platform::errorReport::clear();
        form = std::make_unique<TForm1>();
        // Form1 points to the same form as form. It is reset to null in TearDown once the form is
        // gone.
        Form1 = form.get();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of SetUp. The lister is cleared so a later test starts
        // without this one's ports.
        form.reset();
        Form1 = nullptr;
        platform::setPortLister({});
        bus.reset();
        clock.reset();
    }

    // A focuser on the default port; every write is logged as "<ms since mark> <text>".
    FakeDevice& addFocuser(Answers table = focuserAnswers(), const QString& port = QStringLiteral("ttyS0"))
    {
        // Registers the device under the port name; clicking Open on that name reaches it.
        FakeDevice& d = bus->add(port);
        auto answer = platform::fake::answers(std::move(table));
        // Wraps the table's responder to log each write with the ms since the last mark(), e.g.
        // "400 FTMPRO" for the temperature request 400 ms into Get values. The reply itself still
        // comes from the table.
        d.respond = [this, answer](const QByteArray& written) {
            writes << QStringLiteral("%1 %2").arg(clock->nowMs() - mark_).arg(QString::fromLatin1(written));
            return answer(written);
        };
        return d;
    }
    // Adds the focuser on ttyS0 and clicks Open. It uses EXPECT rather than ASSERT because the
    // helper returns a reference, which an ASSERT's early return cannot supply.
    FakeDevice& openFocuser(Answers table = focuserAnswers())
    {
        FakeDevice& d = addFocuser(std::move(table));
        form->Button_Open->click();
        EXPECT_TRUE(d.isOpen());
        return d;
    }
    // Starts the timed log: write times count from here.
    void mark()
    {
        // Clearing the log as well means writes holds only what follows, not the open or an
        // earlier click.
        writes.clear();
        mark_ = clock->nowMs();
    }
    // Virtual ms since mark(). After a click it gives how long the operation kept the window busy,
    // e.g. 1000 for Get values.
    qint64 elapsed() const { return clock->nowMs() - mark_; }
    // The dialog handler is registered before the click, because the click opens the dialog
    // modally and act is what answers it.
    void settings(std::function<void(PortSetupDialog&)> act)
    {
        whenModal<PortSetupDialog>(std::move(act));
        form->Button_Settings->click();
    }
    // The tests use this because the first Settings click fills the speed list even when nothing
    // is applied.
    void settingsCancelled()
    {
        settings([](PortSetupDialog& d) { d.ButtonCancel->click(); });
    }
    // Each reply keeps its own newline, so every memo entry is followed by an empty element, as in
    // "P=10000", "".
    QStringList memoLines() const { return form->Memo->toPlainText().split(QLatin1Char('\n')); }
    QStringList errors() const { return platform::errorReport::messages(); }

    std::unique_ptr<platform::VirtualClock> clock;
    std::unique_ptr<platform::fake::FakeBus> bus;
    std::unique_ptr<TForm1> form;
    QStringList ports;
    QStringList writes;

private:
    // Stays zero until mark() is called, so elapsed() before any mark counts from the clock's
    // start.
    qint64 mark_ = 0;
};

// ---- Start, speed list, open and close -----------------------------------------------

TEST_F(ComMainForm, StartsClosedOnTtyS0WithItsLineSettingsAndNothingChosen)
{
    EXPECT_EQ(form->windowTitle(), "Mirovan Manager v0.3");
    // The client size plus the frame gives the outer window size of 273 by 356.
    EXPECT_EQ(form->size() + QSize(platform::Form::kFrameWidth, platform::Form::kFrameHeight), QSize(273, 356));
    EXPECT_EQ(form->ComPort->port(), "ttyS0");
    EXPECT_FALSE(form->ComPort->connected());
    const platform::LineSettings& s = form->ComPort->settings();
    // The default line is 19200 baud, 8 data bits, no parity, one stop bit and no flow control,
    // with DTR on, RTS off and null bytes discarded.
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.dataBits, QSerialPort::Data8);
    EXPECT_EQ(s.parity, QSerialPort::NoParity);
    EXPECT_EQ(s.stopBits, QSerialPort::OneStop);
    EXPECT_EQ(s.flowControl, QSerialPort::NoFlowControl);
    EXPECT_TRUE(s.dtr);
    EXPECT_FALSE(s.rts);
    EXPECT_TRUE(s.discardNull);
    EXPECT_EQ(form->Button_Open->text(), "Open");
    // "..." stays until a reply fills each label.
    EXPECT_EQ(form->LabelPositionValue->text(), "...");
    EXPECT_EQ(form->LabelTempValue->text(), "...");
    EXPECT_EQ(form->LabelFirmwareValue->text(), "...");
    // The speed list is empty until the first Settings click.
    EXPECT_EQ(form->ComboBoxSpeed->count(), 0);
    // The memo is hidden, disabled and read-only, yet operations still append to it, and
    // memoLines() reads that text.
    EXPECT_TRUE(form->Memo->isHidden());
    EXPECT_FALSE(form->Memo->isEnabled());
    EXPECT_TRUE(form->Memo->isReadOnly());
}

TEST_F(ComMainForm, ThreeSettingsClicksFillTheSpeedListOnceAndLaterClicksKeepTheChoice)
{
    // The clicks go Cancel, Ok, Cancel: whatever the dialog's outcome, only the first click adds
    // the three items, and none of them gets chosen.
    settingsCancelled();
    settings([](PortSetupDialog& d) { d.ButtonOk->click(); });
    settingsCancelled();
    QStringList items;
    for (int i = 0; i < form->ComboBoxSpeed->count(); ++i)
        items << form->ComboBoxSpeed->itemText(i);
    EXPECT_EQ(items, (QStringList{"Average", "Slow", "UltraSlow"}));
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), -1);

    // A speed chosen before a later click stays chosen.
    form->ComboBoxSpeed->setCurrentIndex(2);
    // A choice made between clicks survives both an applied and a cancelled dialog, and the count
    // stays 3.
    settings([](PortSetupDialog& d) { d.ButtonOk->click(); });
    settingsCancelled();
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 2);
    EXPECT_EQ(form->ComboBoxSpeed->count(), 3);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(ComMainForm, CaptionFollowsThePortAndOpeningReadsNothing)
{
    // Opening neither writes nor takes this pending reply.
    FakeDevice& d = addFocuser();
    d.push("P=00001\n"); // pending on the line: opening must not take it
    form->Button_Open->click();
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(form->Button_Open->text(), "Close");
    EXPECT_TRUE(d.received.isEmpty());
    // A second of virtual time passes with no label change, so nothing polls the open port.
    clock->advance(1000);
    EXPECT_EQ(form->LabelPositionValue->text(), "...");

    // Closing writes nothing either.
    form->Button_Open->click();
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(form->Button_Open->text(), "Open");
    EXPECT_TRUE(d.received.isEmpty());
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(ComMainForm, AFailedOpenIsReportedAndLeavesOpen)
{
    // The bus's open failure text reaches the report unchanged, and the caption still says Open.
    addFocuser().openFailure = QStringLiteral("Permission denied");
    form->Button_Open->click();
    EXPECT_EQ(errors(), QStringList{"Permission denied"});
    EXPECT_EQ(form->Button_Open->text(), "Open");
    EXPECT_FALSE(form->ComPort->connected());
}

// ---- Set values ---------------------------------------------------------------------

struct SendCase {
    const char* name;
    int speedItem; // -1: none chosen
    bool rotation;
    bool halfSteps;
    QString maxPosition;
    // The expected log entries after the click, each "<ms> <command>".
    QStringList writes;
    // The expected memo lines. The final "" is the empty read that ends Set values.
    QStringList memo;
};
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SetValues : public ComMainForm, public ::testing::WithParamInterface<SendCase> {};

// Speed and rotation go out at 0 ms, half steps at 200 and maximum position at 400. The click
// lasts 600 ms in every case, also when the maximum position is refused.
TEST_P(SetValues, WritesTheSettingsInOrderWithTheirPausesThenReadsOnce)
{
    const SendCase& c = GetParam();
    openFocuser();
    // The cancelled dialog fills the speed list so that speedItem has items to choose from.
    settingsCancelled();
    form->ComboBoxSpeed->setCurrentIndex(c.speedItem);
    form->CheckBoxRotation->setChecked(c.rotation);
    form->CheckBoxHalfStep->setChecked(c.halfSteps);
    form->EditMaxPosition->setText(c.maxPosition);
    mark();
    form->Button_Send->click();
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(elapsed(), 600);
    EXPECT_EQ(memoLines(), c.memo);
    EXPECT_TRUE(errors().isEmpty());
}

// Put in the memo, not reported as an error, when the maximum position box holds more than five
// characters.
const QString kFiveDigits = QStringLiteral("Please use 5 digit number. 100 = 00100,..");

// Speed items 0, 1 and 2 send SMO002, SMO003 and SMO004. Rotation sends SMROTT or SMROTH, and half
// steps SMSTPD or SMSTPF. The maximum position is zero-padded to five characters, so "100" gives
// M00100 and "" gives M00000. "12a45" goes out as typed, while "123456" sends no M command and
// puts kFiveDigits in the memo.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetValues,
    ::testing::Values(
        SendCase{"NoSpeedChosen", -1, false, false, "", {"0 SMROTH", "200 SMSTPF", "400 M00000"}, {""}},
        SendCase{"SlowReversedHalf", 1, true, true, "100", {"0 SMO003", "0 SMROTT", "200 SMSTPD", "400 M00100"}, {""}},
        SendCase{"Average", 0, false, true, "65535", {"0 SMO002", "0 SMROTH", "200 SMSTPD", "400 M65535"}, {""}},
        SendCase{"UltraSlowNotDigits", 2, true, false, "12a45", {"0 SMO004", "0 SMROTT", "200 SMSTPF", "400 M12a45"},
                 {""}},
        SendCase{"SixDigitsAreNotSent", -1, true, false, "123456", {"0 SMROTT", "200 SMSTPF"}, {kFiveDigits, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A speed typed with the keys is used as typed: it names an item only by its whole name (any
// letter case), so an "S" is not completed into "Slow" and sends no speed at all.
TEST_F(ComMainForm, ATypedSpeedIsUsedAsTyped)
{
    openFocuser();
    settingsCancelled();
    // The window must be active so that key clicks reach the combo box's line edit.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Each pair is the typed text and the first write it should give. "S" sends no speed, so its
    // first write is rotation off.
    const std::pair<const char*, const char*> cases[]{{"S", "0 SMROTH"}, {"Slow", "0 SMO003"}, {"ultraslow", "0 SMO004"}};
    for (const auto& [typed, first] : cases) {
        SCOPED_TRACE(typed);
        // Starting from "Average" and selecting everything makes the typed keys replace the text
        // instead of adding to it.
        form->ComboBoxSpeed->setCurrentIndex(0);
        form->ComboBoxSpeed->setFocus();
        form->ComboBoxSpeed->lineEdit()->selectAll();
        QTest::keyClicks(form->ComboBoxSpeed->lineEdit(), typed);
        EXPECT_EQ(form->ComboBoxSpeed->currentText(), typed);
        mark();
        form->Button_Send->click();
        ASSERT_FALSE(writes.isEmpty());
        EXPECT_EQ(writes.first(), first);
    }
}

TEST_F(ComMainForm, SetValuesAndResetDropWhatTheirReadTakes)
{
    Answers table = focuserAnswers();
    // Set values gets an ACK 10 ms after its maximum-position write.
    table["M00100"] = {{10, "ACK\n"}};
    openFocuser(table);
    form->EditMaxPosition->setText("100");
    form->Button_Send->click();
    form->Button_Getvalues->click();
    form->Button_Reset->click();
    // Set values and Reset each leave only an empty memo line. Their reads take the ACK and the OK
    // off the line, so the position reads that follow see only "P=10000".
    EXPECT_EQ(memoLines(), (QStringList{"", "P=10000", "", "T=21.5", "", QString::fromLatin1(kRecord.chopped(1)), "",
                                         "P=10000", "", "T=21.5", "", QString::fromLatin1(kRecord.chopped(1)), ""}));
    EXPECT_TRUE(errors().isEmpty());
}

// ---- Get values ---------------------------------------------------------------------

TEST_F(ComMainForm, GetValuesAsksPositionTemperatureSettingsAtTheirPaceAndShowsTheRecordRaw)
{
    openFocuser();
    settingsCancelled();
    mark();
    form->Button_Getvalues->click();
    // Get values asks every 400 ms and ends 200 ms after the last request, at 1000.
    EXPECT_EQ(writes, (QStringList{"0 FPOSRO", "400 FTMPRO", "800 SGETAL"}));
    EXPECT_EQ(elapsed(), 1000);
    // The position label gets the reply's last seven characters, so "P=10000\n" shows as
    // "=10000\n". The temperature label gets the last eight, which here is the whole of
    // "T=21.5\n".
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
    EXPECT_EQ(form->LabelTempValue->text(), "T=21.5\n");
    // These come from kRecord: rotation 1, half steps 0, speed code 3 as item 1. Firmware and
    // maximum position are shown as their characters, not converted.
    EXPECT_TRUE(form->CheckBoxRotation->isChecked());
    EXPECT_FALSE(form->CheckBoxHalfStep->isChecked());
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 1);
    EXPECT_EQ(form->LabelFirmwareValue->text(), "1321");
    EXPECT_EQ(form->EditMaxPosition->text(), "00100");
    EXPECT_EQ(memoLines(), (QStringList{"P=10000", "", "T=21.5", "", QString::fromLatin1(kRecord.chopped(1)), ""}));
    EXPECT_TRUE(errors().isEmpty());
}

struct ValuesCase {
    const char* name;
    QByteArray position;
    QByteArray temperature;
    QByteArray record;
    QString positionShown;
    QString temperatureShown;
    bool rotation;
    bool halfSteps;
    int speedItem;
    QString firmware;
    QString maxPosition;
};
void PrintTo(const ValuesCase& c, std::ostream* os) { *os << c.name; }

class GetValues : public ComMainForm, public ::testing::WithParamInterface<ValuesCase> {};

// Before: position "old", temperature "old", rotation and half steps ticked, "Slow" chosen.
TEST_P(GetValues, ShowsTheTailsOfRepliesHoldingTheirKeyAndTakesTheFields)
{
    const ValuesCase& c = GetParam();
    // Every reply arrives at once, with no delay after its request.
    openFocuser({{"FPOSRO", {{0, c.position}}}, {"FTMPRO", {{0, c.temperature}}}, {"SGETAL", {{0, c.record}}}});
    // The speed list is filled so that the record's speed code can choose an item.
    settingsCancelled();
    form->LabelPositionValue->setText("old");
    form->LabelTempValue->setText("old");
    form->CheckBoxRotation->setChecked(true);
    form->CheckBoxHalfStep->setChecked(true);
    form->ComboBoxSpeed->setCurrentIndex(1);
    form->Button_Getvalues->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(form->LabelPositionValue->text(), c.positionShown);
    EXPECT_EQ(form->LabelTempValue->text(), c.temperatureShown);
    EXPECT_EQ(form->CheckBoxRotation->isChecked(), c.rotation);
    EXPECT_EQ(form->CheckBoxHalfStep->isChecked(), c.halfSteps);
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), c.speedItem);
    EXPECT_EQ(form->LabelFirmwareValue->text(), c.firmware);
    EXPECT_EQ(form->EditMaxPosition->text(), c.maxPosition);
}

// "junk P=00250\r\n" keeps its last seven characters, "00250\r\n". A reply without "P=" or "T="
// leaves its label as it was. Speed codes 2, 3 and 4 pick items 0, 1 and 2, while 5 leaves "Slow".
// Rotation 0 unticks the box and 1 or 2 ticks it. "65535xyz" gives the five characters "65535",
// and a short record gives "0010". In the last case the 84-character reply loses its last four to
// the temperature read, "250\nT=5\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, GetValues,
    ::testing::Values(
        ValuesCase{"ShortRepliesWhole", "P=42\n", "T=5\n", "G=0:0:2:020:005:0042:00000\n", "P=42\n", "T=5\n", false,
                   false, 0, "0042", "00000"},
        ValuesCase{"LongRepliesTheirTails", "junk P=00250\r\n", "noise T=-12.25\r\n", "G=2:1:4:020:005:1320:65535xyz",
                   "00250\r\n", "-12.25\r\n", true, true, 2, "1320", "65535"},
        ValuesCase{"NoKeysLeaveTheLabels", "00250\n", "21.5\n", "G=0:0:5:020:005:1321:00100\n", "old", "old", false,
                   false, 1, "1321", "00100"},
        ValuesCase{"NothingReadLeavesTheLabels", "", "", "G=1:1:3:020:005:1321:0010", "old", "old", true, true, 1,
                   "1321", "0010"},
        // A read takes at most 80 characters: the rest comes with the next request.
        ValuesCase{"EightyCharactersARead", QByteArray(76, '.') + "P=00250\n", "T=5\n", kRecord, "...P=00",
                   "250\nT=5\n", true, false, 1, "1321", "00100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComMainForm, BeforeTheFirstSettingsClickTheSpeedListStaysEmptyAndNoSpeedIsSent)
{
    openFocuser(); // the record's speed code is 3
    form->Button_Getvalues->click();
    // Without a Settings click the list has no items, so the record's speed code cannot choose
    // one.
    EXPECT_EQ(form->ComboBoxSpeed->count(), 0);
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), -1);
    mark();
    form->Button_Send->click();
    // Send then writes no speed command. Rotation ticked and the maximum position "00100" both
    // come from the record.
    EXPECT_EQ(writes, (QStringList{"0 SMROTT", "200 SMSTPF", "400 M00100"}));
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(ComMainForm, ALateReplyIsReadWithTheNextRequest)
{
    // The position reply arrives 300 ms after its request, after the position read has already
    // taken nothing, so the label keeps "...".
    openFocuser({{"FPOSRO", {{300, "P=10000\n"}}}, {"FTMPRO", {{0, "T=21.5\n"}}}, {"SGETAL", {{0, kRecord}}}});
    form->Button_Getvalues->click();
    EXPECT_EQ(form->LabelPositionValue->text(), "...");
    // The temperature read at 400 ms gets both "P=10000\n" and "T=21.5\n". Its last eight
    // characters are "\nT=21.5\n".
    EXPECT_EQ(form->LabelTempValue->text(), "\nT=21.5\n");
}

TEST_F(ComMainForm, ASettingsFieldThatIsNotANumberEndsGetValuesWithTheFieldsBeforeItKept)
{
    // The record stops right after the half-steps field.
    openFocuser({{"FPOSRO", {{0, "P=10000\n"}}}, {"FTMPRO", {{0, "T=21.5\n"}}}, {"SGETAL", {{0, "G=1:0"}}}});
    settingsCancelled();
    form->CheckBoxHalfStep->setChecked(true);
    form->EditMaxPosition->setText("777");
    mark();
    form->Button_Getvalues->click();
    // The empty speed field fails integer conversion, and the report quotes it. Rotation 1 and
    // half steps 0 were already taken, while speed, firmware and the typed "777" stay untouched.
    EXPECT_EQ(errors(), QStringList{"'' is not a valid integer value"});
    EXPECT_TRUE(form->CheckBoxRotation->isChecked());
    EXPECT_FALSE(form->CheckBoxHalfStep->isChecked());
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), -1);
    EXPECT_EQ(form->LabelFirmwareValue->text(), "...");
    EXPECT_EQ(form->EditMaxPosition->text(), "777");
    EXPECT_EQ(memoLines(), (QStringList{"P=10000", "", "T=21.5", ""})); // the record is not added
    // The failure still takes the usual 1000 ms.
    EXPECT_EQ(elapsed(), 1000);
}

// ---- Reset --------------------------------------------------------------------------

TEST_F(ComMainForm, ResetWritesTheResetThenGetsTheValues)
{
    openFocuser();
    mark();
    form->Button_Reset->click();
    // SEERAZ, a 200 ms pause, then Get values at its usual pace, ending at 1200.
    EXPECT_EQ(writes, (QStringList{"0 SEERAZ", "200 FPOSRO", "600 FTMPRO", "1000 SGETAL"}));
    EXPECT_EQ(elapsed(), 1200);
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
    EXPECT_EQ(form->EditMaxPosition->text(), "00100");
}

// ---- Moves --------------------------------------------------------------------------

// Logs what each paint of a label or button shows: a label's text, a button's caption and state.
class PaintLog : public QObject {
public:
    QStringList painted;
    // Always returns false so the paint still happens. The log only records it, to tell a state on
    // screen from one that was set but not yet painted.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        if (auto* label = qobject_cast<QLabel*>(o))
            painted << label->text();
        else if (auto* button = qobject_cast<QPushButton*>(o))
            painted << button->text() + (button->isEnabled() ? " enabled" : " disabled");
        return false;
    }
};

struct MoveCase {
    const char* name;
    bool out;
    QString steps;
    QByteArray command;
    int markerAtMs; // after the write
    // The bytes that arrive at markerAtMs. The move ends on the read that contains '*'.
    QByteArray markerRead;
    // The ms after the write at which the position request of the following Get values goes out.
    int getValuesAtMs;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Move : public ComMainForm, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Move, ShowsMovingPaintsWritesWaitsForTheMarkerThenGetsTheValues)
{
    const MoveCase& c = GetParam();
    Answers table = focuserAnswers();
    table[c.command] = {{c.markerAtMs, c.markerRead}};
    FakeDevice& d = openFocuser(table);
    form->show();
    // Showing the window and settling first lets its initial paints finish before the filter is
    // installed.
    clock->settle();
    PaintLog paints;
    for (QWidget* w : std::initializer_list<QWidget*>{form->LabelPositionValue, form->ButtonMoveIn, form->ButtonMoveOut})
        w->installEventFilter(&paints);
    // What the window shows when the command goes out.
    QString labelAtWrite;
    bool inAtWrite = true, outAtWrite = true;
    QStringList paintedAtWrite;
    auto respond = d.respond;
    // Records what the window shows, and what had been painted, at the moment the move command is
    // written.
    d.respond = [&, respond](const QByteArray& written) {
        if (written == c.command) {
            labelAtWrite = form->LabelPositionValue->text();
            inAtWrite = form->ButtonMoveIn->isEnabled();
            outAtWrite = form->ButtonMoveOut->isEnabled();
            paintedAtWrite = paints.painted;
        }
        return respond(written);
    };
    form->EditMove->setText(c.steps);
    mark();
    (c.out ? form->ButtonMoveOut : form->ButtonMoveIn)->click();

    EXPECT_EQ(labelAtWrite, "moving");
    EXPECT_FALSE(inAtWrite);
    EXPECT_FALSE(outAtWrite);
    // Painted before the write, not only set.
    EXPECT_TRUE(paintedAtWrite.contains("moving")) << paintedAtWrite.join('|').toStdString();
    EXPECT_TRUE(paintedAtWrite.contains("Move IN disabled")) << paintedAtWrite.join('|').toStdString();
    EXPECT_TRUE(paintedAtWrite.contains("Move OUT disabled")) << paintedAtWrite.join('|').toStdString();
    const QString at = QString::number(c.getValuesAtMs);
    // Get values then follows at its usual 400 ms steps from getValuesAtMs, and the buttons are
    // enabled again afterwards.
    EXPECT_EQ(writes, (QStringList{"0 " + QString::fromLatin1(c.command), at + " FPOSRO",
                                   QString::number(c.getValuesAtMs + 400) + " FTMPRO",
                                   QString::number(c.getValuesAtMs + 800) + " SGETAL"}));
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
    EXPECT_TRUE(form->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(form->ButtonMoveOut->isEnabled());
    EXPECT_TRUE(errors().isEmpty());
}

// During a move, reads come every 500 ms after the write, and the read that finds '*' starts Get
// values: a marker at 100 ms is found at 500, one at 1200 at 1500. A marker behind 84 dots lies
// past the first 80-character read, so the read at 1000 finds it. A marker 100 ms before the 300 s
// bound is still found at 300 000. "" moves O00000, and "1234567" goes out untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Move,
    ::testing::Values(MoveCase{"InMarkerInTheFirstRead", false, "250", "I00250", 100, "*", 500},
                      MoveCase{"OutMarkerInTheThirdRead", true, "250", "O00250", 1200, "*", 1500},
                      MoveCase{"MarkerAmongOtherText", false, "10000", "I10000", 700, "P=1*\n", 1000},
                      MoveCase{"MarkerPastEightyCharactersInTheNextRead", false, "300", "I00300", 100,
                               QByteArray(84, '.') + "*", 1000},
                      MoveCase{"EmptyBoxMovesZero", true, "", "O00000", 0, "*", 500},
                      MoveCase{"LongTextSentAsFormed", false, "1234567", "I1234567", 0, "*", 500},
                      MoveCase{"MarkerJustBeforeTheBound", true, "65535", "O65535", 299'900, "*", 300'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComMainForm, AMoveWhosePositionReplyLacksPEqualsKeepsMoving)
{
    Answers table = focuserAnswers();
    // The marker comes at once, but the position reply has no "P=".
    table["I00010"] = {{0, "*"}};
    table["FPOSRO"] = {{0, "?\n"}};
    openFocuser(table);
    form->EditMove->setText("10");
    form->ButtonMoveIn->click();
    // So Get values leaves "moving" in the label and reports nothing.
    EXPECT_EQ(form->LabelPositionValue->text(), "moving");
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(ComMainForm, AMoveWithoutMarkerEndsAtTheBoundWithTheReportAndNoGetValues)
{
    FakeDevice& d = openFocuser();
    // Something for every read, never the marker.
    for (int t = 250; t < 300'000; t += 500)
        d.push("P=00000\n", t);
    // The pushes at 250, 750 and so on fall between the 500 ms reads, so each read finds text but
    // never '*'.
    form->EditMove->setText("500");
    mark();
    form->ButtonMoveOut->click();
    EXPECT_EQ(errors(), QStringList{"The focuser did not report the end of the move within 300 s."});
    // The move gives up at exactly 300 000 ms.
    EXPECT_EQ(elapsed(), 300'000);
    // Pushed bytes are not writes, so the log holds only the move command, and no Get values
    // follows.
    EXPECT_EQ(writes, QStringList{"0 O00500"});
    // "moving" stays, but both buttons come back.
    EXPECT_EQ(form->LabelPositionValue->text(), "moving");
    EXPECT_TRUE(form->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(form->ButtonMoveOut->isEnabled());

    // The window answers again: the next Get values replaces "moving".
    platform::errorReport::clear();
    form->Button_Getvalues->click();
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
    EXPECT_TRUE(errors().isEmpty());
}

// ---- Failures -----------------------------------------------------------------------

TEST_F(ComMainForm, EveryOperationOnAClosedPortReportsOnceAndChangesNothing)
{
    // A focuser exists on ttyS0, but the port is never opened.
    addFocuser();
    // Filling the speed list lets the later check show that no speed got chosen.
    settingsCancelled();
    const struct {
        const char* name;
        QPushButton* button;
    } clicks[] = {{"Get values", form->Button_Getvalues},
                  {"Set values", form->Button_Send},
                  {"Reset", form->Button_Reset},
                  {"Move IN", form->ButtonMoveIn},
                  {"Move OUT", form->ButtonMoveOut}};
    // Each click must report "Port not open" once and return with no virtual time spent and the
    // move buttons still enabled.
    for (const auto& c : clicks) {
        platform::errorReport::clear();
        mark();
        c.button->click();
        EXPECT_EQ(errors(), QStringList{"Port not open"}) << c.name;
        EXPECT_EQ(elapsed(), 0) << c.name;
        EXPECT_TRUE(form->ButtonMoveIn->isEnabled()) << c.name;
        EXPECT_TRUE(form->ButtonMoveOut->isEnabled()) << c.name;
    }
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(form->LabelTempValue->text(), "...");
    EXPECT_EQ(form->LabelFirmwareValue->text(), "...");
    EXPECT_FALSE(form->CheckBoxRotation->isChecked());
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), -1);
    EXPECT_TRUE(form->Memo->toPlainText().isEmpty());
    EXPECT_EQ(form->Button_Open->text(), "Open");
}

TEST_F(ComMainForm, ADeviceGoneMidwayEndsTheOperationWithTheStepsBeforeKept)
{
    FakeDevice& d = openFocuser();
    auto respond = d.respond;
    bool unplugged = false;
    // std::exchange limits the failure to the first position request, so the reads after the
    // reopen go normally.
    d.respond = [&, respond](const QByteArray& written) {
        auto replies = respond(written);
        if (written == "FPOSRO" && !std::exchange(unplugged, true)) // once the position reply is on its way
            clock->schedule(clock->nowMs() + 100, platform::VirtualClock::Kind::Arrival,
                            [&d] { d.failure = QStringLiteral("Input/output error"); });
        return replies;
    };
    // The reply is due at 50 ms and the failure at 100 ms. The read comes after the failure,
    // fails, and ends Get values with one report and nothing added to the memo.
    form->Button_Getvalues->click();
    EXPECT_EQ(errors(), QStringList{"Input/output error"});
    EXPECT_EQ(form->LabelPositionValue->text(), "...");     // the read failed: nothing shown
    EXPECT_TRUE(form->Memo->toPlainText().isEmpty());
    EXPECT_EQ(form->Button_Open->text(), "Close");          // only the program closes the port
    form->Button_Open->click();
    EXPECT_EQ(form->Button_Open->text(), "Open");

    // The device is back: open and read again.
    d.failure.clear();
    platform::errorReport::clear();
    form->Button_Open->click();
    form->Button_Getvalues->click();
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
}

// ---- A lost line ----------------------------------------------------------------------

void loseLine(platform::SerialPort* port)
{
    // As the serial layer raises it: from the event loop.
    QMetaObject::invokeMethod(
        port, [port] { emit port->lineLost(QStringLiteral("Input/output error")); }, Qt::QueuedConnection);
}

TEST_F(ComMainForm, ALostLineClosesThePortAndOpenRecovers)
{
    FakeDevice& d = openFocuser();
    loseLine(form->ComPort);
    // Settling delivers the queued lineLost. The port and the device are then closed with no
    // report.
    clock->settle();
    EXPECT_FALSE(form->ComPort->connected());
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(form->Button_Open->text(), "Open");
    EXPECT_TRUE(errors().isEmpty());

    // Open works again on the same device.
    form->Button_Open->click();
    EXPECT_EQ(form->Button_Open->text(), "Close");
    form->Button_Getvalues->click();
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
}

TEST_F(ComMainForm, AFocuserUnpluggedPluggedInAgainAndUnpluggedAgainClosesThePortEachTime)
{
    // A pointer, not a reference, because each round re-adds the device and d must follow the new
    // one.
    FakeDevice* d = &openFocuser();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Settling lets the loss reach the port.
        d->vanish();
        clock->settle();
        EXPECT_FALSE(form->ComPort->connected());
        EXPECT_EQ(form->Button_Open->text(), "Open");
        if (round == 2)
            break;
        // The new device is on ttyS0 again, where Open looks.
        d = &addFocuser(); // back on the same port
        form->Button_Open->click();
        ASSERT_EQ(form->Button_Open->text(), "Close");
        ASSERT_TRUE(d->isOpen());
    }
    // Neither unplug produces a report.
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
}

TEST_F(ComMainForm, ALineLostDuringAMoveClosesThePortOnlyOnceTheMoveHasEnded)
{
    Answers table = focuserAnswers();
    // No reply to the move command, so only the bound or a failure can end the move.
    table["I00100"] = {};
    FakeDevice& d = openFocuser(table);
    // At 700 ms, between the reads at 500 and 1000, the device starts failing and a lost line is
    // queued.
    clock->schedule(700, platform::VirtualClock::Kind::Arrival, [&] {
        d.failure = QStringLiteral("Input/output error");
        loseLine(form->ComPort);
    });
    bool movingAtClose = true;
    int closes = 0;
    // Counts the closes and records whether the move was still running, with IN disabled, when the
    // port closed.
    QObject::connect(form->ComPort, &platform::SerialPort::afterClose, [&] {
        ++closes;
        movingAtClose = !form->ButtonMoveIn->isEnabled();
    });
    form->EditMove->setText("100");
    form->ButtonMoveIn->click();
    // The failing read ends the move with its report, and the click returns before the queued loss
    // is handled.
    EXPECT_EQ(errors(), QStringList{"Input/output error"}); // the read at 1000 ms
    EXPECT_EQ(closes, 0);
    // Only when the event loop runs afterwards does the lost line close the port, once, with the
    // move already over.
    clock->settle();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(movingAtClose);
    EXPECT_EQ(form->Button_Open->text(), "Open");
    // Nothing replaced the text the move put in the label.
    EXPECT_EQ(form->LabelPositionValue->text(), "moving");
}

// ---- The set-up dialog ----------------------------------------------------------------

TEST_F(ComMainForm, SetUpShowsThePortsAndTheCurrentSettingsAndCancelChangesNothing)
{
    // The lister returns these two names.
    ports = {"ttyUSB0", "ttyACM0"};
    QStringList listed;
    QString port, baud, bits, parity, stop, flow;
    settings([&](PortSetupDialog& d) {
        for (int i = 0; i < d.ComboBoxPort->count(); ++i)
            listed << d.ComboBoxPort->itemText(i);
        port = d.ComboBoxPort->currentText();
        baud = d.ComboBoxBaudRate->currentText();
        bits = d.ComboBoxDataBits->currentText();
        parity = d.ComboBoxParity->currentText();
        stop = d.ComboBoxStopBits->currentText();
        flow = d.ComboBoxFlowControl->currentText();
        // These changes are made and then cancelled.
        d.ComboBoxPort->setCurrentText("ttyUSB0");
        d.ComboBoxBaudRate->setCurrentText("9600");
        d.ButtonCancel->click();
    });
    // The listed ports in name order, followed by the current port ttyS0, which the lister did not
    // return.
    EXPECT_EQ(listed, (QStringList{"ttyACM0", "ttyUSB0", "ttyS0"}));
    // The dialog opens on the current settings: 19200 baud, 8 data bits, no parity, 1 stop bit, no
    // flow control.
    EXPECT_EQ((QStringList{port, baud, bits, parity, stop, flow}),
              (QStringList{"ttyS0", "19200", "8", "None", "1", "None"}));
    // Cancel leaves both the port and the baud rate as they were.
    EXPECT_EQ(form->ComPort->port(), "ttyS0");
    EXPECT_EQ(form->ComPort->settings().baudRate, 19200);
}

TEST_F(ComMainForm, SetUpOkAppliesTheChoicesAndATypedPathOpens)
{
    // A device on a path typed into the box, not one the lister offers.
    FakeDevice& pty = addFocuser(focuserAnswers(), QStringLiteral("/dev/pts/7"));
    settings([](PortSetupDialog& d) {
        d.ComboBoxPort->setCurrentText("/dev/pts/7");
        d.ComboBoxBaudRate->setCurrentText("9600");
        d.ComboBoxDataBits->setCurrentText("7");
        d.ComboBoxParity->setCurrentText("Even");
        d.ComboBoxStopBits->setCurrentText("2");
        d.ComboBoxFlowControl->setCurrentText("Hardware (RTS/CTS)");
        d.ButtonOk->click();
    });
    // DTR and null discarding, which the dialog does not set, keep their defaults.
    const platform::LineSettings& s = form->ComPort->settings();
    EXPECT_EQ(form->ComPort->port(), "/dev/pts/7");
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.dataBits, QSerialPort::Data7);
    EXPECT_EQ(s.parity, QSerialPort::EvenParity);
    EXPECT_EQ(s.stopBits, QSerialPort::TwoStop);
    EXPECT_EQ(s.flowControl, QSerialPort::HardwareControl);
    EXPECT_TRUE(s.dtr);
    EXPECT_TRUE(s.discardNull);
    EXPECT_FALSE(form->ComPort->connected()); // applying does not open
    form->Button_Open->click();
    EXPECT_TRUE(pty.isOpen());

    // Shown again, the dialog holds what was applied; an emptied port box cannot be confirmed.
    bool okWithEmptyName = true;
    QString baud;
    settings([&](PortSetupDialog& d) {
        baud = d.ComboBoxBaudRate->currentText();
        d.ComboBoxPort->setCurrentText("");
        okWithEmptyName = d.ButtonOk->isEnabled();
    });
    EXPECT_EQ(baud, "9600");
    EXPECT_FALSE(okWithEmptyName);
}

TEST_F(ComMainForm, SetUpOkOnAnOpenPortReopensItWithTheNewSettings)
{
    FakeDevice& first = openFocuser();
    FakeDevice& second = addFocuser(focuserAnswers(), QStringLiteral("ttyUSB0"));
    QStringList captions;
    // Recording the caption at each close and open shows it is already updated when afterClose and
    // afterOpen fire.
    QObject::connect(form->ComPort, &platform::SerialPort::afterClose, [&] { captions << form->Button_Open->text(); });
    QObject::connect(form->ComPort, &platform::SerialPort::afterOpen, [&] { captions << form->Button_Open->text(); });

    // Unchanged settings: nothing happens to the open port.
    settings([](PortSetupDialog& d) { d.ButtonOk->click(); });
    EXPECT_TRUE(captions.isEmpty());

    // A new port and baud rate on an open port: a close with caption "Open", then a reopen on
    // ttyUSB0 with caption "Close".
    settings([](PortSetupDialog& d) {
        d.ComboBoxPort->setCurrentText("ttyUSB0");
        d.ComboBoxBaudRate->setCurrentText("38400");
        d.ButtonOk->click();
    });
    EXPECT_EQ(captions, (QStringList{"Open", "Close"}));
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    EXPECT_EQ(form->ComPort->settings().baudRate, 38400);

    // A reopen that fails leaves the port closed, reported, with the choices kept.
    settings([](PortSetupDialog& d) {
        // No device is on ttyACM9, so the reopen fails with the bus's message. The port name is
        // kept even though the port stays closed.
        d.ComboBoxPort->setCurrentText("ttyACM9");
        d.ButtonOk->click();
    });
    EXPECT_EQ(errors(), QStringList{"No such file or directory"});
    EXPECT_FALSE(form->ComPort->connected());
    EXPECT_EQ(form->ComPort->port(), "ttyACM9");
    EXPECT_EQ(form->Button_Open->text(), "Open");
}

} // namespace
