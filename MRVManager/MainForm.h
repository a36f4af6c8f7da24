#pragma once
// Orbastel's main window: the device ports, the polling timers, the value labels, the
// output sliders, the two charts and the two logs. Its handlers are spread over the
// MainForm*.cpp files by what they do: connecting, polling, showing.
#include "platform/Chart.h"
#include "platform/Form.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"
#include "protocol/Focuser.h"

#include <QString>
#include <functional>
#include <QtGlobal>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

// The last values parsed from the devices: written by the receive handlers, read by the
// labels, the charts, the dialogs and the web page. Kept through Disconnect All.
struct TDeviceValueStore {
    double MRVTemp = 0;
    qint32 MRVPosition = 0;
    double MRV2Temp = 0;
    qint32 MRV2Position = 0;
    double KVRLocTemp1 = 0;
    double KVRLocTemp2 = 0;
    double KVRAmbTemp = 0;
    double KVRHumidity = 0;
    double KVRDewpoint = 0;
    bool NextPollPositionMRV = false;
    QString RxBufferMRV;
    bool NextPollPositionMRV2 = false;
    QString RxBufferMRV2;
    QString RxBufferKVR;
};
extern TDeviceValueStore DeviceValues;

class TFormMain : public platform::Form {
    Q_OBJECT
public:
    // Bounds on what a night of tracking may grow.
    static constexpr int kDebugLogLines = 5000;
    static constexpr int kNotifLogLines = 1000;
    static constexpr int kFocuserBufferLimit = static_cast<int>(protocol::focuser::kBufferLimit);

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    void LogDebug(const QString& message);
    void LogNotifs(const QString& message);

    // Connect All / Disconnect All
    void ButtonLoadDevicesClick();
    void SetConnectAllCaption();
    // Identification
    void EnumeratePorts();
    void DeviceWho(const QString& portName);
    // Device connections
    void ConnectMRV(const QString& portName);
    void ConnectMRV2(const QString& portName);
    void ConnectKVR(const QString& portName);
    void ConnectPrimaryPanels(const QString& portName);
    void ClosePortMRV();
    void ClosePortMRV2();
    void ClosePortKVR();
    void ClosePortPrimaryPanels();
    // Polling and replies
    void getValuesMRV();
    void MRVcharsReceived();
    void MRV2charsReceived();
    void getValuesKVR();
    void KVRcharsReceived();
    // Display
    void setValues();
    void TrackBarKVR1Change();
    void TrackBarKVR2Change();
    void TrackBarKVR3Change();
    void updateGraphic();
    // Windows opened from here
    void ButtonDetailsMRVClick();
    void ButtonDetailsMRV2Click();
    void ButtonDetailsKVRClick();
    void ButtonDetailsPanelsClick();
    void ButtonMRVWSClick();

    // Serial ports
    platform::SerialPort* ComPort;
    platform::SerialPort* ComPortMRV;
    platform::SerialPort* ComPortMRV2;
    platform::SerialPort* ComPortKVR;
    platform::SerialPort* ComPortPrimaryPanels;

    // Polling timers, empty unless tracking runs
    platform::ThreadedTimer* ThreadedTimerMRV = nullptr;
    platform::ThreadedTimer* ThreadedTimerKVR = nullptr;

    // Dew-heater settings from the last status frame
    qint32 KVRFirmwareVersion = 0;
    qint32 Out1 = 0, Out2 = 0, Out3 = 0;
    qint32 CalT1 = 0, CalT2 = 0, CalTA = 0;
    qint32 ThrT1 = 0, ThrT2 = 0;
    qint32 Automode = 0;
    qint32 OutsLinked = 0;
    qint32 Aggressivity = 0;

    // Top row
    QPushButton* ButtonLoadDevices;
    QCheckBox* CheckBoxTrackAll;
    QPushButton* ButtonMRVWS;
    // Focuser 1
    QGroupBox* GroupBoxMRV;
    QLabel* LabelPortStatusMRV;
    QLabel* LabelMRVPosition;
    QLabel* LabelMRVPositionValue;
    QLabel* LabelMRVTemp;
    QLabel* LabelMRVTempValue;
    QLabel* LabelTempComp;
    QPushButton* ButtonDetailsMRV;
    // Focuser 2
    QGroupBox* GroupBoxMRV2;
    QLabel* LabelPortStatusMRV2;
    QLabel* LabelMRV2Position;
    QLabel* LabelMRV2PositionValue;
    QLabel* LabelMRV2Temp;
    QLabel* LabelMRV2TempValue;
    QLabel* LabelTempComp2;
    QPushButton* ButtonDetailsMRV2;
    // Focuser chart and its legend strip
    platform::Chart* ChartMRV;
    QFrame* PanelTempMRV;
    // Dew heater
    QGroupBox* GroupBoxKVR;
    QLabel* LabelPortStatusKVR;
    QLabel* LabelAutomatic;
    QLabel* LabelKVRAmbTemp;
    QLabel* LabelKVRAmbTempValue;
    QLabel* LabelKVRDewpoint;
    QLabel* LabelKVRDewpointValue;
    QLabel* LabelKVRHumidity;
    QLabel* LabelKVRHumidityValue;
    QLabel* LabelKVRLocTemp1;
    QLabel* LabelKVRLocTemp1Value;
    QLabel* LabelKVRLocTemp2;
    QLabel* LabelKVRLocTemp2Value;
    QLabel* LabelKVROut1;
    QLabel* LabelKVROut1Value;
    QLabel* LabelKVROut2;
    QLabel* LabelKVROut2Value;
    QLabel* LabelKVROut3;
    QLabel* LabelKVROut3Value;
    QProgressBar* ProgressBarOut1;
    QProgressBar* ProgressBarOut2;
    QProgressBar* ProgressBarOut3;
    QSlider* TrackBarKVR1;
    QSlider* TrackBarKVR2;
    QSlider* TrackBarKVR3;
    QPushButton* ButtonDetailsKVR;
    // Dew-heater chart and its legend strip
    platform::Chart* ChartKVR;
    QFrame* PanelTempKVR;
    // Panels device (the group stays hidden)
    QGroupBox* GroupBoxPanels;
    QLabel* LabelPortStatusPanels;
    QLabel* LabelPanelLeft;
    QLabel* LabelPanelsLeftValue;
    QLabel* LabelPanelRight;
    QLabel* LabelPanelRightValue;
    QPushButton* ButtonDetailsPanels;
    // Logs
    QPlainTextEdit* MemoAdminMsgs;
    QPlainTextEdit* memoDebugLogs;

private:
    // What differs between the two focusers; one procedure serves both.
    struct Focuser {
        int number;
        platform::SerialPort* port;
        QString tag; // "MRV" or "MRV2": the log texts and the port word derive from it
        bool& nextPollPosition;
        QString& rxBuffer;
        qint32& position;
        double& temp;
        bool purgeBeforeRequest;
        QLabel* status;
        QLabel* positionValue;
        QLabel* tempValue;
        QLabel* tempComp;
        QPushButton* details;
    };
    Focuser focuser(int number);
    void pollFocuser(const Focuser& f);
    void receiveFocuser(const Focuser& f);
    void openDevicePort(platform::SerialPort* port, const QString& portName, const QString& failureContext,
                        void (TFormMain::*connect)(const QString&));
    void connectFocuser(const Focuser& f, const QString& portName);
    void closeFocuser(const Focuser& f);
    void outputSliderChange(int output, QSlider* slider);
    bool anyDevicePortOpen() const;
    void connectAll();
    void disconnectAll();
    void lineLost(platform::SerialPort* port, const QString& message, void (TFormMain::*close)());
    platform::ThreadedTimer* startTracking(int intervalMs, std::function<void()> tick);
    void stopTimer(platform::ThreadedTimer*& timer);
    void stopTracking(platform::ThreadedTimer*& timer, const QString& device); // with its notification

    // The two focuser groups differ only in their place and caption.
    struct FocuserControls {
        QGroupBox*& group;
        QLabel*& status;
        QLabel*& position;
        QLabel*& positionValue;
        QLabel*& temp;
        QLabel*& tempValue;
        QLabel*& tempComp;
        QPushButton*& details;
    };
    void buildFocuserGroup(const FocuserControls& c, const QString& groupCaption, int left, int width,
                           int detailsLeft);
    void buildControls();
    void wireHandlers();
};

extern TFormMain* FormMain;
