/*
 * Builds the controller's fixed-form commands and slices its status frame. The command builders
 * only concatenate, and isWholeCommand() checks the resulting length separately. The frame helpers
 * work on a receive buffer that is shortened with afterFirstSlash() after each field, so
 * fieldText() always reads from the buffer's front.
 */
#include "protocol/DewHeater.h"

#include <stdexcept>

namespace protocol::dewheater {
namespace {

constexpr auto npos = std::string_view::npos;

std::string_view before(std::string_view buffer, char mark) { return buffer.substr(0, buffer.find(mark)); }

} // namespace

const std::array<Field, 16> kFields{{
    {"   extracted KVR Temp1:", true},
    {"   extracted KVR Temp2:", true},
    {"   extracted KVR TempAmb:", true},
    {"   extracted KVR RH:", true},
    {"   extracted KVR DP:", true},
    {"   extracted KVR Out1:", false},
    {"   extracted KVR Out2:", false},
    {"   extracted KVR Out3:", false},
    {"   extracted KVR CalT1:", false},
    {"   extracted KVR CalT2:", false},
    {"   extracted KVR CalTA:", false},
    {"   extracted KVR ThrT1:", false},
    {"   extracted KVR ThrT2:", false},
    {"   extracted KVR Automode:", false},
    {"   extracted KVR Outslinked:", false},
    {"   extracted KVR Aggressive:", false},
}};

std::string outputCommand(int output, int percent)
{
    std::string digits = std::to_string(percent);
    // Pads the percent to three digits: output 2 at 5 % gives "S2O005", and 100 gives "S2O100".
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return "S" + std::to_string(output) + "O" + digits;
}

std::string calibrationCommand(std::string_view t1, std::string_view t2, std::string_view ta)
{
    return "SCA" + std::string(t1) + std::string(t2) + std::string(ta);
}

std::string thresholdCommand(std::string_view t1, std::string_view t2)
{
    return "STHR" + std::string(t1) + std::string(t2);
}

std::string aggressivityCommand(int code) { return "SAGGR" + std::to_string(code); }

bool isWholeCommand(std::string_view command) { return command.size() == kCommandLength; }

int aggressivityItem(int code)
{
    const int items = static_cast<int>(kAggressivitySteps.size());
    // Code 3 shows item 2 ("5"), while 0 or 7 fall to item 3 ("10").
    return code >= 1 && code <= items ? code - 1 : items - 1;
}

std::string aggressivityItemCommand(int item)
{
    // A negative or too-large item gives an empty command, which isWholeCommand() rejects.
    if (item < 0 || item >= static_cast<int>(kAggressivitySteps.size()))
        return {};
    return aggressivityCommand(item + 1);
}

// Any one of 'D', 'O', 'N' or 'E' is enough; the letters need not spell a word.
bool hasDiscardLetter(std::string_view chunk) { return chunk.find_first_of("DONE") != npos; }

bool holdsFrame(std::string_view buffer)
{
    const std::size_t start = buffer.find("##");
    const std::size_t end = buffer.find("**");
    // Only the first occurrences are compared, so a "**" standing before the first "##" does not
    // count.
    return start != npos && end != npos && end > start;
}

std::string fieldText(std::string_view buffer, int index)
{
    if (index < 0 || index >= static_cast<int>(kFields.size()))
        throw std::out_of_range("frame field " + std::to_string(index) + " does not exist");
    // The last field ends at the closing '*', not at a '/'.
    if (index == 15)
        return std::string(before(buffer, '*'));
    const std::string_view head = before(buffer, '/');
    // Fields 1..14 assume that the earlier fields and their slashes were already cut off.
    if (index > 0)
        return std::string(head);
    // A "/" in front of the "##" leaves the first field nothing.
    const std::size_t start = head.find("##");
    if (start == npos)
        return {};
    return std::string(head.substr(start + 2));
}

std::string afterFirstSlash(std::string_view buffer)
{
    const std::size_t slash = buffer.find('/');
    return slash == npos ? std::string() : std::string(buffer.substr(slash + 1));
}

} // namespace protocol::dewheater
