// Guards the focuser's wire format: numeric commands padded to the wrong width, trimmed or
// checked behind the caller's back, seven-character commands let through, settings fields read
// from the wrong positions or failing on short records, the speed mapping off by one, and reply
// lines cut at the wrong place (a "P=" after the first line feed, a CR counted into the
// position). Expected values come from the command table, the settings-record layout and the
// worked examples of the command set and of the reply handling.
#include "protocol/DeviceNumber.h"
#include "protocol/Focuser.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace focuser = protocol::focuser;
using protocol::toDecimal;
using protocol::toInt32;

// Each fixed command goes through isSendable, the same length check the numeric commands below
// must pass.
TEST(FocuserCommands, EveryFixedCommandIsOneCommandLong)
{
    for (std::string_view c :
         {focuser::kWhoIs, focuser::kPosition, focuser::kTemperature, focuser::kSignRequest, focuser::kSettings,
          focuser::kReset, focuser::kAutoMode, focuser::kManualMode, focuser::kReverseRotation,
          focuser::kNormalRotation, focuser::kHalfSteps, focuser::kFullSteps, focuser::kSignSet,
          focuser::kSignClear})
        EXPECT_TRUE(focuser::isSendable(c)) << c;
}

// Each former fills its text with leading zeros to a fixed width: five for "M", "I" and "O", three
// for "FLA" and "SMA". Longer text goes out whole, so "M123456" has seven characters and
// isSendable refuses it. The cases show six characters passing and seven failing.
TEST(FocuserCommands, NumericCommandsArePaddedNotTrimmedNorChecked)
{
    using Former = std::string (*)(std::string_view);
    // form is the command former under test; sendable is what isSendable must answer for the
    // command it builds.
    const struct {
        Former form;
        std::string text;
        std::string command;
        bool sendable;
    } cases[] = {
        {focuser::maxPositionCommand, "100", "M00100", true},
        {focuser::maxPositionCommand, "65535", "M65535", true},
        {focuser::maxPositionCommand, "", "M00000", true},
        {focuser::maxPositionCommand, "123456", "M123456", false},
        {focuser::maxPositionCommand, "abcde", "Mabcde", true},  // sent unchanged
        {focuser::maxPositionCommand, " 12", "M00 12", true},    // not trimmed
        {focuser::coefficientCommand, "10", "FLA010", true},
        {focuser::coefficientCommand, "1000", "FLA1000", false},
        {focuser::coefficientCommand, "9999", "FLA9999", false},
        {focuser::thresholdCommand, "5", "SMA005", true},
        {focuser::thresholdCommand, "1000", "SMA1000", false},
        {focuser::thresholdCommand, "9999", "SMA9999", false},
        {focuser::moveInCommand, "10", "I00010", true},
        {focuser::moveInCommand, "100", "I00100", true},
        {focuser::moveInCommand, "10000", "I10000", true},
        {focuser::moveInCommand, "123456", "I123456", false},
        {focuser::moveOutCommand, "10", "O00010", true},
        {focuser::moveOutCommand, "100", "O00100", true},
        {focuser::moveOutCommand, "10000", "O10000", true},
    };
    // Each case checks the exact text of the command, then its length check, so a wrong width
    // fails on either count.
    for (const auto& c : cases) {
        const std::string command = c.form(c.text);
        EXPECT_EQ(command, c.command) << "text '" << c.text << "'";
        EXPECT_EQ(focuser::isSendable(command), c.sendable) << command;
    }
    // These cases read as prefix, width, then text filled with zeros to that width. Width zero
    // with empty text leaves "X" alone; an empty prefix gives only the filled "007".
    EXPECT_EQ(focuser::padded("X", 0, ""), "X");
    EXPECT_EQ(focuser::padded("", 3, "7"), "007");
}

// Items 0, 1 and 2 send codes 2, 3 and 4, and speedItem turns a code back into its item. A shift
// by one in either direction breaks both the command and the round trip.
TEST(FocuserCommands, SpeedItemsAndCodesMapBothWays)
{
    const struct {
        int item;
        std::string command;
    } items[] = {{0, "SMO002"}, {1, "SMO003"}, {2, "SMO004"}};
    for (const auto& c : items) {
        EXPECT_EQ(focuser::speedCommand(c.item), c.command);
        // the digit that goes out is the code the settings record gives back
        EXPECT_EQ(focuser::speedItem(c.command.back() - '0'), c.item);
    }
    // Items -1 and 3 lie just outside the three list items, so a loose bound on either side is
    // caught by the out_of_range expectation.
    EXPECT_THROW(focuser::speedCommand(-1), std::out_of_range);
    EXPECT_THROW(focuser::speedCommand(3), std::out_of_range);
    // Codes 1 and 5 border the range 2..4. With 0, -1 and 9 they must all give -1, meaning no
    // item.
    for (int code : {-1, 0, 1, 5, 9})
        EXPECT_EQ(focuser::speedItem(code), -1) << code;
}

// Fields sit at fixed one-based positions: 3, 5, 7, 9-11, 13-15, 17-20 and 22-26. A record that
// ends inside a field keeps the part that is there, as "01" and "6500" show. A field past the end
// comes back empty, and reading never throws.
TEST(FocuserSettings, FieldsAreTakenByPositionFromFullAndShortRecords)
{
    const struct {
        std::string record;
        focuser::SettingsRecord fields;
    } cases[] = {
        //          1234567890123456789012345678
        {"S:1/0/3/010/005/1321/65000\r\n", {"1", "0", "3", "010", "005", "1321", "65000"}},
        // the unread characters are anything: positions, not separators, decide
        {"ab0c1d5e999f000g1320h00100", {"0", "1", "5", "999", "000", "1320", "00100"}},
        {"S:1/0/3/010/005/1321/6500", {"1", "0", "3", "010", "005", "1321", "6500"}},
        {"S:1/0/3/01", {"1", "0", "3", "01", "", "", ""}},
        {"S:1", {"1", "", "", "", "", "", ""}},
        {"S:", {"", "", "", "", "", "", ""}},
        {"", {"", "", "", "", "", "", ""}},
    };
    // All seven fields are compared one by one, so a field read from its neighbour's position is
    // caught.
    for (const auto& c : cases) {
        const focuser::SettingsRecord r = focuser::readSettings(c.record);
        EXPECT_EQ(r.rotation, c.fields.rotation) << c.record;
        EXPECT_EQ(r.stepMode, c.fields.stepMode) << c.record;
        EXPECT_EQ(r.speed, c.fields.speed) << c.record;
        EXPECT_EQ(r.coefficient, c.fields.coefficient) << c.record;
        EXPECT_EQ(r.threshold, c.fields.threshold) << c.record;
        EXPECT_EQ(r.firmware, c.fields.firmware) << c.record;
        EXPECT_EQ(r.maxPosition, c.fields.maxPosition) << c.record;
    }
}

// Firmware 1321 and 9999 offer the sign, while 1320 and 1000 do not. This places
// kFirstSignedFirmware between 1320 and 1321.
TEST(FocuserSettings, RecordsInterpretAsTheDialogShowsThem)
{
    const struct {
        std::string record;
        int speedItem;
        bool signOffered;
        int coefficient;
    } cases[] = {
        {"S:1/0/3/010/005/1321/65000\r\n", 1, true, 10},    // "Slow"
        {"S:0/1/2/100/999/1320/00100\r\n", 0, false, 100},  // "Average"
        {"S:0/0/4/000/000/9999/00000\r\n", 2, true, 0},     // "UltraSlow"
        {"S:0/0/5/007/000/1000/00000\r\n", -1, false, 7},   // speed choice left as it was
    };
    // Speed code 3 shows item 1 and 2 shows item 0. Code 5 gives -1, so the dialog keeps its
    // current choice.
    for (const auto& c : cases) {
        const focuser::SettingsRecord r = focuser::readSettings(c.record);
        EXPECT_EQ(focuser::speedItem(toInt32(r.speed)), c.speedItem) << c.record;
        EXPECT_EQ(toInt32(r.firmware) >= focuser::kFirstSignedFirmware, c.signOffered) << c.record;
        const int coefficient = toInt32(r.coefficient);
        EXPECT_EQ(coefficient, c.coefficient) << c.record;
        // shown without leading zeros, saved padded again
        EXPECT_EQ(focuser::coefficientCommand(std::to_string(coefficient)), "FLA" + r.coefficient) << c.record;
    }
    // A short record reads without error, but its empty threshold fails only when it is converted.
    EXPECT_THROW(toInt32(focuser::readSettings("S:1/0/3/01").threshold), protocol::ConversionError);
}

// signText takes the third character alone: "FZ1\r\n" gives "1", "A=2xyz" gives "2". A reply of
// two characters or fewer gives empty text.
TEST(FocuserReplies, SignIsTheThirdCharacterAndAMoveEndsOnAStar)
{
    const struct {
        std::string reply;
        std::string sign;
    } signs[] = {{"FZ0\r\n", "0"}, {"FZ1\r\n", "1"}, {"A=2xyz", "2"}, {"ab", ""}, {"", ""}};
    for (const auto& c : signs)
        EXPECT_EQ(focuser::signText(c.reply), c.sign) << c.reply;
    // The sign counts as set only when its digit converts to a value above zero.
    EXPECT_FALSE(toInt32(focuser::signText("FZ0\r\n")) > 0);
    EXPECT_TRUE(toInt32(focuser::signText("FZ1\r\n")) > 0);

    // A star anywhere in the read ends the move, even with text on both sides. A position line
    // without a star keeps the move going.
    const struct {
        std::string read;
        bool ended;
    } moves[] = {{"*", true}, {"P=01234\n*\r\n", true}, {"moving*done", true}, {"", false}, {"P=01234\n", false}};
    for (const auto& c : moves)
        EXPECT_EQ(focuser::isEndOfMove(c.read), c.ended) << c.read;
}

// Marks are the one-based positions of the first capital letter P, the first capital T and the
// first line feed, with 0 for none. In "FTMPRO" the bare letters give p 4 and t 2 even with no
// "=".
TEST(FocuserLines, MarksAreOneBasedFirstPositionsOrZero)
{
    const struct {
        std::string buffer;
        std::size_t p, t, lf;
    } cases[] = {
        {"xxP=01234\n", 3, 0, 10},
        {"T=21.5\n", 0, 1, 7},
        {"P=01234\nT=21.5\n", 1, 9, 8},
        {"p=01234\n", 0, 0, 8},  // capitals only
        {"FTMPRO", 4, 2, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const focuser::LineMarks m = focuser::marks(c.buffer);
        EXPECT_EQ(m.p, c.p) << c.buffer;
        EXPECT_EQ(m.t, c.t) << c.buffer;
        EXPECT_EQ(m.lf, c.lf) << c.buffer;
    }
}

// Both texts run from just after the first "P=" or "T=" to the first line feed, with any CR kept.
// For "P=01P=234" the text is "01P=234". A key found only after the line feed yields nothing.
TEST(FocuserLines, OnlyTheFirstLineIsRead)
{
    const std::optional<std::string> none;
    const struct {
        std::string buffer;
        std::optional<std::string> position;
        std::optional<std::string> temperature;
        std::string line;
    } cases[] = {
        {"P=01234\n", "01234", none, "P=01234"},
        {"xxP=01234\n", "01234", none, "xxP=01234"},
        {"P=0123\n", "0123", none, "P=0123"},
        {"P=012345\n", "012345", none, "P=012345"},
        {"P=01234\r\n", "01234\r", none, "P=01234\r"},
        {"P=\n", "", none, "P="},
        {"P=01234\nT=21.5\n", "01234", none, "P=01234"},  // the second line goes with the buffer
        {"P=01P=234\n", "01P=234", none, "P=01P=234"},
        {"T=21.5\n", none, "21.5", "T=21.5"},
        {"T=-3,25\r\n", none, "-3,25\r", "T=-3,25\r"},
        {"P=1T=2\n", "1T=2", "2", "P=1T=2"},  // both steps act on such a line
        {"hello\n", none, none, "hello"},
        {"\n", none, none, ""},
        {"xx\nP=01234\n", none, none, "xx"},  // "P=" after the first line feed
        {"T\n=1\nT=2\n", none, none, "T"},
    };
    for (const auto& c : cases) {
        // Each buffer above holds a line feed, so every one counts as a line.
        EXPECT_TRUE(focuser::hasLine(c.buffer)) << c.buffer;
        EXPECT_EQ(focuser::positionText(c.buffer), c.position) << c.buffer;
        EXPECT_EQ(focuser::temperatureText(c.buffer), c.temperature) << c.buffer;
        EXPECT_EQ(focuser::firstLine(c.buffer), c.line) << c.buffer;
    }
    // a reply still without its line feed is not a line yet
    for (std::string buffer : {"P=01", "P=01234", "T=21.5\r", ""}) {
        EXPECT_FALSE(focuser::hasLine(buffer)) << buffer;
        EXPECT_EQ(focuser::positionText(buffer), none) << buffer;
        EXPECT_EQ(focuser::temperatureText(buffer), none) << buffer;
    }
}

// Up to kBufferLimit characters without a line feed the buffer is still waiting. One more
// character overflows it, and a line feed makes it a line at any length.
TEST(FocuserLines, ABufferWaitsForItsLineUpToTheLimit)
{
    const std::string full(focuser::kBufferLimit, '0');
    const struct {
        std::string buffer;
        focuser::BufferState state;
    } cases[] = {
        {"", focuser::BufferState::Incomplete},
        {"P=01", focuser::BufferState::Incomplete},
        {full, focuser::BufferState::Incomplete},  // exactly at the limit: still waiting
        {full + "1", focuser::BufferState::Overflowed},
        {full + "1\n", focuser::BufferState::Line},  // a line is read whatever its length
        {"\n", focuser::BufferState::Line},
    };
    for (const auto& c : cases)
        EXPECT_EQ(focuser::bufferState(c.buffer), c.state) << c.buffer;

    // readReply gathers the first line, its two texts and its marks. For "xP=1T=2\n", P sits at 2,
    // T at 5 and the line feed at 8, and the second line is not read.
    const focuser::Reply r = focuser::readReply("xP=1T=2\nP=00000\n");
    EXPECT_EQ(r.line, "xP=1T=2");
    EXPECT_EQ(r.position, "1T=2");
    EXPECT_EQ(r.temperature, "2");
    EXPECT_EQ(r.marks.p, 2u);
    EXPECT_EQ(r.marks.t, 5u);
    EXPECT_EQ(r.marks.lf, 8u);
}

// A position is accepted on length alone: exactly five characters. "-0012" passes and converts to
// -12, while "01234\r" has six characters and is refused.
TEST(FocuserLines, OnlyFiveCharacterPositionsAreAccepted)
{
    const struct {
        std::string buffer;
        bool accepted;
        std::int32_t position;
    } cases[] = {
        {"P=01234\n", true, 1234},
        {"xxP=01234\n", true, 1234},
        {"P=65535\n", true, 65535},
        {"P=-0012\n", true, -12},
        {"P=0123\n", false, 0},
        {"P=012345\n", false, 0},
        {"P=01234\r\n", false, 0},
    };
    for (const auto& c : cases) {
        // positionText holds a value here because each buffer has "P=" before its first line feed.
        const std::string text = *focuser::positionText(c.buffer);
        EXPECT_EQ(focuser::isAcceptedPosition(text), c.accepted) << c.buffer;
        if (c.accepted) {
            EXPECT_EQ(toInt32(text), c.position) << c.buffer;
        }
    }
    // five characters that are no number pass the length test and fail the conversion
    const std::string junk = *focuser::positionText("P=12a45\n");
    EXPECT_TRUE(focuser::isAcceptedPosition(junk));
    EXPECT_THROW(toInt32(junk), protocol::ConversionError);
    // A temperature is converted with toDecimal, so "21.5" reads as 21.5.
    EXPECT_DOUBLE_EQ(toDecimal(*focuser::temperatureText("T=21.5\n")), 21.5);
}

} // namespace
