#pragma once
// The focuser dialog: settings, moves and temperature compensation of the focuser chosen
// with its two radio buttons. Every operation blocks the GUI thread for its waits.
#include "platform/Form.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform {
class SerialPort;
}

class TFormMRV : public platform::Form {
    Q_OBJECT
public:
    // A move's wait for "*" ends at the latest this long after the write (the longest move
    // the focuser can make takes well under this), or after this many failed reads in a row.
    static constexpr int kMoveWaitLimitMs = 300'000;
    static constexpr int kMoveFailedReadsLimit = 4;

    explicit TFormMRV(QWidget* parent = nullptr);

    // The focuser choice; both run the same procedure with their own focuser's flag.
    void RadioButtonFocuser1Click();
    void RadioButtonFocuser2Click();
    // Checks or unchecks a focuser radio button as program code does: when checking changes
    // the choice, its click handler runs at once and what it raises goes to the caller.
    void setFocuserChecked(QRadioButton* button, bool checked);

    // Settings
    void Button_GetvaluesClick();
    void Button_SendClick();
    void Button_ResetClick();

    // Moves of the selected focuser; they return once it reports the end of the move.
    // The web server drives them too, with the step count written into ComboMove.
    void ButtonMoveInClick();
    void ButtonMoveOutClick();
    void moveto(qint32 target);
    void ButtonTempCompClick();

    QRadioButton* RadioButtonFocuser1;
    QRadioButton* RadioButtonFocuser2;
    QPushButton* ButtonMoveIn;
    QComboBox* ComboMove;
    QPushButton* ButtonMoveOut;
    QLabel* LabelMove;
    QPushButton* Button_Getvalues;
    QPushButton* Button_Send;
    QPushButton* ButtonTempComp;
    QPushButton* Button_Reset;
    QLabel* LabelSpeed;
    QComboBox* ComboBoxSpeed;
    QLabel* LabelRotation;
    QCheckBox* CheckBoxRotation;
    QLabel* LabelHalfStep;
    QCheckBox* CheckBoxHalfStep;
    QLabel* LabelMaxPosition;
    QLineEdit* EditMaxPosition;
    QLabel* LabelMaxPos;
    QLabel* LabelCompCoef;
    QLineEdit* EditCompCoef;
    QLabel* LabelCompCoefSign;
    QCheckBox* CheckBoxSignCoeff;
    QLabel* LabelCompThreshold;
    QLineEdit* EditCompThreshold;
    QLabel* Label1;
    QLabel* LabelFirmware;
    QLabel* LabelFirmwareValue;
    QLabel* LabelLegals1;
    QLabel* LabelLegals2;

    // True while this dialog has switched that focuser's temperature compensation on.
    bool TempCompOn1 = false;
    bool TempCompOn2 = false;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What differs between the two focusers; one procedure serves both.
    struct Focuser {
        int number;
        platform::SerialPort* port;
        QString portWord;       // "ComPortMRV" or "ComPortMRV2", as the log texts name it
        bool& tempCompOn;
        QLabel* positionValue;  // on the main window
        QLabel* tempComp;       // on the main window
        qint32& position;
        QString manualModeWord; // "FMMode" or "FMmode" in the log text
    };
    std::optional<Focuser> selectedFocuser();

    void focuserChosen(bool tempCompOn);
    void showSettings(const QString& record);
    void move(bool in);
    void waitEndOfMove(const Focuser& f, const QString& direction, qint64 writtenAtMs);
    void setMoveButtonsEnabled(bool enabled);

    void buildControls();
    void wireHandlers();

    bool choosingFromCode_ = false;
};

extern TFormMRV* FormMRV;
