#pragma once
// The identification exchange that every device kind understands.
#include <string>
#include <string_view>

namespace protocol::identify {

inline constexpr std::string_view kRequest = "SWHOIS";
// Sent when the request got no complete reply: the focuser's manual-mode command.
inline constexpr std::string_view kFallback = "FMMODE";
inline constexpr int kReadsPerWait = 30;
inline constexpr int kReadStepMs = 100;
inline constexpr int kMaxChunk = 80;

// A reply is complete once one read's text holds a carriage return.
bool isComplete(std::string_view reply);

struct Kinds {
    bool focuser = false;
    bool dewHeater = false;
    bool panels = false;
};

// Device kinds named by tokens anywhere in the reply, letter case significant; several may hold.
Kinds classify(std::string_view reply);

// The dew heater's version: of the text before the first ")", what follows the first "(".
std::string versionText(std::string_view reply);

} // namespace protocol::identify
