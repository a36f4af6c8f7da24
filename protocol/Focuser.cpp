/*
 * Builds the focuser's six-character commands and reads its replies, all as pure functions over
 * text with no shared state. Numeric user text is left-padded with zeros behind a fixed prefix,
 * and isSendable then rejects any result that is not exactly kCommandLength long. Settings and
 * sign replies are read by fixed character positions. A receive buffer is checked with bufferState
 * after each appended chunk, and readReply is called once it reports Line.
 */
#include "protocol/Focuser.h"

#include <array>
#include <stdexcept>

namespace protocol::focuser {
namespace {

constexpr auto npos = std::string_view::npos;

// Characters first..last (1-based, inclusive) of a record, as many as it has.
std::string slice(std::string_view record, std::size_t first, std::size_t last)
{
    // first must be at least 1. A record shorter than first gives an empty string, and substr
    // clamps the count, so a record ending inside the range gives what it has: slice("ab12", 3, 5)
    // is "12".
    if (record.size() < first)
        return {};
    return std::string(record.substr(first - 1, last - first + 1));
}

// Turns a 0-based find result into a 1-based position and npos into 0, so a 'P' at index 0 is
// reported as 1.
std::size_t oneBased(std::size_t index) { return index == npos ? 0 : index + 1; }

std::optional<std::string> valueAfter(std::string_view buffer, std::string_view key)
{
    const std::size_t lf = buffer.find('\n');
    const std::size_t at = buffer.find(key);
    // Both searches find first occurrences, so a key that appears only after the first line feed,
    // or a buffer with no line feed, gives nullopt.
    if (lf == npos || at == npos || at > lf)
        return std::nullopt;
    const std::size_t start = at + key.size();
    // The value runs up to the line feed itself, so a CR before it stays in the text.
    return std::string(buffer.substr(start, lf - start));
}

} // namespace

std::string padded(std::string_view prefix, std::size_t width, std::string_view text)
{
    std::string command(prefix);
    // Width is a minimum, not a cut: padded("M", 5, "123") is "M00123", and a text longer than
    // width is appended whole, giving a command isSendable refuses.
    if (width > text.size())
        command.append(width - text.size(), '0');
    command.append(text);
    return command;
}

std::string maxPositionCommand(std::string_view text) { return padded("M", 5, text); }
std::string coefficientCommand(std::string_view text) { return padded("FLA", 3, text); }
std::string thresholdCommand(std::string_view text) { return padded("SMA", 3, text); }
std::string moveInCommand(std::string_view text) { return padded("I", 5, text); }
std::string moveOutCommand(std::string_view text) { return padded("O", 5, text); }

// Every builder above has a prefix length plus width of 6, so only text that fits its width
// passes.
bool isSendable(std::string_view command) { return command.size() == kCommandLength; }

std::string speedCommand(int item)
{
    static constexpr std::array<std::string_view, 3> kCommands{"SMO002", "SMO003", "SMO004"};
    // Only items 0, 1 and 2 index the table.
    if (item < 0 || item >= static_cast<int>(kCommands.size()))
        throw std::out_of_range("speed item " + std::to_string(item) + " does not exist");
    return std::string(kCommands[static_cast<std::size_t>(item)]);
}

// Inverse of speedCommand's indexing: code 3 gives item 1.
int speedItem(int code) { return code >= 2 && code <= 4 ? code - 2 : -1; }

SettingsRecord readSettings(std::string_view record)
{
    SettingsRecord r;
    r.rotation = slice(record, 3, 3);
    r.stepMode = slice(record, 5, 5);
    r.speed = slice(record, 7, 7);
    r.coefficient = slice(record, 9, 11);
    r.threshold = slice(record, 13, 15);
    r.firmware = slice(record, 17, 20);
    r.maxPosition = slice(record, 22, 26);
    return r;
}

std::string signText(std::string_view reply) { return slice(reply, 3, 3); }

bool isEndOfMove(std::string_view read) { return read.find('*') != npos; }

LineMarks marks(std::string_view buffer)
{
    return {oneBased(buffer.find('P')), oneBased(buffer.find('T')), oneBased(buffer.find('\n'))};
}

bool hasLine(std::string_view buffer) { return buffer.find('\n') != npos; }

std::string firstLine(std::string_view buffer) { return std::string(buffer.substr(0, buffer.find('\n'))); }

std::optional<std::string> positionText(std::string_view buffer) { return valueAfter(buffer, "P="); }
std::optional<std::string> temperatureText(std::string_view buffer) { return valueAfter(buffer, "T="); }

BufferState bufferState(std::string_view buffer)
{
    // A line feed wins even when the buffer is already past kBufferLimit.
    if (hasLine(buffer))
        return BufferState::Line;
    // Exactly kBufferLimit characters is still Incomplete; one more is Overflowed.
    return buffer.size() > kBufferLimit ? BufferState::Overflowed : BufferState::Incomplete;
}

Reply readReply(std::string_view buffer)
{
    // marks cover the whole buffer, including any text after the first line, while the value texts
    // come from the first line only.
    return {marks(buffer), firstLine(buffer), positionText(buffer), temperatureText(buffer)};
}

// "01234" is accepted; "01234\r" has six characters and is not.
bool isAcceptedPosition(std::string_view positionText) { return positionText.size() == kPositionWidth; }

} // namespace protocol::focuser
