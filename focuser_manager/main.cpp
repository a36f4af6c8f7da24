// MirovanManager: one window, no arguments, nothing kept between runs.
#include "focuser_manager/ComMainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The application title goes where Linux shows a program's name (the window class, the
    // error report's title). A display name would be appended to the window's caption.
    QApplication::setApplicationName(QStringLiteral("ComPort"));
    Form1 = new TForm1;
    Form1->show();
    const int rc = QApplication::exec();
    delete Form1;
    Form1 = nullptr;
    return rc;
}
