// A phone's browser against the running program: headless Chromium loads the page from
// the web server on loopback, types a target into "Go to" and presses it, then presses
// "Move IN 10", while a simulated focuser on a pseudo-terminal takes the moves. Would break
// if the page did not render or submit as a browser reads it (headers, length, forms and
// their relative actions), the moves did not reach the focuser, or the page that comes
// back lost the position or the message. Skips only where Chromium cannot be run.
#include "Chromium.h"
#include "RealTime.h"

#include "MRVManager/MRVForm.h"
#include "MRVManager/MRVWebserver.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/Orbastel.h"
#include "platform/Guard.h"
#include "platform/LocalAddress.h"
#include "platform/PortList.h"
#include "tools/sim/Devices.h"
#include "tools/sim/PtyDevice.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ProgramOnPorts.h"

using namespace std::chrono_literals;

namespace {

class WebBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        focuser.update([](sim::Focuser& f) {
            f.position = 1250;
            f.temperature = "-3.5";
        });
        device = std::make_unique<sim::PtyDevice>(sim::focuserResponder(focuser));
        const QString path = QString::fromStdString(device->path());
        platform::localaddress::setSources({[] { return std::optional<QStringList>(QStringList{"192.168.1.20"}); },
                                            [] { return QList<platform::localaddress::NetInterface>{}; }});
        startProgramOn({path});
    }
    void TearDown() override
    {
        stopProgram();
        platform::localaddress::setSources({});
    }
    sim::FocuserState focuser;
    std::unique_ptr<sim::PtyDevice> device;
};

// With ORBASTEL_SHOT_DIR set, keeps what the phone shows there.
void saveShot(HeadlessChromium& browser, const char* name)
{
    if (!qEnvironmentVariableIsSet("ORBASTEL_SHOT_DIR"))
        return;
    QFile shot(QDir(qEnvironmentVariable("ORBASTEL_SHOT_DIR")).filePath(QString::fromLatin1(name)));
    if (shot.open(QIODevice::WriteOnly))
        shot.write(browser.screenshot());
}

} // namespace

TEST_F(WebBrowser, APhoneWatchesAndMovesTheFocuser)
{
    if (HeadlessChromium::executable().isEmpty())
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the browser test cannot run";

    // Connected, polled once, focuser 1 chosen in the dialog, remote access started.
    FormMain->CheckBoxTrackAll->setChecked(false);
    QTest::mouseClick(FormMain->ButtonLoadDevices, Qt::LeftButton);
    ASSERT_TRUE(FormMain->ComPortMRV->connected());
    // Connect All asked one of the two values; the next poll asks the other.
    runFor(300);
    FormMain->getValuesMRV();
    ASSERT_TRUE(waitUntil([] { return DeviceValues.MRVPosition == 1250 && DeviceValues.MRVTemp == -3.5; }, 5000));
    FormMain->ButtonDetailsMRVClick();
    ASSERT_TRUE(FormMRV->RadioButtonFocuser1->isChecked());
    QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
    ASSERT_TRUE(FormMRVWS->Server->active());
    device->clearCommands();

    HeadlessChromium browser;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(FormMRVWS->Server->port());
    const QString why = browser.start(url, 390, 844);
    if (!why.isEmpty())
        GTEST_SKIP() << "Chromium cannot be run here: " << why.toStdString();

    ASSERT_TRUE(browser.waitFor("document.body && document.body.innerText.includes('Mirovan message :')"));
    const QString first = browser.evaluate("document.body.innerText").toString();
    EXPECT_TRUE(first.contains("Welcome to Mirovan local webserver"));
    EXPECT_TRUE(first.contains("current position =1250"));
    EXPECT_TRUE(first.contains("current temperature = -3.5 Celsius degrees"));
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('input[type=submit]').length").toInt(), 6);
    saveShot(browser, "web-page.png");

    // Type a target into the box and press "Go to", as a user does.
    browser.evaluate("document.querySelector('input[type=text][name=value]').focus(), true");
    browser.type("1000");
    ASSERT_EQ(browser.evaluate("document.querySelector('input[type=text][name=value]').value").toString(), "1000");
    browser.evaluate("document.querySelector('input[value=\"Go to\"]').click(), true");
    ASSERT_TRUE(browser.waitFor("location.href.includes('move_goto?value=1000') &&"
                                " document.body.innerText.includes('received cmd: move_goto value:1000')",
                                15000))
        << browser.evaluate("location.href + ' ' + document.body.innerText").toString().toStdString();
    ASSERT_TRUE(device->waitForCommands(1, 5s));
    EXPECT_EQ(device->commands().front(), "I00250"); // from the stored 1250 down to 1000
    // The page after a move shows the position the last poll stored, and the message.
    EXPECT_TRUE(browser.evaluate("document.body.innerText").toString().contains("current position =1250"));

    browser.evaluate("document.querySelector('input[value=\"Move IN 10\"]').click(), true");
    ASSERT_TRUE(browser.waitFor("location.href.includes('move_in?value=10') &&"
                                " document.body.innerText.includes('received cmd: move_in value:10')",
                                15000));
    ASSERT_TRUE(device->waitForCommands(2, 5s));
    EXPECT_EQ(device->commands()[1], "I00010");
    EXPECT_EQ(focuser.snapshot().position, 1250 - 250 - 10);
    saveShot(browser, "web-page-after-move.png");

    // The traffic shows in the window, and nothing went to the error report.
    EXPECT_TRUE(FormMRVWS->MemoHttpTraffic->toPlainText().contains("Read: GET /move_goto?value=1000 HTTP/1.1"));
    EXPECT_TRUE(platform::errorReport::messages().isEmpty()) << platform::errorReport::messages().join('|').toStdString();
}
