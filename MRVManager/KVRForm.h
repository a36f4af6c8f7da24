#pragma once
// The dew-heater dialog: shows the settings of the last status frame and saves changes.
#include "platform/Form.h"

class QPushButton;

class TFormKVR : public platform::Form {
    Q_OBJECT
public:
    explicit TFormKVR(QWidget* parent = nullptr);

    QPushButton* ButtonSaveCalValues;
    QPushButton* ButtonSaveThrValues;
    QPushButton* ButtonSaveOutValues;
};

extern TFormKVR* FormKVR;
