#pragma once
// The whole window set, built offscreen on fake serial ports and a virtual clock.
#include "MRVManager/KVRForm.h"
#include "MRVManager/MRVForm.h"
#include "MRVManager/MRVWebserver.h"
#include "MRVManager/MainForm.h"
#include "MRVManager/PanelsForm.h"
#include "platform/Clock.h"
#include "platform/fake/FakeSerial.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class OrbastelFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The debug log's lines without their time stamps (the first line "Logs.." included).
    QStringList debugLines() const;
    // Debug messages written since the last mark; takeDebugLines() also moves the mark.
    void markLog();
    QStringList logSinceMark() const;
    QStringList takeDebugLines();
    QStringList notifLines() const;
    void clickConnectAll();
    // Exit as the program does it; TearDown then has nothing left to release.
    void ReleaseWindowsForTest();

    // Devices that answer the identification and, for a focuser, the polls.
    platform::fake::FakeDevice& addFocuser(const QString& port, const QByteArray& whoReply = "MRV\r\n");
    platform::fake::FakeDevice& addDewHeater(const QString& port, const QByteArray& whoReply = "KVR(1234)\r\n");
    platform::fake::FakeDevice& addPanels(const QString& port);
    platform::fake::FakeDevice& addSilent(const QString& port);
    void setPorts(const QStringList& ports);
    // What a fake device received, as text.
    static QStringList texts(const QList<QByteArray>& written);
    // Devices that answer the identification only: every later character is the test's.
    platform::fake::FakeDevice& quietFocuser(const QString& port);
    platform::fake::FakeDevice& quietDewHeater(const QString& port);
    // Connect All with "Track all" unticked; what the devices received is dropped and the log marked.
    void connectUntracked();

    // The debug log as the messages that were written, without their time stamps (the
    // first entry is "Logs.."): a message holding line breaks spans several lines of the
    // pane, joined here by "\n".
    QStringList debugEntries() const;
    // A message as the pane shows it: a CR LF pair or a lone CR breaks the line as a LF does.
    static QString asShown(QString message);

    std::unique_ptr<platform::VirtualClock> clock;
    std::unique_ptr<platform::fake::FakeBus> bus;
    QStringList ports;

private:
    int mark_ = 0;
};
