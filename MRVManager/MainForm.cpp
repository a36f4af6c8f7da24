// The main window's controls, their wiring, the logs and the windows it opens.
#include "MRVManager/MainForm.h"

#include "MRVManager/KVRForm.h"
#include "MRVManager/MRVForm.h"
#include "MRVManager/MRVWebserver.h"
#include "MRVManager/PanelsForm.h"
#include "platform/Guard.h"
#include "platform/Text.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// SendPage in the web server reads focuser 1's position and temperature from this store.
TDeviceValueStore DeviceValues;
TFormMain* FormMain = nullptr;

namespace {

const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kBlack(0, 0, 0);

QGroupBox* makeGroup(QWidget* parent, const QString& caption, int left, int top, int width, int height)
{
    auto* group = new QGroupBox(caption, parent);
    group->setGeometry(left, top, width, height);
    QFont f = group->font();
    f.setPixelSize(16);
    f.setBold(true);
    group->setFont(f);
    QPalette p = group->palette();
    p.setColor(QPalette::WindowText, kRed);
    group->setPalette(p);
    return group;
}

// Children of a group keep the window's font, not the group's caption font.
QLabel* caption(QWidget* group, const QString& text, int left, int top)
{
    return platform::makeLabel(group, text, left, top, kTeal, 13);
}
// Starts empty and is 90 pixels wide unless given another width.
QLabel* value(QWidget* group, int left, int top, int width = 90)
{
    return platform::makeLabel(group, QString(), left, top, kTeal, 13, true, width);
}
QLabel* status(QWidget* group, int left, int top)
{
    // Every status label starts out as "Disconnected".
    return platform::makeLabel(group, QStringLiteral("Disconnected"), left, top, kNavy, 16, false, 160);
}
QLabel* modeLabel(QWidget* group, int left, int top)
{
    return platform::makeLabel(group, QStringLiteral("       "), left, top, kMaroon, 13, true, 150);
}
QPushButton* details(QWidget* group, int left, int top)
{
    QPushButton* b = platform::makeButton(group, QStringLiteral("Details"), left, top, 65, 22);
    QFont f = b->font();
    f.setBold(true);
    f.setPixelSize(13);
    b->setFont(f);
    // Buttons take their text colour from the style sheet; a palette alone is ignored by some styles.
    b->setStyleSheet(QStringLiteral("QPushButton:enabled { color: rgb(255, 0, 0); }"));
    return b;
}

QProgressBar* outputBar(QWidget* group, int top)
{
    auto* bar = new QProgressBar(group);
    // All three bars sit at the same left edge, and only the top changes. Their range is 0 to 100,
    // starting at 0.
    bar->setGeometry(344, top, 137, 16);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QSlider* outputSlider(QWidget* group, int top)
{
    // Range 0 to 10 with a tick at each step. wireHandlers sends each change to its TrackBarKVRn
    // handler.
    auto* slider = new QSlider(Qt::Horizontal, group);
    slider->setGeometry(333, top, 156, 7);
    slider->setRange(0, 10);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setValue(0);
    return slider;
}

// Each entry gives a label's left edge, its text and its colour. The strip spans 489 pixels, the
// full width of the chart under it.
QFrame* legendStrip(QWidget* parent, int top, const QList<std::pair<int, std::pair<QString, QColor>>>& labels)
{
    auto* strip = new QFrame(parent);
    strip->setGeometry(0, top, 489, 25);
    strip->setFrameStyle(QFrame::Panel | QFrame::Raised);
    strip->setAutoFillBackground(true);
    for (const auto& [left, textAndColor] : labels) {
        platform::makeLabel(strip, textAndColor.first, left, 4, textAndColor.second, 13);
    }
    return strip;
}

QPlainTextEdit* memo(QWidget* parent, const QRect& rect, const QString& placeholderLines)
{
    auto* m = new QPlainTextEdit(parent);
    m->setGeometry(rect);
    // The first placeholder line is the one appendBounded never drops.
    m->setPlainText(placeholderLines);
    // A log, not an editor: an undo history would keep every line trimmed off, without bound.
    m->setUndoRedoEnabled(false);
    return m;
}

// Appends a line and keeps the pane to maxLines by dropping the oldest lines after the
// first, which stays for ever ("Logs..", "Notifs..").
void appendBounded(QPlainTextEdit* pane, const QString& line, int maxLines)
{
    // Example with maxLines 5: after the append there are 7 blocks, so excess is 2. The selection
    // runs from the end of block 0 to the end of block 2, which removes blocks 1 and 2 and the
    // line break after block 0, leaving blocks 0, 3, 4, 5 and 6.
    pane->appendPlainText(line);
    QTextDocument* doc = pane->document();
    const int excess = doc->blockCount() - maxLines;
    if (excess <= 0)
        return;
    // From the end of the first line to the end of the last one to drop, by position: a
    // device reply ending in a line break leaves empty lines, and selecting an empty line
    // as a block selects nothing, which would never shrink the pane.
    const QTextBlock first = doc->firstBlock();
    const QTextBlock last = doc->findBlockByNumber(excess);
    QTextCursor c(doc);
    c.setPosition(first.position() + first.length() - 1);
    c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : platform::Form(QStringLiteral("Orbastel v0.5"), QSize(499, 751), 8, parent)
{
    setMainForm(true);
    // The window owns all five ports. ComPort shares focuser 1's receive handler; see
    // wireHandlers.
    ComPort = new platform::SerialPort(this);
    ComPortMRV = new platform::SerialPort(this);
    ComPortMRV2 = new platform::SerialPort(this);
    ComPortKVR = new platform::SerialPort(this);
    ComPortPrimaryPanels = new platform::SerialPort(this);
    // The controls must exist before wireHandlers connects their signals.
    buildControls();
    wireHandlers();
}

TFormMain::~TFormMain()
{
    // The timers go first, so that no tick runs while the ports are released.
    stopTimer(ThreadedTimerMRV);
    stopTimer(ThreadedTimerKVR);
    // The global is cleared only when it points to this window.
    if (FormMain == this)
        FormMain = nullptr;
}

void TFormMain::buildControls()
{
    // Legend labels without a series colour use the window's normal text colour.
    const QColor windowText = palette().color(QPalette::WindowText);

    // Stacking follows creation: each control lies above those created before it.
    buildFocuserGroup({GroupBoxMRV, LabelPortStatusMRV, LabelMRVPosition, LabelMRVPositionValue, LabelMRVTemp,
                       LabelMRVTempValue, LabelTempComp, ButtonDetailsMRV},
                      QStringLiteral("Mirovan 1"), 0, 241, 168);

    GroupBoxKVR = makeGroup(this, QStringLiteral("Kavrin"), 0, 368, 489, 129);
    LabelPortStatusKVR = status(GroupBoxKVR, 168, 17);
    LabelAutomatic = modeLabel(GroupBoxKVR, 217, 36);
    LabelKVRAmbTemp = caption(GroupBoxKVR, QStringLiteral("Ambient temperature :"), 8, 37);
    LabelKVRAmbTempValue = value(GroupBoxKVR, 144, 37, 70);
    LabelKVRDewpoint = caption(GroupBoxKVR, QStringLiteral("Dew point :"), 8, 60);
    LabelKVRDewpointValue = value(GroupBoxKVR, 81, 60);
    LabelKVRHumidity = caption(GroupBoxKVR, QStringLiteral("Humidity :"), 8, 82);
    LabelKVRHumidityValue = value(GroupBoxKVR, 72, 82);
    LabelKVRLocTemp1 = caption(GroupBoxKVR, QStringLiteral("Temp 1 :"), 8, 106);
    LabelKVRLocTemp1Value = value(GroupBoxKVR, 67, 106, 58);
    LabelKVRLocTemp2 = caption(GroupBoxKVR, QStringLiteral("Temp 2 :"), 126, 106);
    LabelKVRLocTemp2Value = value(GroupBoxKVR, 181, 106, 62);
    LabelKVROut1 = caption(GroupBoxKVR, QStringLiteral("Output 1"), 245, 58);
    LabelKVROut2 = caption(GroupBoxKVR, QStringLiteral("Output 2"), 245, 82);
    LabelKVROut3 = caption(GroupBoxKVR, QStringLiteral("Output 3"), 245, 106);
    LabelKVROut1Value = value(GroupBoxKVR, 300, 58, 44);
    LabelKVROut2Value = value(GroupBoxKVR, 300, 82, 44);
    LabelKVROut3Value = value(GroupBoxKVR, 300, 106, 44);
    ProgressBarOut1 = outputBar(GroupBoxKVR, 59);
    ProgressBarOut2 = outputBar(GroupBoxKVR, 84);
    ProgressBarOut3 = outputBar(GroupBoxKVR, 108);
    TrackBarKVR1 = outputSlider(GroupBoxKVR, 52);
    TrackBarKVR2 = outputSlider(GroupBoxKVR, 75);
    TrackBarKVR3 = outputSlider(GroupBoxKVR, 100);
    ButtonDetailsKVR = details(GroupBoxKVR, 414, 21);

    GroupBoxPanels = makeGroup(this, QStringLiteral("Panels manager"), 225, 574, 249, 121);
    LabelPortStatusPanels = status(GroupBoxPanels, 72, 32);
    LabelPanelLeft = caption(GroupBoxPanels, QStringLiteral("Left :"), 9, 59);
    LabelPanelsLeftValue = value(GroupBoxPanels, 42, 59);
    LabelPanelRight = caption(GroupBoxPanels, QStringLiteral("Right :"), 9, 85);
    LabelPanelRightValue = value(GroupBoxPanels, 52, 84);
    ButtonDetailsPanels = details(GroupBoxPanels, 176, 88);
    // The Panels group starts hidden. MemoAdminMsgs, created later, lies over nearly the same
    // area.
    GroupBoxPanels->hide();

    ButtonLoadDevices = platform::makeButton(this, QStringLiteral("Connect All"), 3, 4, 105, 17);
    MemoAdminMsgs = memo(this, QRect(233, 576, 224, 116), QStringLiteral("MemoAdminMsgs\nNotifications"));
    CheckBoxTrackAll = new QCheckBox(QStringLiteral("Track all"), this);
    CheckBoxTrackAll->setGeometry(176, 4, 65, 17);
    CheckBoxTrackAll->setChecked(true);

    // The four colours are the chart's series colours. The legend strip created next, at top 504,
    // overlaps the chart's top edge and lies above it.
    ChartKVR = new platform::Chart({kBlue, kGreen, kRed, kBlack}, this);
    ChartKVR->setGeometry(0, 506, 489, 217);
    PanelTempKVR = legendStrip(this, 504,
                               {{5, {QStringLiteral("Kavrin T°"), windowText}},
                                {145, {QStringLiteral("Temp1"), kBlue}},
                                {224, {QStringLiteral("Temp2"), kGreen}},
                                {307, {QStringLiteral("Ambient t°"), windowText}},
                                {415, {QStringLiteral("Dew point"), kRed}}});

    // Focuser 2's group uses the same layout as focuser 1's, placed to its right.
    buildFocuserGroup({GroupBoxMRV2, LabelPortStatusMRV2, LabelMRV2Position, LabelMRV2PositionValue, LabelMRV2Temp,
                       LabelMRV2TempValue, LabelTempComp2, ButtonDetailsMRV2},
                      QStringLiteral("Mirovan 2"), 247, 242, 169);

    ButtonMRVWS = platform::makeButton(this, QStringLiteral("remote access"), 314, 4, 127, 17);

    ChartMRV = new platform::Chart({kBlue, kGreen}, this);
    ChartMRV->setGeometry(0, 157, 489, 207);
    PanelTempMRV = legendStrip(this, 157,
                               {{5, {QStringLiteral("Mirovan T°"), windowText}},
                                {177, {QStringLiteral("MRV1 t°"), kBlue}},
                                {294, {QStringLiteral("MRV2 t°"), kTeal}}});

    // The debug log covers the middle of the window and stays hidden.
    memoDebugLogs = memo(this, QRect(0, 240, 497, 164), QStringLiteral("memoDebugLogs\nDebug"));
    memoDebugLogs->hide();
}

void TFormMain::buildFocuserGroup(const FocuserControls& c, const QString& groupCaption, int left, int width,
                                  int detailsLeft)
{
    // Assigning through a const reference works because FocuserControls holds references, so these
    // calls fill the window's own pointer members. Each group is placed at top 24 and is 129
    // pixels high.
    c.group = makeGroup(this, groupCaption, left, 24, width, 129);
    c.status = status(c.group, 64, 32);
    c.position = caption(c.group, QStringLiteral("Position :"), 8, 61);
    c.positionValue = value(c.group, 68, 61);
    c.temp = caption(c.group, QStringLiteral("Temperature : "), 8, 85);
    c.tempValue = value(c.group, 101, 85);
    c.tempComp = modeLabel(c.group, 8, 106);
    c.details = details(c.group, detailsLeft, 57);
}

void TFormMain::wireHandlers()
{
    using platform::wire;
    wire(ButtonLoadDevices, &QPushButton::clicked, this, [this] { ButtonLoadDevicesClick(); });
    wire(ButtonDetailsMRV, &QPushButton::clicked, this, [this] { ButtonDetailsMRVClick(); });
    wire(ButtonDetailsMRV2, &QPushButton::clicked, this, [this] { ButtonDetailsMRV2Click(); });
    wire(ButtonDetailsKVR, &QPushButton::clicked, this, [this] { ButtonDetailsKVRClick(); });
    wire(ButtonDetailsPanels, &QPushButton::clicked, this, [this] { ButtonDetailsPanelsClick(); });
    wire(ButtonMRVWS, &QPushButton::clicked, this, [this] { ButtonMRVWSClick(); });

    // The probe port's notification goes to focuser 1's handler, which reads focuser 1's port.
    wire(ComPort, &platform::SerialPort::rxNotify, this, [this] { MRVcharsReceived(); });
    // Each focuser port sends its data to its own handler.
    wire(ComPortMRV, &platform::SerialPort::rxNotify, this, [this] { MRVcharsReceived(); });
    wire(ComPortMRV2, &platform::SerialPort::rxNotify, this, [this] { MRV2charsReceived(); });
    wire(ComPortKVR, &platform::SerialPort::rxNotify, this, [this] { KVRcharsReceived(); });
    for (platform::SerialPort* p : {ComPortMRV, ComPortMRV2}) {
        // Opening or closing either focuser port refreshes the Connect All caption.
        wire(p, &platform::SerialPort::afterOpen, this, [this] { SetConnectAllCaption(); });
        wire(p, &platform::SerialPort::afterClose, this, [this] { SetConnectAllCaption(); });
    }
    // An unplugged device closes its port as Disconnect All would.
    const std::pair<platform::SerialPort*, void (TFormMain::*)()> closes[] = {
        {ComPortMRV, &TFormMain::ClosePortMRV},
        {ComPortMRV2, &TFormMain::ClosePortMRV2},
        {ComPortKVR, &TFormMain::ClosePortKVR},
        {ComPortPrimaryPanels, &TFormMain::ClosePortPrimaryPanels},
    };
    for (const auto& [port, close] : closes)
        connect(port, &platform::SerialPort::lineLost, this, [this, port, close](const QString& message) {
            platform::guarded([&] { lineLost(port, message, close); });
        });

    wire(TrackBarKVR1, &QSlider::valueChanged, this, [this] { TrackBarKVR1Change(); });
    wire(TrackBarKVR2, &QSlider::valueChanged, this, [this] { TrackBarKVR2Change(); });
    wire(TrackBarKVR3, &QSlider::valueChanged, this, [this] { TrackBarKVR3Change(); });
}

void TFormMain::LogDebug(const QString& message)
{
    // Debug lines carry hours, minutes and seconds; notifications carry only hours and minutes.
    appendBounded(memoDebugLogs, platform::text::hhnnss() + QLatin1Char(' ') + message, kDebugLogLines);
}

void TFormMain::LogNotifs(const QString& message)
{
    appendBounded(MemoAdminMsgs, platform::text::hhnn() + QLatin1Char(' ') + message, kNotifLogLines);
}

// Each click shows the panels window or hides it.
void TFormMain::ButtonDetailsPanelsClick() { FormPanels->setVisible(!FormPanels->isVisible()); }

void TFormMain::ButtonDetailsMRVClick()
{
    // Checking a focuser that was not chosen resets the dialog and reads it; a failure there
    // ends the click with the window as it was.
    FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser1, true);
    FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser2, false);
    // Focuser 1's button toggles the dialog; focuser 2's button only shows it.
    if (FormMRV->isVisible())
        FormMRV->hide();
    else
        FormMRV->show(); // the showing reads the values again
}

void TFormMain::ButtonDetailsMRV2Click()
{
    // Here focuser 1 is unchecked before focuser 2 is checked, the reverse of the order used for
    // focuser 1.
    FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser1, false);
    FormMRV->setFocuserChecked(FormMRV->RadioButtonFocuser2, true);
    if (!FormMRV->isVisible())
        FormMRV->show();
}

void TFormMain::ButtonDetailsKVRClick()
{
    if (FormKVR->isVisible()) {
        FormKVR->hide();
        return;
    }
    // Every showing starts from the settings of the last status frame.
    FormKVR->show();
    // The values are read after the window is shown.
    FormKVR->ButtonReadValuesClick();
}

void TFormMain::ButtonMRVWSClick()
{
    // This button only shows the window; it is hidden by closing it.
    if (!FormMRVWS->isVisible())
        FormMRVWS->show();
}
