/*
 * lookup() takes each source from the installed test functions or the system, then picks an
 * address with choose(). The system host source resolves the local host name, which blocks, and
 * keeps only IPv4 results. The system interface source copies each interface's flags and IPv4
 * addresses.
 */
#include "platform/LocalAddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace platform::localaddress {
namespace {

std::optional<QStringList> systemHostAddresses()
{
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return std::nullopt;
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return std::nullopt;
    QStringList out;
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            out << a.toString();
    return out;
}

QList<NetInterface> systemInterfaces()
{
    QList<NetInterface> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        NetInterface n;
        n.up = i.flags().testFlag(QNetworkInterface::IsUp);
        n.running = i.flags().testFlag(QNetworkInterface::IsRunning);
        n.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                n.ipv4 << e.ip().toString();
        out << n;
    }
    return out;
}

Sources g_sources;

} // namespace

void setSources(Sources sources) { g_sources = std::move(sources); }

// The check is only textual: any dotted text starting with "127." counts.
bool isLoopback(const QString& dotted) { return dotted.startsWith(QLatin1String("127.")); }

QString choose(const std::optional<QStringList>& hostAddresses, const QList<NetInterface>& interfaces)
{
    // Only the first host address is considered; nullopt and an empty list both mean no host
    // address.
    const QString host = hostAddresses && !hostAddresses->isEmpty() ? hostAddresses->first() : QString();
    if (!host.isEmpty() && !isLoopback(host))
        return host;
    for (const NetInterface& i : interfaces) {
        if (!i.up || !i.running || i.loopback)
            continue;
        for (const QString& a : i.ipv4)
            if (!isLoopback(a))
                return a;
    }
    return host.isEmpty() ? kNoAddress : host;
}

QString lookup()
{
    // Each source falls back on its own, so a test can replace one and keep the system's other.
    const auto host = g_sources.hostAddresses ? g_sources.hostAddresses() : systemHostAddresses();
    const auto& ifaces = g_sources.interfaces ? g_sources.interfaces() : systemInterfaces();
    return choose(host, ifaces);
}

} // namespace platform::localaddress
