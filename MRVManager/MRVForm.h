#pragma once
// The focuser dialog: settings, moves and temperature compensation of the focuser chosen
// with its two radio buttons.
#include "platform/Form.h"

#include <QtGlobal>

class QComboBox;
class QRadioButton;
class QPushButton;

class TFormMRV : public platform::Form {
    Q_OBJECT
public:
    explicit TFormMRV(QWidget* parent = nullptr);

    // Moves of the selected focuser; they return once it reports the end of the move.
    // The web server drives them too, with the step count written into ComboMove.
    void ButtonMoveInClick();
    void ButtonMoveOutClick();
    void moveto(qint32 target);

    QRadioButton* RadioButtonFocuser1;
    QRadioButton* RadioButtonFocuser2;
    QPushButton* ButtonTempComp;
    QComboBox* ComboBoxSpeed;
    QComboBox* ComboMove;
    QPushButton* ButtonMoveIn;
    QPushButton* ButtonMoveOut;

    // True while this dialog has switched that focuser's temperature compensation on.
    bool TempCompOn1 = false;
    bool TempCompOn2 = false;
};

extern TFormMRV* FormMRV;
