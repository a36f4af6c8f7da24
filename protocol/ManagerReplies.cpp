/*
 * Picks the label text the focuser manager shows from a raw reply: its last few characters, but
 * only when the reply holds the expected key.
 */
#include "protocol/ManagerReplies.h"

namespace protocol::focuser::manager {
namespace {

std::optional<std::string> tailWhenHolding(std::string_view reply, std::string_view key, std::size_t tail)
{
    if (reply.find(key) == std::string_view::npos)
        return std::nullopt;
    // For "P=12345\r\n", nine characters, the last 7 are "12345\r\n".
    return std::string(reply.size() > tail ? reply.substr(reply.size() - tail) : reply);
}

} // namespace

std::optional<std::string> shownPosition(std::string_view reply) { return tailWhenHolding(reply, "P=", kPositionTail); }

std::optional<std::string> shownTemperature(std::string_view reply)
{
    return tailWhenHolding(reply, "T=", kTemperatureTail);
}

} // namespace protocol::focuser::manager
