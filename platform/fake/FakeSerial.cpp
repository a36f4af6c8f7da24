/*
 * Simulates serial ports for tests. FakeBus installs a factory whose FakeBackend objects look
 * devices up by port name on open; after that, writes are recorded on the FakeDevice and answered
 * through its respond function. Replies and unplugs are scheduled by FakeDevice::later() on the
 * virtual clock, on a QTimer or at once, and they reach the port through the device's backend_
 * pointer. A device belongs to at most one backend at a time, and backend_ is cleared on close or
 * destruction. Replaced or removed devices stay alive in retired_, so pending callbacks that hold
 * their raw pointer never outlive them.
 */
#include "platform/fake/FakeSerial.h"

#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QTimer>
#include <utility>

namespace platform::fake {

class FakeBackend : public SerialBackend {
public:
    explicit FakeBackend(FakeBus& bus) : bus_(bus) {}
    ~FakeBackend() override { detach(); }

    void open(const QString& name, const LineSettings& settings) override
    {
        auto it = bus_.devices_.find(name);
        if (it == bus_.devices_.end())
            throw Failure(QStringLiteral("No such file or directory"));
        if (!it.value()->openFailure.isEmpty())
            throw Failure(it.value()->openFailure);
        // One backend per device: a second open of the same port fails as busy.
        if (it.value()->backend_)
            throw Failure(QStringLiteral("Device or resource busy"));
        device_ = it.value();
        device_->backend_ = this;
        device_->openedWith = settings;
        input_.clear();
        discardNull_ = settings.discardNull;
    }

    void close() override { detach(); }

    void write(const QByteArray& data) override
    {
        // The write is recorded before the reply is worked out. With zero delay and no virtual
        // clock, replies are delivered inside this call.
        FakeDevice& d = live();
        d.received.append(data);
        if (d.respond)
            for (const Reply& r : d.respond(data))
                d.arrive(r.text, r.delayMs);
    }

    QByteArray read(qint64 maxSize) override
    {
        FakeDevice& d = live();
        // textRead_ stays true after the first non-empty read, so readFailureAfterText fires on
        // the next read and the exchange then clears it.
        if (d.textRead_ && !d.readFailureAfterText.isEmpty())
            throw Failure(std::exchange(d.readFailureAfterText, QString()));
        QByteArray chunk = input_.left(static_cast<int>(maxSize));
        input_.remove(0, chunk.size());
        if (!chunk.isEmpty())
            d.textRead_ = true;
        return chunk;
    }

    qint64 unread() override { return input_.size(); }

    void clear() override
    {
        live();
        input_.clear();
    }

    void deliver(QByteArray text)
    {
        // Null bytes are dropped before room is counted, so they never use queue space; anything
        // beyond kInputQueue is discarded.
        if (discardNull_)
            text.replace('\0', QByteArray());
        const qsizetype room = kInputQueue - input_.size();
        if (room > 0)
            input_.append(text.constData(), qMin(room, text.size()));
        // dataArrived fires even when the queue was full and nothing was added.
        if (dataArrived)
            dataArrived();
    }

    void lose(const QString& message)
    {
        if (lineGone)
            lineGone(message);
    }

private:
    FakeDevice& live()
    {
        if (!device_)
            throw Failure(QStringLiteral("Port not open"));
        if (!device_->failure.isEmpty())
            throw Failure(device_->failure);
        return *device_;
    }

    void detach()
    {
        // The device's link is cleared only if it still points at this backend.
        if (device_ && device_->backend_ == this)
            device_->backend_ = nullptr;
        device_.reset();
        input_.clear();
    }

    FakeBus& bus_;
    std::shared_ptr<FakeDevice> device_;
    QByteArray input_;
    bool discardNull_ = false;
};

void FakeDevice::later(int delayMs, std::function<void()> action)
{
    if (VirtualClock* vc = virtualClock())
        vc->schedule(vc->nowMs() + delayMs, VirtualClock::Kind::Arrival, std::move(action));
    else if (delayMs <= 0)
        action();
    else
        QTimer::singleShot(delayMs, std::move(action));
}

void FakeDevice::arrive(const QByteArray& text, int delayMs)
{
    // The arrival finds whichever backend holds the device by then, if any.
    later(delayMs, [this, text] {
        if (backend_ && !vanished_)
            backend_->deliver(text);
    });
}

void FakeDevice::vanish(const QString& message, int delayMs)
{
    later(delayMs, [this, message] {
        vanished_ = true;
        failure = message;
        openFailure = QStringLiteral("No such file or directory");
        if (backend_)
            backend_->lose(message);
    });
}

void FakeDevice::push(const QByteArray& text, int delayMs) { arrive(text, delayMs); }

QList<QByteArray> FakeDevice::takeReceived()
{
    QList<QByteArray> out;
    out.swap(received);
    return out;
}

FakeBus::FakeBus()
{
    setBackendFactory([this] { return std::make_unique<FakeBackend>(*this); });
}

FakeBus::~FakeBus() { setBackendFactory({}); }

FakeDevice& FakeBus::add(const QString& portName)
{
    auto& slot = devices_[portName];
    // Replacing moves the old device to retired_, and a backend still holding it keeps it through
    // its own shared_ptr.
    if (slot)
        retired_.push_back(slot);
    slot = std::make_shared<FakeDevice>();
    return *slot;
}

FakeDevice* FakeBus::device(const QString& portName)
{
    auto it = devices_.find(portName);
    return it == devices_.end() ? nullptr : it.value().get();
}

void FakeBus::remove(const QString& portName)
{
    if (auto it = devices_.find(portName); it != devices_.end())
        retired_.push_back(it.value());
    devices_.remove(portName);
}

std::function<std::vector<Reply>(const QByteArray&)> answers(QMap<QByteArray, std::vector<Reply>> table)
{
    // The table is copied into the closure, and value() gives an empty reply list for any command
    // not listed.
    return [table](const QByteArray& written) { return table.value(written); };
}

} // namespace platform::fake
