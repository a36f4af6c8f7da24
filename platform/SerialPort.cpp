#include "platform/SerialPort.h"

#include "platform/Failure.h"

#include <QSerialPort>

namespace platform {
namespace {

constexpr int kWriteTimeoutMs = 2000;

// The Qt serial port. When the far end disappears Qt keeps raising ReadError with the
// port still open; we close the Qt port at once (no spinning) but keep the failure, so
// later reads and writes raise the system's message until the program closes the port.
class QtBackend : public SerialBackend {
public:
    QtBackend()
    {
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            if (dataArrived)
                dataArrived();
        });
        QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            if ((error != QSerialPort::ReadError && error != QSerialPort::ResourceError) || !failure_.isEmpty())
                return;
            failure_ = port_.errorString();
            // Closed from the event loop, not from inside the Qt port's own error handling.
            QMetaObject::invokeMethod(
                &port_,
                [this] {
                    if (!failure_.isEmpty() && port_.isOpen())
                        port_.close();
                },
                Qt::QueuedConnection);
        });
    }

    void open(const QString& name, const LineSettings& s) override
    {
        failure_.clear();
        port_.setPortName(name);
        port_.setBaudRate(s.baudRate);
        port_.setDataBits(s.dataBits);
        port_.setParity(s.parity);
        port_.setStopBits(s.stopBits);
        port_.setFlowControl(s.flowControl);
        if (!port_.open(QIODevice::ReadWrite))
            throw Failure(port_.errorString());
        // A pseudo-terminal refuses modem lines ("Inappropriate ioctl for device"): not a failure of the open.
        port_.setDataTerminalReady(s.dtr);
        port_.setRequestToSend(s.rts);
        port_.clearError();
        discardNull_ = s.discardNull;
    }

    void close() override
    {
        if (port_.isOpen())
            port_.close();
        failure_.clear();
    }

    void write(const QByteArray& data) override
    {
        check();
        if (port_.write(data) != data.size())
            throw Failure(port_.errorString());
        while (port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(kWriteTimeoutMs)) {
                check();
                throw Failure(port_.errorString());
            }
        }
    }

    QByteArray read(qint64 maxSize) override
    {
        check();
        // Take what the system has received without waiting: this also works inside a
        // blocking exchange, where the event loop does not run.
        if (port_.bytesAvailable() < maxSize)
            port_.waitForReadyRead(0);
        check();
        QByteArray data = port_.read(maxSize);
        if (discardNull_)
            data.replace('\0', QByteArray());
        port_.clearError();
        return data;
    }

    qint64 unread() override { return port_.isOpen() ? port_.bytesAvailable() : 0; }

    void clear() override
    {
        check();
        if (!port_.clear(QSerialPort::AllDirections))
            throw Failure(port_.errorString());
    }

private:
    void check() const
    {
        if (!failure_.isEmpty())
            throw Failure(failure_);
        if (!port_.isOpen())
            throw Failure(QStringLiteral("Port not open"));
    }

    QSerialPort port_;
    QString failure_;
    bool discardNull_ = false;
};

BackendFactory& factory()
{
    static BackendFactory f;
    return f;
}

} // namespace

void setBackendFactory(BackendFactory f) { factory() = std::move(f); }

SerialPort::SerialPort(QObject* parent) : QObject(parent) {}

SerialPort::~SerialPort()
{
    if (open_ && backend_)
        backend_->close();
}

SerialBackend& SerialPort::backend()
{
    if (!backend_) {
        backend_ = factory() ? factory()() : std::make_unique<QtBackend>();
        backend_->dataArrived = [this] { scheduleNotify(); };
    }
    return *backend_;
}

void SerialPort::setPort(const QString& name)
{
    const bool wasOpen = open_;
    if (wasOpen)
        close();
    name_ = name;
    if (wasOpen)
        open();
}

void SerialPort::open()
{
    if (open_)
        return;
    backend().open(name_, settings_);
    open_ = true;
    emit afterOpen();
    if (backend_->unread() > 0)
        scheduleNotify();
}

void SerialPort::close()
{
    if (!open_)
        return;
    backend().close();
    open_ = false;
    emit afterClose();
}

void SerialPort::writeStr(const QString& text)
{
    if (!open_)
        throw Failure(QStringLiteral("Port not open"));
    backend().write(text.toLatin1());
}

QString SerialPort::readStr(int maxCount)
{
    if (!open_)
        throw Failure(QStringLiteral("Port not open"));
    const QByteArray data = backend().read(maxCount);
    readCount_ += static_cast<quint64>(data.size());
    return QString::fromLatin1(data);
}

void SerialPort::clearBuffer()
{
    if (!open_)
        throw Failure(QStringLiteral("Port not open"));
    backend().clear();
}

void SerialPort::scheduleNotify()
{
    if (notifyPending_)
        return;
    notifyPending_ = true;
    QMetaObject::invokeMethod(this, &SerialPort::deliverNotify, Qt::QueuedConnection);
}

void SerialPort::deliverNotify()
{
    notifyPending_ = false;
    if (!open_ || backend().unread() <= 0)
        return;
    const quint64 before = readCount_;
    emit rxNotify();
    // Notify again for what is left, but only when the handler took something: a handler
    // that reads another port must not make this one spin.
    if (open_ && readCount_ != before && backend().unread() > 0)
        scheduleNotify();
}

} // namespace platform
