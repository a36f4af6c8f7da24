/*
 * Builds the program's five window globals, sets their start-up state, and tears them down again.
 * CreateWindows must run before ApplyStartupSettings, which reaches straight into the windows'
 * widgets. ReleaseWindows deletes the windows in the reverse order of creation, nulls each global
 * and resets the shared value store.
 */
#include "MRVManager/Orbastel.h"

#include "MRVManager/KVRForm.h"
#include "MRVManager/MRVForm.h"
#include "MRVManager/MRVWebserver.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/PanelsForm.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

void CreateWindows(quint16 webPort)
{
    // The main window is the only one shown here; the others are created hidden.
    FormMain = new TFormMain;
    FormMain->show();
    FormMRV = new TFormMRV;
    FormKVR = new TFormKVR;
    FormPanels = new TFormPanels;
    FormMRVWS = new TFormMRVWS(webPort);
}

void ApplyStartupSettings()
{
    for (QPushButton* b : {FormMain->ButtonDetailsMRV, FormMain->ButtonDetailsMRV2, FormMain->ButtonDetailsKVR,
                           FormMain->ButtonDetailsPanels, FormMain->ButtonMRVWS})
        b->setEnabled(false);
    FormMRV->RadioButtonFocuser2->setEnabled(false);
    for (QPushButton* b : {FormKVR->ButtonSaveCalValues, FormKVR->ButtonSaveThrValues, FormKVR->ButtonSaveOutValues})
        b->setEnabled(false);
    FormMRVWS->BtnStop->setEnabled(false);
    FormMain->memoDebugLogs->setPlainText(QStringLiteral("Logs.."));
    FormMain->MemoAdminMsgs->setPlainText(QStringLiteral("Notifs.."));
    FormMRV->ComboBoxSpeed->addItems({QStringLiteral("Average"), QStringLiteral("Slow"), QStringLiteral("UltraSlow")});
    // Leaves the speed combo with no selection even though it now holds three items.
    FormMRV->ComboBoxSpeed->setCurrentIndex(-1);
}

void ReleaseWindows()
{
    // Last created first. Releasing the main window stops its timers and closes its ports
    // without sending anything to the devices.
    delete FormMRVWS;
    FormMRVWS = nullptr;
    delete FormPanels;
    FormPanels = nullptr;
    delete FormKVR;
    FormKVR = nullptr;
    delete FormMRV;
    FormMRV = nullptr;
    delete FormMain;
    FormMain = nullptr;
    // Resets the device store so that a window set created afterwards starts from default values.
    DeviceValues = TDeviceValueStore{};
}
