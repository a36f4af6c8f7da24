// MirovanManager's window: its controls, their wiring and the click handlers. No handler
// catches a failure: whatever fails ends the operation and reaches the default error report,
// with the steps already done kept.
#include "focuser_manager/ComMainForm.h"

#include "platform/Clock.h"
#include "platform/DropDown.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/PortSetupDialog.h"
#include "platform/Wire.h"
#include "protocol/DeviceNumber.h"
#include "protocol/Focuser.h"
#include "protocol/ManagerReplies.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

// Holds the one window while the program runs: main creates it before the event loop, deletes it
// after, and sets it back to null.
TForm1* Form1 = nullptr;

namespace {

namespace focuser = protocol::focuser;
namespace manager = protocol::focuser::manager;

const QColor kRed(255, 0, 0);

// Every edit box gets the same height of 21, so callers give only its left edge, top and width.
QLineEdit* makeEdit(QWidget* parent, int left, int top, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(left, top, width, 21);
    return edit;
}

} // namespace

// The port is created and configured before the controls are built and wired, because wireHandlers
// connects to ComPort's signals as well as to the buttons.
TForm1::TForm1(QWidget* parent)
    : platform::Form(QStringLiteral("Mirovan Manager v0.3"), QSize(273, 356), 8, parent)
{
    setMainForm(true);
    ComPort = new platform::SerialPort(this);
    ComPort->setPort(QStringLiteral("ttyS0"));
    platform::LineSettings& line = ComPort->settings();
    // Resets the whole line setup to its defaults first, so only DTR on, RTS off and null
    // discarding differ from them, whatever the port held before.
    line = platform::LineSettings{};
    line.dtr = true;
    line.rts = false;
    line.discardNull = true;
    buildControls();
    wireHandlers();
}

void TForm1::buildControls()
{
    using platform::makeButton;
    using platform::makeLabel;

    LabelHelp1 = makeLabel(this, QStringLiteral("1."), 6, 13);
    Button_Settings = makeButton(this, QStringLiteral("Settings"), 18, 8, 68, 25);
    LabelHelp2 = makeLabel(this, QStringLiteral("2."), 92, 13);
    Button_Open = makeButton(this, QStringLiteral("Open"), 104, 8, 68, 25);
    LabelHelp3 = makeLabel(this, QStringLiteral("3."), 178, 13);
    Button_Getvalues = makeButton(this, QStringLiteral("Get values"), 190, 8, 68, 25);

    LabelPosition = makeLabel(this, QStringLiteral("Position"), 8, 46);
    LabelPositionValue = makeLabel(this, QStringLiteral("..."), 104, 44, kRed, 13, true, 150);
    LabelTemp = makeLabel(this, QStringLiteral("Temperature"), 8, 68);
    LabelTempValue = makeLabel(this, QStringLiteral("..."), 104, 66, kRed, 13, true, 150);
    // Replies are shown with their line ends: keep the first line in place, not centred.
    LabelPositionValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelTempValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LabelSpeed = makeLabel(this, QStringLiteral("Speed"), 8, 96);
    ComboBoxSpeed = new QComboBox(this);
    platform::keepTyped(ComboBoxSpeed);
    ComboBoxSpeed->setGeometry(104, 92, 100, 22);
    LabelRotation = makeLabel(this, QStringLiteral("Revert rotation"), 8, 122);
    CheckBoxRotation = new QCheckBox(this);
    CheckBoxRotation->setGeometry(104, 120, 20, 17);
    LabelHalfStep = makeLabel(this, QStringLiteral("Half steps"), 8, 144);
    CheckBoxHalfStep = new QCheckBox(this);
    CheckBoxHalfStep->setGeometry(104, 142, 20, 17);
    LabelMaxPosition = makeLabel(this, QStringLiteral("Max position"), 8, 170);
    EditMaxPosition = makeEdit(this, 104, 166, 60);
    LabelMaxPos = makeLabel(this, QStringLiteral("from 0 to 65535"), 170, 170);
    LabelFirmware = makeLabel(this, QStringLiteral("Firmware v."), 8, 196);
    LabelFirmwareValue = makeLabel(this, QStringLiteral("..."), 104, 196, QColor(), 0, false, 100);

    Button_Send = makeButton(this, QStringLiteral("Set values"), 8, 222, 120, 25);
    Button_Send->setDefault(true);
    Button_Reset = makeButton(this, QStringLiteral("Reset"), 137, 222, 120, 25);
    Button_Reset->setDefault(true);

    ButtonMoveIn = makeButton(this, QStringLiteral("Move IN"), 8, 266, 75, 25);
    EditMove = makeEdit(this, 91, 268, 83);
    ButtonMoveOut = makeButton(this, QStringLiteral("Move OUT"), 182, 266, 75, 25);
    LabelMove = makeLabel(this, QStringLiteral("from 0 to 65535"), 94, 296);

    // The memo is read-only, disabled and hidden, yet addToMemo still writes to it. The block
    // limit drops the oldest lines once kMemoLines is passed.
    Memo = new QPlainTextEdit(this);
    Memo->setGeometry(8, 300, 249, 24);
    Memo->setReadOnly(true);
    Memo->setEnabled(false);
    Memo->setMaximumBlockCount(kMemoLines);
    Memo->hide();
}

// Must run after buildControls, since every connection below uses a widget or the port that it
// creates.
void TForm1::wireHandlers()
{
    using platform::wire;
    wire(Button_Settings, &QPushButton::clicked, this, [this] { Button_SettingsClick(); });
    wire(Button_Open, &QPushButton::clicked, this, [this] { Button_OpenClick(); });
    wire(Button_Getvalues, &QPushButton::clicked, this, [this] { Button_GetvaluesClick(); });
    wire(Button_Send, &QPushButton::clicked, this, [this] { Button_SendClick(); });
    wire(Button_Reset, &QPushButton::clicked, this, [this] { Button_ResetClick(); });
    wire(ButtonMoveIn, &QPushButton::clicked, this, [this] { ButtonMoveInClick(); });
    wire(ButtonMoveOut, &QPushButton::clicked, this, [this] { ButtonMoveOutClick(); });
    wire(ComPort, &platform::SerialPort::afterOpen, this, [this] { ComPortOpen(); });
    wire(ComPort, &platform::SerialPort::afterClose, this, [this] { ComPortClose(); });
    // Raised from the event loop, so it never lands inside a running exchange.
    wire(ComPort, &platform::SerialPort::lineLost, this, [this] { ComPortLineLost(); });
}

void TForm1::Button_SettingsClick()
{
    platform::showPortSetup(*ComPort, this);
    // Filled only on the first Settings click, so later clicks do not add the three speeds again.
    if (ComboBoxSpeed->count() == 0) {
        ComboBoxSpeed->addItems({QStringLiteral("Average"), QStringLiteral("Slow"), QStringLiteral("UltraSlow")});
        // Filling selects the first item; no speed is chosen until the user or Get values picks one.
        ComboBoxSpeed->setCurrentIndex(-1);
    }
}

void TForm1::Button_OpenClick()
{
    // The button's caption is not changed here; ComPortOpen and ComPortClose set it from the
    // port's afterOpen and afterClose signals.
    if (ComPort->connected())
        ComPort->close();
    else
        ComPort->open();
}

void TForm1::ComPortOpen() { Button_Open->setText(QStringLiteral("Close")); }

// The port closes silently when the window is destroyed, so this never meets a deleted button.
void TForm1::ComPortClose() { Button_Open->setText(QStringLiteral("Open")); }

void TForm1::ComPortLineLost() { ComPort->close(); }

// One line for each addition, an empty text included; line feeds in a reply break it further.
void TForm1::addToMemo(const QString& text)
{
    QTextCursor cursor(Memo->document());
    cursor.movePosition(QTextCursor::End);
    // The document starts with one empty block. The first addition writes into it, and each later
    // one opens a new block first. For example, addToMemo("a") then addToMemo("") leaves two
    // lines, "a" and an empty one.
    if (memoAdditions_++ > 0)
        cursor.insertBlock();
    cursor.insertText(text);
}

// Blocking exchange: whatever has arrived once the fixed wait is over, up to kReadSize characters,
// is taken as the reply. No line end is waited for.
QString TForm1::request(std::string_view command)
{
    ComPort->writeStr(fromWire(command));
    platform::sleepMs(focuser::kRequestWaitMs);
    return ComPort->readStr(manager::kReadSize);
}

void TForm1::Button_SendClick()
{
    // A typed text names an item only by its whole name; any other text sends no speed.
    const int item = platform::shownItem(ComboBoxSpeed);
    // Indices 0 to 2 are Average, Slow and UltraSlow in the order they were filled. An empty combo
    // or an unmatched text sends no speed command.
    if (item >= 0 && item <= 2)
        ComPort->writeStr(fromWire(focuser::speedCommand(item)));
    // Rotation and step mode are always sent, each followed by the request wait, even when no
    // speed went out.
    ComPort->writeStr(fromWire(CheckBoxRotation->isChecked() ? focuser::kReverseRotation : focuser::kNormalRotation));
    platform::sleepMs(focuser::kRequestWaitMs);
    ComPort->writeStr(fromWire(CheckBoxHalfStep->isChecked() ? focuser::kHalfSteps : focuser::kFullSteps));
    platform::sleepMs(focuser::kRequestWaitMs);
    const std::string maxPosition = focuser::maxPositionCommand(toWire(EditMaxPosition->text()));
    // A maximum position that isSendable rejects is not written; only a hint goes to the memo, and
    // the other settings stay sent.
    if (focuser::isSendable(maxPosition))
        ComPort->writeStr(fromWire(maxPosition));
    else
        addToMemo(QStringLiteral("Please use 5 digit number. 100 = 00100,.."));
    platform::sleepMs(focuser::kRequestWaitMs);
    // The device's answer to the whole batch is read and dropped. The empty memo line then marks
    // the end of this send.
    ComPort->readStr(manager::kReadSize);
    addToMemo(QString());
}

void TForm1::Button_GetvaluesClick()
{
    const QString position = request(focuser::kPosition);
    // The label changes only when a display text can be taken from the reply; otherwise it keeps
    // its last value. The raw reply goes to the memo either way.
    if (const auto shown = manager::shownPosition(toWire(position)))
        LabelPositionValue->setText(fromWire(*shown));
    addToMemo(position);
    platform::sleepMs(focuser::kRequestWaitMs);

    const QString temperature = request(focuser::kTemperature);
    if (const auto shown = manager::shownTemperature(toWire(temperature)))
        LabelTempValue->setText(fromWire(*shown));
    addToMemo(temperature);
    platform::sleepMs(focuser::kRequestWaitMs);

    // Field by field: a field that is not a number stops here, the ones before it stay set.
    const QString record = request(focuser::kSettings);
    const focuser::SettingsRecord fields = focuser::readSettings(toWire(record));
    CheckBoxRotation->setChecked(protocol::toInt32(fields.rotation) > 0);
    CheckBoxHalfStep->setChecked(protocol::toInt32(fields.stepMode) > 0);
    // A speed code that speedItem does not map leaves the combo on its previous choice.
    if (const int item = focuser::speedItem(protocol::toInt32(fields.speed)); item >= 0)
        ComboBoxSpeed->setCurrentIndex(item);
    LabelFirmwareValue->setText(fromWire(fields.firmware));
    EditMaxPosition->setText(fromWire(fields.maxPosition));
    addToMemo(record);
}

void TForm1::Button_ResetClick()
{
    // The reset's reply is not looked at; the values are read back straight after it.
    request(focuser::kReset);
    Button_GetvaluesClick();
}

void TForm1::ButtonMoveInClick() { moveFocuser(focuser::moveInCommand(toWire(EditMove->text()))); }

void TForm1::ButtonMoveOutClick() { moveFocuser(focuser::moveOutCommand(toWire(EditMove->text()))); }

void TForm1::moveFocuser(const std::string& command)
{
    LabelPositionValue->setText(QStringLiteral("moving"));
    ButtonMoveIn->setEnabled(false);
    ButtonMoveOut->setEnabled(false);
    // Enabled again however the move ends, also when a step of it fails.
    struct Reenable {
        TForm1* form;
        ~Reenable()
        {
            form->ButtonMoveIn->setEnabled(true);
            form->ButtonMoveOut->setEnabled(true);
        }
    } reenable{this};
    // The event loop does not run until the move has ended: paint the word and the buttons now.
    repaint();

    ComPort->writeStr(fromWire(command));
    // The time bound is measured from the write, not from the first read.
    const qint64 written = platform::clock().nowMs();
    QString reply;
    // The reply starts empty, so the first read comes only after one move-read sleep. Each read
    // replaces the reply rather than adding to it, so the end of the move must show in a single
    // read.
    while (!focuser::isEndOfMove(toWire(reply))) {
        // Checked before each sleep and read. The message gives the bound in whole seconds by
        // integer division: a bound of 90500 ms would be shown as 90 s.
        if (platform::clock().nowMs() - written >= manager::kMoveBoundMs)
            throw platform::Failure(QStringLiteral("The focuser did not report the end of the move within %1 s.")
                                        .arg(manager::kMoveBoundMs / 1000));
        platform::sleepMs(focuser::kMoveReadMs);
        reply = ComPort->readStr(manager::kReadSize);
    }
    // After the move the position, temperature and settings are requested again, so the "moving"
    // text is replaced by the reported position once a position can be shown from the reply.
    Button_GetvaluesClick();
}
