#pragma once
// The dew-heater dialog: shows the settings of the last status frame the main window
// handled, and sends changed settings to the controller. It holds no state of its own
// beyond its controls; it never asks the controller for anything.
#include "platform/Form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QString;

namespace platform {
class DropDown;
class SpinEdit;
} // namespace platform

class TFormKVR : public platform::Form {
    Q_OBJECT
public:
    explicit TFormKVR(QWidget* parent = nullptr);

    // Help and change handlers
    void SpinEditCalClick();
    void SpinEditThr1Exit();
    void CheckBoxAutoClick();
    void CheckBoxLinkOutsClick();
    void ComboBoxAggressivityChange();
    // Refresh from the main window's dew-heater fields, saves and reset
    void ButtonReadValuesClick();
    void ButtonSaveCalValuesClick();
    void ButtonSaveThrValuesClick();
    void ButtonSaveOutValuesClick();
    void ButtonResetClick();

    QGroupBox* GroupBoxCalibration;
    QLabel* LabelCalTemp1;
    QLabel* LabelCalTemp2;
    QLabel* LabelTempAmb;
    QLabel* LabelCalTemp1Value;
    QLabel* LabelCalTemp2Value;
    QLabel* LabelCalTempAmbValue;
    platform::SpinEdit* SpinEditCalT1;
    platform::SpinEdit* SpinEditCalT2;
    platform::SpinEdit* SpinEditCalTa;
    QPushButton* ButtonSaveCalValues;

    QGroupBox* GroupBoxThresholds;
    QLabel* Label5;
    QLabel* Label4;
    QLabel* Label2;
    QLabel* Label1;
    platform::SpinEdit* SpinEditThr1;
    platform::SpinEdit* SpinEditThr2;
    QPushButton* ButtonSaveThrValues;

    QGroupBox* GroupBoxOutputs;
    QCheckBox* CheckBoxAuto;
    QLabel* LabelAggressivity;
    platform::DropDown* ComboBoxAggressivity;
    QCheckBox* CheckBoxLinkOuts;
    QPushButton* ButtonSaveOutValues;

    QPushButton* ButtonReadValues;
    QPushButton* ButtonReset;
    QLabel* LabelHelp;
    QLabel* LabelFirmware;
    QLabel* LabelFirmwareValue;
    QLabel* LabelLegals1;
    QLabel* LabelLegals2;

private:
    void buildControls();
    void wireHandlers();
    // A setting command from the spin edits: written unless it would break the framing.
    void saveSetting(QPushButton* save, const QString& logContext, const QString& command);
};

extern TFormKVR* FormKVR;
