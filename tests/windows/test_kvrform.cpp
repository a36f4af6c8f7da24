// The dew-heater dialog on a fake controller and the virtual clock. Guards against: a save
// or the reset writing the wrong command, in the wrong order, without its wait or without
// dropping the acknowledgement it should read; a short command (an emptied box) put on the
// line, where it would shift the controller's framing; an aggressivity sent for a typed
// text, the first item typed over included; a refresh that leaves the boxes, the list, the
// main window's sliders or its mode label wrong for some earlier state, or leaves a Save
// button enabled; a help text or Save button wrong for a change; a value from the main
// window shown outside 0 to 9; anything sent or logged with the port closed; a failed write
// swallowed during a save, or reported during the reset instead of logged; a Details press
// that shows without refreshing or refreshes on hiding. Expected commands, texts, waits and
// orders are the dialog's own; refusing a command that is not six characters long, and its
// log text, are this program's choice.
#include "OrbastelFixture.h"

#include "platform/DropDown.h"
#include "platform/Guard.h"
#include "platform/SpinEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <ostream>

using platform::fake::FakeDevice;
using platform::fake::Reply;

namespace {

// The main window's mode label text when automatic mode is on. A save with the auto box ticked
// must set it before the mode command goes out, and a refresh with automode 1 must show it.
const QString kAutoActivated = QStringLiteral("Auto mode activated");

// One command as the fake controller received it, with its virtual time. The defaulted == compares
// both time and text, so one EXPECT_EQ checks a whole expected QList<Write>, and any shifted wait
// shows up as a mismatch.
struct Write {
    qint64 at; // ms after the timeline started
    QString command;
    bool operator==(const Write&) const = default;
};
// Prints a write as time, colon, command, e.g. "200:SAUTO1", so a failed list comparison shows
// both the order and the waits.
std::ostream& operator<<(std::ostream& os, const Write& w) { return os << w.at << ":" << w.command.toStdString(); }

} // namespace

// gtest calls this overload to print QString values in failure messages; the quotes make an empty
// text show as "" instead of nothing.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// connectHeater installs the recording responder. startTimeline fixes the instant from which
// writes, elapsed() and logSinceMark() all count. The other helpers read the main window's sliders
// and the dialog's three Save buttons, each in a fixed order.
class KVRDialog : public OrbastelFixture {
public:
    // A connected controller that acknowledges every command 150 ms after it.
    FakeDevice& connectHeater()
    {
        // The fake device on ttyUSB0 is made before connectUntracked opens it.
        FakeDevice& k = quietDewHeater("ttyUSB0");
        connectUntracked();
        // A known firmware number, so the refresh's "Read values :1234 ..." log line and the
        // firmware label can be compared exactly.
        FormMain->KVRFirmwareVersion = 1234;
        // Assigned after connecting, so nothing the connection itself writes is recorded here.
        // Each command is appended with its time since t0 and acknowledged with one "DONE\r\n" 150
        // ms later, before the dialog's next write at 200 ms.
        k.respond = [this](const QByteArray& w) -> std::vector<Reply> {
            writes.append({clock->nowMs() - t0, QString::fromLatin1(w)});
            return {{150, "DONE\r\n"}};
        };
        // Kept for the cases that look at the raw bytes received instead of the timed record.
        heater = &k;
        return k;
    }
    // Presses the main window's dew-heater Details button, which shows the dialog with a refresh
    // or hides it without one.
    void clickDetails() { QTest::mouseClick(FormMain->ButtonDetailsKVR, Qt::LeftButton); }
    // A real mouse event, so the widget takes focus and emits its signals as it does on a user's
    // click.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Call after all preparation: edits and the Details refresh made before it appear neither in
    // writes nor in the log since the mark.
    void startTimeline()
    {
        writes.clear();
        t0 = clock->nowMs();
        markLog();
    }
    // Virtual milliseconds since startTimeline. Read right after a click, it gives the sum of the
    // dialog's waits, e.g. 200 for one calibration command.
    qint64 elapsed() const { return clock->nowMs() - t0; }
    // Enabled states of the main window's sliders 1, 2 and 3, in that order, for comparison with
    // lists such as {false, false, true}.
    QList<bool> slidersEnabled() const
    {
        return {FormMain->TrackBarKVR1->isEnabled(), FormMain->TrackBarKVR2->isEnabled(),
                FormMain->TrackBarKVR3->isEnabled()};
    }
    // Enabled states of the calibration, threshold and output Save buttons, in that order.
    QList<bool> savesEnabled() const
    {
        return {FormKVR->ButtonSaveCalValues->isEnabled(), FormKVR->ButtonSaveThrValues->isEnabled(),
                FormKVR->ButtonSaveOutValues->isEnabled()};
    }
    // Selecting all first makes the key replace the whole text: Backspace leaves the box empty,
    // and a digit key leaves just that digit.
    static void typeInto(platform::SpinEdit* spin, Qt::Key key)
    {
        spin->selectAll();
        QTest::keyClick(spin, key);
    }

    // Null until connectHeater runs.
    FakeDevice* heater = nullptr;
    // Filled by the responder; it means something only after startTimeline has cleared it.
    QList<Write> writes;
    // Virtual time of the last startTimeline; zero until then.
    qint64 t0 = 0;
};

// ---- What each operation writes --------------------------------------------------------

struct WriteCase {
    // Used as the generated test name and by PrintTo.
    const char* name;
    std::function<void()> prepare; // on the shown dialog, before the timeline starts
    // A pointer to member, because the dialog does not exist yet when the case list is built; the
    // test resolves it with FormKVR->*button.
    QPushButton* TFormKVR::*button;
    // Expected commands, in order, with their times since the timeline start.
    QList<Write> writes;
    // Expected elapsed() after the click, in virtual ms. It exceeds the last write's time when the
    // dialog waits after its last command, e.g. 200 for a single write at 0.
    qint64 duration;
    // Expected log lines since the mark, exact and in order.
    QStringList log;
    int acksLeft; // acknowledgements that arrive after the dialog's last read
};
// Only the name is printed; the lambda and the member pointer have nothing readable to show.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class DialogWrites : public KVRDialog, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(DialogWrites, InOrderWithTheirWaitsAndTheAcknowledgementsDropped)
{
    const WriteCase& c = GetParam();
    connectHeater();
    // These main-window values feed the refresh that Details runs. They reappear as "2 1 3" after
    // the firmware number in the reset case's log line, and automode 1 leaves the auto box ticked,
    // so saves send "SAUTO1".
    FormMain->CalT1 = 2;
    FormMain->Automode = 1;
    FormMain->ThrT1 = 3;
    // Shows the dialog and refreshes it from the values above.
    clickDetails();
    c.prepare();
    // Started after prepare, so the prepared edits are counted in none of writes, log or time.
    startTimeline();
    // The member pointer picks this case's button on the live dialog.
    click(FormKVR->*c.button);

    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(elapsed(), c.duration);
    EXPECT_EQ(logSinceMark(), c.log);
    // Whatever was sent, all three Save buttons end disabled and the help text ends empty.
    EXPECT_EQ(savesEnabled(), (QList<bool>{false, false, false}));
    EXPECT_EQ(FormKVR->LabelHelp->text(), "");
    // A completed save or reset puts nothing into the error report.
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());

    // Acknowledgements the dialog read never reach the status-frame handling.
    markLog();
    // Lets every acknowledgement still under way arrive and pass through the main window's
    // handling. In the linked output case the "SAGGR3" acknowledgement is due at 550 ms, after the
    // click ended at 400, so exactly one "KVR Rx:DONE" line is expected there.
    clock->advance(1000);
    EXPECT_EQ(logSinceMark().filter("KVR Rx:DONE").size(), c.acksLeft);
}

// Command digits come straight from the boxes and the list: calibration 2, 0, 9 gives "SCA209",
// thresholds 3 and 1 give "STHR31", and the item at index 2 (text "5") gives "SAGGR3". An
// out-of-range code shows "10" and saves as "SAGGR4". Typing into the list's editor leaves no item
// named: the aggressivity command is logged empty and not written, yet the click still lasts 400
// ms.
INSTANTIATE_TEST_SUITE_P(
    Operations, DialogWrites,
    ::testing::Values(
        WriteCase{"Calibration",
                  [] {
                      FormKVR->SpinEditCalT1->setValue(2);
                      FormKVR->SpinEditCalT2->setValue(0);
                      FormKVR->SpinEditCalTa->setValue(9);
                  },
                  &TFormKVR::ButtonSaveCalValues, {{0, "SCA209"}}, 200, {"KVR cmd SCAxyz :SCA209"}, 0},
        WriteCase{"Thresholds",
                  [] {
                      FormKVR->SpinEditThr1->setValue(3);
                      FormKVR->SpinEditThr2->setValue(1);
                  },
                  &TFormKVR::ButtonSaveThrValues, {{0, "STHR31"}}, 200, {"KVR cmd STHRxy :STHR31"}, 0},
        WriteCase{"OutputsAutoLinked",
                  [] {
                      // Ticking link makes the link command "SLINK1"; auto stays ticked from
                      // automode 1, giving "SAUTO1".
                      FormKVR->CheckBoxLinkOuts->setChecked(true);
                      QTest::keyClick(FormKVR->ComboBoxAggressivity, Qt::Key_Up); // "10" to "5"
                  },
                  &TFormKVR::ButtonSaveOutValues,
                  {{0, "SLINK1"}, {200, "SAUTO1"}, {400, "SAGGR3"}},
                  400,
                  {"KVR cmd SLINKx :SLINK1", "KVR cmd SAUTOx :SAUTO1", "KVR cmd SAGGRx :SAGGR3"},
                  1},
        WriteCase{"OutputsManualOutOfRangeCodeSavesFour",
                  [] {
                      // Automode 0 and code 7 are set, then a direct refresh shows them: auto
                      // unticked and the list on "10".
                      FormMain->Automode = 0;
                      FormMain->Aggressivity = 7;
                      FormKVR->ButtonReadValuesClick();
                      // Ticking and then unticking the link box counts as a change, so the output
                      // Save is enabled while the link command stays "SLINK0".
                      FormKVR->CheckBoxLinkOuts->setChecked(true);
                      FormKVR->CheckBoxLinkOuts->setChecked(false);
                  },
                  &TFormKVR::ButtonSaveOutValues,
                  {{0, "SLINK0"}, {200, "SAUTO0"}, {400, "SAGGR4"}},
                  400,
                  {"KVR cmd SLINKx :SLINK0", "KVR cmd SAUTOx :SAUTO0", "KVR cmd SAGGRx :SAGGR4"},
                  1},
        WriteCase{"OutputsWithNoItemSelectedSendNoAggressivity",
                  [] { QTest::keyClicks(FormKVR->ComboBoxAggressivity->lineEdit(), "5"); },
                  &TFormKVR::ButtonSaveOutValues,
                  {{0, "SLINK0"}, {200, "SAUTO1"}},
                  400,
                  {"KVR cmd SLINKx :SLINK0", "KVR cmd SAUTOx :SAUTO1", "KVR cmd SAGGRx :"},
                  0},
        WriteCase{"ResetThenRefreshFromTheLastFrame", [] {}, &TFormKVR::ButtonReset, {{0, "SEERAZ"}}, 700,
                  {"Read values :1234 2 1 3"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A chosen item that the user then types over, with a text that spells another item.
struct TypedOverCase {
    const char* name;
    int chosen; // the item chosen with the arrows, up from "10"
    // Typed over the chosen item's text and spelling another item, e.g. chosen "1" (index 0),
    // typed "2".
    const char* typed;
};
void PrintTo(const TypedOverCase& c, std::ostream* os) { *os << c.name; }

class TypedOver : public KVRDialog, public ::testing::WithParamInterface<TypedOverCase> {};

TEST_P(TypedOver, AChosenAggressivityTypedOverSendsNone)
{
    const TypedOverCase& c = GetParam();
    connectHeater();
    clickDetails();
    platform::DropDown* list = FormKVR->ComboBoxAggressivity;
    // With Aggressivity still 0 the refresh shows "10", which sits at index 3.
    ASSERT_EQ(list->currentIndex(), 3);
    // Each Up key moves the selection one item toward index 0.
    for (int item = 3; item > c.chosen; --item)
        QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->currentIndex(), c.chosen);
    // Select all, so the typed text replaces the chosen one instead of adding to it.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), c.typed);
    // The text now names another item, yet the save must send no aggressivity at all.
    EXPECT_EQ(list->currentText(), c.typed);
    markLog();

    click(FormKVR->ButtonSaveOutValues);
    // Everything the controller got since connecting: link and mode, both 0 because no main-window
    // value was set, and no aggressivity command.
    EXPECT_EQ(texts(heater->received), (QStringList{"SLINK0", "SAUTO0"}));
    // The empty text after the colon is what the dialog logs when it has no aggressivity to send.
    EXPECT_EQ(logSinceMark().filter("SAGGRx"), QStringList{"KVR cmd SAGGRx :"});
}

INSTANTIATE_TEST_SUITE_P(Items, TypedOver,
                         ::testing::Values(TypedOverCase{"First", 0, "2"}, TypedOverCase{"Middle", 2, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KVRDialog, SavingOutputsSetsTheModeLabelBeforeWriting)
{
    FakeDevice& k = connectHeater();
    clickDetails();
    // Cleared so that the captured text shows what the save itself set.
    FormMain->LabelAutomatic->clear();
    QString labelWhenModeWritten;
    // Replaces the recorder: it captures the mode label at the moment the mode command arrives,
    // and it sends no acknowledgement.
    k.respond = [&](const QByteArray& w) -> std::vector<Reply> {
        if (w.startsWith("SAUTO"))
            labelWhenModeWritten = FormMain->LabelAutomatic->text();
        return {};
    };
    // Setting the box from code counts as a change and enables the output Save.
    FormKVR->CheckBoxAuto->setChecked(true);
    click(FormKVR->ButtonSaveOutValues);
    EXPECT_EQ(labelWhenModeWritten, kAutoActivated);
    FormKVR->CheckBoxAuto->setChecked(false);
    click(FormKVR->ButtonSaveOutValues);
    // With the box unticked, the save must have emptied the label by the time the mode command
    // goes out.
    EXPECT_EQ(labelWhenModeWritten, "");
}

TEST_F(KVRDialog, TheResetShowsTheLastFrameNotTheControllersNewState)
{
    connectHeater();
    // The stored value that the refresh after the reset must show.
    FormMain->CalT2 = 5;
    clickDetails();
    FormKVR->SpinEditCalT2->setValue(1); // unsaved edit
    click(FormKVR->ButtonReset);
    // The fake sends no frame, so "5" can only come from the main window's stored value; the
    // unsaved 1 is gone.
    EXPECT_EQ(FormKVR->SpinEditCalT2->text(), "5");
    EXPECT_EQ(savesEnabled(), (QList<bool>{false, false, false}));
}

// ---- The refresh ---------------------------------------------------------------------------

struct RefreshCase {
    const char* name;
    bool autoBefore, linkBefore; // the boxes as the user left them
    // Status values put straight on the main window before the refresh, instead of arriving in a
    // frame.
    int automode, linked, aggressivity;
    // Expected ticks of the auto and link boxes after the refresh.
    bool autoAfter, linkAfter;
    QList<bool> sliders; // TrackBarKVR1..3 enabled
    // Expected main-window mode label; "" means the refresh cleared the "stale" text.
    const char* modeLabel;
    // Expected text of the aggressivity list.
    const char* item;
};
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class Refresh : public KVRDialog, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(Refresh, BoxesSlidersModeLabelAndListFollowTheMainWindow)
{
    const RefreshCase& c = GetParam();
    connectHeater();
    clickDetails();
    // The boxes are set before the main window's values change, so a refresh that keeps a box as
    // the user left it is caught.
    FormKVR->CheckBoxAuto->setChecked(c.autoBefore);
    FormKVR->CheckBoxLinkOuts->setChecked(c.linkBefore);
    // A text no case expects, so a refresh that leaves the label alone fails every case.
    FormMain->LabelAutomatic->setText("stale");
    FormMain->Automode = c.automode;
    FormMain->OutsLinked = c.linked;
    FormMain->Aggressivity = c.aggressivity;
    startTimeline();

    // The refresh button rather than Details, so the dialog stays shown and nothing else runs.
    click(FormKVR->ButtonReadValues);
    EXPECT_EQ(FormKVR->CheckBoxAuto->isChecked(), c.autoAfter);
    EXPECT_EQ(FormKVR->CheckBoxLinkOuts->isChecked(), c.linkAfter);
    EXPECT_EQ(slidersEnabled(), c.sliders);
    EXPECT_EQ(FormMain->LabelAutomatic->text(), c.modeLabel);
    EXPECT_EQ(FormKVR->ComboBoxAggressivity->currentText(), c.item);
    EXPECT_EQ(savesEnabled(), (QList<bool>{false, false, false}));
    EXPECT_EQ(FormKVR->LabelHelp->text(), "");
    // A refresh only reads the main window's values: nothing is written and no time passes.
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(elapsed(), 0);
}

// Mode 1 ticks auto, and any other mode (0 or 2) counts as manual; link 1 ticks the link box. Auto
// disables sliders 1 and 2, and linking disables slider 3. Aggressivity codes 1 to 4 show "1",
// "2", "5" and "10"; any other code, such as 0, 5 or -3, shows "10".
INSTANTIATE_TEST_SUITE_P(
    States, Refresh,
    ::testing::Values(
        // Before any status frame everything is 0.
        RefreshCase{"AllZero", false, false, 0, 0, 0, false, false, {true, true, true}, "", "10"},
        RefreshCase{"AllZeroAfterBothTicked", true, true, 0, 0, 1, false, false, {true, true, true}, "", "1"},
        RefreshCase{"AutoUnlinked", false, false, 1, 0, 2, true, false, {false, false, true}, "Auto mode activated", "2"},
        RefreshCase{"AutoUnlinkedAfterBothTicked", true, true, 1, 0, 3, true, false, {false, false, true},
                    "Auto mode activated", "5"},
        RefreshCase{"AutoLinked", false, false, 1, 1, 4, true, true, {false, false, false}, "Auto mode activated", "10"},
        RefreshCase{"AutoLinkedAfterBothTicked", true, true, 1, 1, 5, true, true, {false, false, false},
                    "Auto mode activated", "10"},
        RefreshCase{"ManualLinkedAfterAutoTicked", true, false, 0, 1, -3, false, true, {true, true, false}, "", "10"},
        RefreshCase{"ManualLinkedAfterBothTicked", true, true, 0, 1, 2, false, true, {true, true, false}, "", "2"},
        RefreshCase{"ManualUnlinkedAfterLinkTicked", false, true, 0, 0, 2, false, false, {true, true, true}, "", "2"},
        // A link code neither 0 nor 1: what slider 3 ends with depends on the box before.
        RefreshCase{"AutoOddLinkAfterLinkUnticked", false, false, 1, 2, 2, true, false, {false, false, false},
                    "Auto mode activated", "2"},
        RefreshCase{"AutoOddLinkAfterLinkTicked", false, true, 1, 2, 2, true, false, {false, false, true},
                    "Auto mode activated", "2"},
        RefreshCase{"OddModeCountsAsManual", true, false, 2, 0, 2, false, false, {true, true, true}, "", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KVRDialog, ValuesOutsideTheSpinRangeShowAsTheNearerBoundAndSaveSo)
{
    connectHeater();
    // 12 and -1 lie outside the spin range of 0 to 9; 4, 3 and 7 lie inside it.
    FormMain->CalT1 = 12;
    FormMain->CalT2 = 4;
    FormMain->CalTA = -1;
    FormMain->ThrT1 = 3;
    FormMain->ThrT2 = 7;
    clickDetails();
    // Clamped to the nearer bound: 12 shows as 9, and below, -1 shows as 0.
    EXPECT_EQ(FormKVR->SpinEditCalT1->text(), "9");
    EXPECT_EQ(FormKVR->SpinEditCalT2->text(), "4");
    EXPECT_EQ(FormKVR->SpinEditCalTa->text(), "0");
    EXPECT_EQ(FormKVR->SpinEditThr1->text(), "3");
    EXPECT_EQ(FormKVR->SpinEditThr2->text(), "7");
    EXPECT_EQ(FormKVR->LabelFirmwareValue->text(), "1234");

    // Two edits that end on the shown value still count as a change and enable the calibration
    // Save.
    FormKVR->SpinEditCalT2->setValue(5);
    FormKVR->SpinEditCalT2->setValue(4); // a change that leaves the text as it was
    startTimeline();
    click(FormKVR->ButtonSaveCalValues);
    // The save sends the clamped values 9, 4 and 0, not the stored 12 and -1.
    EXPECT_EQ(writes, (QList<Write>{{0, "SCA940"}}));
}

TEST_F(KVRDialog, TheFirmwareVersionIsShownWholeWhateverItsLength)
{
    connectHeater();
    clickDetails();
    // The lowest qint32 is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // before the minus applies.
    for (const qint32 version : {3, 1234, 987654, -2147483647 - 1}) {
        FormMain->KVRFirmwareVersion = version;
        // One refresh per version, so the new number is shown.
        click(FormKVR->ButtonReadValues);
        const QLabel* label = FormKVR->LabelFirmwareValue;
        EXPECT_EQ(label->text(), QString::number(version));
        // Not cut off: the label is as wide as its text.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << version;
    }
}

// ---- Help texts and Save buttons --------------------------------------------------------

struct HelpCase {
    const char* name;
    // Takes the fixture so that a case can use its click helper.
    std::function<void(KVRDialog&)> act;
    // Expected Save states: calibration, thresholds, outputs.
    QList<bool> saves;
    const char* help; // UTF-8
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class Help : public KVRDialog, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, EachChangeEnablesItsGroupsSaveAndExplainsItself)
{
    const HelpCase& c = GetParam();
    FakeDevice& k = connectHeater();
    clickDetails();
    c.act(*this);
    EXPECT_EQ(savesEnabled(), c.saves);
    EXPECT_EQ(FormKVR->LabelHelp->text(), QString::fromUtf8(c.help));
    EXPECT_TRUE(k.received.isEmpty()); // changes send nothing
}

namespace {
// Expected help texts, compared exactly; their degree signs are why the test converts them from
// UTF-8.
const char* const kCal = "calibrates temp1, temp2 and Temp ambiante values by adding 0 to 9 °C";
const char* const kThr = "Thresholds are used when Auto mode is enabled. Kavrin keeps : Temp1 + Calibration1 > Dewpoint "
                         "+ Threshold T1 and same with Temp2";
const char* const kAutoOn = "Automatic mode enabled. Kavrin will try to keep : Temp1 + Calibration T1 > Dewpoint + "
                            "Threshold T1, same with Temp2";
const char* const kLinkOn = "Outputs 2 and 3 are now linked, powering output2 will power output3 automatically and "
                            "with same value, in both manual or automatic modes";
const char* const kAggr = "Aggressivity is used when Auto mode is enabled. It is the increment and decrement values. "
                          "1°C means 0 to 100% in 5 minutes, 2°C in 2.5 mn, 5°C in 1mn and 10% in 30 seconds.";
using D = KVRDialog;
} // namespace

// Each change enables only its own group's Save and shows that group's help. With changes in two
// groups both Saves stay enabled and the help is that of the later change. Emptying a box, typing
// into the list and ticking a box back all count as changes.
INSTANTIATE_TEST_SUITE_P(
    Changes, Help,
    ::testing::Values(
        HelpCase{"TypingACalibration", [](D&) { D::typeInto(FormKVR->SpinEditCalT2, Qt::Key_4); }, {true, false, false}, kCal},
        HelpCase{"ArrowOnAmbientCalibration", [](D&) { QTest::keyClick(FormKVR->SpinEditCalTa, Qt::Key_Up); },
                 {true, false, false}, kCal},
        HelpCase{"ArrowOnAThreshold", [](D&) { QTest::keyClick(FormKVR->SpinEditThr2, Qt::Key_Up); },
                 {false, true, false}, kThr},
        HelpCase{"EmptyingAThreshold", [](D&) { D::typeInto(FormKVR->SpinEditThr1, Qt::Key_Backspace); },
                 {false, true, false}, kThr},
        HelpCase{"TickingAuto", [](D& d) { d.click(FormKVR->CheckBoxAuto); }, {false, false, true}, kAutoOn},
        HelpCase{"UntickingAuto",
                 [](D& d) {
                     // Ticking and unticking leaves the box as it started, yet the output Save
                     // stays enabled and the help names manual mode.
                     d.click(FormKVR->CheckBoxAuto);
                     d.click(FormKVR->CheckBoxAuto);
                 },
                 {false, false, true}, "Manual mode enabled"},
        HelpCase{"TickingLink", [](D& d) { d.click(FormKVR->CheckBoxLinkOuts); }, {false, false, true}, kLinkOn},
        HelpCase{"UntickingLink",
                 [](D& d) {
                     // The same for link: the box ends unticked and the help says the outputs are
                     // independent.
                     d.click(FormKVR->CheckBoxLinkOuts);
                     d.click(FormKVR->CheckBoxLinkOuts);
                 },
                 {false, false, true}, "Outputs 2 and 3 are now independant"},
        HelpCase{"ChoosingAnAggressivity", [](D&) { QTest::keyClick(FormKVR->ComboBoxAggressivity, Qt::Key_Up); },
                 {false, false, true}, kAggr},
        HelpCase{"TypingAnAggressivity",
                 [](D&) { QTest::keyClicks(FormKVR->ComboBoxAggressivity->lineEdit(), "3"); }, {false, false, true},
                 kAggr},
        HelpCase{"ChangesInTwoGroups",
                 [](D& d) {
                     // The calibration change comes first, so the link click's help text replaces
                     // its own.
                     QTest::keyClick(FormKVR->SpinEditCalT1, Qt::Key_Up);
                     d.click(FormKVR->CheckBoxLinkOuts);
                 },
                 {true, false, true}, kLinkOn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KVRDialog, TheBoxesActOnTheSlidersAtOnceWhateverIsSaved)
{
    connectHeater();
    clickDetails();
    // Auto alone disables sliders 1 and 2, before any save.
    click(FormKVR->CheckBoxAuto);
    EXPECT_EQ(slidersEnabled(), (QList<bool>{false, false, true}));
    // Linking also disables slider 3.
    click(FormKVR->CheckBoxLinkOuts);
    EXPECT_EQ(slidersEnabled(), (QList<bool>{false, false, false}));
    click(FormKVR->CheckBoxAuto); // manual again, still linked
    EXPECT_EQ(slidersEnabled(), (QList<bool>{true, true, false}));
    // Both boxes are back where they started, so all sliders are enabled again.
    click(FormKVR->CheckBoxLinkOuts);
    EXPECT_EQ(slidersEnabled(), (QList<bool>{true, true, true}));
    // Ticking boxes sends nothing; only a Save writes.
    EXPECT_TRUE(heater->received.isEmpty());
}

// ---- Refused and failed operations ------------------------------------------------------

struct ShortCase {
    const char* name;
    // The spin box this case empties, as a pointer to member resolved on the live dialog.
    platform::SpinEdit* TFormKVR::*emptied;
    QPushButton* TFormKVR::*button;
    // The single log line expected.
    const char* logLine;
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortCommands : public KVRDialog, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortCommands, AreNotWrittenAndSayWhy)
{
    const ShortCase& c = GetParam();
    connectHeater();
    clickDetails();
    // Backspace over the selected text leaves the box empty.
    typeInto(FormKVR->*c.emptied, Qt::Key_Backspace);
    // Emptying counts as a change, so the Save is enabled before the press.
    ASSERT_TRUE((FormKVR->*c.button)->isEnabled());
    startTimeline();
    click(FormKVR->*c.button);
    // With one box empty the command is five characters, e.g. "SCA" plus "0", nothing and "0"
    // gives "SCA00", and it is refused rather than written.
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(logSinceMark(), QStringList{c.logLine});
    // The refused Save still ends disabled with the help cleared, just as after a command that was
    // sent.
    EXPECT_FALSE((FormKVR->*c.button)->isEnabled());
    EXPECT_EQ(FormKVR->LabelHelp->text(), "");
    // No write, so no wait either.
    EXPECT_EQ(elapsed(), 0);
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ShortCommands,
    ::testing::Values(ShortCase{"CalibrationSecondBox", &TFormKVR::SpinEditCalT2, &TFormKVR::ButtonSaveCalValues,
                                "KVR cmd SCAxyz not sent, 5 characters instead of 6 :SCA00"},
                      ShortCase{"ThresholdFirstBox", &TFormKVR::SpinEditThr1, &TFormKVR::ButtonSaveThrValues,
                                "KVR cmd STHRxy not sent, 5 characters instead of 6 :STHR0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KVRDialog, WithThePortClosedSavesOnlyDisableAndResetDoesNothing)
{
    // Shown directly: no heater is connected, so its port stays closed and no refresh has run.
    FormKVR->show();
    // Any change to this text would mean the closed-port path touched the mode label.
    FormMain->LabelAutomatic->setText("kept");
    markLog();
    const qint64 start = clock->nowMs();
    // For each group, a change that enables its Save, paired with that Save button.
    const std::vector<std::pair<std::function<void()>, QPushButton*>> saves{
        {[] { QTest::keyClick(FormKVR->SpinEditCalT1, Qt::Key_Up); }, FormKVR->ButtonSaveCalValues},
        {[] { QTest::keyClick(FormKVR->SpinEditThr1, Qt::Key_Up); }, FormKVR->ButtonSaveThrValues},
        {[this] { click(FormKVR->CheckBoxAuto); }, FormKVR->ButtonSaveOutValues}};
    for (const auto& [change, save] : saves) {
        change();
        ASSERT_TRUE(save->isEnabled());
        // With the port closed the press only disables its button and clears the help; nothing is
        // logged.
        click(save);
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(FormKVR->LabelHelp->text(), "");
    }
    FormKVR->SpinEditCalT1->setValue(4);
    // The reset does nothing at all while the port is closed.
    click(FormKVR->ButtonReset);
    EXPECT_EQ(FormKVR->SpinEditCalT1->text(), "4"); // no refresh
    // Still enabled, because the reset ran no refresh over the edit.
    EXPECT_TRUE(FormKVR->ButtonSaveCalValues->isEnabled());
    EXPECT_EQ(FormMain->LabelAutomatic->text(), "kept");
    EXPECT_TRUE(logSinceMark().isEmpty());
    // None of the presses took a wait.
    EXPECT_EQ(clock->nowMs(), start);
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

TEST_F(KVRDialog, APortFailingDuringASaveSkipsTheRestAndReachesTheErrorReport)
{
    FakeDevice& k = connectHeater();
    clickDetails();
    FormMain->LabelAutomatic->setText("before");
    // The line goes away right after the link command.
    k.respond = [&](const QByteArray& w) -> std::vector<Reply> {
        writes.append({clock->nowMs() - t0, QString::fromLatin1(w)});
        k.failure = "Input/output error";
        return {};
    };
    // Ticking and unticking auto enables the output Save with auto off, so the commands are
    // "SLINK0" and "SAUTO0".
    click(FormKVR->CheckBoxAuto);
    click(FormKVR->CheckBoxAuto);
    startTimeline();
    click(FormKVR->ButtonSaveOutValues);
    // Only the link command reached the port: the mode command failed, and the aggressivity
    // command was never tried.
    EXPECT_EQ(writes, (QList<Write>{{0, "SLINK0"}}));
    // The mode command is logged before its write fails, and nothing after it is logged.
    EXPECT_EQ(logSinceMark(), (QStringList{"KVR cmd SLINKx :SLINK0", "KVR cmd SAUTOx :SAUTO0"}));
    EXPECT_EQ(FormMain->LabelAutomatic->text(), ""); // set before the failed write
    // During a save, the failure's message goes to the error report.
    EXPECT_EQ(platform::errorReport::messages(), QStringList{"Input/output error"});
    // The Save ends disabled even though the save stopped early.
    EXPECT_FALSE(FormKVR->ButtonSaveOutValues->isEnabled());

    // Cleared so the next check sees only the calibration save's report.
    platform::errorReport::clear();
    // 3 in the first box and 0 in the others, logged as "SCA300".
    FormKVR->SpinEditCalT1->setValue(3);
    markLog();
    click(FormKVR->ButtonSaveCalValues);
    EXPECT_EQ(logSinceMark(), QStringList{"KVR cmd SCAxyz :SCA300"});
    // The port still fails, so this save reports as well.
    EXPECT_EQ(platform::errorReport::messages(), QStringList{"Input/output error"});
}

TEST_F(KVRDialog, APortFailingDuringTheResetIsLoggedAndEndsIt)
{
    FakeDevice& k = connectHeater();
    clickDetails();
    FormKVR->SpinEditCalT1->setValue(6);
    // Set before the click, so the reset's first write already fails.
    k.failure = "Input/output error";
    startTimeline();
    click(FormKVR->ButtonReset);
    // During the reset the failure is logged with the port name and the command, and it is not
    // reported.
    EXPECT_EQ(logSinceMark(), QStringList{"Erreur écriture ComPortKVR SEERAZ :Input/output error"});
    EXPECT_EQ(FormKVR->SpinEditCalT1->text(), "6"); // no refresh
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
    // A failed write never reaches the responder.
    EXPECT_TRUE(writes.isEmpty());
}

// ---- Showing and hiding -----------------------------------------------------------------

TEST_F(KVRDialog, DetailsShowsWithARefreshAndHidesWithout)
{
    connectHeater();
    // These values make the refresh's log line and the boxes predictable.
    FormMain->CalT1 = 2;
    FormMain->Automode = 1;
    FormMain->ThrT1 = 3;
    markLog();
    clickDetails();
    ASSERT_TRUE(FormKVR->isVisible());
    // Showing refreshes once and logs the values it read.
    EXPECT_EQ(takeDebugLines(), QStringList{"Read values :1234 2 1 3"});
    EXPECT_EQ(FormKVR->SpinEditCalT1->text(), "2");
    EXPECT_TRUE(FormKVR->CheckBoxAuto->isChecked());
    EXPECT_EQ(slidersEnabled(), (QList<bool>{false, false, true}));
    // The first calibration box has focus after showing.
    EXPECT_EQ(FormKVR->focusWidget(), FormKVR->SpinEditCalT1);

    // Unsaved changes act on the sliders and survive hiding, until the next showing.
    click(FormKVR->CheckBoxAuto);
    // An unsaved edit alongside the auto untick above; that untick enabled all sliders at once.
    FormKVR->SpinEditCalT1->setValue(7);
    EXPECT_EQ(slidersEnabled(), (QList<bool>{true, true, true}));
    // A second Details press hides the dialog without refreshing.
    clickDetails();
    EXPECT_FALSE(FormKVR->isVisible());
    EXPECT_TRUE(takeDebugLines().isEmpty());
    // The sliders keep what the unsaved untick set.
    EXPECT_EQ(slidersEnabled(), (QList<bool>{true, true, true}));

    // Showing again refreshes over the unsaved edits: the box is back to 2, auto is ticked again,
    // and the sliders follow.
    clickDetails();
    EXPECT_TRUE(FormKVR->isVisible());
    EXPECT_EQ(takeDebugLines(), QStringList{"Read values :1234 2 1 3"});
    EXPECT_EQ(FormKVR->SpinEditCalT1->text(), "2");
    EXPECT_TRUE(FormKVR->CheckBoxAuto->isChecked());
    EXPECT_EQ(slidersEnabled(), (QList<bool>{false, false, true}));
    // Showing and hiding send nothing to the controller.
    EXPECT_TRUE(heater->received.isEmpty());
}

TEST_F(KVRDialog, TheFrameIsSizeableAndTheControlsKeepTheirPlaces)
{
    // Shown directly; no connection is needed.
    FormKVR->show();
    // Positions before resizing, for comparison afterwards.
    const QRect spin = FormKVR->SpinEditCalT1->geometry();
    const QRect help = FormKVR->LabelHelp->geometry();
    FormKVR->resize(FormKVR->width() + 120, FormKVR->height() + 80);
    // Since width() + 120 must equal 281 - kFrameWidth + 120, the dialog starts 281 less
    // kFrameWidth wide.
    EXPECT_EQ(FormKVR->width(), 281 - platform::Form::kFrameWidth + 120);
    FormKVR->resize(150, 150);
    // A size below the starting one is accepted as it is.
    EXPECT_EQ(FormKVR->size(), QSize(150, 150));
    // The controls have fixed geometry: neither growing nor shrinking moves them.
    EXPECT_EQ(FormKVR->SpinEditCalT1->geometry(), spin);
    EXPECT_EQ(FormKVR->LabelHelp->geometry(), help);
}
