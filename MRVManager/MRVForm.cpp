/*
 * Dialog for one of two focusers, each on its own serial port. The radio buttons pick one, and
 * selectedFocuser bundles that focuser's port, temp-comp flag, main-window labels, stored position
 * and log words, so every action works on the same focuser. Choosing a focuser clears the controls
 * and reads its values: a sign request, then a settings request whose reply is spread over the
 * controls. Saving writes one command per setting with pauses between them. A move writes the step
 * count, then polls the port on the GUI thread until the end marker, too many failed reads or a
 * time limit. An event filter turns Enter into a click or a save, and choosingFromCode_ keeps
 * radio changes made by code from running the click handlers twice.
 */
#include "MRVManager/MRVForm.h"

#include "MRVManager/MainForm.h"
#include "platform/Wire.h"
#include "platform/Clock.h"
#include "platform/DropDown.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/SerialPort.h"
#include "protocol/DeviceNumber.h"
#include "protocol/Focuser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>

namespace focuser = protocol::focuser;

// Global handle to the dialog, null until something assigns it.
TFormMRV* FormMRV = nullptr;

namespace {

// Upper bound on the characters taken by each read of a focuser port.
constexpr int kChunk = 80;
const QColor kTeal(0, 128, 128);
// Captions for the temp-comp toggle; the built button reads " Start t° comp", with a leading
// blank, until a focuser is chosen.
const QString kStartTempComp = QStringLiteral("Start t° comp");
const QString kStopTempComp = QStringLiteral("Stop t° comp");

// Setting captions are teal and 16 pixels.
QLabel* settingLabel(QWidget* parent, const QString& text, int left, int top)
{
    return platform::makeLabel(parent, text, left, top, kTeal, 16);
}

// These check boxes carry no text; their captions are separate labels to the left.
QCheckBox* box(QWidget* parent, int left, int top)
{
    auto* b = new QCheckBox(parent);
    b->setGeometry(left, top, 17, 17);
    return b;
}

// Line edits hold the numbers; their text goes to the protocol as typed.
QLineEdit* edit(QWidget* parent, int left, int top)
{
    auto* e = new QLineEdit(parent);
    e->setGeometry(left, top, 73, 21);
    return e;
}

QComboBox* combo(QWidget* parent, const QStringList& items, const QRect& place)
{
    auto* c = new QComboBox(parent);
    // Enter in the box saves the values; the typed text is used as typed.
    platform::keepTyped(c);
    c->setGeometry(place);
    c->addItems(items);
    return c;
}

// Passes the field text through toInt32 and back, so the edit shows the number as toInt32 reads it
// rather than the field's characters.
QString number(std::string_view field) { return QString::number(protocol::toInt32(field)); }

} // namespace

// The 11-pixel font is set before building, so children inherit it unless they set their own, as
// the speed box and the sized labels do.
TFormMRV::TFormMRV(QWidget* parent) : platform::Form(QStringLiteral("Mirovan Manager"), QSize(275, 403), 8, parent)
{
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    buildControls();
    wireHandlers();
}

void TFormMRV::buildControls()
{
    RadioButtonFocuser1 = new QRadioButton(QStringLiteral("Focuser 1"), this);
    RadioButtonFocuser1->move(48, 12);
    RadioButtonFocuser2 = new QRadioButton(QStringLiteral("Focuser 2"), this);
    RadioButtonFocuser2->move(152, 12);

    // Move row: the step count is typed or picked in ComboMove between the two buttons, and the
    // label below gives the accepted range.
    ButtonMoveIn = platform::makeButton(this, QStringLiteral("Move IN"), 16, 60, 65, 25);
    ComboMove = combo(this,
                      {QStringLiteral(" "), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000"),
                       QStringLiteral("10000")},
                      QRect(88, 60, 81, 21));
    // No item is selected and the text is empty at start; choosing a focuser later picks item 0,
    // the single blank.
    ComboMove->setCurrentIndex(-1);
    ComboMove->setEditText(QString());
    ButtonMoveOut = platform::makeButton(this, QStringLiteral("Move OUT"), 176, 60, 65, 25);
    LabelMove = platform::makeLabel(this, QStringLiteral("from 0 to 65535"), 88, 84);

    Button_Getvalues = platform::makeButton(this, QStringLiteral("Read values"), 7, 116, 70, 25);
    Button_Send = platform::makeButton(this, QStringLiteral("Save values"), 7, 150, 70, 25);
    // Enter never reaches the default-button logic, because the event filter below takes it first
    // for every control in the order list.
    Button_Send->setDefault(true);
    ButtonTempComp = platform::makeButton(this, QStringLiteral(" Start t° comp"), 8, 184, 70, 25);
    Button_Reset = platform::makeButton(this, QStringLiteral("Reset all"), 8, 218, 70, 25);
    Button_Reset->setDefault(true);

    LabelSpeed = settingLabel(this, QStringLiteral("Speed"), 80, 116);
    // The list is filled at start-up, with the other start-up settings.
    ComboBoxSpeed = combo(this, {}, QRect(184, 116, 80, 21));
    // The speed box uses 13 pixels, larger than the window's 11.
    QFont speedFont = ComboBoxSpeed->font();
    speedFont.setPixelSize(13);
    ComboBoxSpeed->setFont(speedFont);
    LabelRotation = settingLabel(this, QStringLiteral("Revert rotation"), 80, 148);
    CheckBoxRotation = box(this, 208, 148);
    LabelHalfStep = settingLabel(this, QStringLiteral("Half steps"), 80, 180);
    CheckBoxHalfStep = box(this, 208, 180);
    LabelMaxPosition = settingLabel(this, QStringLiteral("Max position"), 80, 212);
    EditMaxPosition = edit(this, 184, 212);
    LabelMaxPos = platform::makeLabel(this, QStringLiteral("from 0 to 65535 steps"), 160, 236);
    LabelCompCoef = settingLabel(this, QStringLiteral("Coefficient Steps/°"), 40, 258);
    EditCompCoef = edit(this, 184, 258);
    LabelCompCoefSign = settingLabel(this, QStringLiteral("Coefficient sign"), 61, 282);
    CheckBoxSignCoeff = box(this, 208, 279);
    // Stays disabled until a settings reply reports a firmware of at least kFirstSignedFirmware.
    CheckBoxSignCoeff->setEnabled(false);
    LabelCompThreshold = settingLabel(this, QStringLiteral("Temp comp threshold"), 16, 306);
    EditCompThreshold = edit(this, 184, 306);
    Label1 = platform::makeLabel(this, QStringLiteral("from 0 to 999 steps"), 172, 330);
    LabelFirmware = platform::makeLabel(this, QStringLiteral("Firmware v."), 152, 358, QColor(), 13);
    LabelFirmwareValue = platform::makeLabel(this, QStringLiteral("..."), 225, 358, QColor(), 13, false, 40);
    LabelLegals1 = platform::makeLabel(this, QStringLiteral("Orbastel"), 8, 344, QColor(), 9);
    LabelLegals2 = platform::makeLabel(this, QStringLiteral("Mirovan focusers"), 8, 361, QColor(), 9);

    // This one list sets the Tab order and the controls watched for Enter; the radio buttons close
    // the chain.
    QWidget* order[] = {EditMaxPosition, Button_Send, Button_Reset, ComboBoxSpeed, CheckBoxHalfStep,
                        CheckBoxRotation, ButtonMoveIn, ButtonMoveOut, Button_Getvalues, EditCompCoef,
                        EditCompThreshold, ButtonTempComp, CheckBoxSignCoeff, ComboMove, RadioButtonFocuser1,
                        RadioButtonFocuser2};
    // Pairs each control with the next one: 16 controls give 15 setTabOrder calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The window opens on the first control of that order, not on the first of Qt's chain.
    EditMaxPosition->setFocus();
    // Enter is taken before any control sees it: buttons click themselves, others save.
    // An editable box's line edit sees the keys first; its drop-down list keeps Enter to pick an item.
    for (QWidget* w : order) {
        w->installEventFilter(this);
        if (auto* c = qobject_cast<QComboBox*>(w))
            c->lineEdit()->installEventFilter(this);
    }
}

void TFormMRV::wireHandlers()
{
    using platform::wire;
    // toggled fires both for the button leaving the checked state and for the one entering it.
    // Only the one becoming checked runs its handler, so a click runs exactly one, and
    // choosingFromCode_ mutes both while setFocuserChecked works.
    wire(RadioButtonFocuser1, &QRadioButton::toggled, this, [this] {
        if (!choosingFromCode_ && RadioButtonFocuser1->isChecked())
            RadioButtonFocuser1Click();
    });
    wire(RadioButtonFocuser2, &QRadioButton::toggled, this, [this] {
        if (!choosingFromCode_ && RadioButtonFocuser2->isChecked())
            RadioButtonFocuser2Click();
    });
    wire(Button_Getvalues, &QPushButton::clicked, this, [this] { Button_GetvaluesClick(); });
    wire(Button_Send, &QPushButton::clicked, this, [this] { Button_SendClick(); });
    wire(Button_Reset, &QPushButton::clicked, this, [this] { Button_ResetClick(); });
    wire(ButtonMoveIn, &QPushButton::clicked, this, [this] { ButtonMoveInClick(); });
    wire(ButtonMoveOut, &QPushButton::clicked, this, [this] { ButtonMoveOutClick(); });
    wire(ButtonTempComp, &QPushButton::clicked, this, [this] { ButtonTempCompClick(); });
}

void TFormMRV::showEvent(QShowEvent* event)
{
    // Only a non-spontaneous show, one that follows show() from the program, reads the values. A
    // spontaneous one, sent by the window system (for instance when a minimised window is
    // restored), only runs the base handler.
    platform::Form::showEvent(event);
    // Every showing reads the values again; a failed read is reported and the window still shown.
    if (!event->spontaneous())
        platform::guarded([this] { Button_GetvaluesClick(); });
}

// Return and keypad Enter are consumed by returning true, so the watched control never gets them;
// every other event goes on to the base filter.
bool TFormMRV::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A focused button clicks itself, so Read values reads and Move IN moves; Enter on an
            // edit, a box or a radio button saves.
            if (auto* button = qobject_cast<QPushButton*>(watched))
                button->click();
            else
                Button_Send->click();
            return true;
        }
    }
    return platform::Form::eventFilter(watched, event);
}

// Nullopt until a radio button is checked. Both start unchecked, so actions that need a port skip
// their writes before the first choice.
std::optional<TFormMRV::Focuser> TFormMRV::selectedFocuser()
{
    // The last word, FMMode or FMmode, appears only in the log line of a failed manual-mode write.
    if (RadioButtonFocuser1->isChecked())
        return Focuser{1,
                       FormMain->ComPortMRV,
                       QStringLiteral("ComPortMRV"),
                       TempCompOn1,
                       FormMain->LabelMRVPositionValue,
                       FormMain->LabelTempComp,
                       DeviceValues.MRVPosition,
                       QStringLiteral("FMMode")};
    if (RadioButtonFocuser2->isChecked())
        return Focuser{2,
                       FormMain->ComPortMRV2,
                       QStringLiteral("ComPortMRV2"),
                       TempCompOn2,
                       FormMain->LabelMRV2PositionValue,
                       FormMain->LabelTempComp2,
                       DeviceValues.MRV2Position,
                       QStringLiteral("FMmode")};
    return std::nullopt;
}

// ---- Focuser choice ------------------------------------------------------------------

void TFormMRV::setFocuserChecked(QRadioButton* button, bool checked)
{
    // Already in the wanted state: nothing changes and no handler runs.
    if (button->isChecked() == checked)
        return;
    {
        // The flag returns to its old value when this block ends, even on an exception, so the
        // handler call below runs outside it.
        const QScopedValueRollback<bool> fromCode(choosingFromCode_, true);
        if (checked) {
            button->setChecked(true);
        } else {
            // An exclusive radio button cannot be unchecked on its own.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        // The chosen focuser's button is the pair's stop for the Tab key, as after a click on it.
        for (QRadioButton* r : {RadioButtonFocuser1, RadioButtonFocuser2})
            r->setFocusPolicy(r->isChecked() ? Qt::FocusPolicy(r->focusPolicy() | Qt::TabFocus)
                                             : Qt::FocusPolicy(r->focusPolicy() & ~Qt::TabFocus));
    }
    // Unchecking only clears the state; checking runs the same handler a click would, exactly
    // once.
    if (!checked)
        return;
    if (button == RadioButtonFocuser1)
        RadioButtonFocuser1Click();
    else if (button == RadioButtonFocuser2)
        RadioButtonFocuser2Click();
}

void TFormMRV::RadioButtonFocuser1Click() { focuserChosen(TempCompOn1); }
void TFormMRV::RadioButtonFocuser2Click() { focuserChosen(TempCompOn2); }

void TFormMRV::focuserChosen(bool tempCompOn)
{
    // Every setting control is reset before the read, so values of the previously chosen focuser
    // do not stay in controls the read does not fill.
    ComboMove->setCurrentIndex(0);
    ComboBoxSpeed->setCurrentIndex(0);
    CheckBoxRotation->setChecked(false);
    CheckBoxHalfStep->setChecked(false);
    EditMaxPosition->clear();
    EditCompCoef->clear();
    CheckBoxSignCoeff->setChecked(false);
    EditCompThreshold->clear();
    LabelFirmwareValue->clear();
    // The caption and the move buttons follow this focuser's own temp-comp flag: while it is on,
    // moves are disabled.
    ButtonTempComp->setText(tempCompOn ? kStopTempComp : kStartTempComp);
    setMoveButtonsEnabled(!tempCompOn);
    Button_GetvaluesClick();
}

// ---- Settings ------------------------------------------------------------------------

void TFormMRV::Button_GetvaluesClick()
{
    const QString signRequest = fromWire(focuser::kSignRequest);
    const QString settingsRequest = fromWire(focuser::kSettings);
    QString reply;
    const std::optional<Focuser> f = selectedFocuser();
    // Each request first empties the receive queue, so that a poll reply still waiting there
    // is not taken as part of the dialog's reply.
    const auto exchange = [&](const QString& request) {
        f->port->clearBuffer();
        f->port->writeStr(request);
        platform::sleepMs(focuser::kRequestWaitMs);
        reply = f->port->readStr(kChunk);
    };
    // Focuser 1 logs its sign exchange and treats a reply shorter than 3 characters as a failure
    // that ticks the sign box. Each of its two requests has its own try, so a failed sign request
    // still lets the settings request run.
    if (f && f->number == 1) {
        try {
            FormMain->LogDebug(QStringLiteral("MRVForm tx: ") + signRequest);
            exchange(signRequest);
            if (reply.size() < 3) {
                CheckBoxSignCoeff->setChecked(true);
                FormMain->LogDebug(QStringLiteral("MRVForm NOK rx:") + reply);
            } else {
                FormMain->LogDebug(QStringLiteral("MRVForm OK rx:") + reply);
                CheckBoxSignCoeff->setChecked(protocol::toInt32(focuser::signText(toWire(reply))) > 0);
            }
        } catch (const std::exception& e) {
            FormMain->LogDebug(QStringLiteral("Erreur écriture ComPortMRV [GetValues FTAXXA] :") +
                               platform::messageOf(e));
        }
        // Emptied so that a failed settings exchange hands showSettings an empty record, not the
        // sign reply.
        reply.clear();
        try {
            exchange(settingsRequest);
        } catch (const std::exception& e) {
            FormMain->LogDebug(QStringLiteral("Erreur écriture ComPortMRV [GetValues SGETAL] :") +
                               platform::messageOf(e));
        }
    } else if (f) {
        // Focuser 2 puts both requests in one try, so a failed sign exchange skips the settings
        // request; its sign reply is parsed whatever its length.
        try {
            exchange(signRequest);
            CheckBoxSignCoeff->setChecked(protocol::toInt32(focuser::signText(toWire(reply))) > 0);
            reply.clear();
            exchange(settingsRequest);
        } catch (const std::exception& e) {
            FormMain->LogDebug(QStringLiteral("Erreur écriture ComPortMRV2 [GetValues] :") + platform::messageOf(e));
        }
    }
    // Runs even with no focuser chosen or after failures, with whatever reply is left, possibly
    // empty.
    showSettings(reply);
}

void TFormMRV::showSettings(const QString& record)
{
    // Field by field: a field that is not a number ends the parse and leaves the rest as shown.
    const focuser::SettingsRecord r = focuser::readSettings(toWire(record));
    // Each flag counts as set for any positive number.
    CheckBoxRotation->setChecked(protocol::toInt32(r.rotation) > 0);
    CheckBoxHalfStep->setChecked(protocol::toInt32(r.stepMode) > 0);
    // A speed with no list item (item < 0) leaves the box as it was.
    if (const int item = focuser::speedItem(protocol::toInt32(r.speed)); item >= 0)
        ComboBoxSpeed->setCurrentIndex(item);
    EditCompCoef->setText(number(r.coefficient));
    EditCompThreshold->setText(number(r.threshold));
    const qint32 firmware = protocol::toInt32(r.firmware);
    LabelFirmwareValue->setText(QString::number(firmware));
    // Older firmware leaves the sign box disabled, still showing the state just read.
    CheckBoxSignCoeff->setEnabled(firmware >= focuser::kFirstSignedFirmware);
    EditMaxPosition->setText(number(r.maxPosition));
    // The whole raw record is logged after the controls are filled.
    FormMain->LogDebug(record);
}

void TFormMRV::Button_SendClick()
{
    const std::optional<Focuser> f = selectedFocuser();
    // Nothing is written without a chosen, connected focuser; the empty log line at the end is
    // written either way.
    if (f && f->port->connected()) {
        platform::SerialPort& port = *f->port;
        const auto wait = [] { platform::sleepMs(focuser::kRequestWaitMs); };
        // A command that isSendable rejects is logged with its refusal text and not written, and
        // the later writes still run.
        const auto sendChecked = [&](const std::string& command, const QString& refusal) {
            if (focuser::isSendable(command))
                port.writeStr(fromWire(command));
            else
                FormMain->LogDebug(refusal);
        };
        const QString threeDigits = QStringLiteral("Please use 3 digit number. 10 = 010,..");

        // A typed item name counts as that item, whether the save comes from Enter or a click.
        if (const int item = platform::shownItem(ComboBoxSpeed); item >= 0 && item <= 2)
            port.writeStr(fromWire(focuser::speedCommand(item)));
        // The speed write, when there is one, gets no pause of its own; the rotation write follows
        // at once, and from here each write is followed by a pause.
        port.writeStr(fromWire(CheckBoxRotation->isChecked() ? focuser::kReverseRotation : focuser::kNormalRotation));
        wait();
        port.writeStr(fromWire(CheckBoxHalfStep->isChecked() ? focuser::kHalfSteps : focuser::kFullSteps));
        wait();
        // Each typed value becomes a command through the protocol, and the protocol's check
        // decides whether it is sent.
        sendChecked(focuser::maxPositionCommand(toWire(EditMaxPosition->text())),
                    QStringLiteral("Please use 5 digit number. 100 = 00100,.."));
        wait();
        sendChecked(focuser::coefficientCommand(toWire(EditCompCoef->text())), threeDigits);
        wait();
        port.writeStr(fromWire(CheckBoxSignCoeff->isChecked() ? focuser::kSignSet : focuser::kSignClear));
        wait();
        sendChecked(focuser::thresholdCommand(toWire(EditCompThreshold->text())), threeDigits);
        wait();
        // One read at the end drops the replies to all the writes. A port failure anywhere above
        // is not caught here: it ends the save and skips the later writes, this read and the empty
        // log line.
        port.readStr(kChunk);
    }
    FormMain->LogDebug(QString());
}

void TFormMRV::Button_ResetClick()
{
    // No focuser: no reset and no read.
    const std::optional<Focuser> f = selectedFocuser();
    if (!f)
        return;
    try {
        f->port->writeStr(fromWire(focuser::kReset));
        platform::sleepMs(focuser::kRequestWaitMs);
        f->port->readStr(kChunk);
    } catch (const std::exception& e) {
        FormMain->LogDebug(QStringLiteral("Erreur écriture ") + f->portWord + QStringLiteral(" SEERAZ :") +
                           platform::messageOf(e));
    }
    // The values are read back even when the reset write failed.
    Button_GetvaluesClick();
}

// ---- Moves and temperature compensation ---------------------------------------------

void TFormMRV::ButtonMoveInClick() { move(true); }
void TFormMRV::ButtonMoveOutClick() { move(false); }

void TFormMRV::setMoveButtonsEnabled(bool enabled)
{
    ButtonMoveIn->setEnabled(enabled);
    ButtonMoveOut->setEnabled(enabled);
}

void TFormMRV::move(bool in)
{
    // Both move buttons are disabled during the move and enabled again at the end, whether or not
    // a focuser was chosen and whether or not the write failed.
    setMoveButtonsEnabled(false);
    // The step text is taken as shown in the box; the command is built even when no focuser is
    // chosen.
    const std::string steps = toWire(ComboMove->currentText());
    const QString command = fromWire(in ? focuser::moveInCommand(steps) : focuser::moveOutCommand(steps));
    if (const std::optional<Focuser> f = selectedFocuser()) {
        const QString direction = in ? QStringLiteral("MoveIn") : QStringLiteral("MoveOut");
        f->positionValue->setText(QStringLiteral("moving"));
        // The word must show before the wait holds the GUI thread.
        FormMain->repaint();
        // The time is taken before the write, so the wait limit counts from the attempt; the wait
        // also runs when the write failed.
        const qint64 writtenAt = platform::clock().nowMs();
        try {
            f->port->writeStr(command);
        } catch (const std::exception& e) {
            FormMain->LogDebug((in ? QStringLiteral("Erreur écriture ") : QStringLiteral("Erreur ecriture ")) +
                               f->portWord + QLatin1Char(' ') + direction + QStringLiteral(" :") +
                               platform::messageOf(e));
        }
        waitEndOfMove(*f, direction, writtenAt);
    }
    setMoveButtonsEnabled(true);
}

void TFormMRV::waitEndOfMove(const Focuser& f, const QString& direction, qint64 writtenAtMs)
{
    // Everything read here, the "*" included, is dropped.
    const QString context = f.portWord + QLatin1Char(' ') + direction;
    // Counts consecutive failures only: a read that succeeds without the end marker resets it to
    // 0, so fail, succeed, fail leaves it at 1.
    int failedReads = 0;
    for (;;) {
        // Sleeps before each read, so even an immediate end marker costs one kMoveReadMs.
        platform::sleepMs(focuser::kMoveReadMs);
        try {
            if (focuser::isEndOfMove(toWire(f.port->readStr(kChunk))))
                return;
            failedReads = 0;
        } catch (const std::exception& e) {
            FormMain->LogDebug(QStringLiteral("Erreur lecture ") + context + QStringLiteral(" :") +
                               platform::messageOf(e));
            if (++failedReads >= kMoveFailedReadsLimit) {
                FormMain->LogDebug(context + QStringLiteral(": wait for the end of the move given up after ") +
                                   QString::number(failedReads) + QStringLiteral(" failed reads in a row"));
                return;
            }
        }
        // The time limit is checked after every read, failed or not, so the wait can run past
        // kMoveWaitLimitMs by up to one sleep and one read; the log gives the limit in whole
        // seconds.
        if (platform::clock().nowMs() - writtenAtMs >= kMoveWaitLimitMs) {
            FormMain->LogDebug(context + QStringLiteral(": wait for the end of the move given up, no \"*\" within ") +
                               QString::number(kMoveWaitLimitMs / 1000) + QStringLiteral(" s"));
            return;
        }
    }
}

void TFormMRV::moveto(qint32 target)
{
    // Targets of 0 or below, and of 65500 or above, are ignored.
    if (target <= 0 || target >= 65500)
        return;
    // Measured from the selected focuser's own position; focuser 1's when none is selected.
    const std::optional<Focuser> f = selectedFocuser();
    const qint32 position = f ? f->position : DeviceValues.MRVPosition;
    // Example: at position 1200 with target 1000, the box gets 200 and the focuser moves in; at
    // 800 it gets 200 and moves out; equal positions move nothing. move then reads that text from
    // the box.
    if (position > target) {
        ComboMove->setEditText(QString::number(position - target));
        ButtonMoveInClick();
    } else if (position < target) {
        ComboMove->setEditText(QString::number(target - position));
        ButtonMoveOutClick();
    }
}

void TFormMRV::ButtonTempCompClick()
{
    const std::optional<Focuser> f = selectedFocuser();
    if (!f)
        return;
    // The dialog and the flag change first, and stay changed when the write fails.
    const bool switchOn = !f->tempCompOn;
    // Turning temp comp on disables moves and turning it off enables them; the main-window label
    // shows the activation text only while it is on.
    setMoveButtonsEnabled(!switchOn);
    ButtonTempComp->setText(switchOn ? kStopTempComp : kStartTempComp);
    if (switchOn)
        f->tempComp->setText(QStringLiteral("Temp comp activated"));
    f->tempCompOn = switchOn;
    if (!switchOn)
        f->tempComp->clear();
    // The log names FAMode for a failed switch on and the focuser's own manual-mode word for a
    // failed switch off.
    try {
        f->port->writeStr(fromWire(switchOn ? focuser::kAutoMode : focuser::kManualMode));
    } catch (const std::exception& e) {
        FormMain->LogDebug(QStringLiteral("Erreur ecriture ") + f->portWord + QLatin1Char(' ') +
                           (switchOn ? QStringLiteral("FAMode") : f->manualModeWord) + QStringLiteral(" :") +
                           platform::messageOf(e));
    }
    // The pause follows the write whether or not it succeeded; no reply is read.
    platform::sleepMs(focuser::kRequestWaitMs);
}
