// Guards the reading of identification replies: a reply judged complete without its carriage
// return, a token matched without regard to case or only at the start, one kind hiding
// another in the same reply, and a firmware version cut at the wrong parenthesis. Expected
// values come from the token table of the exchange and its rule for the version text.
#include "protocol/DeviceNumber.h"
#include "protocol/Identify.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace identify = protocol::identify;

TEST(Identify, ReplyIsCompleteOnceItHoldsACarriageReturn)
{
    const struct {
        std::string reply;
        bool complete;
    } cases[] = {
        {"MRV\r", true}, {"MRV\r\n", true}, {"\r", true}, {"KVR(12\r34)", true},
        {"MRV", false},  {"MRV\n", false},  {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identify::isComplete(c.reply), c.complete) << "reply '" << c.reply << "'";
}

TEST(Identify, ClassifiesByCaseSensitiveTokensAnywhereInTheReply)
{
    const struct {
        std::string reply;
        bool focuser, dewHeater, panels;
    } cases[] = {
        {"MRV\r", true, false, false},
        {"!\r", true, false, false},
        {"Focuser MRV v2\r\n", true, false, false},
        {"KVR(1234)\r", false, true, false},
        {"PANPRI\r", false, false, true},
        {"xxPANPRIyy\r", false, false, true},
        // lower case or broken tokens name nothing
        {"mrv\r", false, false, false},
        {"kvr(1234)\r", false, false, false},
        {"panpri\r", false, false, false},
        {"MR V KV R PANPR\r", false, false, false},
        {"\r", false, false, false},
        // several kinds in one reply all act
        {"!PANPRI\r", true, false, true},
        {"MRV KVR(1) PANPRI\r", true, true, true},
        {"KVR!\r", true, true, false},
    };
    for (const auto& c : cases) {
        const identify::Kinds k = identify::classify(c.reply);
        EXPECT_EQ(k.focuser, c.focuser) << "reply '" << c.reply << "'";
        EXPECT_EQ(k.dewHeater, c.dewHeater) << "reply '" << c.reply << "'";
        EXPECT_EQ(k.panels, c.panels) << "reply '" << c.reply << "'";
    }
}

TEST(Identify, VersionTextIsWhatFollowsTheFirstOpeningBeforeTheFirstClosingParenthesis)
{
    const struct {
        std::string reply;
        std::string version;
    } cases[] = {
        {"KVR(1234)\r", "1234"},
        {"KVR(7)\r", "7"},
        {"KVR(123456789)\r\n", "123456789"},
        {"Kavrin KVR heater (1321)\r", "1321"},
        {"KVR\r", ""},         // no parentheses
        {"x(12", ""},          // no ")"
        {"KVR 99)\r", ""},     // no "(" before the ")"
        {"KVR)(12)\r", ""},    // the first ")" comes before any "("
        {"KVR()\r", ""},
        {"KVR((12))\r", "(12"},
        {"KVR(1(2)3)\r", "1(2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identify::versionText(c.reply), c.version) << "reply '" << c.reply << "'";
}

TEST(Identify, VersionTextThatIsNoNumberFailsItsConversion)
{
    EXPECT_EQ(protocol::toInt32(identify::versionText("KVR(1234)\r")), 1234);
    EXPECT_THROW(protocol::toInt32(identify::versionText("KVR\r")), protocol::ConversionError);
    EXPECT_THROW(protocol::toInt32(identify::versionText("KVR(v12)\r")), protocol::ConversionError);
}

} // namespace
