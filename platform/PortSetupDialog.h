#pragma once
// The port set-up dialog: port name, baud rate, data bits, parity, stop bits and flow
// control of one serial port. It opens on the port's current settings; OK applies the
// choices, Cancel changes nothing.
#include "platform/SerialPort.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

namespace platform {

struct PortSetup {
    QString port;
    LineSettings line; // modem lines and NUL handling come unchanged from the port
};

class PortSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSetupDialog(SerialPort& port, QWidget* parent = nullptr);

    // What the controls hold now.
    PortSetup chosen() const;

    // Editable: a port Linux does not list (a pseudo-terminal's /dev/pts/N) is typed in.
    QComboBox* ComboBoxPort;
    QComboBox* ComboBoxBaudRate;
    QComboBox* ComboBoxDataBits;
    QComboBox* ComboBoxParity;
    QComboBox* ComboBoxStopBits;
    QComboBox* ComboBoxFlowControl;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

private:
    LineSettings base_;
};

// Gives the port the set-up. A port that is open and whose settings change is closed and
// opened again with the new ones; when that open fails the port stays closed and the
// failure is raised.
void applySetup(SerialPort& port, const PortSetup& setup);

// Shows the modal dialog for the port and applies the choices on OK. False on Cancel.
bool showPortSetup(SerialPort& port, QWidget* parent);

} // namespace platform
