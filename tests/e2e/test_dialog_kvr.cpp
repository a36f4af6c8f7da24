// The dew-heater dialog end to end: the real window set and serial layer, the simulated
// controller on a pseudo-terminal, real time. Guards against: a save whose command the
// controller does not apply, or whose acknowledgement upsets the status-frame handling so
// that later frames are no longer taken in; a refresh that does not show what the main
// window took from the last frame; a reset that does not reach the controller. Expected
// commands are the dialog's; expected values are the simulator's factory frame and what the
// saves set. Margins are generous, since this runs on a loaded machine.
#include "MRVManager/KVRForm.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/DropDown.h"
#include "platform/Guard.h"
#include "platform/PortList.h"
#include "platform/SpinEdit.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "RealTime.h"

#include "ProgramOnPorts.h"

namespace {

// Several status frames at the two-second poll.
constexpr int kFrames = 10000;

struct Settings {
    int calT1, calT2, calTA, thrT1, thrT2, automode, linked, aggressivity;
    bool operator==(const Settings&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Settings& s)
{
    return os << s.calT1 << s.calT2 << s.calTA << "/" << s.thrT1 << s.thrT2 << "/" << s.automode << s.linked
              << s.aggressivity;
}

Settings stored()
{
    const TFormMain& m = *FormMain;
    return {m.CalT1, m.CalT2, m.CalTA, m.ThrT1, m.ThrT2, m.Automode, m.OutsLinked, m.Aggressivity};
}

Settings shown()
{
    const TFormKVR& d = *FormKVR;
    const auto n = [](platform::SpinEdit* s) { return s->text().toInt(); };
    return {n(d.SpinEditCalT1), n(d.SpinEditCalT2), n(d.SpinEditCalTa), n(d.SpinEditThr1), n(d.SpinEditThr2),
            d.CheckBoxAuto->isChecked() ? 1 : 0, d.CheckBoxLinkOuts->isChecked() ? 1 : 0,
            d.ComboBoxAggressivity->currentIndex() + 1};
}

const Settings kFactory{2, 2, 0, 3, 3, 1, 1, 2};

void type(platform::SpinEdit* spin, Qt::Key digit)
{
    spin->selectAll();
    QTest::keyClick(spin, digit);
}

class DialogKVR : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = std::make_unique<sim::PtyDevice>(sim::dewHeaterResponder(heater));
        const QString name = QString::fromStdString(device->path());
        startProgramOn({name});
    }
    void TearDown() override
    {
        stopProgram();
    }
    // The dialog's own commands, in order: everything but the status requests.
    std::vector<std::string> settingCommands() const
    {
        std::vector<std::string> out;
        for (const std::string& c : device->commands())
            if (c != "SWHOIS" && c != "SGETAL")
                out.push_back(c);
        return out;
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    sim::DewHeaterState heater;
    std::unique_ptr<sim::PtyDevice> device;
};

} // namespace

TEST_F(DialogKVR, EachSavedGroupComesBackInALaterStatusFrame)
{
    click(FormMain->ButtonLoadDevices);
    ASSERT_TRUE(FormMain->ComPortKVR->connected());
    ASSERT_TRUE(waitUntil([] { return stored() == kFactory; }, kFrames)) << stored();

    click(FormMain->ButtonDetailsKVR);
    ASSERT_TRUE(FormKVR->isVisible());
    EXPECT_EQ(shown(), kFactory);
    EXPECT_EQ(FormKVR->LabelFirmwareValue->text(), "3");

    type(FormKVR->SpinEditCalT1, Qt::Key_4);
    type(FormKVR->SpinEditCalT2, Qt::Key_1);
    QTest::keyClick(FormKVR->SpinEditCalTa, Qt::Key_Up);
    click(FormKVR->ButtonSaveCalValues);
    type(FormKVR->SpinEditThr1, Qt::Key_5);
    type(FormKVR->SpinEditThr2, Qt::Key_6);
    click(FormKVR->ButtonSaveThrValues);
    click(FormKVR->CheckBoxAuto);
    click(FormKVR->CheckBoxLinkOuts);
    QTest::keyClick(FormKVR->ComboBoxAggressivity, Qt::Key_Down); // "2" to "5"
    click(FormKVR->ButtonSaveOutValues);
    // The last command leaves without a wait: give it time to reach the controller.
    EXPECT_TRUE(waitUntil([this] { return settingCommands().size() >= 5; }));
    EXPECT_EQ(settingCommands(), (std::vector<std::string>{"SCA411", "STHR56", "SLINK0", "SAUTO0", "SAGGR3"}));
    EXPECT_EQ(FormMain->LabelAutomatic->text(), "");

    // Status frames keep coming in through the acknowledgements and carry the new settings.
    const Settings saved{4, 1, 1, 5, 6, 0, 0, 3};
    ASSERT_TRUE(waitUntil([&] { return stored() == saved; }, kFrames)) << stored();
    EXPECT_EQ(FormMain->LabelKVRLocTemp1Value->text(), "16.5 °C"); // 12.5 plus the new offset
    EXPECT_TRUE(FormMain->TrackBarKVR1->isEnabled());
    click(FormKVR->ButtonReadValues);
    EXPECT_EQ(shown(), saved);

    // The reset shows the last frame at once; the factory settings come with a later one.
    click(FormKVR->ButtonReset);
    ASSERT_EQ(settingCommands().size(), 6u);
    EXPECT_EQ(settingCommands().back(), "SEERAZ");
    EXPECT_EQ(shown(), saved);
    ASSERT_TRUE(waitUntil([] { return stored() == kFactory; }, kFrames)) << stored();
    click(FormKVR->ButtonReadValues);
    EXPECT_EQ(shown(), kFactory);
    EXPECT_EQ(FormMain->LabelAutomatic->text(), "Auto mode activated");
    EXPECT_FALSE(FormMain->TrackBarKVR3->isEnabled());
    EXPECT_TRUE(platform::errorReport::messages().isEmpty()) << platform::errorReport::messages().join('\n').toStdString();
}
