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
    // When set, writes, reads and clears fail with this message (an unplugged adapter).
    QString failure;
    // When set, opening fails with this message (permission denied, for instance).
    QString openFailure;

    // Unsolicited text, arriving delayMs from now if the port is open then.
    void push(const QByteArray& text, int delayMs = 0);
    bool isOpen() const { return backend_ != nullptr; }
    QList<QByteArray> takeReceived();

private:
    friend class FakeBackend;
    void arrive(const QByteArray& text, int delayMs);
    FakeBackend* backend_ = nullptr;
};

class FakeBus {
public:
    FakeBus();
    ~FakeBus();
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    FakeDevice& add(const QString& portName);
    FakeDevice* device(const QString& portName);
    void remove(const QString& portName);

private:
    friend class FakeBackend;
    QMap<QString, std::shared_ptr<FakeDevice>> devices_;
};

// A device whose answer to each exact command is fixed (commands not listed get nothing).
std::function<std::vector<Reply>(const QByteArray&)> answers(QMap<QByteArray, std::vector<Reply>> table);

} // namespace platform::fake
