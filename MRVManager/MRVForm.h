#pragma once
// The focuser dialog: settings, moves and temperature compensation of the focuser chosen
// with its two radio buttons.
#include "platform/Form.h"

class QComboBox;
class QRadioButton;
class QPushButton;

class TFormMRV : public platform::Form {
    Q_OBJECT
public:
    explicit TFormMRV(QWidget* parent = nullptr);

    QRadioButton* RadioButtonFocuser1;
    QRadioButton* RadioButtonFocuser2;
    QPushButton* ButtonTempComp;
    QComboBox* ComboBoxSpeed;

    // True while this dialog has switched that focuser's temperature compensation on.
    bool TempCompOn1 = false;
    bool TempCompOn2 = false;
};

extern TFormMRV* FormMRV;
