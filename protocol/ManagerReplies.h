#pragma once
// How the standalone focuser manager reads the focuser's replies: it does not cut reply
// lines, it shows their last characters as they arrived.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::focuser::manager {

// Every reply is fetched by one read of at most this many characters.
inline constexpr int kReadSize = 80;
// A move waits for "*" at most this long after its command was written: long enough for
// the longest move a focuser makes at its slowest speed.
inline constexpr int kMoveBoundMs = 300'000;
inline constexpr std::size_t kPositionTail = 7;
inline constexpr std::size_t kTemperatureTail = 8;

// The last kPositionTail characters (the whole reply when shorter), when the reply holds
// "P=" anywhere; nullopt leaves the label as it was.
std::optional<std::string> shownPosition(std::string_view reply);
// The same with "T=" and kTemperatureTail.
std::optional<std::string> shownTemperature(std::string_view reply);

} // namespace protocol::focuser::manager
