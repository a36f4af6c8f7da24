// Guards the dew heater's wire format: output, calibration, threshold and aggressivity commands
// formed with the wrong fill or code, a reported aggressivity shown on the wrong list item, a
// short command taken for a whole one, the discard letters matched without regard to case, a
// frame judged whole when its "**" stands in front of its "##", and a field walk that reads a
// field from the wrong place, hides a frame with too few or too many fields, or leaves the
// wrong rest in the buffer after a failed field. Expected values come from the command table,
// the frame layout and the worked frame examples (12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2).
#include "protocol/DeviceNumber.h"
#include "protocol/DewHeater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace dewheater = protocol::dewheater;

TEST(DewHeaterCommands, OutputPowerIsFilledToThreeDigits)
{
    const struct {
        int output, percent;
        std::string command;
    } cases[] = {
        {1, 0, "S1O000"},   {1, 50, "S1O050"},  {1, 100, "S1O100"}, {2, 0, "S2O000"},
        {2, 50, "S2O050"},  {2, 100, "S2O100"}, {3, 0, "S3O000"},   {3, 50, "S3O050"},
        {3, 100, "S3O100"}, {1, 5, "S1O005"},   {1, 1000, "S1O1000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dewheater::outputCommand(c.output, c.percent), c.command);
}

TEST(DewHeaterCommands, SettingCommandsCarryTheDialogTextsAndCodes)
{
    EXPECT_EQ(dewheater::calibrationCommand("2", "0", "9"), "SCA209");
    EXPECT_EQ(dewheater::calibrationCommand("2", "", "9"), "SCA29");  // an empty box goes out short
    EXPECT_EQ(dewheater::thresholdCommand("3", "1"), "STHR31");
    EXPECT_EQ(dewheater::thresholdCommand("", "1"), "STHR1");

    const struct {
        std::string step;
        std::string command;
    } steps[] = {{"1", "SAGGR1"}, {"2", "SAGGR2"}, {"5", "SAGGR3"}, {"10", "SAGGR4"}};
    const auto& list = dewheater::kAggressivitySteps;
    for (const auto& c : steps) {
        const auto at = std::find(list.begin(), list.end(), c.step);
        ASSERT_NE(at, list.end()) << c.step;
        EXPECT_EQ(dewheater::aggressivityCommand(static_cast<int>(at - list.begin()) + 1), c.command);
    }
}

TEST(DewHeaterCommands, AggressivityCodesMapToListItemsAndBack)
{
    // Code reported -> item shown -> command saved: any code outside 1..4 shows "10" and saves 4.
    const struct {
        int code;
        std::string item;
        std::string saved;
    } cases[] = {
        {1, "1", "SAGGR1"},  {2, "2", "SAGGR2"},  {3, "5", "SAGGR3"}, {4, "10", "SAGGR4"},
        {0, "10", "SAGGR4"}, {5, "10", "SAGGR4"}, {-3, "10", "SAGGR4"},
    };
    for (const auto& c : cases) {
        const int item = dewheater::aggressivityItem(c.code);
        ASSERT_GE(item, 0) << c.code;
        ASSERT_LT(item, 4) << c.code;
        EXPECT_EQ(dewheater::kAggressivitySteps[static_cast<std::size_t>(item)], c.item) << c.code;
        EXPECT_EQ(dewheater::aggressivityItemCommand(item), c.saved) << c.code;
    }
    EXPECT_EQ(dewheater::aggressivityItemCommand(-1), "");  // no item selected
    EXPECT_EQ(dewheater::aggressivityItemCommand(4), "");
}

TEST(DewHeaterCommands, OnlySixCharacterCommandsKeepTheFraming)
{
    const struct {
        std::string command;
        bool whole;
    } cases[] = {
        {"SCA209", true}, {"STHR31", true}, {"SAGGR4", true}, {"SCA29", false},
        {"STHR1", false}, {"STHR", false},  {"", false},      {"SCA2090", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dewheater::isWholeCommand(c.command), c.whole) << c.command;
}

TEST(DewHeaterFrames, DiscardLettersAreCapitalDONE)
{
    const struct {
        std::string chunk;
        bool discard;
    } cases[] = {
        {"##12/13/10/85/7/50", false}, {"40/2/2/0/3/3/1/1/2**\r\n", false}, {"", false},
        {"done", false}, {"1.5e1", false},  // lower case does not count
        {"D", true}, {"O", true}, {"N", true}, {"E", true}, {"OK\r\n", true}, {"1/2**ERR", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dewheater::hasDiscardLetter(c.chunk), c.discard) << c.chunk;
}

TEST(DewHeaterFrames, FrameIsWholeWhenTheFirstStarsFollowTheFirstHashes)
{
    const struct {
        std::string buffer;
        bool whole;
    } cases[] = {
        {"##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**", true},
        {"ab##1**", true},
        {"##**", true},
        {"###**", true},
        {"##1**##2", true},
        {"##12/13/10", false},  // no end yet
        {"**", false},
        {"##", false},
        {"##1*", false},
        {"#**#", false},
        {"**##1", false},
        {"2**##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**", false},  // rest of a failed frame in front
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dewheater::holdsFrame(c.buffer), c.whole) << c.buffer;
}

// Walks a buffer the way the receiver does: convert, log, then drop up to the first "/".
struct Walk {
    std::vector<std::string> lines;
    std::vector<double> readings;
    std::vector<std::int32_t> settings;
    std::string error;  // empty when all sixteen fields converted
    std::string rest;   // the buffer as it stood when the walk ended
};

Walk walk(std::string buffer)
{
    Walk w;
    for (int i = 0; i < static_cast<int>(dewheater::kFields.size()); ++i) {
        const dewheater::Field& field = dewheater::kFields[static_cast<std::size_t>(i)];
        const std::string text = dewheater::fieldText(buffer, i);
        try {
            if (field.decimal)
                w.readings.push_back(protocol::toDecimal(text));
            else
                w.settings.push_back(protocol::toInt32(text));
        } catch (const protocol::ConversionError& e) {
            w.error = e.what();
            break;
        }
        w.lines.push_back(field.logText + text);
        if (i + 1 < static_cast<int>(dewheater::kFields.size()))
            buffer = dewheater::afterFirstSlash(buffer);
    }
    w.rest = buffer;
    return w;
}

const std::string kFrame = "##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2**";

TEST(DewHeaterFrames, WholeFrameGivesSixteenValuesAndTheirLogLines)
{
    const Walk w = walk(kFrame);
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.readings, (std::vector<double>{12, 13, 10, 85, 7}));
    EXPECT_EQ(w.settings, (std::vector<std::int32_t>{50, 40, 40, 2, 2, 0, 3, 3, 1, 1, 2}));
    EXPECT_EQ(w.lines, (std::vector<std::string>{
                           "   extracted KVR Temp1:12",     "   extracted KVR Temp2:13",
                           "   extracted KVR TempAmb:10",   "   extracted KVR RH:85",
                           "   extracted KVR DP:7",         "   extracted KVR Out1:50",
                           "   extracted KVR Out2:40",      "   extracted KVR Out3:40",
                           "   extracted KVR CalT1:2",      "   extracted KVR CalT2:2",
                           "   extracted KVR CalTA:0",      "   extracted KVR ThrT1:3",
                           "   extracted KVR ThrT2:3",      "   extracted KVR Automode:1",
                           "   extracted KVR Outslinked:1", "   extracted KVR Aggressive:2",
                       }));
}

TEST(DewHeaterFrames, TextAroundTheFrameAndDecimalMarksAreHandled)
{
    const Walk w = walk("\r\nxy##12.5/13,25/-1.5/85.0/7/50/40/40/2/2/0/3/3/1/1/2**\r\n##99/");
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.readings, (std::vector<double>{12.5, 13.25, -1.5, 85, 7}));
    ASSERT_FALSE(w.settings.empty());
    ASSERT_FALSE(w.lines.empty());
    EXPECT_EQ(w.settings.back(), 2);
    EXPECT_EQ(w.lines.front(), "   extracted KVR Temp1:12.5");
}

TEST(DewHeaterFrames, FailedFieldStopsTheWalkAndLeavesTheRestBuffered)
{
    const struct {
        std::string name;
        std::string buffer;
        std::size_t stored;  // fields converted before the failure
        std::string error;
        std::string rest;
    } cases[] = {
        {"slash before the hashes", "x/" + kFrame, 0, "'' is not a valid floating point value", "x/" + kFrame},
        {"fifteen fields", "##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1**", 14, "'1**' is not a valid integer value",
         "1**"},
        {"seventeen fields", "##12/13/10/85/7/50/40/40/2/2/0/3/3/1/1/2/9**", 15,
         "'2/9' is not a valid integer value", "2/9**"},
        {"letter in field 7", "##12/13/10/85/7/50/x40/40/2/2/0/3/3/1/1/2**", 6, "'x40' is not a valid integer value",
         "x40/40/2/2/0/3/3/1/1/2**"},
        {"empty field 2", "##12//10/85/7/50/40/40/2/2/0/3/3/1/1/2**", 1, "'' is not a valid floating point value",
         "/10/85/7/50/40/40/2/2/0/3/3/1/1/2**"},
    };
    for (const auto& c : cases) {
        const Walk w = walk(c.buffer);
        EXPECT_EQ(w.lines.size(), c.stored) << c.name;
        EXPECT_EQ(w.readings.size() + w.settings.size(), c.stored) << c.name;
        EXPECT_EQ(w.error, c.error) << c.name;
        EXPECT_EQ(w.rest, c.rest) << c.name;
    }
}

TEST(DewHeaterFrames, FieldTextEdges)
{
    EXPECT_EQ(dewheater::fieldText("##12/13", 0), "12");
    EXPECT_EQ(dewheater::fieldText("##12**", 0), "12**");  // a one-field frame has no "/"
    EXPECT_EQ(dewheater::fieldText("#/##12/13", 0), "");
    EXPECT_EQ(dewheater::fieldText("13/10", 1), "13");
    EXPECT_EQ(dewheater::fieldText("2**", 15), "2");
    EXPECT_EQ(dewheater::afterFirstSlash("12/13/10"), "13/10");
    EXPECT_EQ(dewheater::afterFirstSlash("2**"), "");
    EXPECT_THROW(dewheater::fieldText(kFrame, -1), std::out_of_range);
    EXPECT_THROW(dewheater::fieldText(kFrame, 16), std::out_of_range);
}

} // namespace
