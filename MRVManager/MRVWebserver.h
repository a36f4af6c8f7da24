#pragma once
// The remote-access window: the web server through which a phone moves focuser 1.
#include "platform/Form.h"

class QPushButton;

class TFormMRVWS : public platform::Form {
    Q_OBJECT
public:
    explicit TFormMRVWS(QWidget* parent = nullptr);

    QPushButton* BtnStart;
    QPushButton* BtnStop;
};

extern TFormMRVWS* FormMRVWS;
