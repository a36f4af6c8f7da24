// Guards the standalone manager's own reading of position and temperature replies: a tail
// of the wrong length, a reply cut at its line feed like Orbastel does, a "P=" or "T=" looked
// for only at the start, and a reply without the key that still changes the label. Expected
// tails come from the manager's reply rules: last seven characters of a position reply, last
// eight of a temperature reply, the whole reply when shorter.
#include "protocol/ManagerReplies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace manager = protocol::focuser::manager;

struct Case {
    std::string reply;
    std::optional<std::string> shown;
};

TEST(ManagerReplies, PositionShowsTheLastSevenCharactersOfAReplyHoldingPEquals)
{
    const Case cases[] = {
        {"P=10000\n", "=10000\n"},         // eight characters: the "P" is cut off
        {"P=1234\n", "P=1234\n"},          // seven: whole
        {"P=1\n", "P=1\n"},                // shorter: whole
        {"P=", "P="},
        {"xxP=00250\r\nabc", "50\r\nabc"},   // the tail, not the value: nothing is parsed
        {"*P=00100\n", "=00100\n"},        // a late end-of-move marker in front
        {"T=21.5\n", std::nullopt},        // no "P=": the label keeps its text
        {"P 10000\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager::shownPosition(c.reply), c.shown) << c.reply;
}

TEST(ManagerReplies, TemperatureShowsTheLastEightCharactersOfAReplyHoldingTEquals)
{
    const Case cases[] = {
        {"T=21.5\n", "T=21.5\n"},          // seven: whole
        {"T=-12.25\n", "=-12.25\n"},       // nine: the "T" is cut off
        {"T=-2.25\n", "T=-2.25\n"},        // eight: whole
        {"P=10000\nT=3.5\n", "0\nT=3.5\n"}, // a pending position reply in front
        {"P=10000\n", std::nullopt},
        {"t=21.5\n", std::nullopt},        // case matters
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager::shownTemperature(c.reply), c.shown) << c.reply;
}

} // namespace
