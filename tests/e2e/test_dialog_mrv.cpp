// The focuser dialog end to end: the real window set and serial layer, a simulated focuser
// on a pseudo-terminal, real time. Guards against: settings that the focuser never
// receives or that a later read does not show, moves that are not written or whose end
// is never seen, a poll that does not come back after a move, a compensation switch that
// does not reach the focuser, and a move whose wait holds the program after the focuser
// has been unplugged. Margins are generous, since this runs on a loaded machine.
#include "MRVManager/MRVForm.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Guard.h"
#include "platform/PortList.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include "RealTime.h"

#include "ProgramOnPorts.h"

using namespace std::chrono_literals;

namespace {

class DialogMrv : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = std::make_unique<sim::PtyDevice>(sim::focuserResponder(state));
        const QStringList names{QString::fromStdString(device->path())};
        startProgramOn(names);
    }
    void TearDown() override
    {
        stopProgram();
    }
    // How many times the focuser received command since the last clearCommands().
    std::size_t received(const std::string& command) const
    {
        const auto all = device->commands();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), command));
    }
    bool positionShown(const QString& text)
    {
        return waitUntil([&] { return FormMain->LabelMRVPositionValue->text() == text; }, 4000);
    }

    sim::FocuserState state;
    std::unique_ptr<sim::PtyDevice> device;
};

} // namespace

TEST_F(DialogMrv, ReadChangeSaveMoveCompensateAndSurviveAnUnpluggedFocuser)
{
    FormMain->ButtonLoadDevices->click();
    ASSERT_TRUE(FormMain->ComPortMRV->connected());
    ASSERT_TRUE(positionShown("10000"));

    // Details: the dialog opens on focuser 1 with the focuser's settings.
    FormMain->ButtonDetailsMRV->click();
    ASSERT_TRUE(FormMRV->isVisible());
    EXPECT_TRUE(FormMRV->RadioButtonFocuser1->isChecked());
    EXPECT_EQ(FormMRV->ComboBoxSpeed->currentText(), "Average");
    EXPECT_FALSE(FormMRV->CheckBoxRotation->isChecked());
    EXPECT_FALSE(FormMRV->CheckBoxHalfStep->isChecked());
    EXPECT_EQ(FormMRV->EditCompCoef->text(), "20");
    EXPECT_EQ(FormMRV->EditCompThreshold->text(), "5");
    EXPECT_EQ(FormMRV->EditMaxPosition->text(), "60000");
    EXPECT_EQ(FormMRV->LabelFirmwareValue->text(), "1321");
    EXPECT_FALSE(FormMRV->CheckBoxSignCoeff->isChecked());
    EXPECT_TRUE(FormMRV->CheckBoxSignCoeff->isEnabled());
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());

    // Every setting changed, saved, and read back from the focuser.
    FormMRV->ComboBoxSpeed->setCurrentIndex(2);
    FormMRV->CheckBoxRotation->setChecked(true);
    FormMRV->CheckBoxHalfStep->setChecked(true);
    FormMRV->EditMaxPosition->setText("12345");
    FormMRV->EditCompCoef->setText("7");
    FormMRV->CheckBoxSignCoeff->setChecked(true);
    FormMRV->EditCompThreshold->setText("42");
    FormMRV->Button_Send->click();
    const sim::FocuserSettings saved = state.snapshot().settings;
    EXPECT_EQ(saved.speedCode, 4);
    EXPECT_EQ(saved.rotation, 1);
    EXPECT_EQ(saved.stepMode, 1);
    EXPECT_EQ(saved.maxPosition, 12345);
    EXPECT_EQ(saved.coefficient, 7);
    EXPECT_TRUE(saved.signFlag);
    EXPECT_EQ(saved.threshold, 42);
    FormMRV->EditMaxPosition->clear();
    FormMRV->Button_Getvalues->click();
    EXPECT_EQ(FormMRV->ComboBoxSpeed->currentText(), "UltraSlow");
    EXPECT_TRUE(FormMRV->CheckBoxRotation->isChecked());
    EXPECT_TRUE(FormMRV->CheckBoxHalfStep->isChecked());
    EXPECT_EQ(FormMRV->EditMaxPosition->text(), "12345");
    EXPECT_EQ(FormMRV->EditCompCoef->text(), "7");
    EXPECT_TRUE(FormMRV->CheckBoxSignCoeff->isChecked());
    EXPECT_EQ(FormMRV->EditCompThreshold->text(), "42");
    state.update([](sim::Focuser& f) { f.settings.maxPosition = 60000; });

    // In 100, out 10: both written, both ended, and the poll shows the new position.
    device->clearCommands();
    FormMRV->ComboMove->setCurrentIndex(2);
    FormMRV->ButtonMoveIn->click();
    EXPECT_EQ(FormMain->LabelMRVPositionValue->text(), "moving");
    FormMRV->ComboMove->setCurrentIndex(1);
    FormMRV->ButtonMoveOut->click();
    EXPECT_EQ(received("I00100"), 1u);
    EXPECT_EQ(received("O00010"), 1u);
    EXPECT_EQ(state.snapshot().position, 9910);
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(positionShown("9910"));
    EXPECT_GE(received("FPOSRO"), 1u);

    // moveto: from the polled position to an absolute one.
    FormMRV->moveto(10000);
    EXPECT_EQ(received("O00090"), 1u);
    EXPECT_TRUE(positionShown("10000"));

    // A step count typed with the keys moves as typed: "1" is one step, not the item "10".
    device->clearCommands();
    FormMRV->activateWindow();
    FormMRV->ComboMove->setFocus();
    FormMRV->ComboMove->lineEdit()->clear();
    QTest::keyClicks(FormMRV->ComboMove->lineEdit(), "1");
    QTest::mouseClick(FormMRV->ButtonMoveIn, Qt::LeftButton);
    EXPECT_EQ(received("I00001"), 1u);
    EXPECT_EQ(state.snapshot().position, 9999);
    EXPECT_TRUE(positionShown("9999"));

    // Compensation on, then off.
    FormMRV->ButtonTempComp->click();
    EXPECT_TRUE(state.snapshot().autoMode);
    EXPECT_EQ(FormMain->LabelTempComp->text(), "Temp comp activated");
    EXPECT_FALSE(FormMRV->ButtonMoveIn->isEnabled());
    FormMRV->ButtonTempComp->click();
    EXPECT_FALSE(state.snapshot().autoMode);
    EXPECT_TRUE(FormMain->LabelTempComp->text().isEmpty());
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());

    // Unplugged in the middle of a long move: the wait ends on the failed reads, not on "*".
    state.update([](sim::Focuser& f) { f.moveMs = 60000; });
    std::thread unplug([this] {
        device->waitForCommands(1, 5s);
        std::this_thread::sleep_for(700ms);
        device->hangUp();
    });
    device->clearCommands();
    FormMRV->ComboMove->setEditText("1000");
    FormMRV->ButtonMoveInClick();
    unplug.join();
    const QString log = FormMain->memoDebugLogs->toPlainText();
    EXPECT_TRUE(log.contains("Erreur lecture ComPortMRV MoveIn :"));
    EXPECT_TRUE(log.contains("ComPortMRV MoveIn: wait for the end of the move given up after 4 failed reads in a row"));
    EXPECT_TRUE(FormMRV->ButtonMoveIn->isEnabled());
    EXPECT_TRUE(FormMRV->ButtonMoveOut->isEnabled());

    // The window answers again: a read logs its failures and returns.
    runFor(200);
    FormMRV->Button_Getvalues->click();
    EXPECT_TRUE(FormMain->memoDebugLogs->toPlainText().contains("Erreur écriture ComPortMRV [GetValues SGETAL] :"));
    FormMain->ButtonDetailsMRV->click();
    EXPECT_FALSE(FormMRV->isVisible());
}
