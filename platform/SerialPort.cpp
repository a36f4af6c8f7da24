#include "platform/SerialPort.h"

#include "platform/Failure.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace platform {

bool detail::lineHungUp(qintptr handle)
{
    if (handle < 0)
        return true;
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return errno != EINTR && errno != EAGAIN;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

namespace {

constexpr int kWriteTimeoutMs = 2000;

// Where Qt finds a port of this name: a bare name lives in /dev.
QString systemLocation(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
}

// The texts of the errors with which a write to a vanished line fails.
bool lossText(const QString& text)
{
    for (int code : {EIO, ENXIO, ENODEV}) {
        if (text == QString::fromLocal8Bit(std::strerror(code)))
            return true;
    }
    return false;
}

// The Qt serial port, with the port's input queue in front of it. A line counts as gone only
// on evidence from the line itself: the descriptor reports a hang-up or is invalid (an
// unplugged adapter, a closed pseudo-terminal master), the device node has disappeared, or a
// write failed with a loss error (EIO, ENXIO, ENODEV). Then the Qt port is closed at once (no
// spinning) but the failure is kept, so later reads and writes raise the system's message
// until the program closes the port. A read that finds nothing proves nothing: the event loop
// may deliver a read notification for characters a handler has already taken, and Qt then
// names the error after whatever errno held (a socket's EAGAIN becomes a ResourceError, after
// which Qt stops watching the line). Such an error is cleared and the line watched again.
class QtBackend : public SerialBackend {
public:
    QtBackend()
    {
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            pull();
            if (!input_.isEmpty() && dataArrived)
                dataArrived();
        });
        QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            onError(error);
        });
    }

    void open(const QString& name, const LineSettings& s) override
    {
        failure_.clear();
        input_.clear();
        location_ = systemLocation(name);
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
        input_.clear();
    }

    void write(const QByteArray& data) override
    {
        check();
        const QScopedValueRollback<bool> writing(writing_, true);
        if (port_.write(data) != data.size()) {
            check();
            throw Failure(port_.errorString());
        }
        while (port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(kWriteTimeoutMs)) {
                check();
                const QString message = port_.errorString();
                port_.clearError();
                throw Failure(message);
            }
        }
    }

    QByteArray read(qint64 maxSize) override
    {
        check();
        // Take what the system has received without waiting: this also works inside a
        // blocking exchange, where the event loop does not run.
        if (input_.size() < maxSize)
            port_.waitForReadyRead(0);
        pull();
        check();
        QByteArray data = input_.left(static_cast<qsizetype>(qMin<qint64>(maxSize, input_.size())));
        input_.remove(0, data.size());
        port_.clearError(); // the zero wait's time-out
        return data;
    }

    qint64 unread() override { return input_.size(); }

    void clear() override
    {
        check();
        input_.clear();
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

    // Moves what Qt has read into the input queue; beyond the queue's size it is lost.
    void pull()
    {
        if (!port_.isOpen())
            return;
        QByteArray fresh = port_.readAll();
        if (fresh.isEmpty())
            return;
        if (discardNull_)
            fresh.replace('\0', QByteArray());
        const qsizetype room = kInputQueue - input_.size();
        if (room > 0)
            input_.append(fresh.constData(), qMin(room, fresh.size()));
    }

    void onError(QSerialPort::SerialPortError error)
    {
        if (!failure_.isEmpty() || !port_.isOpen())
            return;
        if (error != QSerialPort::ReadError && error != QSerialPort::WriteError
            && error != QSerialPort::ResourceError)
            return;
        // Qt keeps a write's EIO as a ResourceError: inside a write, that one is the write's.
        const bool fromWrite = error == QSerialPort::WriteError || (error == QSerialPort::ResourceError && writing_);
        const bool lineSaysGone = detail::lineHungUp(port_.handle()) || !QFileInfo::exists(location_);
        if (!lineSaysGone && !(fromWrite && lossText(port_.errorString()))) {
            if (!fromWrite)
                resumeReading();
            return;
        }
        // A hung-up or vanished line ends its reads without an error number of its own (Qt's
        // text, and even its kind, then follow whatever errno held before; a write meets such a
        // read as well, while it waits): the system's word for it is the one its writes get.
        const QString message = lineSaysGone && error != QSerialPort::WriteError
                                    ? QString::fromLocal8Bit(std::strerror(EIO))
                                    : port_.errorString();
        failure_ = message;
        // Closed from the event loop, not from inside the Qt port's own error handling.
        QMetaObject::invokeMethod(
            &port_,
            [this] {
                if (!failure_.isEmpty() && port_.isOpen())
                    port_.close();
            },
            Qt::QueuedConnection);
        if (lineGone)
            lineGone(message);
    }

    // After a read that found nothing: forget the error and watch the line again. Asking Qt
    // for its (empty) buffer re-enables the read notification it switched off; done from the
    // event loop, outside Qt's own error handling.
    void resumeReading()
    {
        port_.clearError();
        if (resumePending_)
            return;
        resumePending_ = true;
        QMetaObject::invokeMethod(
            &port_,
            [this] {
                resumePending_ = false;
                if (!failure_.isEmpty() || !port_.isOpen())
                    return;
                pull();
                if (!input_.isEmpty() && dataArrived)
                    dataArrived();
            },
            Qt::QueuedConnection);
    }

    QSerialPort port_;
    QString failure_;
    QByteArray input_; // the port's input queue
    QString location_; // the port's device node
    bool discardNull_ = false;
    bool writing_ = false;
    bool resumePending_ = false;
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
        backend_->lineGone = [this](const QString& message) { scheduleLineLost(message); };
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
    ++session_;
    lossSeen_ = false;
    emit afterOpen();
}

void SerialPort::close()
{
    if (!open_)
        return;
    backend().close();
    open_ = false;
    ++session_;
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

void SerialPort::scheduleLineLost(const QString& message)
{
    // The backend may learn it inside a read or a write of some handler or blocking
    // exchange: the notification waits for the event loop, and comes once per opening.
    if (!open_ || lossSeen_)
        return;
    lossSeen_ = true;
    const quint64 session = session_;
    QMetaObject::invokeMethod(
        this,
        [this, session, message] {
            if (open_ && session == session_)
                emit lineLost(message);
        },
        Qt::QueuedConnection);
}

} // namespace platform
