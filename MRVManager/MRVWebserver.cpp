#include "MRVManager/MRVWebserver.h"

#include <QPushButton>

TFormMRVWS* FormMRVWS = nullptr;

TFormMRVWS::TFormMRVWS(QWidget* parent)
    : platform::Form(QStringLiteral("Mirovan remote controler"), QSize(352, 317), 8, parent)
{
    BtnStart = platform::makeButton(this, QStringLiteral("Start"), 8, 224, 145, 24);
    BtnStop = platform::makeButton(this, QStringLiteral("Stop"), 8, 256, 145, 24);
    BtnStart->setEnabled(true);
    BtnStop->setEnabled(false);
}
