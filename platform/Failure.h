#pragma once
// The one failure type of the platform layer: its message is what the log or the user sees.
#include <QString>
#include <exception>
#include <stdexcept>

namespace platform {

class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// The message of any exception, as the log lines write it after their context text. Other
// exceptions come from the protocol code, whose texts carry device characters one byte
// each (Latin-1), or from the library, whose texts are ASCII.
inline QString messageOf(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const Failure*>(&e))
        return failure->message();
    return QString::fromLatin1(e.what());
}

} // namespace platform
