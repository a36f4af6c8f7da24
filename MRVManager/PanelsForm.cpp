/*
 * Builds the panels window as a fixed 275 by 275 form holding two buttons and four labels. Each
 * widget is created with literal positions and text, and no handlers are connected here.
 */
#include "MRVManager/PanelsForm.h"

#include <QLabel>
#include <QPushButton>

// Set by CreateWindows and reset to null by ReleaseWindows.
TFormPanels* FormPanels = nullptr;

TFormPanels::TFormPanels(QWidget* parent)
    : platform::Form(QStringLiteral("Ventrik Manager v0.1"), QSize(275, 275), 8, parent)
{
    ButtonOpenPrimary = platform::makeButton(this, QStringLiteral("Open primary"), 88, 80, 105, 25);
    ButtonOpenSecondary = platform::makeButton(this, QStringLiteral("Open secondary"), 88, 128, 105, 25);
    LabelFirmware = platform::makeLabel(this, QStringLiteral("Firmware v."), 149, 232, QColor(), 13);
    LabelFirmwareValue = platform::makeLabel(this, QStringLiteral("..."), 221, 232, QColor(), 13);
    LabelLegals1 = platform::makeLabel(this, QStringLiteral("Orbastel, free software"), 5, 216, QColor(), 9);
    LabelLegals2 = platform::makeLabel(this, QStringLiteral("without any warranty"), 5, 232, QColor(), 9);
}
