#pragma once
// Scripted devices for window tests. A FakeBus installs itself as the serial backend for
// its lifetime and maps port names to devices; a device's replies "arrive" at times of the
// virtual clock (or at once, when no virtual clock runs).
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform::fake {

struct Reply {
    int delayMs = 0;
    QByteArray text;
};

class FakeBackend;

class FakeDevice {
public:
    // Answers a write; empty for a silent device.
    std::function<std::vector<Reply>(const QByteArray& written)> respond;
    // Every write that reached the device, as written.
    QList<QByteArray> received;
    // When set, writes, reads and clears fail with this message, the line staying (a
    // transient fault); vanish() is the unplugged device.
    QString failure;
    // When set, opening fails with this message (permission denied, for instance).
    QString openFailure;
    // When set, the first read that comes after a read returning text fails with this
    // message, once; the line works again afterwards (a glitch in the middle of a reply).
    QString readFailureAfterText;
    // The line settings of the last open.
    LineSettings openedWith;

    // Unsolicited text, arriving delayMs from now if the port is open then. Beyond the
    // port's input queue it is lost.
    void push(const QByteArray& text, int delayMs = 0);
    // The device is unplugged delayMs from now (also inside a blocking sleep, as a real
    // unplug): the port holding it learns that its line is gone, every later write, read
    // and clear fails with message, and it cannot be opened again. FakeBus::add() under
    // the same name plugs a new device in.
    void vanish(const QString& message = QStringLiteral("Input/output error"), int delayMs = 0);
    bool vanished() const { return vanished_; }
    bool isOpen() const { return backend_ != nullptr; }
    QList<QByteArray> takeReceived();

private:
    friend class FakeBackend;
    void arrive(const QByteArray& text, int delayMs);
    void later(int delayMs, std::function<void()> action);
    FakeBackend* backend_ = nullptr;
    bool vanished_ = false;
    bool textRead_ = false;
};

class FakeBus {
public:
    FakeBus();
    ~FakeBus();
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    // A new device under the name; one already there is replaced (unplugged and another plugged in).
    FakeDevice& add(const QString& portName);
    FakeDevice* device(const QString& portName);
    void remove(const QString& portName);

private:
    friend class FakeBackend;
    QMap<QString, std::shared_ptr<FakeDevice>> devices_;
    // Devices replaced or removed: kept, since arrivals scheduled for them may still run.
    std::vector<std::shared_ptr<FakeDevice>> retired_;
};

// A device whose answer to each exact command is fixed (commands not listed get nothing).
std::function<std::vector<Reply>(const QByteArray&)> answers(QMap<QByteArray, std::vector<Reply>> table);

} // namespace platform::fake
