#include "MRVManager/KVRForm.h"

#include <QPushButton>

TFormKVR* FormKVR = nullptr;

TFormKVR::TFormKVR(QWidget* parent)
    : platform::Form(QStringLiteral("Kavrin Manager v0.1"), QSize(281, 388), 8, parent)
{
    ButtonSaveCalValues = platform::makeButton(this, QStringLiteral("Save"), 32, 99, 105, 17);
    ButtonSaveThrValues = platform::makeButton(this, QStringLiteral("Save"), 32, 193, 105, 17);
    ButtonSaveOutValues = platform::makeButton(this, QStringLiteral("Save"), 32, 305, 105, 17);
}
