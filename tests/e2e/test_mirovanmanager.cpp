// MirovanManager end to end: the real window, serial layer and set-up dialog, a simulated
// focuser on a pseudo-terminal, real time. Guards against: a port path typed into the
// set-up dialog that does not reach the port, line settings a real line refuses, commands
// that do not reach the device or come in the wrong order, replies not read back within the
// request wait, settings that are not saved in the device or not read back from it, moves
// that never end or move the wrong way, a reset that leaves the old settings, and a device
// that vanishes leaving the window stuck: Open/Close must recover on a new line, and a port
// reopened on the same name once the device is back must close again when it goes again.
#include "focuser_manager/ComMainForm.h"
#include "platform/Guard.h"
#include "platform/PortSetupDialog.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "ModalDriver.h"

namespace {

class MirovanManagerE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::errorReport::setShowBoxes(false);
        platform::errorReport::clear();
        focuser.update([](sim::Focuser& f) {
            f.position = 10000;
            f.temperature = "18.5";
            f.moveMs = 300;
        });
        device = std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuser));
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    void TearDown() override
    {
        form.reset();
        Form1 = nullptr;
    }

    // Picks the line in the set-up dialog as a user does: types its path, keeps 19200 8N1.
    void chooseLine(const std::string& path)
    {
        whenModal<platform::PortSetupDialog>([path](platform::PortSetupDialog& d) {
            d.ComboBoxPort->setCurrentText(QString::fromStdString(path));
            d.ComboBoxBaudRate->setCurrentText("19200");
            d.ButtonOk->click();
        });
        form->Button_Settings->click();
    }
    QStringList errors() const { return platform::errorReport::messages(); }

    sim::FocuserState focuser;
    std::unique_ptr<sim::PtyDevice> device;
    std::unique_ptr<TForm1> form;
};

TEST_F(MirovanManagerE2E, OpenReadSaveReadBackMoveAndReset)
{
    chooseLine(device->path());
    form->Button_Open->click();
    ASSERT_EQ(form->Button_Open->text(), "Close") << errors().join('|').toStdString();

    form->Button_Getvalues->click();
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
    EXPECT_EQ(form->LabelTempValue->text(), "T=18.5\n");
    EXPECT_EQ(form->LabelFirmwareValue->text(), "1321");
    EXPECT_EQ(form->EditMaxPosition->text(), "60000");
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 0);
    EXPECT_FALSE(form->CheckBoxRotation->isChecked());
    EXPECT_FALSE(form->CheckBoxHalfStep->isChecked());

    form->ComboBoxSpeed->setCurrentIndex(2);
    form->CheckBoxRotation->setChecked(true);
    form->CheckBoxHalfStep->setChecked(true);
    form->EditMaxPosition->setText("30000");
    form->Button_Send->click();
    const sim::FocuserSettings saved = focuser.snapshot().settings;
    EXPECT_EQ(saved.speedCode, 4);
    EXPECT_EQ(saved.rotation, 1);
    EXPECT_EQ(saved.stepMode, 1);
    EXPECT_EQ(saved.maxPosition, 30000);

    // Read back into cleared controls.
    form->ComboBoxSpeed->setCurrentIndex(0);
    form->CheckBoxRotation->setChecked(false);
    form->CheckBoxHalfStep->setChecked(false);
    form->EditMaxPosition->clear();
    form->Button_Getvalues->click();
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 2);
    EXPECT_TRUE(form->CheckBoxRotation->isChecked());
    EXPECT_TRUE(form->CheckBoxHalfStep->isChecked());
    EXPECT_EQ(form->EditMaxPosition->text(), "30000");

    form->EditMove->setText("250");
    form->ButtonMoveIn->click();
    EXPECT_EQ(form->LabelPositionValue->text(), "=09750\n");
    form->EditMove->setText("1000");
    form->ButtonMoveOut->click();
    EXPECT_EQ(form->LabelPositionValue->text(), "=10750\n");
    EXPECT_TRUE(form->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(form->ButtonMoveOut->isEnabled());

    form->Button_Reset->click();
    EXPECT_EQ(form->EditMaxPosition->text(), "60000");
    EXPECT_FALSE(form->CheckBoxRotation->isChecked());
    EXPECT_EQ(form->ComboBoxSpeed->currentIndex(), 0);

    form->Button_Open->click();
    EXPECT_EQ(form->Button_Open->text(), "Open");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();

    const std::vector<std::string> expected{
        "FPOSRO", "FTMPRO", "SGETAL",                               // Get values
        "SMO004", "SMROTT", "SMSTPD", "M30000",                     // Set values
        "FPOSRO", "FTMPRO", "SGETAL",                               // read back
        "I00250", "FPOSRO", "FTMPRO", "SGETAL",                     // move in
        "O01000", "FPOSRO", "FTMPRO", "SGETAL",                     // move out
        "SEERAZ", "FPOSRO", "FTMPRO", "SGETAL"};                    // reset
    EXPECT_EQ(device->commands(), expected);
}

TEST_F(MirovanManagerE2E, AVanishedDeviceIsReportedAndANewLineOpensAfterClose)
{
    chooseLine(device->path());
    form->Button_Open->click();
    ASSERT_EQ(form->Button_Open->text(), "Close");
    device->hangUp();

    form->Button_Getvalues->click();
    ASSERT_FALSE(errors().isEmpty());
    EXPECT_EQ(form->LabelPositionValue->text(), "...");
    form->Button_Open->click();
    EXPECT_EQ(form->Button_Open->text(), "Open");

    sim::PtyDevice again(sim::focuserResponder(focuser));
    platform::errorReport::clear();
    chooseLine(again.path());
    form->Button_Open->click();
    form->Button_Getvalues->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
}

TEST_F(MirovanManagerE2E, AnIdlePortWhoseDeviceVanishesClosesByItself)
{
    chooseLine(device->path());
    form->Button_Open->click();
    ASSERT_EQ(form->Button_Open->text(), "Close");

    device->hangUp();
    QDeadlineTimer deadline(5000);
    while (form->Button_Open->text() != "Open" && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(form->Button_Open->text(), "Open");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
}

TEST_F(MirovanManagerE2E, ADeviceUnpluggedPluggedInAgainAndUnpluggedAgainClosesThePortEachTime)
{
    // The device comes back under the name the user chose, as a USB adapter does.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.filePath(QStringLiteral("ttyUSB0")).toStdString();
    ASSERT_TRUE(device->linkAs(name));
    chooseLine(name);
    form->Button_Open->click();
    ASSERT_EQ(form->Button_Open->text(), "Close") << errors().join('|').toStdString();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        device->hangUp();
        QDeadlineTimer deadline(5000);
        while (form->Button_Open->text() != "Open" && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(form->Button_Open->text(), "Open");
        if (round == 2)
            break;
        device = std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuser));
        ASSERT_TRUE(device->linkAs(name));
        form->Button_Open->click();
        ASSERT_EQ(form->Button_Open->text(), "Close") << errors().join('|').toStdString();
        form->Button_Getvalues->click();
        EXPECT_EQ(form->LabelPositionValue->text(), "=10000\n");
    }
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
}

} // namespace
