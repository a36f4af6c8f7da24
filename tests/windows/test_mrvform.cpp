// The focuser dialog on fake ports and the virtual clock. Guards against: a read, save,
// reset, move or compensation switch that writes the wrong command, to the wrong focuser,
// in the wrong order or with the wrong waits; a settings record read into the wrong
// controls or past a field that is not a number; a poll reply left on the port taken as the
// dialog's reply; a save that leaves text the focuser sent meanwhile for the main window
// to take as a poll reply; Details buttons that read too often, too seldom, or show the
// window when the choice failed; log texts that drift from what the focuser's users grep for; a move
// whose wait never ends on a dead port or a silent focuser; a move that keeps the poll
// ticks or the dew-heater frames away for longer than one interval; and keys that go
// astray (a Tab order that starts or stops elsewhere, Enter in an open list that saves,
// a typed speed that Enter and a click save differently). Expected commands,
// waits and texts are the dialog's own; the end-of-move bound (four failed reads, 300 s)
// and its log line are this program's.
#include "OrbastelFixture.h"

#include "platform/DropDown.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
#include <ostream>

using platform::fake::FakeDevice;
using platform::fake::Reply;

namespace {

// A settings record as the fake focuser answers "SGETAL". Read into the dialog, it shows rotation
// and half steps ticked, speed "UltraSlow", coefficient "10", threshold "5", firmware "1320" and
// maximum "1000", with leading zeros dropped.
const QByteArray kRecord = "G=1:1:4:010:005:1320:01000\n";
// The error text for an empty field read as an integer; a read that gets no record, or a short
// one, reports it.
const QString kNotANumber = QStringLiteral("'' is not a valid integer value");

// What the dialog's controls show.
struct Shown {
    bool rotation, halfSteps;
    QString speed, coefficient, threshold, firmware, maxPosition;
    // Both the tick and the enabled state of the sign box are compared; in the cases below,
    // firmware 1320 leaves the box disabled and 1321 leaves it enabled.
    bool signTicked, signEnabled;
    bool operator==(const Shown&) const = default;
};
// Printed on a mismatch with every field named, so a difference in one control is easy to spot.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << "rot=" << s.rotation << " half=" << s.halfSteps << " speed=" << s.speed.toStdString()
              << " coef=" << s.coefficient.toStdString() << " thr=" << s.threshold.toStdString()
              << " fw=" << s.firmware.toStdString() << " max=" << s.maxPosition.toStdString()
              << " sign=" << s.signTicked << "/" << s.signEnabled;
}

} // namespace

// gtest prints QString values through this; the quotes make an empty text visible.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Two focusers sit on ttyUSB0 and ttyUSB1. Each port's writes are recorded with their time since
// restart(), and the answers map and moveMs decide the fake replies.
class MrvForm : public OrbastelFixture {
protected:
    void SetUp() override
    {
        OrbastelFixture::SetUp();
        f1 = &quietFocuser("ttyUSB0");
        f2 = &quietFocuser("ttyUSB1");
        // Both focusers connect. The scripted responders are installed after this, so the
        // connection's own traffic is not recorded.
        connectUntracked();
        script(*f1, writes1);
        script(*f2, writes2);
    }

    // Records every write as "<ms since restart()> <command>" and answers like a focuser:
    // replies are looked up in `answers` first, moves end with "*" after moveMs.
    void script(FakeDevice& d, QStringList& writes)
    {
        // One responder per device, each writing into its own list. answers is looked up at every
        // write, so a test may change it after SetUp.
        d.respond = [this, &writes](const QByteArray& w) -> std::vector<Reply> {
            // E.g. "200 SGETAL" for a settings read sent 200 ms after restart().
            writes << QString::number(clock->nowMs() - t0) + QLatin1Char(' ') + QString::fromLatin1(w);
            // Exact matches come first, so a test can give one particular move command its own
            // replies instead of the plain "*".
            if (answers.contains(w))
                return answers.value(w);
            // Move commands start with 'I' or 'O'; with moveMs at 700 the "*" arrives 700 ms after
            // the write.
            if (w.startsWith('I') || w.startsWith('O'))
                return {{moveMs, "*"}};
            // Any other command gets no reply.
            return {};
        };
    }
    // Starts the time and write records afresh.
    void restart()
    {
        // Time, write records, log mark and error report all start afresh, so what follows counts
        // only the next action.
        t0 = clock->nowMs();
        writes1.clear();
        writes2.clear();
        markLog();
        platform::errorReport::clear();
    }
    // Chooses a focuser (0 for none) and forgets what the choice sent.
    void choose(int number)
    {
        // Choosing a focuser reads it, and that read can fail; platform::guarded turns a failure
        // into an error report entry, which restart() below clears.
        if (number == 1)
            platform::guarded([] { FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser1, true); });
        if (number == 2)
            platform::guarded([] { FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser2, true); });
        // Unticking both buttons reads nothing, so it runs unguarded.
        if (number == 0) {
            FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser1, false);
            FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser2, false);
        }
        // 100 ms lets the choice's replies, due at 20 and 30 ms, arrive before the records are
        // cleared.
        clock->advance(100);
        restart();
    }
    // Any number but 2, 0 included, gives focuser 1's device and record.
    FakeDevice& device(int number) { return number == 2 ? *f2 : *f1; }
    QStringList& writes(int number) { return number == 2 ? writes2 : writes1; }
    qint64 elapsed() const { return clock->nowMs() - t0; }

    // Reads the controls fresh on each call, for comparison with an expected Shown.
    static Shown shown()
    {
        return {FormMRV->CheckBoxRotation->isChecked(), FormMRV->CheckBoxHalfStep->isChecked(),
                FormMRV->ComboBoxSpeed->currentText(),  FormMRV->EditCompCoef->text(),
                FormMRV->EditCompThreshold->text(),     FormMRV->LabelFirmwareValue->text(),
                FormMRV->EditMaxPosition->text(),       FormMRV->CheckBoxSignCoeff->isChecked(),
                FormMRV->CheckBoxSignCoeff->isEnabled()};
    }
    // Calls click() on the button directly, without a mouse event or a change of focus.
    static void click(QAbstractButton* b) { b->click(); }

    FakeDevice* f1 = nullptr;
    FakeDevice* f2 = nullptr;
    QStringList writes1, writes2;
    // Default replies: the sign query "FTAXXA" gets "A=1" after 20 ms, the settings query gets
    // kRecord after 30 ms, and the reset "SEERAZ" gets "OK" after 10 ms.
    QMap<QByteArray, std::vector<Reply>> answers{{"FTAXXA", {{20, "A=1\n"}}},
                                                 {"SGETAL", {{30, kRecord}}},
                                                 {"SEERAZ", {{10, "OK\n"}}}};
    // A move ends 700 ms after its command; the dialog first sees the "*" at its read at 1 s.
    int moveMs = 700;
    qint64 t0 = 0;
};

// ---- Read values ---------------------------------------------------------------------

struct ReadCase {
    const char* name;
    int focuser;
    // The answer to "FTAXXA", the sign query.
    QByteArray signReply;
    // The answer to "SGETAL".
    QByteArray record;
    QStringList writes;  // on the chosen focuser's port
    QStringList log;     // "{R}" stands for the record read
    // Expected controls after the read.
    Shown shown;
    QString error;       // the default error report, empty for none
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadValues : public MrvForm, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadValues, WritesReadsAndShows)
{
    const ReadCase& c = GetParam();
    // The choice reads with the same replies, so the controls start from the same state.
    answers["FTAXXA"] = {{20, c.signReply}};
    answers["SGETAL"] = {{30, c.record}};
    // The choice already read once with these replies; the restart inside choose forgets that
    // read.
    choose(c.focuser);
    click(FormMRV->Button_Getvalues);

    // With no focuser chosen, focuser 1's record is checked and must be empty.
    EXPECT_EQ(writes(c.focuser == 0 ? 1 : c.focuser), c.writes);
    // The focuser not chosen gets nothing; with none chosen, that is focuser 2.
    EXPECT_TRUE(writes(c.focuser == 2 ? 1 : 2).isEmpty());
    QStringList log = c.log;
    // The record is logged as it was received, newline included.
    log.replaceInStrings("{R}", QString::fromLatin1(c.record));
    EXPECT_EQ(logSinceMark(), log);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(platform::errorReport::messages(), c.error.isEmpty() ? QStringList{} : QStringList{c.error});
}

// What the controls show when a read stops before the record: speed "Average", the texts empty,
// and the sign box unticked and disabled.
const Shown kAfterChoice{false, false, "Average", "", "", "", "", false, false};

// Focuser 1's read logs the sign query and its reply, marked OK for a full reply and NOK for a
// short one; focuser 2's read logs only the record. A short sign reply still ticks focuser 1's box
// but ends focuser 2's read before "SGETAL". A record is read field by field: the fields before a
// missing or non-numeric field are filled in, and the controls after it stay as the choice's
// identical read left them.
INSTANTIATE_TEST_SUITE_P(
    MrvForm, ReadValues,
    ::testing::Values(
        ReadCase{"Focuser1",
                 1,
                 "A=1\n",
                 kRecord,
                 {"0 FTAXXA", "200 SGETAL"},
                 {"MRVForm tx: FTAXXA", "MRVForm OK rx:A=1\n", "{R}"},
                 {true, true, "UltraSlow", "10", "5", "1320", "1000", true, false},
                 {}},
        ReadCase{"Focuser2LogsOnlyTheRecord",
                 2,
                 "A=0\n",
                 "G=0:1:3:123:999:1321:65535\n",
                 {"0 FTAXXA", "200 SGETAL"},
                 {"{R}"},
                 {false, true, "Slow", "123", "999", "1321", "65535", false, true},
                 {}},
        ReadCase{"NoneSelectedWritesNothingAndFailsOnTheEmptyRecord",
                 0,
                 "A=1\n",
                 kRecord,
                 {},
                 {},
                 {false, false, "", "", "", "...", "", false, false},
                 kNotANumber},
        ReadCase{"UnknownSpeedCodeLeavesTheSelection",
                 1,
                 "A=0\n",
                 "G=0:0:5:000:000:1321:00000\n",
                 {"0 FTAXXA", "200 SGETAL"},
                 {"MRVForm tx: FTAXXA", "MRVForm OK rx:A=0\n", "{R}"},
                 {false, false, "Average", "0", "0", "1321", "0", false, true},
                 {}},
        ReadCase{"Focuser1ShortSignReplyTicksTheBox",
                 1,
                 "A=",
                 kRecord,
                 {"0 FTAXXA", "200 SGETAL"},
                 {"MRVForm tx: FTAXXA", "MRVForm NOK rx:A=", "{R}"},
                 {true, true, "UltraSlow", "10", "5", "1320", "1000", true, false},
                 {}},
        ReadCase{"Focuser1SignThatIsNotANumberIsLoggedAndTheSettingsFollow",
                 1,
                 "A=x\n",
                 kRecord,
                 {"0 FTAXXA", "200 SGETAL"},
                 {"MRVForm tx: FTAXXA", "MRVForm OK rx:A=x\n",
                  "Erreur écriture ComPortMRV [GetValues FTAXXA] :'x' is not a valid integer value", "{R}"},
                 {true, true, "UltraSlow", "10", "5", "1320", "1000", false, false},
                 {}},
        ReadCase{"Focuser2ShortSignReplyEndsBeforeTheSettingsAndParsesTheSignReply",
                 2,
                 "A=",
                 kRecord,
                 {"0 FTAXXA"},
                 {"Erreur écriture ComPortMRV2 [GetValues] :" + kNotANumber},
                 kAfterChoice,
                 kNotANumber},
        ReadCase{"ShortRecordStopsAtTheFirstMissingField",
                 1,
                 "A=1\n",
                 "G=1:1",
                 {"0 FTAXXA", "200 SGETAL"},
                 {"MRVForm tx: FTAXXA", "MRVForm OK rx:A=1\n"},
                 {true, true, "Average", "", "", "", "", true, false},
                 kNotANumber},
        ReadCase{"FieldThatIsNotANumberStopsTheParseThere",
                 1,
                 "A=1\n",
                 "G=1:0:2:0x0:005:1320:01000\n",
                 {"0 FTAXXA", "200 SGETAL"},
                 {"MRVForm tx: FTAXXA", "MRVForm OK rx:A=1\n"},
                 {true, false, "Average", "", "", "", "", true, false},
                 "'0x0' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

// A poll reply still waiting on the port is not taken into the dialog's replies.
TEST_F(MrvForm, PendingPollReplyIsNotReadAsTheSettings)
{
    // Both focusers in turn, each with a fresh choice.
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        choose(number);
        // A position reply of the kind the main window takes as a poll reply.
        device(number).push("P=01234\n");
        platform::sleepMs(0); // arrived, but no notification has run
        click(FormMRV->Button_Getvalues);
        // The controls show kRecord's values: the dialog's read skipped the waiting "P=01234".
        EXPECT_EQ(shown(), (Shown{true, true, "UltraSlow", "10", "5", "1320", "1000", true, false}));
        EXPECT_TRUE(platform::errorReport::messages().isEmpty());
        // The last log line is the record, not the position text.
        EXPECT_EQ(logSinceMark().last(), QString::fromLatin1(kRecord));
    }
}

// ---- Choice and Details buttons ------------------------------------------------------

TEST_F(MrvForm, ChoosingTheOtherFocuserResetsTheControlsFromItsFlagAndReads)
{
    choose(1);
    // Focuser 2's compensation flag is on, so choosing it must show "Stop" and disable the moves.
    FormMRV->TempCompOn2 = true;
    FormMRV->CheckBoxSignCoeff->setEnabled(true); // the choice leaves it so
    // Leftover texts that the choice must reset.
    FormMRV->EditMaxPosition->setText("777");
    FormMRV->ComboMove->setEditText("1000");
    answers["SGETAL"] = {}; // the record never comes: the controls show what the choice left
    // Choosing the other focuser resets the controls and reads that focuser.
    click(FormMRV->RadioButtonFocuser2);
    // The read goes to focuser 2 only: the sign query at 0 and the settings query 200 ms later.
    EXPECT_EQ(writes2, (QStringList{"0 FTAXXA", "200 SGETAL"}));
    // The reset texts, with no record to fill them; the sign box ends ticked and enabled.
    EXPECT_EQ(shown(), (Shown{false, false, "Average", "", "", "", "", true, true}));
    // The move list is reset to its blank item.
    EXPECT_EQ(FormMRV->ComboMove->currentText(), " ");
    EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Stop t° comp");
    EXPECT_FALSE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_FALSE(FormMRV->ButtonMoveOut->isEnabled());
    // The missing record is reported as an empty field that is not a number.
    EXPECT_EQ(platform::errorReport::messages(), QStringList{kNotANumber});

    // Clicking the focuser already chosen runs nothing.
    restart();
    // Clicking the focuser already chosen neither reads nor changes the compensation button.
    click(FormMRV->RadioButtonFocuser2);
    EXPECT_TRUE(writes2.isEmpty());
    EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Stop t° comp");

    // Back to focuser 1: its flag is off, so the button shows "Start" and the moves are enabled,
    // after one two-command read.
    click(FormMRV->RadioButtonFocuser1);
    EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Start t° comp");
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_EQ(writes1.size(), 2);
}

struct DetailsCase {
    const char* name;
    // 0 for no focuser.
    int chosenBefore;
    // Whether the dialog is shown before the press.
    bool visibleBefore;
    int button;          // 1 or 2
    // Expected writes on each port.
    QStringList writes1, writes2;
    // Expected visibility after the press.
    bool visibleAfter;
};
void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.name; }

class Details : public MrvForm, public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(Details, ChecksUnchecksThenShowsOrHides)
{
    const DetailsCase& c = GetParam();
    choose(c.chosenBefore);
    // Shown directly, which reads nothing.
    if (c.visibleBefore)
        FormMRV->show();
    // Lets replies still under way land before the records restart.
    clock->advance(100);
    restart();
    // Either main-window Details button; each one chooses its own focuser.
    click(c.button == 1 ? FormMain->ButtonDetailsMRV : FormMain->ButtonDetailsMRV2);
    EXPECT_EQ(writes1, c.writes1);
    EXPECT_EQ(writes2, c.writes2);
    EXPECT_EQ(FormMRV->isVisible(), c.visibleAfter);
    // In every case, the pressed button's focuser ends chosen.
    EXPECT_EQ(FormMRV->RadioButtonFocuser1->isChecked(), c.button == 1);
    EXPECT_EQ(FormMRV->RadioButtonFocuser2->isChecked(), c.button == 2);
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

// One read: the sign query at 0 and the settings query at 200.
const QStringList kOneRead{"0 FTAXXA", "200 SGETAL"};
// Two reads back to back, the second starting 400 ms in.
const QStringList kTwoReads{"0 FTAXXA", "200 SGETAL", "400 FTAXXA", "600 SGETAL"};

// From hidden, a press reads on showing, and reads once before that when it also changes the
// choice. Shown with the button's own focuser, button 1 hides without reading and button 2 changes
// nothing. Shown with the other focuser, button 1 switches with one read and hides, while button 2
// switches and stays shown.
INSTANTIATE_TEST_SUITE_P(
    MrvForm, Details,
    ::testing::Values(DetailsCase{"FirstPressReadsTwice", 0, false, 1, kTwoReads, {}, true},
                      DetailsCase{"Focuser1ChosenAndHiddenReadsOnceOnShowing", 1, false, 1, kOneRead, {}, true},
                      DetailsCase{"VisibleWithFocuser2SwitchesThenHides", 2, true, 1, kOneRead, {}, false},
                      DetailsCase{"VisibleWithFocuser1HidesWithoutReading", 1, true, 1, {}, {}, false},
                      DetailsCase{"Focuser2FromHiddenReadsTwice", 1, false, 2, {}, kTwoReads, true},
                      DetailsCase{"Focuser2AlreadyShownChangesNothing", 2, true, 2, {}, {}, true},
                      DetailsCase{"Focuser2WhileVisibleWithFocuser1ReadsOnceAndStays", 1, true, 2, {}, kOneRead,
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MrvForm, FailedChoiceKeepsTheWindowHiddenAndAFailedReadOnShowStillShowsIt)
{
    // No record arrives, so the choice's read fails.
    answers["SGETAL"] = {};
    restart();
    // With nothing chosen, the press chooses focuser 1, and that choice fails.
    click(FormMain->ButtonDetailsMRV);
    EXPECT_FALSE(FormMRV->isVisible());
    EXPECT_EQ(writes1, kOneRead); // the failed choice ended the click before the showing
    EXPECT_EQ(platform::errorReport::messages(), QStringList{kNotANumber});

    // On a second press focuser 1 is already chosen, so only the showing reads, and the window
    // shows even though that read fails again.
    restart();
    click(FormMain->ButtonDetailsMRV);
    EXPECT_TRUE(FormMRV->isVisible());
    EXPECT_EQ(writes1, kOneRead);
    EXPECT_EQ(platform::errorReport::messages(), QStringList{kNotANumber});
}

// ---- Save values and Reset all -------------------------------------------------------

struct SaveCase {
    const char* name;
    int speedItem;  // -1: a typed text
    // sign is the box's tick, and signEnabled whether the box is enabled.
    bool rotation, halfSteps, sign, signEnabled;
    // Texts put into the three edits.
    QString maxPosition, coefficient, threshold;
    // Expected writes on focuser 1.
    QStringList writes;
    // Expected log lines; every save in this list ends with one empty line.
    QStringList log;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class Save : public MrvForm, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Save, WritesEachSettingWithItsWaits)
{
    const SaveCase& c = GetParam();
    // Focuser 1 is chosen; its read filled the controls, which the case then overwrites.
    choose(1);
    if (c.speedItem >= 0)
        FormMRV->ComboBoxSpeed->setCurrentIndex(c.speedItem);
    else
        FormMRV->ComboBoxSpeed->setEditText("Fast");
    FormMRV->CheckBoxRotation->setChecked(c.rotation);
    FormMRV->CheckBoxHalfStep->setChecked(c.halfSteps);
    FormMRV->CheckBoxSignCoeff->setChecked(c.sign);
    // The sign command is still written with the box disabled.
    FormMRV->CheckBoxSignCoeff->setEnabled(c.signEnabled);
    FormMRV->EditMaxPosition->setText(c.maxPosition);
    FormMRV->EditCompCoef->setText(c.coefficient);
    FormMRV->EditCompThreshold->setText(c.threshold);
    // A programmatic click on the save button.
    click(FormMRV->Button_Send);
    EXPECT_EQ(writes1, c.writes);
    EXPECT_EQ(logSinceMark(), c.log);
    // Always 1200 ms, whatever is refused: speed and rotation at 0, then one command every 200 ms
    // up to 1000, and a last wait to 1200.
    EXPECT_EQ(elapsed(), 1200);
}

// Speed items 0 to 2 give "SMO002" to "SMO004". Rotation ticked gives "SMROTT", else "SMROTH";
// half steps give "SMSTPD", else "SMSTPF". The maximum is zero-padded to five digits ("100" gives
// "M00100"), coefficient and threshold to three ("10" gives "FLA010", "5" gives "SMA005"), and an
// empty edit counts as 0. A text that is too long is refused with its log line while its slot's
// time still passes, so "FLA010" stays at 600 after a refused maximum.
INSTANTIATE_TEST_SUITE_P(
    MrvForm, Save,
    ::testing::Values(
        SaveCase{"AllSettings",
                 0, true, false, true, true,
                 "100", "10", "5",
                 {"0 SMO002", "0 SMROTT", "200 SMSTPF", "400 M00100", "600 FLA010", "800 FZAXX1", "1000 SMA005"},
                 {""}},
        SaveCase{"SlowestWithOtherBoxes",
                 2, false, true, false, true,
                 "65535", "999", "999",
                 {"0 SMO004", "0 SMROTH", "200 SMSTPD", "400 M65535", "600 FLA999", "800 FZAXX0", "1000 SMA999"},
                 {""}},
        SaveCase{"SixDigitMaximumIsRefusedAndTheRestWritten",
                 1, false, false, false, true,
                 "123456", "10", "5",
                 {"0 SMO003", "0 SMROTH", "200 SMSTPF", "600 FLA010", "800 FZAXX0", "1000 SMA005"},
                 {"Please use 5 digit number. 100 = 00100,..", ""}},
        SaveCase{"LongCoefficientAndThresholdAreRefused",
                 0, false, false, false, true,
                 "1", "1000", "abcd",
                 {"0 SMO002", "0 SMROTH", "200 SMSTPF", "400 M00001", "800 FZAXX0"},
                 {"Please use 3 digit number. 10 = 010,..", "Please use 3 digit number. 10 = 010,..", ""}},
        SaveCase{"EmptyBoxesAreZeros",
                 0, false, false, false, true,
                 "", "", "",
                 {"0 SMO002", "0 SMROTH", "200 SMSTPF", "400 M00000", "600 FLA000", "800 FZAXX0", "1000 SMA000"},
                 {""}},
        SaveCase{"TypedSpeedWritesNoSpeedAndDisabledSignStillWritten",
                 -1, false, false, true, false,
                 "100", "10", "5",
                 {"0 SMROTH", "200 SMSTPF", "400 M00100", "600 FLA010", "800 FZAXX1", "1000 SMA005"},
                 {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MrvForm, SaveWritesNothingWithoutAnOpenFocuserAndAFailedWriteEndsIt)
{
    // With no focuser, nothing is written and only the empty closing line is logged.
    choose(0);
    click(FormMRV->Button_Send);
    EXPECT_TRUE(writes1.isEmpty());
    EXPECT_EQ(logSinceMark(), QStringList{""});

    choose(2);
    // Focuser 2 is chosen and then its port closed: the save logs the same line and takes no time.
    FormMain->ComPortMRV2->close();
    restart();
    click(FormMRV->Button_Send);
    EXPECT_EQ(logSinceMark(), QStringList{""});
    EXPECT_EQ(elapsed(), 0);

    choose(1);
    // Every write on focuser 1 now fails.
    f1->failure = "Input/output error";
    click(FormMRV->Button_Send);
    // The failed write ends the save before its closing log line.
    EXPECT_TRUE(logSinceMark().isEmpty());
    // The failure's message reaches the error report once.
    EXPECT_EQ(platform::errorReport::messages(), QStringList{"Input/output error"});
}

// Text the focuser sends during a save is dropped by the save's last read: it reaches
// neither the main window's values nor its log. The same text after the save does land,
// so the fragments are ones the receive handling would take.
struct StrayCase {
    const char* name;
    int focuser;
    // Text the focuser sends of its own accord.
    QByteArray text;
    int arrivesAtMs;  // from the start of the save, which lasts 1200 ms
    bool position;    // the text is a position, else a temperature
};
void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class SaveWithStrayText : public MrvForm, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(SaveWithStrayText, IsDroppedByTheLastRead)
{
    const StrayCase& c = GetParam();
    choose(c.focuser);
    // The main-window label that the text would change.
    QLabel* label = c.position ? (c.focuser == 1 ? FormMain->LabelMRVPositionValue : FormMain->LabelMRV2PositionValue)
                               : (c.focuser == 1 ? FormMain->LabelMRVTempValue : FormMain->LabelMRV2TempValue);
    // Read afresh on each call, so later calls see any update.
    const auto value = [&] {
        return c.focuser == 1 ? (c.position ? DeviceValues.MRVPosition : DeviceValues.MRVTemp)
                              : (c.position ? DeviceValues.MRV2Position : DeviceValues.MRV2Temp);
    };
    const double valueBefore = value();
    const QString labelBefore = label->text();

    // Queued to arrive that many ms after now, inside the save.
    device(c.focuser).push(c.text, c.arrivesAtMs);
    click(FormMRV->Button_Send);
    EXPECT_EQ(elapsed(), 1200);
    // Gives the main window's receive handling time to act on anything left over.
    clock->advance(500);
    // Neither the value nor the label moved: the save's last read took the stray text.
    EXPECT_EQ(value(), valueBefore);
    EXPECT_EQ(label->text(), labelBefore);
    // Only the save's own empty closing line is logged.
    EXPECT_EQ(logSinceMark(), QStringList{""});

    // The same text again, now with no save running.
    device(c.focuser).push(c.text);
    clock->advance(100);
    // "P=09999" gives the position 9999, and "T=12.5" gives the temperature 12.5.
    EXPECT_EQ(value(), c.position ? 9999 : 12.5);
    EXPECT_NE(label->text(), labelBefore);
}

// Early and late arrivals on both focusers, so the text is dropped wherever in the save it lands.
INSTANTIATE_TEST_SUITE_P(
    MrvForm, SaveWithStrayText,
    ::testing::Values(StrayCase{"Focuser1PositionEarly", 1, "P=09999\n", 100, true},
                      StrayCase{"Focuser1TemperatureLate", 1, "T=12.5\n", 1100, false},
                      StrayCase{"Focuser2PositionLate", 2, "P=09999\n", 1100, true},
                      StrayCase{"Focuser2TemperatureEarly", 2, "T=12.5\n", 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The window opens on the maximum position and the Tab key walks the controls in the
// dialog's own order; of the two focuser buttons only the chosen one is a stop, as in any
// radio group, also when a Details button made the choice.
TEST_F(MrvForm, TabWalksTheControlsInTheirOrderFromTheMaximumPosition)
{
    answers["SGETAL"] = {{30, "G=1:1:4:010:005:1321:01000\n"}}; // the sign box enabled
    const auto focused = [] {
        QWidget* w = QApplication::focusWidget();
        // An editable box's own line edit stands for the box.
        return w && qobject_cast<QComboBox*>(w->parentWidget()) ? w->parentWidget() : w;
    };
    // Opened by focuser 1's button, then switched by focuser 2's.
    const std::pair<QPushButton*, QRadioButton*> steps[]{{FormMain->ButtonDetailsMRV, FormMRV->RadioButtonFocuser1},
                                                         {FormMain->ButtonDetailsMRV2, FormMRV->RadioButtonFocuser2}};
    // First focuser 1's Details button opens the window, then focuser 2's switches it.
    for (const auto& [details, chosen] : steps) {
        SCOPED_TRACE(chosen->text().toStdString());
        click(details);
        ASSERT_TRUE(FormMRV->isVisible());
        // The window must be active for focus and Tab to reach its controls.
        FormMRV->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FormMRV));
        // The window opens with the maximum position focused.
        EXPECT_EQ(focused(), FormMRV->EditMaxPosition);
        // The cycle ends back on the maximum position, and only the chosen focuser's button is a
        // stop.
        const QList<QWidget*> order{
            FormMRV->EditMaxPosition,  FormMRV->Button_Send,      FormMRV->Button_Reset,
            FormMRV->ComboBoxSpeed,    FormMRV->CheckBoxHalfStep, FormMRV->CheckBoxRotation,
            FormMRV->ButtonMoveIn,     FormMRV->ButtonMoveOut,    FormMRV->Button_Getvalues,
            FormMRV->EditCompCoef,     FormMRV->EditCompThreshold, FormMRV->ButtonTempComp,
            FormMRV->CheckBoxSignCoeff, FormMRV->ComboMove,       chosen,
            FormMRV->EditMaxPosition};
        // order[0] is the start, so each Tab is checked against the next entry.
        for (int i = 1; i < order.size(); ++i) {
            SCOPED_TRACE(i);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(focused(), order[i]);
        }
    }
    // With firmware 1321 neither the choices nor the reads report anything.
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

TEST_F(MrvForm, EnterOnAFieldSavesAndOnAButtonClicksIt)
{
    choose(1);
    // Enter in the maximum position saves all seven commands.
    QTest::keyClick(FormMRV->EditMaxPosition, Qt::Key_Return);
    EXPECT_EQ(writes1.size(), 7);
    EXPECT_EQ(writes1.first(), "0 SMO004"); // the speed read by the choice
    restart();
    // Enter in the move list's editor also saves rather than moving.
    QTest::keyClick(FormMRV->ComboMove->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(writes1.size(), 7);
    // The list still has its five items.
    EXPECT_EQ(FormMRV->ComboMove->count(), 5); // nothing was added to the list
    restart();
    // On a focused button Return clicks it: the reset, then a read at 200 and 400.
    QTest::keyClick(FormMRV->Button_Reset, Qt::Key_Return);
    EXPECT_EQ(writes1, (QStringList{"0 SEERAZ", "200 FTAXXA", "400 SGETAL"}));
}

// A speed typed into the box counts as the item it names, whether the save comes from Enter
// in the box or from a click on the button (which ends the editing first); any other text
// writes no speed command.
TEST_F(MrvForm, TypedSpeedIsTheItemItNamesForEnterAndForAClick)
{
    // Opening through Details chooses focuser 1 and reads "UltraSlow" from kRecord.
    click(FormMain->ButtonDetailsMRV);
    FormMRV->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormMRV));
    // The box shows "UltraSlow" before each text is typed.
    const std::pair<const char*, const char*> cases[]{
        {"Slow", "0 SMO003"}, {"average", "0 SMO002"}, {"UltraSlow", "0 SMO004"}, {"Fast", "0 SMROTT"}};
    for (bool enter : {true, false}) {
        for (const auto& [typed, first] : cases) {
            SCOPED_TRACE(std::string(typed) + (enter ? " Enter" : " click"));
            // Back to "UltraSlow", index 2, before every typed text.
            FormMRV->ComboBoxSpeed->setCurrentIndex(2);
            FormMRV->ComboBoxSpeed->setFocus();
            // Select all, so the typed text replaces the item's text.
            FormMRV->ComboBoxSpeed->lineEdit()->selectAll();
            QTest::keyClicks(FormMRV->ComboBoxSpeed->lineEdit(), typed);
            // Restarted after typing, so the typing itself is not counted.
            restart();
            if (enter)
                QTest::keyClick(FormMRV->ComboBoxSpeed->lineEdit(), Qt::Key_Return);
            else
                QTest::mouseClick(FormMRV->Button_Send, Qt::LeftButton);
            ASSERT_FALSE(writes1.isEmpty());
            // The match ignores case, so "average" saves as "SMO002"; "Fast" writes no speed, so
            // the rotation command comes first.
            EXPECT_EQ(writes1.first(), first);
        }
    }
}

// With a list dropped down, Enter picks the highlighted item and saves nothing; the next
// Enter in the box saves with it.
TEST_F(MrvForm, EnterInAnOpenListPicksTheItem)
{
    click(FormMain->ButtonDetailsMRV);
    // The window must be active so the popup and the keys reach it.
    FormMRV->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormMRV));
    // Each box paired with the item index to reach with the arrows.
    const std::pair<QComboBox*, int> boxes[]{{FormMRV->ComboBoxSpeed, 1}, {FormMRV->ComboMove, 2}};
    for (const auto& [box, item] : boxes) {
        SCOPED_TRACE(box->itemText(item).toStdString());
        box->setFocus();
        // Starting from item 0, the Down presses land on the given index.
        box->setCurrentIndex(0);
        box->showPopup();
        // The dropped-down list that takes the keys.
        QWidget* list = QApplication::activePopupWidget();
        ASSERT_NE(list, nullptr);
        restart();
        for (int i = 0; i < item; ++i)
            QTest::keyClick(list->focusWidget(), Qt::Key_Down);
        QTest::keyClick(list->focusWidget(), Qt::Key_Return);
        // Return in the open list only picks the item; nothing is saved.
        EXPECT_TRUE(writes1.isEmpty());
        EXPECT_EQ(box->currentText(), box->itemText(item));
        // Picking the item closes the list.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    restart();
    // Enter in the move list's editor now saves, with the speed picked above (item 1) sent as
    // "SMO003".
    QTest::keyClick(FormMRV->ComboMove->lineEdit(), Qt::Key_Return);
    ASSERT_FALSE(writes1.isEmpty());
    EXPECT_EQ(writes1.first(), "0 SMO003");
}

// What the keyboard types into a list box is what the program uses: no completion turns a
// typed "1" into the item "10", an "S" into "Slow" or a "1" into the aggressivity item "1".
struct TypedCase {
    const char* name;
    // Returns the box at run time, since the windows do not exist yet when the cases are built.
    QComboBox* (*box)();
    // Keys typed into the emptied box.
    const char* keys;
    QAbstractButton* (*press)(); // nullptr: nothing pressed
    const char* written;         // the first command focuser 1 receives after the press
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class Typed : public MrvForm, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(Typed, TheTypedTextIsUsedAsTyped)
{
    const TypedCase& c = GetParam();
    choose(1);
    // Both dialogs are shown, since the aggressivity list sits in the dew-heater dialog.
    FormMRV->show();
    FormKVR->show();
    QComboBox* box = c.box();
    // The box's own window must be active for the typed keys to reach it.
    box->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box->window()));
    box->setFocus();
    // Emptied first, so the keys make up the whole text.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), c.keys);
    // No completion: the text is exactly the keys.
    EXPECT_EQ(box->currentText(), c.keys);
    if (!c.press) {
        // Without a press the case ends here: typing "1" into the aggressivity list selects no
        // item, though an item "1" exists.
        EXPECT_EQ(box->currentIndex(), -1);
        return;
    }
    restart();
    QTest::mouseClick(c.press(), Qt::LeftButton);
    ASSERT_FALSE(writes1.isEmpty());
    // The time prefix is cut off; "1" is sent zero-padded as "I00001".
    EXPECT_EQ(writes1.first().section(QLatin1Char(' '), 1), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    MrvForm, Typed,
    ::testing::Values(
        TypedCase{"OneStep", [] { return FormMRV->ComboMove; }, "1",
                  [] { return static_cast<QAbstractButton*>(FormMRV->ButtonMoveIn); }, "I00001"},
        TypedCase{"TenSteps", [] { return FormMRV->ComboMove; }, "10",
                  [] { return static_cast<QAbstractButton*>(FormMRV->ButtonMoveIn); }, "I00010"},
        TypedCase{"SpeedLetterSendsNoSpeed", [] { return FormMRV->ComboBoxSpeed; }, "S",
                  [] { return static_cast<QAbstractButton*>(FormMRV->Button_Send); }, "SMROTT"},
        TypedCase{"AggressivityStaysTyped", [] { return static_cast<QComboBox*>(FormKVR->ComboBoxAggressivity); },
                  "1", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MrvForm, ResetWritesThenReadsAgain)
{
    // With no focuser chosen, the reset writes nothing and reports nothing.
    choose(0);
    click(FormMRV->Button_Reset);
    EXPECT_TRUE(writes1.isEmpty() && writes2.isEmpty());
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());

    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        choose(number);
        click(FormMRV->Button_Reset);
        // The reset, then a read: the sign query at 200 and the settings query at 400.
        EXPECT_EQ(writes(number), (QStringList{"0 SEERAZ", "200 FTAXXA", "400 SGETAL"}));
        // The read after the reset filled in the firmware from kRecord.
        EXPECT_EQ(FormMRV->LabelFirmwareValue->text(), "1320");
    }
}

// ---- Failures with the port closed ---------------------------------------------------

struct ClosedCase {
    const char* name;
    int focuser;
    // The handler is run directly, regardless of whether its button is enabled.
    void (TFormMRV::*operation)();
    QStringList log;  // "{P}" stands for the port word, "{E}" for the failure's message
    // Expected error-report message; empty for none.
    QString error;
};
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedPort : public MrvForm, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedPort, LogsEachFailureAsWritten)
{
    const ClosedCase& c = GetParam();
    choose(c.focuser);
    (c.focuser == 1 ? FormMain->ComPortMRV : FormMain->ComPortMRV2)->close();
    restart();
    // Run under platform::guarded, so a failure lands in the error report.
    platform::guarded([&] { (FormMRV->*c.operation)(); });
    QStringList log = c.log;
    // The closed fake port's message.
    log.replaceInStrings("{E}", "Port not open");
    EXPECT_EQ(logSinceMark(), log);
    EXPECT_EQ(platform::errorReport::messages(), c.error.isEmpty() ? QStringList{} : QStringList{c.error});
    // Every operation except the compensation switch ends with the move buttons enabled.
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled() || c.operation == &TFormMRV::ButtonTempCompClick);
}

// A failed move write is followed by four failed reads; the fourth in a row ends the wait with the
// context's give-up line.
QStringList moveFailures(const QString& write, const QString& read, const QString& context)
{
    return {write + "{E}", read + "{E}", read + "{E}", read + "{E}", read + "{E}",
            context + ": wait for the end of the move given up after 4 failed reads in a row"};
}

// Focuser 1's read logs its sign query and one failure per command; focuser 2's read logs one
// failure and ends. The reset logs its own failure and then reads. Move and compensation failures
// put nothing into the error report. The texts are exactly as the dialog writes them, accents or
// not.
INSTANTIATE_TEST_SUITE_P(
    MrvForm, ClosedPort,
    ::testing::Values(
        ClosedCase{"ReadFocuser1",
                   1,
                   &TFormMRV::Button_GetvaluesClick,
                   {"MRVForm tx: FTAXXA", "Erreur écriture ComPortMRV [GetValues FTAXXA] :{E}",
                    "Erreur écriture ComPortMRV [GetValues SGETAL] :{E}"},
                   kNotANumber},
        ClosedCase{"ReadFocuser2",
                   2,
                   &TFormMRV::Button_GetvaluesClick,
                   {"Erreur écriture ComPortMRV2 [GetValues] :{E}"},
                   kNotANumber},
        ClosedCase{"ResetFocuser1",
                   1,
                   &TFormMRV::Button_ResetClick,
                   {"Erreur écriture ComPortMRV SEERAZ :{E}", "MRVForm tx: FTAXXA",
                    "Erreur écriture ComPortMRV [GetValues FTAXXA] :{E}",
                    "Erreur écriture ComPortMRV [GetValues SGETAL] :{E}"},
                   kNotANumber},
        ClosedCase{"ResetFocuser2",
                   2,
                   &TFormMRV::Button_ResetClick,
                   {"Erreur écriture ComPortMRV2 SEERAZ :{E}", "Erreur écriture ComPortMRV2 [GetValues] :{E}"},
                   kNotANumber},
        ClosedCase{"MoveInFocuser1", 1, &TFormMRV::ButtonMoveInClick,
                   moveFailures("Erreur écriture ComPortMRV MoveIn :", "Erreur lecture ComPortMRV MoveIn :",
                                "ComPortMRV MoveIn"),
                   {}},
        ClosedCase{"MoveOutFocuser1", 1, &TFormMRV::ButtonMoveOutClick,
                   moveFailures("Erreur ecriture ComPortMRV MoveOut :", "Erreur lecture ComPortMRV MoveOut :",
                                "ComPortMRV MoveOut"),
                   {}},
        ClosedCase{"MoveInFocuser2", 2, &TFormMRV::ButtonMoveInClick,
                   moveFailures("Erreur écriture ComPortMRV2 MoveIn :", "Erreur lecture ComPortMRV2 MoveIn :",
                                "ComPortMRV2 MoveIn"),
                   {}},
        ClosedCase{"MoveOutFocuser2", 2, &TFormMRV::ButtonMoveOutClick,
                   moveFailures("Erreur ecriture ComPortMRV2 MoveOut :", "Erreur lecture ComPortMRV2 MoveOut :",
                                "ComPortMRV2 MoveOut"),
                   {}},
        ClosedCase{"TempCompOnFocuser1", 1, &TFormMRV::ButtonTempCompClick,
                   {"Erreur ecriture ComPortMRV FAMode :{E}"}, {}},
        ClosedCase{"TempCompOnFocuser2", 2, &TFormMRV::ButtonTempCompClick,
                   {"Erreur ecriture ComPortMRV2 FAMode :{E}"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MrvForm, CompensationOffWithThePortClosedLogsItsOwnSpelling)
{
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        choose(number);
        // Compensation is switched on while the port is still open.
        click(FormMRV->ButtonTempComp);
        (number == 1 ? FormMain->ComPortMRV : FormMain->ComPortMRV2)->close();
        restart();
        // Switching off on the closed port.
        click(FormMRV->ButtonTempComp);
        // Each focuser logs the off command in its own spelling.
        EXPECT_EQ(logSinceMark(), QStringList{number == 1 ? "Erreur ecriture ComPortMRV FMMode :Port not open"
                                                          : "Erreur ecriture ComPortMRV2 FMmode :Port not open"});
        // The button and the flag go back to off although the write failed.
        EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Start t° comp");
        EXPECT_FALSE(number == 1 ? FormMRV->TempCompOn1 : FormMRV->TempCompOn2);
    }
}

// ---- Moves ---------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    int focuser;
    // The text put into the move list.
    QString steps;
    // True for the in button, false for the out button.
    bool in;
    QString command;  // empty: nothing written
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Move : public MrvForm, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Move, WritesTheStepsAndWaitsForTheStar)
{
    const MoveCase& c = GetParam();
    choose(c.focuser);
    // Preset labels, to see which one the move changes.
    FormMain->LabelMRVPositionValue->setText("1234");
    FormMain->LabelMRV2PositionValue->setText("4321");
    // The text is used as typed, not looked up as a list item.
    FormMRV->ComboMove->setEditText(c.steps);
    click(c.in ? FormMRV->ButtonMoveIn : FormMRV->ButtonMoveOut);

    if (c.command.isEmpty()) {
        EXPECT_TRUE(writes1.isEmpty() && writes2.isEmpty());
        EXPECT_EQ(elapsed(), 0);
        EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), "1234");
        EXPECT_EQ(FormMain->LabelMRV2PositionValue->text(), "4321");
    } else {
        EXPECT_EQ(writes(c.focuser), QStringList{"0 " + c.command});
        EXPECT_EQ(elapsed(), 1000); // the "*" at 700 ms is seen by the read at 1 s
        // After the move, the chosen focuser's position label reads "moving".
        EXPECT_EQ((c.focuser == 1 ? FormMain->LabelMRVPositionValue : FormMain->LabelMRV2PositionValue)->text(),
                  "moving");
        EXPECT_EQ((c.focuser == 1 ? FormMain->LabelMRV2PositionValue : FormMain->LabelMRVPositionValue)->text(),
                  c.focuser == 1 ? "4321" : "1234");
    }
    // The move buttons are enabled again when the move ends.
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(FormMRV->ButtonMoveOut->isEnabled());
    // A move that completes logs nothing.
    EXPECT_TRUE(logSinceMark().isEmpty());
}

// The steps text is left-padded with zeros to five characters and sent after 'I' or 'O': "10"
// gives "O00010", " " gives "I0000 " and "12x" gives "I0012x". A longer text such as "123456" goes
// whole. With no focuser chosen, nothing is written.
INSTANTIATE_TEST_SUITE_P(MrvForm, Move,
                         ::testing::Values(MoveCase{"TenThousandIn", 1, "10000", true, "I10000"},
                                           MoveCase{"TenOut", 1, "10", false, "O00010"},
                                           MoveCase{"BlankItemIn", 2, " ", true, "I0000 "},
                                           MoveCase{"EmptyOut", 2, "", false, "O00000"},
                                           MoveCase{"TextSentUnchanged", 1, "12x", true, "I0012x"},
                                           MoveCase{"LongTextSentWhole", 1, "123456", false, "O123456"},
                                           MoveCase{"NoneSelectedWritesNothing", 0, "100", true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MrvForm, StarWithOtherTextEndsTheWaitAndTheTextIsDropped)
{
    choose(1);
    // A position that the dropped fragments must not replace.
    DeviceValues.MRVPosition = 777;
    // The "*" arrives inside other text, after a position fragment split over two arrivals.
    answers["O00100"] = {{100, "P=01"}, {600, "234\n*T=1"}};
    FormMRV->ComboMove->setEditText("100");
    click(FormMRV->ButtonMoveOut);
    // The read at 1 s sees the "*" and ends the wait.
    EXPECT_EQ(elapsed(), 1000);
    // The position fragment was not applied.
    EXPECT_EQ(DeviceValues.MRVPosition, 777);
    EXPECT_TRUE(logSinceMark().isEmpty());
    // Nothing of the text is left in the receive buffer either.
    EXPECT_TRUE(DeviceValues.RxBufferMRV.isEmpty());
}

// ---- moveto --------------------------------------------------------------------------

struct MoveToCase {
    const char* name;
    int focuser;
    // The two stored positions and the target.
    qint32 position1, position2, target;
    QString steps;    // ComboMove afterwards ("10" is what it held before)
    int written;      // 0: nothing written
    // Expected command on that focuser.
    QString command;
};
void PrintTo(const MoveToCase& c, std::ostream* os) { *os << c.name; }

class MoveTo : public MrvForm, public ::testing::WithParamInterface<MoveToCase> {};

TEST_P(MoveTo, MeasuresFromTheSelectedFocusersPosition)
{
    const MoveToCase& c = GetParam();
    choose(c.focuser);
    DeviceValues.MRVPosition = c.position1;
    DeviceValues.MRV2Position = c.position2;
    // "10" marks what the move list held before; a refused target leaves it there.
    FormMRV->ComboMove->setEditText("10");
    // Takes the target less the chosen focuser's stored position, puts the distance into the move
    // list and moves.
    FormMRV->moveto(c.target);
    EXPECT_EQ(FormMRV->ComboMove->currentText(), c.steps);
    if (c.written == 0) {
        EXPECT_TRUE(writes1.isEmpty() && writes2.isEmpty());
        EXPECT_EQ(elapsed(), 0);
    } else {
        EXPECT_EQ(writes(c.written), QStringList{"0 " + c.command});
        // 3 - written is the other focuser's number.
        EXPECT_TRUE(writes(3 - c.written).isEmpty());
    }
}

// From 1250, a target of 1000 moves in 250 ("I00250") and 1300 moves out 50; the same position
// writes nothing. Targets of 0, below 0, or 65500 are refused, and 65499 is accepted. Focuser 2
// measures from its own position: 3000 to 2000 is in 1000. With no focuser chosen the distance is
// still put into the list, measured from focuser 1's position, but nothing is written.
INSTANTIATE_TEST_SUITE_P(
    MrvForm, MoveTo,
    ::testing::Values(MoveToCase{"InwardFromAbove", 1, 1250, 0, 1000, "250", 1, "I00250"},
                      MoveToCase{"OutwardFromBelow", 1, 1250, 0, 1300, "50", 1, "O00050"},
                      MoveToCase{"SamePositionDoesNothing", 1, 1250, 0, 1250, "10", 0, ""},
                      MoveToCase{"ZeroIsRefused", 1, 1250, 0, 0, "10", 0, ""},
                      MoveToCase{"NegativeIsRefused", 1, 1250, 0, -5, "10", 0, ""},
                      MoveToCase{"TopIsRefused", 1, 1250, 0, 65500, "10", 0, ""},
                      MoveToCase{"HighestAccepted", 1, 0, 0, 65499, "65499", 1, "O65499"},
                      MoveToCase{"Focuser2FromItsOwnPosition", 2, 1250, 3000, 2000, "1000", 2, "I01000"},
                      MoveToCase{"Focuser2AtTargetDoesNothing", 2, 1250, 2000, 2000, "10", 0, ""},
                      MoveToCase{"NoneSelectedFromFocuser1WritesNothing", 0, 1250, 3000, 1000, "250", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Temperature compensation --------------------------------------------------------

TEST_F(MrvForm, CompensationSwitchesTheChosenFocuserOnlyAndMovesStillEndEnabled)
{
    choose(2);
    // Focuser 1's label, which focuser 2's switch must not touch.
    FormMain->LabelTempComp->setText("untouched");
    click(FormMRV->ButtonTempComp);
    // Switching on writes "FAMODE", followed by a 200 ms wait.
    EXPECT_EQ(writes2, QStringList{"0 FAMODE"});
    EXPECT_EQ(elapsed(), 200);
    // Focuser 2's own label shows that compensation is active.
    EXPECT_EQ(FormMain->LabelTempComp2->text(), "Temp comp activated");
    EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Stop t° comp");
    // Compensation on disables the move buttons.
    EXPECT_FALSE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_FALSE(FormMRV->ButtonMoveOut->isEnabled());
    EXPECT_TRUE(FormMRV->TempCompOn2);
    EXPECT_FALSE(FormMRV->TempCompOn1);
    EXPECT_EQ(FormMain->LabelTempComp->text(), "untouched");
    EXPECT_TRUE(writes1.isEmpty());

    // A move driven from code while compensation is on is made and ends with the buttons enabled.
    restart();
    // Called directly, since the button is disabled.
    FormMRV->ComboMove->setEditText("10");
    FormMRV->ButtonMoveInClick();
    EXPECT_EQ(writes2, QStringList{"0 I00010"});
    // The move still ends with the buttons enabled.
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());

    restart();
    click(FormMRV->ButtonTempComp);
    // Switching off writes "FMMODE", also with a 200 ms wait.
    EXPECT_EQ(writes2, QStringList{"0 FMMODE"});
    EXPECT_EQ(elapsed(), 200);
    // The label is emptied and the moves are enabled again.
    EXPECT_TRUE(FormMain->LabelTempComp2->text().isEmpty());
    EXPECT_EQ(FormMRV->ButtonTempComp->text(), "Start t° comp");
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_FALSE(FormMRV->TempCompOn2);

    // A connect clears the flag: the next choice shows it off.
    click(FormMRV->ButtonTempComp);
    EXPECT_TRUE(FormMRV->TempCompOn2);
    // Connecting focuser 2 again clears its flag.
    FormMain->ConnectMRV2("ttyUSB1");
    EXPECT_FALSE(FormMRV->TempCompOn2);
}

// ---- The bound on the wait for the end of a move -------------------------------------

TEST_F(MrvForm, SilentFocuserEndsTheWaitAfterTheBoundAndTheWindowAnswersAgain)
{
    choose(1);
    moveMs = 10'000'000; // never within the bound
    FormMRV->ComboMove->setEditText("100");
    click(FormMRV->ButtonMoveIn);
    // The wait ends exactly at the bound, the 300 s named in the log line.
    EXPECT_EQ(elapsed(), TFormMRV::kMoveWaitLimitMs);
    EXPECT_EQ(logSinceMark(),
              QStringList{"ComPortMRV MoveIn: wait for the end of the move given up, no \"*\" within 300 s"});
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(FormMRV->ButtonMoveOut->isEnabled());
    // The label keeps "moving", since no position came.
    EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), "moving");

    restart();
    // The window answers again: a read writes its two commands.
    click(FormMRV->Button_Getvalues);
    EXPECT_EQ(writes1, kOneRead);
}

TEST_F(MrvForm, FourFailedReadsInARowEndTheWaitAndAGoodReadStartsTheCountAgain)
{
    choose(2);
    moveMs = 10'000'000;
    // Reads at 0.5, 1, 1.5 s fail, 2 s succeeds, then 2.5 to 4 s fail: the fourth in a row ends it.
    const qint64 now = clock->nowMs();
    // Failing from 100 ms on, so the reads at 500, 1000 and 1500 ms fail.
    clock->schedule(now + 100, platform::VirtualClock::Kind::Arrival, [this] { f2->failure = "Input/output error"; });
    // Cleared at 1700, so the read at 2000 succeeds and starts the count again.
    clock->schedule(now + 1700, platform::VirtualClock::Kind::Arrival, [this] { f2->failure.clear(); });
    // Failing again from 2200: the reads from 2500 to 4000 fail, and the fourth ends the wait at
    // 4000.
    clock->schedule(now + 2200, platform::VirtualClock::Kind::Arrival, [this] { f2->failure = "Input/output error"; });
    FormMRV->ComboMove->setEditText("10");
    click(FormMRV->ButtonMoveOut);
    EXPECT_EQ(elapsed(), 4000);
    const QStringList log = logSinceMark();
    // Three failures before the good read and four after it.
    EXPECT_EQ(log.count("Erreur lecture ComPortMRV2 MoveOut :Input/output error"), 7);
    EXPECT_EQ(log.last(), "ComPortMRV2 MoveOut: wait for the end of the move given up after 4 failed reads in a row");
    EXPECT_TRUE(FormMRV->ButtonMoveOut->isEnabled());
    EXPECT_EQ(FormMain->LabelMRV2PositionValue->text(), "moving");
    // Cleared so that nothing after this fails on the port.
    f2->failure.clear();
}

// The move holds the GUI thread; afterwards the ticks come back within one interval.
class MrvTracking : public OrbastelFixture {};

TEST_F(MrvTracking, PollTicksAndDewHeaterFramesResumeWithinOneIntervalAfterAMove)
{
    // These devices are polled: after connecting, the focuser gets a poll write on each tick and
    // the heater a frame request.
    FakeDevice& f = addFocuser("ttyUSB0");
    FakeDevice& k = addDewHeater("ttyUSB1");
    clickConnectAll();
    // Lets polling run for a while before the move.
    clock->advance(2500);
    // The polling responder is kept and wrapped.
    const auto poll = f.respond;
    // Move-in commands are answered with "*" after 5 s; everything else goes to the polling
    // responder.
    f.respond = [poll](const QByteArray& w) -> std::vector<Reply> {
        if (w.startsWith('I'))
            return {{5000, "*"}};
        return poll(w);
    };
    // This focuser does not answer the dialog's reads: the choice ends with an error report.
    platform::guarded([] { FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser1, true); });
    clock->advance(100);
    // Both receive records are emptied, so only what the move and the ticks after it send is
    // counted.
    f.takeReceived();
    k.takeReceived();
    FormMRV->ComboMove->setEditText("1000");
    const qint64 start = clock->nowMs();
    // Called directly; the wait holds the GUI thread for the whole 5 s.
    FormMRV->ButtonMoveInClick();
    // The wait lasted until the "*" arrived.
    EXPECT_EQ(clock->nowMs() - start, 5000);
    // Only the move went to the focuser.
    EXPECT_EQ(texts(f.takeReceived()), QStringList{"I01000"});
    EXPECT_TRUE(k.takeReceived().isEmpty()); // nothing ran during the move
    EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), "moving");

    // The tick missed during the move comes at once, once, and the pace goes on from there.
    clock->settle();
    // One missed tick, sent once.
    EXPECT_EQ(f.takeReceived().size(), 1);
    // The heater's frame request is sent once as well.
    EXPECT_EQ(texts(k.takeReceived()), QStringList{"SGETAL"});
    // One interval later: one more poll and no heater request.
    clock->advance(1000);
    EXPECT_EQ(f.takeReceived().size(), 1);
    EXPECT_TRUE(k.takeReceived().isEmpty());
    // The poll reply puts a position back into the label.
    EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), "1234");
}
