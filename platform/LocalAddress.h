#pragma once
// The computer's IPv4 address as a phone on the same network reaches it. The host name's
// own address comes first, but on Linux it is usually a loopback address (Debian maps the
// host name to 127.0.1.1), so an interface that is up, running and not loopback stands in.
// Tests replace both sources.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform::localaddress {

inline const QString kNoAddress = QStringLiteral("No. IP Address");

struct NetInterface {
    bool up = false;
    bool running = false;
    bool loopback = false;
    QStringList ipv4; // dotted addresses, in the system's order
};

struct Sources {
    // The host name's IPv4 addresses; nullopt when the name or its lookup fails.
    std::function<std::optional<QStringList>()> hostAddresses;
    std::function<QList<NetInterface>()> interfaces;
};

// Empty members restore the system's sources.
void setSources(Sources sources);

bool isLoopback(const QString& dotted);

// The host name's first address unless it is loopback; else the first address of an
// interface that is up, running and not loopback; else the loopback address found, or
// kNoAddress when there was none.
QString choose(const std::optional<QStringList>& hostAddresses, const QList<NetInterface>& interfaces);

// choose() over the sources in force. Blocks while the host name is looked up.
QString lookup();

} // namespace platform::localaddress
