// The port set-up dialog's OK step on the fake backend. Guards against: one line setting
// that the dialog does not read back from its list or reads as another than its item
// names, that the comparison with the port's settings overlooks (so changing it alone
// applies nothing), or that is not given to the port; an open port that keeps running on
// the old settings instead of being reopened; the modem lines and NUL handling, which the
// dialog does not show, lost on the way; a port name taken with the blanks around it, or OK
// left enabled for a name of blanks or none; and a setting the lists lack, set on the port
// by a program, lost on an OK that changes nothing.
#include "platform/PortList.h"
#include "platform/PortSetupDialog.h"
#include "platform/fake/FakeSerial.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <tuple>
#include <utility>

using platform::LineSettings;
using platform::PortSetupDialog;
using platform::SerialPort;

namespace {

auto fields(const LineSettings& s)
{
    return std::make_tuple(s.baudRate, int(s.dataBits), int(s.parity), int(s.stopBits), int(s.flowControl), s.dtr,
                           s.rts, s.discardNull);
}

// A port set as MirovanManager sets its own: the defaults, DTR on, NULs discarded.
LineSettings startSettings()
{
    LineSettings s;
    s.dtr = true;
    s.discardNull = true;
    return s;
}

struct OneSettingCase {
    const char* name;
    QComboBox* PortSetupDialog::*box;
    QString choice;
    std::function<void(LineSettings&)> expect; // the one change the choice makes
};
void PrintTo(const OneSettingCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class PortSetupOneSetting : public ::testing::TestWithParam<OneSettingCase> {
protected:
    void SetUp() override { platform::setPortLister([] { return QStringList{"ttyUSB0"}; }); }
    void TearDown() override { platform::setPortLister({}); }

    platform::fake::FakeBus bus; // outlives the port
};

TEST_P(PortSetupOneSetting, ReachesThePortAndAnOpenPortIsReopened)
{
    const OneSettingCase& c = GetParam();
    LineSettings expected = startSettings();
    c.expect(expected);
    ASSERT_NE(fields(expected), fields(startSettings()));

    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open port" : "closed port");
        platform::fake::FakeDevice& device = bus.add("ttyUSB0");
        SerialPort port;
        port.settings() = startSettings();
        port.setPort("ttyUSB0");
        if (open)
            port.open();
        QStringList events;
        QObject::connect(&port, &SerialPort::afterClose, [&] { events << "close"; });
        QObject::connect(&port, &SerialPort::afterOpen, [&] { events << "open"; });

        PortSetupDialog dialog(port);
        QComboBox* box = dialog.*c.box;
        box->setCurrentText(c.choice);
        ASSERT_EQ(box->currentText(), c.choice);
        platform::applySetup(port, dialog.chosen());

        EXPECT_EQ(fields(port.settings()), fields(expected));
        EXPECT_EQ(port.port(), "ttyUSB0");
        if (open) {
            EXPECT_EQ(events, (QStringList{"close", "open"}));
            EXPECT_TRUE(port.connected());
        } else {
            EXPECT_TRUE(events.isEmpty());
            EXPECT_FALSE(port.connected());
            port.open();
        }
        // What the line is opened with.
        EXPECT_EQ(fields(device.openedWith), fields(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PortSetup, PortSetupOneSetting,
    ::testing::Values(
        OneSettingCase{"BaudRate", &PortSetupDialog::ComboBoxBaudRate, "57600",
                       [](LineSettings& s) { s.baudRate = 57600; }},
        OneSettingCase{"DataBits", &PortSetupDialog::ComboBoxDataBits, "7",
                       [](LineSettings& s) { s.dataBits = QSerialPort::Data7; }},
        OneSettingCase{"DataBits6", &PortSetupDialog::ComboBoxDataBits, "6",
                       [](LineSettings& s) { s.dataBits = QSerialPort::Data6; }},
        OneSettingCase{"DataBits5", &PortSetupDialog::ComboBoxDataBits, "5",
                       [](LineSettings& s) { s.dataBits = QSerialPort::Data5; }},
        OneSettingCase{"Parity", &PortSetupDialog::ComboBoxParity, "Even",
                       [](LineSettings& s) { s.parity = QSerialPort::EvenParity; }},
        OneSettingCase{"ParityOdd", &PortSetupDialog::ComboBoxParity, "Odd",
                       [](LineSettings& s) { s.parity = QSerialPort::OddParity; }},
        OneSettingCase{"ParityMark", &PortSetupDialog::ComboBoxParity, "Mark",
                       [](LineSettings& s) { s.parity = QSerialPort::MarkParity; }},
        OneSettingCase{"ParitySpace", &PortSetupDialog::ComboBoxParity, "Space",
                       [](LineSettings& s) { s.parity = QSerialPort::SpaceParity; }},
        OneSettingCase{"StopBits", &PortSetupDialog::ComboBoxStopBits, "2",
                       [](LineSettings& s) { s.stopBits = QSerialPort::TwoStop; }},
        OneSettingCase{"FlowControl", &PortSetupDialog::ComboBoxFlowControl, "Software (XON/XOFF)",
                       [](LineSettings& s) { s.flowControl = QSerialPort::SoftwareControl; }},
        OneSettingCase{"FlowControlHardware", &PortSetupDialog::ComboBoxFlowControl, "Hardware (RTS/CTS)",
                       [](LineSettings& s) { s.flowControl = QSerialPort::HardwareControl; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A port typed with the keys is the port chosen: no completion turns "ttyU" into "ttyUSB0".
TEST(PortSetup, ATypedPortStaysAsTyped)
{
    platform::setPortLister([] { return QStringList{"ttyACM0", "ttyUSB0"}; });
    SerialPort port;
    port.setPort("ttyACM0");
    PortSetupDialog dialog(port);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.ComboBoxPort->setFocus();
    dialog.ComboBoxPort->lineEdit()->selectAll();
    QTest::keyClicks(dialog.ComboBoxPort->lineEdit(), "ttyU");
    EXPECT_EQ(dialog.chosen().port, "ttyU");
    EXPECT_EQ(dialog.ComboBoxPort->count(), 2);
    platform::setPortLister({});
}

// A pasted name often carries blanks: they are not part of it, and blanks alone name no port.
TEST(PortSetup, APortNameIsTakenWithoutBlanksAndOkNeedsOne)
{
    platform::setPortLister([] { return QStringList{"ttyUSB0"}; });
    SerialPort port;
    port.setPort(QString());
    PortSetupDialog dialog(port);
    EXPECT_FALSE(dialog.ButtonOk->isEnabled());
    const std::pair<const char*, bool> cases[]{{"   ", false}, {" /dev/pts/3 ", true}, {"", false}, {"\t", false}};
    for (const auto& [typed, ok] : cases) {
        SCOPED_TRACE(typed);
        dialog.ComboBoxPort->setCurrentText(QString::fromLatin1(typed));
        EXPECT_EQ(dialog.ButtonOk->isEnabled(), ok);
    }
    dialog.ComboBoxPort->setCurrentText(" /dev/pts/3 ");
    platform::applySetup(port, dialog.chosen());
    EXPECT_EQ(port.port(), "/dev/pts/3");
    platform::setPortLister({});
}

// The port may hold a setting the lists do not offer: the dialog shows it, and OK keeps it.
TEST(PortSetup, ASettingTheListsLackIsShownAndKept)
{
    platform::setPortLister([] { return QStringList{"ttyUSB0"}; });
    SerialPort port;
    port.setPort("ttyUSB0");
    port.settings().baudRate = 300;
    port.settings().stopBits = QSerialPort::OneAndHalfStop;
    PortSetupDialog dialog(port);
    EXPECT_EQ(dialog.ComboBoxBaudRate->currentText(), "300");
    EXPECT_EQ(dialog.ComboBoxStopBits->currentText(), "1.5");
    const LineSettings before = port.settings();
    platform::applySetup(port, dialog.chosen());
    EXPECT_EQ(fields(port.settings()), fields(before));
    platform::setPortLister({});
}
