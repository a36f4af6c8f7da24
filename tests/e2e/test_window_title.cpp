// The program's windows under a real X server (Xvfb). Guards against the application title
// reaching the window captions: Qt appends an application display name to every window
// title on X11 and Wayland, so "Orbastel v0.5" would read "Orbastel v0.5 — Orbastel
// Manager". The title the window manager sees must be the caption alone; the application
// title is the window class. Needs Xvfb and xwininfo/xprop (Debian xvfb, x11-utils).
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Runs an X client to its end and answers what it printed.
QString runX(const QString& display, const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

TEST(WindowTitle, TheWindowManagerSeesTheCaptionAlone)
{
    for (const char* tool : {"Xvfb", "xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian xvfb, x11-utils)";

    QProcess xvfb;
    // Xvfb picks a free display itself and prints its number.
    xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display number";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORBASTEL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    // The main window's id, once it is mapped.
    static const QRegularExpression mainWindow(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Orbastel v0\\.5"),
                                               QRegularExpression::MultilineOption);
    QString id;
    for (int i = 0; i < 300 && id.isEmpty(); ++i) { // up to about 30 s on a loaded machine
        const QRegularExpressionMatch m =
            mainWindow.match(runX(display, QStringLiteral("xwininfo"), {"-root", "-tree"}));
        if (m.hasMatch())
            id = m.captured(1);
        else
            QThread::msleep(100);
    }
    QString properties;
    if (!id.isEmpty())
        properties = runX(display, QStringLiteral("xprop"), {"-id", id, "_NET_WM_NAME", "WM_NAME", "WM_CLASS"});
    stop(program);
    stop(xvfb);

    ASSERT_FALSE(id.isEmpty()) << "no window titled \"Orbastel v0.5\" appeared";
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Orbastel v0.5\"\n")))
        << properties.toStdString();
    EXPECT_TRUE(properties.contains(QRegularExpression(QStringLiteral("WM_NAME\\(\\w+\\) = \"Orbastel v0\\.5\"\n"))))
        << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("\"Orbastel Manager\""))) << properties.toStdString();
}
