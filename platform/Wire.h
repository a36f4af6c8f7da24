#pragma once
// Device text crosses between QString (one character a byte, Latin-1) and the protocol's
// std::string without any change of bytes.
#include <QString>
#include <string>
#include <string_view>

inline std::string toWire(const QString& text) { return text.toLatin1().toStdString(); }
inline QString fromWire(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
