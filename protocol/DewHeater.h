#pragma once
// The dew-heater controller's command set and its status frame "##f1/f2/.../f16**".
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace protocol::dewheater {

inline constexpr std::string_view kStatus = "SGETAL";
inline constexpr std::string_view kLinkOn = "SLINK1";
inline constexpr std::string_view kLinkOff = "SLINK0";
inline constexpr std::string_view kAutoOn = "SAUTO1";
inline constexpr std::string_view kAutoOff = "SAUTO0";
inline constexpr std::string_view kReset = "SEERAZ";

// The controller frames what it reads by counting: every command is six characters.
inline constexpr std::size_t kCommandLength = 6;

// A receive buffer longer than this is emptied.
inline constexpr std::size_t kBufferLimit = 100;
inline constexpr int kMaxChunk = 80;
inline constexpr int kSaveWaitMs = 200;
inline constexpr int kResetExtraWaitMs = 500;

// Aggressivity steps as the dialog lists them; the code sent is the index + 1.
inline constexpr std::array<std::string_view, 4> kAggressivitySteps{"1", "2", "5", "10"};

// "S<output>O" and the percent left-filled with "0" to three digits.
std::string outputCommand(int output, int percent);
// The texts go out as the dialog holds them: an empty box makes a short command.
std::string calibrationCommand(std::string_view t1, std::string_view t2, std::string_view ta);
std::string thresholdCommand(std::string_view t1, std::string_view t2);
std::string aggressivityCommand(int code);
// A command of any other length would shift the controller's framing of all later ones.
bool isWholeCommand(std::string_view command);

// The list item (0-based) that shows a reported aggressivity code: codes 1 to 4 their own
// item, any other code the last one.
int aggressivityItem(int code);
// The command that saves a list item; empty when no item (or no such item) is selected.
std::string aggressivityItemCommand(int item);

// A chunk holding one of these capital letters is not status data.
bool hasDiscardLetter(std::string_view chunk);

// A whole frame is buffered once the first "**" stands after the first "##".
bool holdsFrame(std::string_view buffer);

struct Field {
    const char* logText;
    bool decimal;  // true: a reading; false: a 32-bit setting
};
extern const std::array<Field, 16> kFields;

// The text of field `index` (0..15) at the front of a buffer that the receiver walks:
// it drops everything up to the first "/" after each of the first fifteen fields.
// 0: between the first "##" and the first "/"; 1..14: before the first "/"; 15: before the first "*".
std::string fieldText(std::string_view buffer, int index);
std::string afterFirstSlash(std::string_view buffer);

} // namespace protocol::dewheater
