/*
 * Port names come from the test lister or from QSerialPortInfo. They are then sorted
 * case-insensitively with a stable sort.
 */
#include "platform/PortList.h"

#include <QSerialPortInfo>
#include <algorithm>

namespace platform {
namespace {
std::function<QStringList()>& lister()
{
    static std::function<QStringList()> f;
    return f;
}
} // namespace

void setPortLister(std::function<QStringList()> f) { lister() = std::move(f); }

QStringList sortedPortNames(QStringList names)
{
    // Being stable, the sort keeps names that differ only in case, such as ttyusb0 and TTYUSB0, in
    // their source order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QStringList listPorts()
{
    QStringList names;
    if (lister()) {
        names = lister()();
    } else {
        const auto ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo& info : ports)
            names.append(info.portName());
    }
    return sortedPortNames(names);
}

} // namespace platform
