#pragma once
// The one failure type of the platform layer: its message is what the log or the user sees.
#include <QString>
#include <exception>
#include <stdexcept>

namespace platform {

class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The message of any exception, as the log lines write it after their context text.
inline QString messageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace platform
