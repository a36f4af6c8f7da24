// The dew-heater dialog: its controls, the slider rule, the refresh, the three saves and the reset.
#include "MRVManager/KVRForm.h"

#include "MRVManager/MainForm.h"
#include "platform/Wire.h"
#include "platform/Clock.h"
#include "platform/DropDown.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/SpinEdit.h"
#include "platform/Text.h"
#include "protocol/DewHeater.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace dewheater = protocol::dewheater;

// Global handle to the dialog, null until something assigns it; the dialog reaches the main window
// the same way, through the FormMain global.
TFormKVR* FormKVR = nullptr;

namespace {

// Teal is used for group captions, row captions, row units and check-box text; navy is used only
// for the help label.
const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);
// Pixel sizes of the layout's point sizes at 96 dots per inch.
constexpr int k12pt = 16;
// 10 pt × 96 / 72 = 13.3, kept as 13 pixels; 9 pt gives exactly 12 and 12 pt exactly 16.
constexpr int k10pt = 13;
constexpr int k9pt = 12;
constexpr int kSmall = 9;

// The main window's automatic label shows this text after a refresh that finds auto mode, and
// after an outputs save with the box ticked.
const QString kAutoActivated = QStringLiteral("Auto mode activated");
// A plus, seven blanks and the unit: the row's spin edit covers the blanks.
const QString kPlusDegrees = QStringLiteral("+       °C");

// Help texts: each change handler puts its own text in LabelHelp, and the refresh and the three
// saves clear it again.
const QString kHelpCal = QStringLiteral("calibrates temp1, temp2 and Temp ambiante values by adding 0 to 9 °C");
const QString kHelpThr = QStringLiteral(
    "Thresholds are used when Auto mode is enabled. Kavrin keeps : Temp1 + Calibration1 > Dewpoint + Threshold T1 "
    "and same with Temp2");
const QString kHelpAutoOn = QStringLiteral(
    "Automatic mode enabled. Kavrin will try to keep : Temp1 + Calibration T1 > Dewpoint + Threshold T1, same with "
    "Temp2");
const QString kHelpAutoOff = QStringLiteral("Manual mode enabled");
const QString kHelpLinkOn = QStringLiteral(
    "Outputs 2 and 3 are now linked, powering output2 will power output3 automatically and with same value, in both "
    "manual or automatic modes");
const QString kHelpLinkOff = QStringLiteral("Outputs 2 and 3 are now independant");
const QString kHelpAggressivity = QStringLiteral(
    "Aggressivity is used when Auto mode is enabled. It is the increment and decrement values. 1°C means 0 to 100% "
    "in 5 minutes, 2°C in 2.5 mn, 5°C in 1mn and 10% in 30 seconds.");

// Builds a captioned frame at a fixed place with a bold, teal, 12-pixel caption; children inherit
// that font and palette unless they set their own, which plain below does.
QGroupBox* makeGroup(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* group = new QGroupBox(caption, parent);
    group->setGeometry(left, top, width, height);
    QFont f = group->font();
    f.setPixelSize(k9pt);
    f.setBold(true);
    group->setFont(f);
    QPalette p = group->palette();
    p.setColor(QPalette::WindowText, kTeal);
    group->setPalette(p);
    return group;
}

// Controls inside a group take the window's font and colours, not the group caption's:
// every property is set explicitly, since only set properties stop the inheritance.
template <class W>
W* plain(W* w, const QWidget* window)
{
    QFont f = window->font();
    f.setBold(false);
    f.setPointSize(window->font().pointSize());
    w->setFont(f);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, window->palette().color(QPalette::WindowText));
    w->setPalette(p);
    return w;
}

// The window font comes first through plain, then only the size (16 pixels) and the teal text
// colours are changed, for both the caption and the box text roles.
QCheckBox* makeCheckBox(QWidget* group, const QWidget* window, const QString& text, const QRect& place)
{
    auto* box = plain(new QCheckBox(text, group), window);
    box->setGeometry(place);
    // The caption stands to the left of the box.
    box->setLayoutDirection(Qt::RightToLeft);
    QFont f = box->font();
    f.setPixelSize(k12pt);
    box->setFont(f);
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, kTeal);
    p.setColor(QPalette::ButtonText, kTeal);
    box->setPalette(p);
    return box;
}

// Every spin edit is 32 × 22 and placed at left 101 by its caller, which is the position rowUnit
// measures against.
platform::SpinEdit* makeSpinEdit(QWidget* group, const QWidget* window, int left, int top)
{
    auto* spin = plain(new platform::SpinEdit(group), window);
    spin->setGeometry(left, top, 32, 22);
    return spin;
}

// The three Save buttons share one size and left edge and differ only in their top; the change
// handlers enable them, and the refresh and the saves disable them.
QPushButton* makeSave(QWidget* group, const QWidget* window, int top)
{
    return plain(platform::makeButton(group, QStringLiteral("Save"), 32, top, 105, 17), window);
}

// Row caption at the group's left edge, teal and 16 pixels, built with makeLabel's own font rather
// than through plain.
QLabel* rowCaption(QWidget* group, const QString& text, int top)
{
    return platform::makeLabel(group, text, 8, top, kTeal, k12pt);
}

// "+", seven blanks, "°C" with the spin edit (left 101, 32 wide) over the blanks: the
// blanks are widened where the font's are too narrow, so that the unit stays in sight.
QLabel* rowUnit(QWidget* group, int top)
{
    // Placed at left 89, so the '+' stands just before the spin edit that starts at 101.
    QLabel* label = platform::makeLabel(group, kPlusDegrees, 89, top, kTeal, k12pt, true);
    QFont f = label->font();
    // The unit must start one pixel right of the spin edit: 101 + 32 + 1 = 134.
    constexpr int kSpinRight = 101 + 32 + 1;
    // The text after the last blank is the unit alone, so its width can be subtracted from the
    // width of the whole text.
    const QString unit = kPlusDegrees.mid(kPlusDegrees.lastIndexOf(QLatin1Char(' ')) + 1);
    // Computes the unit's left edge for the current font: the label's left edge, plus the whole
    // text's advance, minus the unit's advance.
    const auto unitLeft = [&] {
        const QFontMetrics m(f);
        return 89 + m.horizontalAdvance(kPlusDegrees) - m.horizontalAdvance(unit);
    };
    // Each step adds one more pixel of spacing to every blank. For example, with the unit at 120
    // and seven blanks, spacing 1 moves it to 127 and spacing 2 moves it to 134, where the loop
    // stops. The bound of 40 ends the loop even when 134 is never reached, and the last spacing
    // tried is kept.
    for (int extra = 1; unitLeft() < kSpinRight && extra <= 40; ++extra)
        f.setWordSpacing(extra);
    label->setFont(f);
    // The label's box is fixed at 64 × 20 after the final font is set, whatever spacing the loop
    // chose.
    label->resize(64, 20);
    return label;
}

} // namespace

// The controls are built before the handlers are wired, so filling the drop-down and placing the
// spin edits runs no handler. Wiring also needs every control pointer to exist already.
TFormKVR::TFormKVR(QWidget* parent) : platform::Form(QStringLiteral("Kavrin Manager v0.1"), QSize(281, 388), 8, parent)
{
    setSizeable();
    buildControls();
    wireHandlers();
    // The first calibration spin edit has the focus when the dialog opens.
    SpinEditCalT1->setFocus();
}

void TFormKVR::buildControls()
{
    // Within a group the unit labels come first, so that the spin edits lie over their blanks.
    GroupBoxCalibration = makeGroup(this, QStringLiteral("Calibration"), 0, -1, 161, 114);
    // Row tops are 16, 40/41 and 64/65. Each spin edit sits one pixel above its unit label, so its
    // box covers the label's blanks.
    LabelCalTemp1 = rowCaption(GroupBoxCalibration, QStringLiteral("Temp 1"), 16);
    LabelCalTemp2 = rowCaption(GroupBoxCalibration, QStringLiteral("Temp 2"), 41);
    LabelTempAmb = rowCaption(GroupBoxCalibration, QStringLiteral("T. ambiant"), 65);
    LabelCalTemp1Value = rowUnit(GroupBoxCalibration, 16);
    LabelCalTemp2Value = rowUnit(GroupBoxCalibration, 40);
    LabelCalTempAmbValue = rowUnit(GroupBoxCalibration, 64);
    SpinEditCalT1 = makeSpinEdit(GroupBoxCalibration, this, 101, 15);
    SpinEditCalT2 = makeSpinEdit(GroupBoxCalibration, this, 101, 39);
    SpinEditCalTa = makeSpinEdit(GroupBoxCalibration, this, 101, 63);
    ButtonSaveCalValues = makeSave(GroupBoxCalibration, this, 91);

    // This group starts at 113, which is the calibration group's bottom (−1 + 114), so the frames
    // share a line; the outputs group does the same at 200 (113 + 88 = 201).
    GroupBoxThresholds = makeGroup(this, QStringLiteral("Thresholds"), 0, 113, 161, 88);
    Label5 = rowCaption(GroupBoxThresholds, QStringLiteral("Temp 1"), 16);
    Label4 = rowCaption(GroupBoxThresholds, QStringLiteral("Temp 2"), 41);
    Label2 = rowUnit(GroupBoxThresholds, 16);
    Label1 = rowUnit(GroupBoxThresholds, 40);
    SpinEditThr1 = makeSpinEdit(GroupBoxThresholds, this, 101, 15);
    SpinEditThr2 = makeSpinEdit(GroupBoxThresholds, this, 101, 39);
    ButtonSaveThrValues = makeSave(GroupBoxThresholds, this, 65);

    GroupBoxOutputs = makeGroup(this, QStringLiteral("Outputs"), 0, 200, 161, 105);
    CheckBoxAuto = makeCheckBox(GroupBoxOutputs, this, QStringLiteral("Auto mode"), QRect(6, 16, 144, 17));
    LabelAggressivity = platform::makeLabel(GroupBoxOutputs, QStringLiteral("Aggressivity"), 8, 36, kTeal, k12pt);
    // The items are the protocol's aggressivity steps in their order, so a list index is what
    // aggressivityItem returns for select and what aggressivityItemCommand takes back.
    QStringList steps;
    for (std::string_view step : dewheater::kAggressivitySteps)
        steps << fromWire(step);
    // plain gives the drop-down the window's unbolded font instead of the group's caption font.
    ComboBoxAggressivity = plain(new platform::DropDown(steps, GroupBoxOutputs), this);
    ComboBoxAggressivity->setGeometry(112, 36, 41, 21);
    CheckBoxLinkOuts = makeCheckBox(GroupBoxOutputs, this, QStringLiteral("Link Out2 - Out3"), QRect(5, 59, 145, 20));
    ButtonSaveOutValues = makeSave(GroupBoxOutputs, this, 83);

    ButtonReadValues = platform::makeButton(this, QStringLiteral("REFRESH"), 0, 308, 113, 17);
    // REFRESH is bolded through its own copy of the font; it sits outside any group, so it needs
    // no plain.
    QFont bold = ButtonReadValues->font();
    bold.setBold(true);
    ButtonReadValues->setFont(bold);
    ButtonReset = platform::makeButton(this, QStringLiteral("Reset All"), 112, 308, 49, 17);

    // The help label sits right of the groups and wraps within a fixed 97 × 177 box. Its first
    // text asks for a refresh, since no controller values are shown until one runs.
    LabelHelp = platform::makeLabel(this, QStringLiteral("Click REFRESH button to read Kavrin settings"), 168, 125, kNavy);
    LabelHelp->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelHelp->setWordWrap(true);
    LabelHelp->setFixedSize(97, 177);

    // Firmware caption and value use 10 pt; the value stays "..." until the first refresh.
    LabelFirmware = platform::makeLabel(this, QStringLiteral("Firmware v."), 161, 345, QColor(), k10pt);
    LabelFirmwareValue = platform::makeLabel(this, QStringLiteral("..."), 234, 345, QColor(), k10pt);
    LabelLegals1 = platform::makeLabel(this, QStringLiteral("Orbastel, free software"), 3, 331, QColor(), kSmall);
    LabelLegals2 = platform::makeLabel(this, QStringLiteral("without any warranty"), 3, 347, QColor(), kSmall);
}

void TFormKVR::wireHandlers()
{
    using platform::wire;
    // The three calibration spin edits share one handler, so a change in any of them enables the
    // single calibration Save.
    for (platform::SpinEdit* s : {SpinEditCalT1, SpinEditCalT2, SpinEditCalTa})
        wire(s, &platform::SpinEdit::changed, this, [this] { SpinEditCalClick(); });
    // The two threshold spin edits likewise share one handler and one Save.
    for (platform::SpinEdit* s : {SpinEditThr1, SpinEditThr2})
        wire(s, &platform::SpinEdit::changed, this, [this] { SpinEditThr1Exit(); });
    // toggled: the state changed, by the user or from code.
    wire(CheckBoxAuto, &QCheckBox::toggled, this, [this] { CheckBoxAutoClick(); });
    wire(CheckBoxLinkOuts, &QCheckBox::toggled, this, [this] { CheckBoxLinkOutsClick(); });
    // Changing the aggressivity, like either check box, enables the outputs Save.
    wire(ComboBoxAggressivity, &platform::DropDown::changed, this, [this] { ComboBoxAggressivityChange(); });
    wire(ButtonSaveCalValues, &QPushButton::clicked, this, [this] { ButtonSaveCalValuesClick(); });
    wire(ButtonSaveThrValues, &QPushButton::clicked, this, [this] { ButtonSaveThrValuesClick(); });
    wire(ButtonSaveOutValues, &QPushButton::clicked, this, [this] { ButtonSaveOutValuesClick(); });
    wire(ButtonReadValues, &QPushButton::clicked, this, [this] { ButtonReadValuesClick(); });
    wire(ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
}

// ---- Help and change handlers -----------------------------------------------------------

void TFormKVR::SpinEditCalClick()
{
    // Only enables the save and shows help; the values are read from the spin edits when the save
    // runs.
    ButtonSaveCalValues->setEnabled(true);
    LabelHelp->setText(kHelpCal);
}

void TFormKVR::SpinEditThr1Exit()
{
    ButtonSaveThrValues->setEnabled(true);
    LabelHelp->setText(kHelpThr);
}

void TFormKVR::CheckBoxAutoClick()
{
    // Needs FormMain to be set before any handler runs; this includes the refresh, which triggers
    // this handler through setChecked.
    TFormMain& m = *FormMain;
    ButtonSaveOutValues->setEnabled(true);
    // Automatic regulation drives outputs 1 and 2 itself; linked, output 3 follows output 2.
    const bool manual = !CheckBoxAuto->isChecked();
    m.TrackBarKVR1->setEnabled(manual);
    m.TrackBarKVR2->setEnabled(manual);
    // When linked, output 3's slider is locked whatever the mode. When unlinked, it is unlocked in
    // manual mode and left as it is in auto mode.
    if (CheckBoxLinkOuts->isChecked())
        m.TrackBarKVR3->setEnabled(false);
    else if (manual)
        m.TrackBarKVR3->setEnabled(true);
    LabelHelp->setText(manual ? kHelpAutoOff : kHelpAutoOn);
}

void TFormKVR::CheckBoxLinkOutsClick()
{
    ButtonSaveOutValues->setEnabled(true);
    const bool linked = CheckBoxLinkOuts->isChecked();
    // Linking always locks output 3's slider; unlinking unlocks it, even in auto mode.
    FormMain->TrackBarKVR3->setEnabled(!linked);
    LabelHelp->setText(linked ? kHelpLinkOn : kHelpLinkOff);
}

void TFormKVR::ComboBoxAggressivityChange()
{
    ButtonSaveOutValues->setEnabled(true);
    LabelHelp->setText(kHelpAggressivity);
}

// ---- Refresh --------------------------------------------------------------------------

void TFormKVR::ButtonReadValuesClick()
{
    namespace text = platform::text;
    TFormMain& m = *FormMain;
    // Logs the firmware version, the first calibration, the mode and the first threshold as
    // stored, before any control changes.
    m.LogDebug(QStringLiteral("Read values :") + text::integer(m.KVRFirmwareVersion) + QLatin1Char(' ') +
               text::integer(m.CalT1) + QLatin1Char(' ') + text::integer(m.Automode) + QLatin1Char(' ') +
               text::integer(m.ThrT1));

    // Each changed text runs its change handler; the end of the refresh undoes what they did.
    SpinEditCalT1->setValue(m.CalT1);
    SpinEditCalT2->setValue(m.CalT2);
    SpinEditCalTa->setValue(m.CalTA);
    SpinEditThr1->setValue(m.ThrT1);
    SpinEditThr2->setValue(m.ThrT2);

    // Unticked first, so that the box's handler runs for the state it ends in.
    CheckBoxAuto->setChecked(false);
    // Only the value 1 means auto. In auto, all three sliders are locked, and output 3's slider is
    // reopened only when OutsLinked is exactly 0; any other Automode clears the main window's
    // automatic label.
    if (m.Automode == 1) {
        CheckBoxAuto->setChecked(true);
        for (QSlider* s : {m.TrackBarKVR1, m.TrackBarKVR2, m.TrackBarKVR3})
            s->setEnabled(false);
        m.LabelAutomatic->setText(kAutoActivated);
        if (m.OutsLinked == 0)
            m.TrackBarKVR3->setEnabled(true);
    } else {
        m.LabelAutomatic->clear();
    }

    // aggressivityItem turns the stored value into the list index that select shows.
    ComboBoxAggressivity->select(dewheater::aggressivityItem(m.Aggressivity));

    // Same untick-then-tick order as the auto box. The ticking handler already locks output 3, and
    // the explicit lock afterwards does it again.
    CheckBoxLinkOuts->setChecked(false);
    if (m.OutsLinked == 1) {
        CheckBoxLinkOuts->setChecked(true);
        m.TrackBarKVR3->setEnabled(false);
    }

    LabelFirmwareValue->setText(text::integer(m.KVRFirmwareVersion));
    LabelFirmwareValue->adjustSize(); // a longer version is not cut off

    // This runs last, so the Save buttons that the handlers above enabled end up disabled: the
    // shown values are the stored ones, and nothing is pending.
    for (QPushButton* b : {ButtonSaveCalValues, ButtonSaveThrValues, ButtonSaveOutValues})
        b->setEnabled(false);
    LabelHelp->clear();
}

// ---- Saves and reset --------------------------------------------------------------------
// Failures of the port while saving are not caught here: the rest of the save is skipped
// and the failure reaches the default error report.

void TFormKVR::ButtonSaveCalValuesClick()
{
    // The protocol receives the spin edits' texts, not their numeric values, so an emptied box
    // yields a shorter command.
    const QString command = fromWire(dewheater::calibrationCommand(
        toWire(SpinEditCalT1->text()), toWire(SpinEditCalT2->text()), toWire(SpinEditCalTa->text())));
    // The "SCAxyz" word is used only in the log lines of saveSetting.
    saveSetting(ButtonSaveCalValues, QStringLiteral("SCAxyz"), command);
}

void TFormKVR::ButtonSaveThrValuesClick()
{
    const QString command =
        fromWire(dewheater::thresholdCommand(toWire(SpinEditThr1->text()), toWire(SpinEditThr2->text())));
    saveSetting(ButtonSaveThrValues, QStringLiteral("STHRxy"), command);
}

void TFormKVR::saveSetting(QPushButton* save, const QString& form, const QString& command)
{
    TFormMain& m = *FormMain;
    // The button is disabled and the help cleared before the port is checked, so a save while
    // disconnected also ends with Save disabled and nothing written.
    save->setEnabled(false);
    LabelHelp->clear();
    if (!m.ComPortKVR->connected())
        return;
    // An emptied box gives a short command, which the controller would join with the next one.
    if (!dewheater::isWholeCommand(toWire(command))) {
        // The log line carries the command's actual length, the expected kCommandLength and the
        // command itself; nothing is written.
        m.LogDebug(QStringLiteral("KVR cmd ") + form + QStringLiteral(" not sent, ") +
                   QString::number(command.size()) + QStringLiteral(" characters instead of ") +
                   QString::number(dewheater::kCommandLength) + QStringLiteral(" :") + command);
        return;
    }
    m.LogDebug(QStringLiteral("KVR cmd ") + form + QStringLiteral(" :") + command);
    m.ComPortKVR->writeStr(command);
    // Waits kSaveWaitMs for the controller, then reads at most kMaxChunk characters.
    platform::sleepMs(dewheater::kSaveWaitMs);
    m.ComPortKVR->readStr(dewheater::kMaxChunk); // the acknowledgement, dropped
}

void TFormKVR::ButtonSaveOutValuesClick()
{
    TFormMain& m = *FormMain;
    ButtonSaveOutValues->setEnabled(false);
    LabelHelp->clear();
    if (!m.ComPortKVR->connected())
        return;

    // Three commands go out in a fixed order: link, then mode, then aggressivity; each is logged
    // before it is written.
    const QString link = fromWire(CheckBoxLinkOuts->isChecked() ? dewheater::kLinkOn : dewheater::kLinkOff);
    m.LogDebug(QStringLiteral("KVR cmd SLINKx :") + link);
    m.ComPortKVR->writeStr(link);
    // A pause follows the link and the mode writes; the aggressivity write goes straight to the
    // single read at the end.
    platform::sleepMs(dewheater::kSaveWaitMs);

    QString mode;
    if (CheckBoxAuto->isChecked()) {
        mode = fromWire(dewheater::kAutoOn);
        // The main window's automatic label follows the box as soon as the mode is chosen, before
        // the mode command is written.
        m.LabelAutomatic->setText(kAutoActivated);
    } else {
        mode = fromWire(dewheater::kAutoOff);
        m.LabelAutomatic->clear();
    }
    m.LogDebug(QStringLiteral("KVR cmd SAUTOx :") + mode);
    m.ComPortKVR->writeStr(mode);
    platform::sleepMs(dewheater::kSaveWaitMs);

    // No item selected (the user typed instead of choosing): nothing goes on the line.
    const QString aggressivity = fromWire(dewheater::aggressivityItemCommand(ComboBoxAggressivity->currentIndex()));
    m.LogDebug(QStringLiteral("KVR cmd SAGGRx :") + aggressivity);
    if (!aggressivity.isEmpty())
        m.ComPortKVR->writeStr(aggressivity);

    m.ComPortKVR->readStr(dewheater::kMaxChunk); // the acknowledgements so far, dropped
}

void TFormKVR::ButtonResetClick()
{
    TFormMain& m = *FormMain;
    // Not connected: no reset command and no refresh.
    if (!m.ComPortKVR->connected())
        return;
    // Unlike the saves, a port failure here is caught and logged, and the refresh is then skipped.
    try {
        // Sequence: write the reset, apply the save wait, drop the acknowledgement, then apply the
        // extra reset wait before refreshing.
        m.ComPortKVR->writeStr(fromWire(dewheater::kReset));
        platform::sleepMs(dewheater::kSaveWaitMs);
        m.ComPortKVR->readStr(dewheater::kMaxChunk);
        platform::sleepMs(dewheater::kResetExtraWaitMs);
        // From the last status frame handled: the reset neither asks for nor waits for a new one.
        ButtonReadValuesClick();
    } catch (const std::exception& e) {
        m.LogDebug(QStringLiteral("Erreur écriture ComPortKVR SEERAZ :") + platform::messageOf(e));
    }
}
