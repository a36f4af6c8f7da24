#pragma once
// The focuser's command set and reply layouts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::focuser {

inline constexpr std::string_view kWhoIs = "SWHOIS";
inline constexpr std::string_view kPosition = "FPOSRO";
inline constexpr std::string_view kTemperature = "FTMPRO";
inline constexpr std::string_view kSignRequest = "FTAXXA";
inline constexpr std::string_view kSettings = "SGETAL";
inline constexpr std::string_view kReset = "SEERAZ";
inline constexpr std::string_view kAutoMode = "FAMODE";
inline constexpr std::string_view kManualMode = "FMMODE";
inline constexpr std::string_view kReverseRotation = "SMROTT";
inline constexpr std::string_view kNormalRotation = "SMROTH";
inline constexpr std::string_view kHalfSteps = "SMSTPD";
inline constexpr std::string_view kFullSteps = "SMSTPF";
inline constexpr std::string_view kSignSet = "FZAXX1";
inline constexpr std::string_view kSignClear = "FZAXX0";

// Nothing but the length marks the end of a command.
inline constexpr std::size_t kCommandLength = 6;
inline constexpr int kRequestWaitMs = 200;
inline constexpr int kMoveReadMs = 500;
// The sign flag of the coefficient exists from this firmware version on.
inline constexpr int kFirstSignedFirmware = 1321;
inline constexpr std::size_t kPositionWidth = 5;

// prefix, "0" for each character the text falls short of width, then the text as it is.
std::string padded(std::string_view prefix, std::size_t width, std::string_view text);

std::string maxPositionCommand(std::string_view text);  // M and 5
std::string coefficientCommand(std::string_view text);  // FLA and 3
std::string thresholdCommand(std::string_view text);    // SMA and 3
std::string moveInCommand(std::string_view text);       // I and 5
std::string moveOutCommand(std::string_view text);      // O and 5

// A user's text that is too long or too short forms a command the focuser would misread.
bool isSendable(std::string_view command);

// Speed list item 0, 1, 2 <-> speed codes 2, 3, 4.
std::string speedCommand(int item);  // throws std::out_of_range for another item
int speedItem(int code);             // -1 for a code outside 2..4

// The settings record's fields as text, by position; a short record gives what it has.
struct SettingsRecord {
    std::string rotation;     // character 3
    std::string stepMode;     // character 5
    std::string speed;        // character 7
    std::string coefficient;  // characters 9-11
    std::string threshold;    // characters 13-15
    std::string firmware;     // characters 17-20
    std::string maxPosition;  // characters 22-26
};
SettingsRecord readSettings(std::string_view record);

// The sign reply's third character, empty when the reply is shorter.
std::string signText(std::string_view reply);

// A move has ended when one read holds "*".
bool isEndOfMove(std::string_view read);

// 1-based positions of the first 'P', the first 'T' and the first line feed; 0 when absent.
struct LineMarks {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t lf = 0;
};
LineMarks marks(std::string_view buffer);

bool hasLine(std::string_view buffer);
std::string firstLine(std::string_view buffer);

// What follows the first "P=" (or "T=") up to the line's end, when that first "P=" lies on the
// first line; nullopt otherwise, and when the buffer holds no whole line.
std::optional<std::string> positionText(std::string_view buffer);
std::optional<std::string> temperatureText(std::string_view buffer);

// A focuser that never ends its line must not grow its receive buffer, nor the log lines
// that show it: past this many characters without a line feed the buffer is emptied.
inline constexpr std::size_t kBufferLimit = 100;

// What a receive buffer holds once a chunk has been appended to it.
enum class BufferState {
    Incomplete, // no line feed yet: keep the text for the next chunk
    Overflowed, // no line feed and longer than kBufferLimit: empty it
    Line,       // a whole first line: read it, then empty the whole buffer
};
BufferState bufferState(std::string_view buffer);

// The first line of a buffer that holds one, as the receiver reads it.
struct Reply {
    LineMarks marks;                        // of the whole buffer
    std::string line;                       // the first line, without its line feed
    std::optional<std::string> position;    // positionText of the buffer
    std::optional<std::string> temperature; // temperatureText of the buffer
};
Reply readReply(std::string_view buffer);

// Characters are counted, not digits: a CR before the line feed makes a position unreadable.
bool isAcceptedPosition(std::string_view positionText);

} // namespace protocol::focuser
