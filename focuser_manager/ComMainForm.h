#pragma once
// MirovanManager's one window: one focuser on one serial port. Nothing arrives unasked:
// every reply is fetched by a read of its own after the command's wait.
#include "platform/Form.h"
#include "platform/SerialPort.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm1 : public platform::Form {
    Q_OBJECT
public:
    // The hidden memo keeps the latest lines only.
    static constexpr int kMemoLines = 1000;

    explicit TForm1(QWidget* parent = nullptr);

    void Button_SettingsClick();
    void Button_OpenClick();
    void Button_SendClick();
    void Button_GetvaluesClick();
    void Button_ResetClick();
    void ButtonMoveInClick();
    void ButtonMoveOutClick();
    // Port notifications
    void ComPortOpen();
    void ComPortClose();
    void ComPortLineLost();

    QPushButton* Button_Settings;
    QLabel* LabelHelp1;
    QPushButton* Button_Open;
    QLabel* LabelHelp2;
    QPushButton* Button_Getvalues;
    QLabel* LabelHelp3;
    QPushButton* Button_Send;
    QPushButton* Button_Reset;
    QLabel* LabelPosition;
    QLabel* LabelPositionValue;
    QLabel* LabelTemp;
    QLabel* LabelTempValue;
    QLabel* LabelSpeed;
    QComboBox* ComboBoxSpeed;
    QLabel* LabelRotation;
    QCheckBox* CheckBoxRotation;
    QLabel* LabelHalfStep;
    QCheckBox* CheckBoxHalfStep;
    QLabel* LabelMaxPosition;
    QLineEdit* EditMaxPosition;
    QLabel* LabelMaxPos;
    QPushButton* ButtonMoveIn;
    QLineEdit* EditMove;
    QPushButton* ButtonMoveOut;
    QLabel* LabelMove;
    QLabel* LabelFirmware;
    QLabel* LabelFirmwareValue;
    QPlainTextEdit* Memo;
    platform::SerialPort* ComPort;

private:
    void buildControls();
    void wireHandlers();
    // Writes the command, waits the request time and reads the reply.
    QString request(std::string_view command);
    void addToMemo(const QString& text);
    // One procedure for both directions: command is the padded move ("I00250", "O00250").
    void moveFocuser(const std::string& command);

    int memoAdditions_ = 0;
};

extern TForm1* Form1;
