#include "MRVManager/MRVForm.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

TFormMRV* FormMRV = nullptr;

TFormMRV::TFormMRV(QWidget* parent) : platform::Form(QStringLiteral("Mirovan Manager"), QSize(275, 403), 8, parent)
{
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    RadioButtonFocuser1 = new QRadioButton(QStringLiteral("Focuser 1"), this);
    RadioButtonFocuser1->move(48, 12);
    RadioButtonFocuser2 = new QRadioButton(QStringLiteral("Focuser 2"), this);
    RadioButtonFocuser2->move(152, 12);
    ButtonTempComp = platform::makeButton(this, QStringLiteral(" Start t° comp"), 8, 184, 65, 25);
    ComboBoxSpeed = new QComboBox(this);
    ComboBoxSpeed->setEditable(true);
    ComboBoxSpeed->setGeometry(184, 116, 80, 21);
    QFont speedFont = ComboBoxSpeed->font();
    speedFont.setPixelSize(13);
    ComboBoxSpeed->setFont(speedFont);
    ButtonMoveIn = platform::makeButton(this, QStringLiteral("Move IN"), 16, 60, 65, 25);
    ComboMove = new QComboBox(this);
    ComboMove->setEditable(true);
    ComboMove->setGeometry(88, 60, 81, 21);
    ComboMove->addItems({QStringLiteral(" "), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000"),
                         QStringLiteral("10000")});
    ComboMove->setCurrentIndex(-1);
    ComboMove->setEditText(QString());
    ButtonMoveOut = platform::makeButton(this, QStringLiteral("Move OUT"), 176, 60, 65, 25);
}

void TFormMRV::ButtonMoveInClick() {}
void TFormMRV::ButtonMoveOutClick() {}
void TFormMRV::moveto(qint32) {}
