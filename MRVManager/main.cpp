#include "MRVManager/Orbastel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbastel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orbastel Manager"));
    // The main window's close ends the program, whatever other window is shown.
    QApplication::setQuitOnLastWindowClosed(false);
    CreateWindows();
    ApplyStartupSettings();
    const int rc = QApplication::exec();
    ReleaseWindows();
    return rc;
}
