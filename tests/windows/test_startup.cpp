// The window set right after start-up and at exit: guards against a window created
// hidden or in the wrong state, a start-up setting missed, a port opened or anything
// sent before Connect All, and closing behaviour that ends the program from a dialog.
// Expected values are the start-up sequence's own texts and settings.
#include "OrbastelFixture.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

TEST_F(OrbastelFixture, StartsWithOnlyTheMainWindowShownAndNothingOpen)
{
    EXPECT_TRUE(FormMain->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{FormMRV, FormKVR, FormPanels, FormMRVWS})
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();

    EXPECT_EQ(FormMain->windowTitle(), "Orbastel v0.5");
    EXPECT_EQ(FormMRV->windowTitle(), "Mirovan Manager");
    EXPECT_EQ(FormKVR->windowTitle(), "Kavrin Manager v0.1");
    EXPECT_EQ(FormPanels->windowTitle(), "Ventrik Manager v0.1");
    EXPECT_EQ(FormMRVWS->windowTitle(), "Mirovan remote controler");

    for (platform::SerialPort* p : {FormMain->ComPort, FormMain->ComPortMRV, FormMain->ComPortMRV2,
                                    FormMain->ComPortKVR, FormMain->ComPortPrimaryPanels})
        EXPECT_FALSE(p->connected());
    EXPECT_EQ(FormMain->ThreadedTimerMRV, nullptr);
    EXPECT_EQ(FormMain->ThreadedTimerKVR, nullptr);
    EXPECT_EQ(FormMain->ButtonLoadDevices->text(), "Connect All");
    EXPECT_TRUE(FormMain->CheckBoxTrackAll->isChecked());
}

TEST_F(OrbastelFixture, StartUpSettingsAreApplied)
{
    for (QPushButton* b : {FormMain->ButtonDetailsMRV, FormMain->ButtonDetailsMRV2, FormMain->ButtonDetailsKVR,
                           FormMain->ButtonDetailsPanels, FormMain->ButtonMRVWS, FormKVR->ButtonSaveCalValues,
                           FormKVR->ButtonSaveThrValues, FormKVR->ButtonSaveOutValues, FormMRVWS->BtnStop})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString() << b->text().toStdString();
    EXPECT_FALSE(FormMRV->RadioButtonFocuser2->isEnabled());
    EXPECT_FALSE(FormMRV->RadioButtonFocuser2->isChecked());
    EXPECT_FALSE(FormMRV->RadioButtonFocuser1->isChecked());

    QComboBox* speed = FormMRV->ComboBoxSpeed;
    ASSERT_EQ(speed->count(), 3);
    EXPECT_EQ(speed->itemText(0), "Average");
    EXPECT_EQ(speed->itemText(1), "Slow");
    EXPECT_EQ(speed->itemText(2), "UltraSlow");
    EXPECT_EQ(speed->currentIndex(), -1);

    EXPECT_EQ(FormMain->MemoAdminMsgs->toPlainText(), "Notifs..");
    EXPECT_EQ(FormMain->memoDebugLogs->toPlainText(), "Logs..");
    EXPECT_FALSE(FormMain->memoDebugLogs->isVisible());
    EXPECT_FALSE(FormMain->GroupBoxPanels->isVisible());
}

TEST_F(OrbastelFixture, LogLinesFollowTheirPlaceholderWithTheTime)
{
    FormMain->LogDebug(QStringLiteral("hello"));
    FormMain->LogNotifs(QStringLiteral("Start tracking Mirovan.."));
    const QStringList debug = FormMain->memoDebugLogs->toPlainText().split('\n');
    const QStringList notes = FormMain->MemoAdminMsgs->toPlainText().split('\n');
    ASSERT_EQ(debug.size(), 2);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(debug[0], "Logs..");
    EXPECT_EQ(notes[0], "Notifs..");
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\W\\d\\d\\W\\d\\d hello$").match(debug[1]).hasMatch())
        << debug[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\W\\d\\d Start tracking Mirovan\\.\\.$").match(notes[1]).hasMatch())
        << notes[1].toStdString();
}

TEST_F(OrbastelFixture, LogsKeepTheirFirstLineAndTheirMostRecentLines)
{
    struct Case {
        const char* name;
        QPlainTextEdit* pane;
        std::function<void(const QString&)> log;
        int bound;
        QString first;
    };
    const std::vector<Case> cases = {
        {"debug", FormMain->memoDebugLogs, [](const QString& m) { FormMain->LogDebug(m); }, TFormMain::kDebugLogLines,
         "Logs.."},
        {"notifications", FormMain->MemoAdminMsgs, [](const QString& m) { FormMain->LogNotifs(m); },
         TFormMain::kNotifLogLines, "Notifs.."},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.bound + 10; ++i)
            c.log(QString::number(i));
        const QStringList lines = c.pane->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), c.bound) << c.name;
        EXPECT_EQ(lines[0], c.first) << c.name;
        // The oldest entries after the first line went: 0 to 10.
        EXPECT_TRUE(lines[1].endsWith(" 11")) << c.name << ": " << lines[1].toStdString();
        EXPECT_TRUE(lines.last().endsWith(" " + QString::number(c.bound + 9))) << c.name;
        // Nor does the pane keep the dropped lines in an undo history, which would grow all night.
        EXPECT_FALSE(c.pane->document()->isUndoAvailable()) << c.name;

        // Device replies are logged with their line ends, which leave empty lines: trimming
        // must get past them (it once looped for ever at the bound, freezing the program).
        for (const QString& end : {QStringLiteral("\n"), QStringLiteral("\r\n")})
            for (int i = 0; i < c.bound + 10; ++i)
                c.log("P=" + QString::number(i) + end);
        const QStringList after = c.pane->toPlainText().split('\n');
        ASSERT_EQ(after.size(), c.bound) << c.name;
        EXPECT_EQ(after[0], c.first) << c.name;
        EXPECT_TRUE(after[after.size() - 2].endsWith(" P=" + QString::number(c.bound + 9))) << c.name;
    }
}

TEST_F(OrbastelFixture, ClosingADialogOnlyHidesIt)
{
    FormKVR->show();
    FormKVR->close();
    EXPECT_FALSE(FormKVR->isVisible());
    EXPECT_TRUE(FormMain->isVisible());
    EXPECT_FALSE(FormKVR->isMainForm());
    EXPECT_TRUE(FormMain->isMainForm());
}

TEST_F(OrbastelFixture, ClosingTheMainWindowEndsTheProgramWhileADialogIsShown)
{
    FormKVR->show();
    QApplication::setQuitOnLastWindowClosed(false); // as the program sets it
    QTimer closeMain;
    closeMain.setSingleShot(true);
    QObject::connect(&closeMain, &QTimer::timeout, [] { FormMain->close(); });
    closeMain.start(0);
    QTimer safety; // a loop that does not end on the close would otherwise hang the test
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(OrbastelFixture, PanelsWindowButtonsDoNothingAndDetailsTogglesIt)
{
    FormPanels->show();
    QTest::mouseClick(FormPanels->ButtonOpenPrimary, Qt::LeftButton);
    QTest::mouseClick(FormPanels->ButtonOpenSecondary, Qt::LeftButton);
    EXPECT_TRUE(FormPanels->isVisible());
    EXPECT_EQ(FormPanels->LabelFirmwareValue->text(), "...");
    FormMain->ButtonDetailsPanelsClick();
    EXPECT_FALSE(FormPanels->isVisible());
    FormMain->ButtonDetailsPanelsClick();
    EXPECT_TRUE(FormPanels->isVisible());
}
