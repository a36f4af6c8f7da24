#pragma once
// A serial port as the windows use it: 8-bit text in and out (one byte a character,
// Latin-1), a read that returns at once with what has arrived, opened and closed
// notifications raised synchronously, and a receive notification delivered only through
// the event loop, never inside another handler or a blocking exchange. Unread input is
// held to an input queue of kInputQueue characters, as a driver's queue would: what
// arrives while it is full is lost.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

struct LineSettings {
    qint32 baudRate = 19200;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    bool dtr = false;
    bool rts = false;
    bool discardNull = false;
};

// Characters a port holds unread; the line's later arrivals are dropped while it is full.
constexpr qsizetype kInputQueue = 1024;

// What actually talks to a line: the Qt serial port, or a fake device in tests.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    virtual void open(const QString& name, const LineSettings& settings) = 0; // throws Failure
    virtual void close() = 0;
    virtual void write(const QByteArray& data) = 0;   // throws Failure
    virtual QByteArray read(qint64 maxSize) = 0;      // throws Failure; never waits
    virtual qint64 unread() = 0;                      // characters arrived and not yet read
    virtual void clear() = 0;                         // receive and transmit; throws Failure

    // Called whenever characters arrive; SerialPort turns it into a queued notification.
    std::function<void()> dataArrived;
    // Called when the line no longer exists (device unplugged), with the system's message;
    // may be called from inside a read or a write. SerialPort turns it into lineLost.
    std::function<void(const QString& message)> lineGone;
};

namespace detail {
// True when the line behind a descriptor reports a hang-up (or the descriptor is invalid).
bool lineHungUp(qintptr handle);
} // namespace detail

using BackendFactory = std::function<std::unique_ptr<SerialBackend>()>;
// Tests install a fake backend; an empty factory restores the Qt one.
void setBackendFactory(BackendFactory factory);

class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override; // closes without raising afterClose

    LineSettings& settings() { return settings_; }

    QString port() const { return name_; }
    // Renaming an open port closes it and opens it again under the new name.
    void setPort(const QString& name);

    void open(); // does nothing when already open; throws Failure
    void close();
    bool connected() const { return open_; }

    void writeStr(const QString& text);  // throws Failure on a closed or failed port
    QString readStr(int maxCount);       // throws Failure on a closed or failed port
    void clearBuffer();                  // receive and transmit; throws Failure

signals:
    void afterOpen();
    void afterClose();
    void rxNotify(); // characters have arrived and are unread
    // The line is gone (device unplugged): raised once, from the event loop, with the
    // system's message. The port still counts as open until the program closes it.
    void lineLost(const QString& message);

private:
    void scheduleNotify();
    void deliverNotify();
    void scheduleLineLost(const QString& message);
    SerialBackend& backend();

    LineSettings settings_;
    std::unique_ptr<SerialBackend> backend_;
    QString name_ = QStringLiteral("COM1");
    bool open_ = false;
    bool notifyPending_ = false;
    quint64 readCount_ = 0;
    quint64 session_ = 0;   // counts opens and closes: a loss belongs to the opening it was seen in
    bool lossSeen_ = false; // in this opening

};

} // namespace platform
