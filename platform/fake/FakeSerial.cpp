#include "platform/fake/FakeSerial.h"

#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QTimer>

namespace platform::fake {

class FakeBackend : public SerialBackend {
public:
    explicit FakeBackend(FakeBus& bus) : bus_(bus) {}
    ~FakeBackend() override { detach(); }

    void open(const QString& name, const LineSettings&) override
    {
        auto it = bus_.devices_.find(name);
        if (it == bus_.devices_.end())
            throw Failure(QStringLiteral("No such file or directory"));
        if (!it.value()->openFailure.isEmpty())
            throw Failure(it.value()->openFailure);
        if (it.value()->backend_)
            throw Failure(QStringLiteral("Device or resource busy"));
        device_ = it.value();
        device_->backend_ = this;
        input_.clear();
    }

    void close() override { detach(); }

    void write(const QByteArray& data) override
    {
        FakeDevice& d = live();
        d.received.append(data);
        if (d.respond)
            for (const Reply& r : d.respond(data))
                d.arrive(r.text, r.delayMs);
    }

    QByteArray read(qint64 maxSize) override
    {
        live();
        QByteArray chunk = input_.left(static_cast<int>(maxSize));
        input_.remove(0, chunk.size());
        return chunk;
    }

    qint64 unread() override { return input_.size(); }

    void clear() override
    {
        live();
        input_.clear();
    }

    void deliver(const QByteArray& text)
    {
        input_.append(text);
        if (dataArrived)
            dataArrived();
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
        if (device_ && device_->backend_ == this)
            device_->backend_ = nullptr;
        device_.reset();
        input_.clear();
    }

    FakeBus& bus_;
    std::shared_ptr<FakeDevice> device_;
    QByteArray input_;
};

void FakeDevice::arrive(const QByteArray& text, int delayMs)
{
    // The arrival finds whichever backend holds the device by then, if any.
    auto deliver = [this, text] {
        if (backend_)
            backend_->deliver(text);
    };
    if (VirtualClock* vc = virtualClock())
        vc->schedule(vc->nowMs() + delayMs, VirtualClock::Kind::Arrival, deliver);
    else if (delayMs <= 0)
        deliver();
    else
        QTimer::singleShot(delayMs, deliver);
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
    slot = std::make_shared<FakeDevice>();
    return *slot;
}

FakeDevice* FakeBus::device(const QString& portName)
{
    auto it = devices_.find(portName);
    return it == devices_.end() ? nullptr : it.value().get();
}

void FakeBus::remove(const QString& portName) { devices_.remove(portName); }

std::function<std::vector<Reply>(const QByteArray&)> answers(QMap<QByteArray, std::vector<Reply>> table)
{
    return [table](const QByteArray& written) { return table.value(written); };
}

} // namespace platform::fake
