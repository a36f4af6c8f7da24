// The identification exchange, as the probe runs it: up to thirty reads after the request and
// thirty after the fallback, each read judged alone, the last one classified and, for a dew
// heater, its version text converted. Checks that the version text comes from between the
// reply's brackets and that a conversion fails only with the conversion's own error.
#include "Input.h"
#include "protocol/DeviceNumber.h"
#include "protocol/Identify.h"

#include <string>

namespace identify = protocol::identify;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reads reads(data, size, identify::kMaxChunk);
    std::string_view reply;
    std::string_view chunk;
    for (int i = 0; i < 2 * identify::kReadsPerWait && reads.next(chunk); ++i) {
        reply = chunk;
        if (identify::isComplete(reply))
            break;
    }
    const identify::Kinds kinds = identify::classify(reply);
    check(kinds.dewHeater == (reply.find("KVR") != std::string_view::npos), "a dew heater names itself");
    const std::string version = identify::versionText(reply);
    if (!version.empty()) {
        const std::size_t close = reply.find(')');
        check(close != std::string_view::npos, "a version stands before a closing bracket");
        check(reply.substr(0, close).find(version) != std::string_view::npos, "the version comes from the reply");
        check(version.find(')') == std::string::npos, "the version holds no closing bracket");
    }
    if (kinds.dewHeater) {
        try {
            protocol::toInt32(version);
        } catch (const protocol::ConversionError&) {
        }
    }
    return 0;
}
