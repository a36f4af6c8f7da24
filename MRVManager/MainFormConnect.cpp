// Connect All and Disconnect All, the identification of the device on each port, and
// each device's connect and close operations.
#include "MRVManager/MainForm.h"

#include "MRVManager/KVRForm.h"
#include "MRVManager/MRVForm.h"
#include "MRVManager/PanelsForm.h"
#include "platform/Wire.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/PortList.h"
#include "protocol/DeviceNumber.h"
#include "protocol/Focuser.h"
#include "protocol/Identify.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace identify = protocol::identify;

namespace {
// The manual-mode command goes to each focuser both when it connects and just before its port
// closes.
const QString kManualMode = fromWire(protocol::focuser::kManualMode);
// The focusers are polled every second and the dew heater every two seconds; a single focuser
// timer serves both focusers.
constexpr int kFocuserTrackMs = 1000;
constexpr int kDewHeaterTrackMs = 2000;
} // namespace

// Builds the references into DeviceValues and the widgets that differ between the two focusers, so
// one procedure per task can serve both; any number other than 1 yields focuser 2. Only focuser 1
// is marked to purge before a request.
TFormMain::Focuser TFormMain::focuser(int number)
{
    if (number == 1)
        return {1,
                ComPortMRV,
                QStringLiteral("MRV"),
                DeviceValues.NextPollPositionMRV,
                DeviceValues.RxBufferMRV,
                DeviceValues.MRVPosition,
                DeviceValues.MRVTemp,
                true,
                LabelPortStatusMRV,
                LabelMRVPositionValue,
                LabelMRVTempValue,
                LabelTempComp,
                ButtonDetailsMRV};
    return {2,
            ComPortMRV2,
            QStringLiteral("MRV2"),
            DeviceValues.NextPollPositionMRV2,
            DeviceValues.RxBufferMRV2,
            DeviceValues.MRV2Position,
            DeviceValues.MRV2Temp,
            false,
            LabelPortStatusMRV2,
            LabelMRV2PositionValue,
            LabelMRV2TempValue,
            LabelTempComp2,
            ButtonDetailsMRV2};
}

// Only the four device ports count; the identification port ComPort does not, so it never keeps
// the caption at "Disconnect All".
bool TFormMain::anyDevicePortOpen() const
{
    return ComPortMRV->connected() || ComPortMRV2->connected() || ComPortKVR->connected() ||
           ComPortPrimaryPanels->connected();
}

void TFormMain::ButtonLoadDevicesClick()
{
    // The device ports decide, not the caption: a panels device alone leaves "Connect All" shown.
    if (anyDevicePortOpen())
        disconnectAll();
    else
        connectAll();
}

// EnumeratePorts probes every port and opens each device it identifies before anything below runs.
// The charts are emptied so a new session starts fresh curves. Example: with both focusers and the
// heater found and Track All checked, two timers start, one at 1000 ms and one at 2000 ms.
void TFormMain::connectAll()
{
    LogDebug(QStringLiteral("Detecting devices..."));
    EnumeratePorts();
    for (int i = 0; i < ChartMRV->seriesCount(); ++i)
        ChartMRV->series(i).clear();
    for (int i = 0; i < ChartKVR->seriesCount(); ++i)
        ChartKVR->series(i).clear();

    if (ComPortMRV->connected() || ComPortMRV2->connected()) {
        ButtonLoadDevices->setText(QStringLiteral("Disconnect All"));
        // One immediate poll, so values appear without waiting for the first timer tick.
        getValuesMRV();
        if (CheckBoxTrackAll->isChecked()) {
            LogDebug(QStringLiteral("Start tracking MRV.."));
            ThreadedTimerMRV = startTracking(kFocuserTrackMs, [this] { getValuesMRV(); });
            // The first timed tick asks the positions.
            DeviceValues.NextPollPositionMRV = true;
            DeviceValues.NextPollPositionMRV2 = true;
            LogNotifs(QStringLiteral("Start tracking Mirovan.."));
        }
    }
    // Checked separately from the focusers: a heater alone still sets the caption and starts its
    // own timer.
    if (ComPortKVR->connected()) {
        ButtonLoadDevices->setText(QStringLiteral("Disconnect All"));
        getValuesKVR();
        if (CheckBoxTrackAll->isChecked()) {
            LogDebug(QStringLiteral("Start tracking KVR.."));
            ThreadedTimerKVR = startTracking(kDewHeaterTrackMs, [this] { getValuesKVR(); });
            LogNotifs(QStringLiteral("Start tracking Kavrin.."));
        }
    }
}

// A timer is stopped only for a device kind whose port is still open. lineLost stops the timer of
// a kind whose last port was lost.
void TFormMain::disconnectAll()
{
    if (ComPortMRV->connected() || ComPortMRV2->connected()) {
        stopTracking(ThreadedTimerMRV, QStringLiteral("Mirovan"));
    }
    if (ComPortKVR->connected()) {
        stopTracking(ThreadedTimerKVR, QStringLiteral("Kavrin"));
    }
    // The timers are stopped: no poll can slip in while the ports close.
    if (ComPortMRV->connected())
        ClosePortMRV();
    if (ComPortMRV2->connected())
        ClosePortMRV2();
    if (ComPortKVR->connected())
        ClosePortKVR();
    if (ComPortPrimaryPanels->connected())
        ClosePortPrimaryPanels();
    // The identification port is closed too, in case a probe left it open.
    if (ComPort->connected())
        ComPort->close();
    ButtonLoadDevices->setText(QStringLiteral("Connect All"));
}

// The connected() check turns a second report for the same port into a no-op. close is the
// matching ClosePort member. Example: losing focuser 1 while ComPortMRV2 stays connected keeps the
// shared focuser timer running.
void TFormMain::lineLost(platform::SerialPort* port, const QString& message, void (TFormMain::*close)())
{
    if (!port->connected())
        return;
    LogNotifs(QStringLiteral("Connection lost on ") + port->port() + QStringLiteral(": ") + message);
    (this->*close)();
    // Tracking left without a device stops as at Disconnect All, or the next Connect All
    // would start a second timer beside it.
    if (ThreadedTimerMRV && !ComPortMRV->connected() && !ComPortMRV2->connected()) {
        stopTracking(ThreadedTimerMRV, QStringLiteral("Mirovan"));
    }
    if (ThreadedTimerKVR && !ComPortKVR->connected()) {
        stopTracking(ThreadedTimerKVR, QStringLiteral("Kavrin"));
    }
    // The caption follows whatever ports are still open after the close.
    SetConnectAllCaption();
}

void TFormMain::stopTracking(platform::ThreadedTimer*& timer, const QString& device)
{
    stopTimer(timer);
    LogNotifs(QStringLiteral("Stopped tracking ") + device);
}

// The timer is owned by the form, runs its tick at low thread priority and is enabled at once. The
// caller keeps the pointer, and stopTimer disables and deletes it.
platform::ThreadedTimer* TFormMain::startTracking(int intervalMs, std::function<void()> tick)
{
    auto* timer = new platform::ThreadedTimer(this);
    timer->setInterval(intervalMs);
    timer->setThreadPriority(QThread::LowPriority);
    timer->setOnTimer(std::move(tick));
    timer->setEnabled(true);
    return timer;
}

// A null timer is a no-op, so stopping twice does nothing. The pointer is reset through the
// reference, so the member reads null afterwards, which lineLost checks.
void TFormMain::stopTimer(platform::ThreadedTimer*& timer)
{
    if (!timer)
        return;
    timer->setEnabled(false);
    delete timer;
    timer = nullptr;
}

void TFormMain::SetConnectAllCaption()
{
    ButtonLoadDevices->setText(anyDevicePortOpen() ? QStringLiteral("Disconnect All") : QStringLiteral("Connect All"));
}

// Ports are probed one after another on the shared ComPort, and a device is opened as soon as it
// is identified.
void TFormMain::EnumeratePorts()
{
    const QStringList ports = platform::listPorts();
    for (const QString& name : ports) {
        LogDebug(name);
        DeviceWho(name);
    }
}

// Sends the identification request and reads up to kReadsPerWait times, kReadStepMs apart. If no
// complete reply arrives, it sends the fallback request once and waits again. The probe port is
// closed before any device port opens on the same name.
void TFormMain::DeviceWho(const QString& portName)
{
    QString reply;
    bool complete = false;
    bool failed = false;
    // Each read replaces the reply: a reply is judged on one read's text alone.
    auto waitForReply = [&] {
        for (int i = 0; i < identify::kReadsPerWait; ++i) {
            platform::sleepMs(identify::kReadStepMs);
            reply = ComPort->readStr(identify::kMaxChunk);
            if (identify::isComplete(toWire(reply)))
                return true;
        }
        return false;
    };
    try {
        ComPort->setPort(portName);
        ComPort->open();
        ComPort->writeStr(fromWire(identify::kRequest));
        complete = waitForReply();
        if (!complete) {
            ComPort->writeStr(fromWire(identify::kFallback));
            complete = waitForReply();
        }
    } catch (const std::exception& e) {
        failed = true;
        LogDebug(QStringLiteral("Erreur ouverture ComPort :") + platform::messageOf(e));
    }
    ComPort->close();
    // A port that gave no complete reply and raised no error is skipped.
    if (!complete && !failed)
        return;

    const std::string text = toWire(reply);
    // One reply may match several kinds, and every matching kind is opened on this port.
    const identify::Kinds kinds = identify::classify(text);
    if (kinds.focuser) {
        LogDebug(QStringLiteral("   MRV Detected on ") + portName);
        // The first focuser found takes ComPortMRV and the second takes ComPortMRV2.
        if (ComPortMRV->connected())
            openDevicePort(ComPortMRV2, portName, QStringLiteral("Erreur ouverture ComPortMRV2 :"),
                           &TFormMain::ConnectMRV2);
        else
            openDevicePort(ComPortMRV, portName, QStringLiteral("Erreur ouverture ComPortMRV :"),
                           &TFormMain::ConnectMRV);
    }
    if (kinds.dewHeater) {
        LogDebug(QStringLiteral("   KVR version detected in ") + reply);
        const std::string version = identify::versionText(text);
        // A version that fails to convert is logged and leaves KVRFirmwareVersion unchanged; the
        // heater port is opened either way.
        try {
            KVRFirmwareVersion = protocol::toInt32(version);
            LogDebug(QStringLiteral("   KVR version extracted ") + fromWire(version));
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("Erreur récupération version firmware :") + platform::messageOf(e));
        }
        openDevicePort(ComPortKVR, portName, QStringLiteral("Erreur ouverture ComPortKVR :"), &TFormMain::ConnectKVR);
    }
    if (kinds.panels) {
        LogDebug(QStringLiteral("   Panels Detected on ") + portName);
        openDevicePort(ComPortPrimaryPanels, portName, QStringLiteral("Erreur ouverture ComPortPanel :"),
                       &TFormMain::ConnectPrimaryPanels);
    }
}

// The matching Connect member runs only if open() succeeds. A failure in either step is logged
// with failureContext and goes no further.
void TFormMain::openDevicePort(platform::SerialPort* port, const QString& portName, const QString& failureContext,
                               void (TFormMain::*connect)(const QString&))
{
    try {
        // Renaming an open port switches it over: a further device of a kind takes its port.
        port->setPort(portName);
        port->open();
        (this->*connect)(portName);
    } catch (const std::exception& e) {
        LogDebug(failureContext + platform::messageOf(e));
    }
}

// Shows the port and enables the buttons, then puts the device in manual mode. A failed write is
// only logged, and the port stays connected. Focuser 1 resets FormMRV's temperature-compensation
// caption and flag; focuser 2 clears its own flag and enables its radio button.
void TFormMain::connectFocuser(const Focuser& f, const QString& portName)
{
    f.status->setText(QStringLiteral("connected ") + portName);
    f.details->setEnabled(true);
    if (f.number == 1) {
        ButtonMRVWS->setEnabled(true);
        FormMRV->RadioButtonFocuser1->setEnabled(true);
    }
    try {
        f.port->writeStr(kManualMode);
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("Erreur écriture ComPort") + f.tag + QStringLiteral(" :") + platform::messageOf(e));
    }
    if (f.number == 1) {
        FormMRV->ButtonTempComp->setText(QStringLiteral("Start t° comp"));
        FormMRV->TempCompOn1 = false;
    } else {
        FormMRV->TempCompOn2 = false;
        FormMRV->RadioButtonFocuser2->setEnabled(true);
    }
}

// Manual mode is written while the port is still open, and a failed write does not prevent the
// close. FormMRV is hidden whenever either focuser closes, even when its port was already closed.
void TFormMain::closeFocuser(const Focuser& f)
{
    if (f.port->connected()) {
        try {
            f.port->writeStr(kManualMode);
        } catch (const std::exception& e) {
            LogDebug(QStringLiteral("Erreur écriture ComPort") + f.tag + QStringLiteral(" :") +
                     platform::messageOf(e));
        }
        f.port->close();
        f.status->setText(QStringLiteral("Disconnected"));
        f.positionValue->clear();
        f.tempValue->clear();
        f.tempComp->clear();
        f.details->setEnabled(false);
        if (f.number == 1)
            ButtonMRVWS->setEnabled(false);
        LogDebug(QStringLiteral("Close ") + f.tag + QStringLiteral(" Port"));
    }
    if (FormMRV->isVisible())
        FormMRV->hide();
}

void TFormMain::ConnectMRV(const QString& portName) { connectFocuser(focuser(1), portName); }
void TFormMain::ConnectMRV2(const QString& portName) { connectFocuser(focuser(2), portName); }

// Only the widgets change here; openDevicePort has already opened the port.
void TFormMain::ConnectKVR(const QString& portName)
{
    LabelPortStatusKVR->setText(QStringLiteral("connected ") + portName);
    ButtonDetailsKVR->setEnabled(true);
}

void TFormMain::ConnectPrimaryPanels(const QString& portName)
{
    LabelPortStatusPanels->setText(QStringLiteral("connected ") + portName);
    ButtonDetailsPanels->setEnabled(true);
}

void TFormMain::ClosePortMRV() { closeFocuser(focuser(1)); }
void TFormMain::ClosePortMRV2() { closeFocuser(focuser(2)); }

// Clears every heater value label, empties the bars and returns the sliders to zero. FormKVR is
// hidden even when the port was already closed.
void TFormMain::ClosePortKVR()
{
    if (ComPortKVR->connected()) {
        ComPortKVR->close();
        LabelPortStatusKVR->setText(QStringLiteral("Disconnected"));
        for (QLabel* l : {LabelKVRLocTemp1Value, LabelKVRLocTemp2Value, LabelKVRDewpointValue, LabelKVRHumidityValue,
                          LabelKVRAmbTempValue, LabelKVROut1Value, LabelKVROut2Value, LabelKVROut3Value})
            l->clear();
        for (QProgressBar* b : {ProgressBarOut1, ProgressBarOut2, ProgressBarOut3})
            b->setValue(0);
        // The port is closed first, so these moves send nothing to the device.
        for (QSlider* s : {TrackBarKVR1, TrackBarKVR2, TrackBarKVR3})
            s->setValue(0);
        ButtonDetailsKVR->setEnabled(false);
        LogDebug(QStringLiteral("Close KVR Port"));
    }
    if (FormKVR->isVisible())
        FormKVR->hide();
}

// Clears both panel values, disables Details and hides FormPanels, even when the port was already
// closed.
void TFormMain::ClosePortPrimaryPanels()
{
    if (ComPortPrimaryPanels->connected()) {
        ComPortPrimaryPanels->close();
        LabelPortStatusPanels->setText(QStringLiteral("Disconnected"));
        LabelPanelsLeftValue->clear();
        LabelPanelRightValue->clear();
        ButtonDetailsPanels->setEnabled(false);
        LogDebug(QStringLiteral("Close Panels Port"));
    }
    if (FormPanels->isVisible())
        FormPanels->hide();
}
