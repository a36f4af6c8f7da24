#include "MRVManager/Orbastel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The application title. Not the display name: Qt would append that to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Orbastel Manager"));
    // The main window's close ends the program, whatever other window is shown.
    QApplication::setQuitOnLastWindowClosed(false);
    CreateWindows();
    ApplyStartupSettings();
    const int rc = QApplication::exec();
    ReleaseWindows();
    return rc;
}
