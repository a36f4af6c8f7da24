#pragma once
// The panels device's window: recognised and connected, but without behaviour of its own.
#include "platform/Form.h"

class QLabel;
class QPushButton;

class TFormPanels : public platform::Form {
    Q_OBJECT
public:
    explicit TFormPanels(QWidget* parent = nullptr);

    QPushButton* ButtonOpenPrimary;
    QPushButton* ButtonOpenSecondary;
    QLabel* LabelFirmware;
    QLabel* LabelFirmwareValue;
    QLabel* LabelLegals1;
    QLabel* LabelLegals2;
};

extern TFormPanels* FormPanels;
