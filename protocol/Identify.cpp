/*
 * Reads the reply to the identification request: completeness by a carriage return, device kinds
 * by plain token search, and the dew heater's version from the text between parentheses.
 */
#include "protocol/Identify.h"

namespace protocol::identify {

bool isComplete(std::string_view reply) { return reply.find('\r') != std::string_view::npos; }

Kinds classify(std::string_view reply)
{
    const auto holds = [reply](std::string_view token) { return reply.find(token) != std::string_view::npos; };
    Kinds kinds;
    kinds.focuser = holds("MRV") || holds("!");
    kinds.dewHeater = holds("KVR");
    kinds.panels = holds("PANPRI");
    return kinds;
}

std::string versionText(std::string_view reply)
{
    // For "KVR(1.2)" this gives "1.2". A "(" that appears only after the first ")" is not seen,
    // which gives an empty result.
    const std::size_t close = reply.find(')');
    if (close == std::string_view::npos)
        return {};
    const std::string_view head = reply.substr(0, close);
    const std::size_t open = head.find('(');
    if (open == std::string_view::npos)
        return {};
    return std::string(head.substr(open + 1));
}

} // namespace protocol::identify
