/*
 * Builds a modal dialog from the port's name and settings, kept as base_, that offers the port
 * name and five line settings. chosen() returns the trimmed name with a copy of base_ whose five
 * shown fields are overwritten. Fields the dialog does not show (dtr, rts, discardNull) therefore
 * keep the port's values. applySetup changes the port only when something differs, closing it
 * first and reopening it if it was open. showPortSetup runs the dialog and applies the result on
 * OK.
 */
#include "platform/PortSetupDialog.h"

#include "platform/DropDown.h"
#include "platform/PortList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {
namespace {

const QList<qint32> kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// Selects the item whose data is value; a value not listed (set by a program, not by this
// dialog) is added first, so the dialog always shows what the port has.
// Items carry their value as an int.
void select(QComboBox* box, int value, const QString& text)
{
    // findData matches the item's int data. A port at 14400 finds no item, so "14400" is appended
    // and selected.
    int index = box->findData(value);
    if (index < 0) {
        box->addItem(text, value);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

QComboBox* choices(QWidget* parent, const QList<std::pair<QString, int>>& items)
{
    auto* box = new QComboBox(parent);
    for (const auto& [text, data] : items)
        box->addItem(text, data);
    return box;
}

bool sameLine(const LineSettings& a, const LineSettings& b)
{
    return a.baudRate == b.baudRate && a.dataBits == b.dataBits && a.parity == b.parity && a.stopBits == b.stopBits
        && a.flowControl == b.flowControl && a.dtr == b.dtr && a.rts == b.rts && a.discardNull == b.discardNull;
}

} // namespace

PortSetupDialog::PortSetupDialog(SerialPort& port, QWidget* parent) : QDialog(parent), base_(port.settings())
{
    setWindowTitle(QStringLiteral("Port settings"));
    setModal(true);

    ComboBoxPort = new QComboBox(this);
    keepTyped(ComboBoxPort);
    ComboBoxPort->addItems(listPorts());
    ComboBoxPort->setToolTip(QStringLiteral("A listed port, or a device path such as /dev/ttyUSB0 or /dev/pts/3"));
    // A name missing from the list, such as a pseudo-terminal path, is appended so that the list
    // shows it as well.
    if (ComboBoxPort->findText(port.port()) < 0)
        ComboBoxPort->addItem(port.port());
    ComboBoxPort->setCurrentText(port.port());

    ComboBoxBaudRate = new QComboBox(this);
    for (qint32 rate : kBaudRates)
        ComboBoxBaudRate->addItem(QString::number(rate), rate);
    select(ComboBoxBaudRate, base_.baudRate, QString::number(base_.baudRate));

    ComboBoxDataBits = choices(this, {{QStringLiteral("5"), QSerialPort::Data5},
                                      {QStringLiteral("6"), QSerialPort::Data6},
                                      {QStringLiteral("7"), QSerialPort::Data7},
                                      {QStringLiteral("8"), QSerialPort::Data8}});
    select(ComboBoxDataBits, base_.dataBits, QString::number(base_.dataBits));

    ComboBoxParity = choices(this, {{QStringLiteral("None"), QSerialPort::NoParity},
                                    {QStringLiteral("Odd"), QSerialPort::OddParity},
                                    {QStringLiteral("Even"), QSerialPort::EvenParity},
                                    {QStringLiteral("Mark"), QSerialPort::MarkParity},
                                    {QStringLiteral("Space"), QSerialPort::SpaceParity}});
    select(ComboBoxParity, base_.parity, QString::number(base_.parity));

    // Linux serial drivers have no 1.5 stop bits.
    ComboBoxStopBits = choices(this, {{QStringLiteral("1"), QSerialPort::OneStop},
                                      {QStringLiteral("2"), QSerialPort::TwoStop}});
    // Any stop-bit value other than 1 or 2 is appended with the text "1.5".
    select(ComboBoxStopBits, base_.stopBits, QStringLiteral("1.5"));

    ComboBoxFlowControl = choices(this, {{QStringLiteral("None"), QSerialPort::NoFlowControl},
                                         {QStringLiteral("Hardware (RTS/CTS)"), QSerialPort::HardwareControl},
                                         {QStringLiteral("Software (XON/XOFF)"), QSerialPort::SoftwareControl}});
    select(ComboBoxFlowControl, base_.flowControl, QString::number(base_.flowControl));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port"), ComboBoxPort);
    form->addRow(QStringLiteral("Baud rate"), ComboBoxBaudRate);
    form->addRow(QStringLiteral("Data bits"), ComboBoxDataBits);
    form->addRow(QStringLiteral("Parity"), ComboBoxParity);
    form->addRow(QStringLiteral("Stop bits"), ComboBoxStopBits);
    form->addRow(QStringLiteral("Flow control"), ComboBoxFlowControl);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonOk = buttons->button(QDialogButtonBox::Ok);
    ButtonCancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A port needs a name: OK stays disabled while the box is empty.
    connect(ComboBoxPort, &QComboBox::editTextChanged, this,
            [this](const QString& text) { ButtonOk->setEnabled(!text.trimmed().isEmpty()); });
    // The connection above only reacts to later edits, so the initial state is set here from the
    // text already shown.
    ButtonOk->setEnabled(!ComboBoxPort->currentText().trimmed().isEmpty());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

PortSetup PortSetupDialog::chosen() const
{
    // Trimming turns " ttyUSB0 " into "ttyUSB0"; copying base_ carries the unshown fields over.
    PortSetup s{ComboBoxPort->currentText().trimmed(), base_};
    // An appended item carries the port's own value as data, so an unlisted value comes back
    // unchanged unless the user picks another.
    s.line.baudRate = ComboBoxBaudRate->currentData().toInt();
    s.line.dataBits = static_cast<QSerialPort::DataBits>(ComboBoxDataBits->currentData().toInt());
    s.line.parity = static_cast<QSerialPort::Parity>(ComboBoxParity->currentData().toInt());
    s.line.stopBits = static_cast<QSerialPort::StopBits>(ComboBoxStopBits->currentData().toInt());
    s.line.flowControl = static_cast<QSerialPort::FlowControl>(ComboBoxFlowControl->currentData().toInt());
    return s;
}

void applySetup(SerialPort& port, const PortSetup& setup)
{
    // All eight line fields and the name must match for the port to be left as it is, without a
    // close and reopen.
    if (setup.port == port.port() && sameLine(setup.line, port.settings()))
        return;
    const bool wasOpen = port.connected();
    // Settings and name change only while the port is closed; a port that was closed stays closed.
    port.close();
    port.settings() = setup.line;
    port.setPort(setup.port);
    if (wasOpen)
        port.open();
}

bool showPortSetup(SerialPort& port, QWidget* parent)
{
    PortSetupDialog dialog(port, parent);
    // exec() waits in its own event loop; Cancel or closing the window returns false and leaves
    // the port untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    applySetup(port, dialog.chosen());
    return true;
}

} // namespace platform
