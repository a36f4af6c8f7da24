// The focuser's receive path, as the main window runs it: each read of at most 80 characters
// is appended to the receive buffer, which is read at its first line feed and then emptied,
// or emptied when it grows past its limit without one. Checks that the buffer stays bounded,
// that a reply's parts all come from its first line, and that a conversion either gives a
// value or fails with the conversion's own error.
#include "Input.h"
#include "protocol/DeviceNumber.h"
#include "protocol/Focuser.h"

#include <string>

namespace focuser = protocol::focuser;
using fuzz::check;

namespace {

constexpr std::size_t kChunk = 80;

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void readLine(const std::string& buffer)
{
    const focuser::Reply r = focuser::readReply(buffer);
    check(r.marks.lf == r.line.size() + 1, "the line ends at the first line feed");
    check(buffer.compare(0, r.line.size(), r.line) == 0, "the line is the buffer's start");
    check(r.line.find('\n') == std::string::npos, "the line holds no line feed");
    if (r.position) {
        check(endsWith(r.line, *r.position), "the position text ends the line");
        check(endsWith(r.line.substr(0, r.line.size() - r.position->size()), "P="), "\"P=\" stands before it");
        check(r.marks.p != 0 && r.marks.p <= r.marks.lf, "a position line holds a P before its line feed");
        if (focuser::isAcceptedPosition(*r.position)) {
            try {
                protocol::toInt32(*r.position);
            } catch (const protocol::ConversionError&) {
            }
        }
    }
    if (r.temperature) {
        check(endsWith(r.line, *r.temperature), "the temperature text ends the line");
        check(r.marks.t != 0 && r.marks.t <= r.marks.lf, "a temperature line holds a T before its line feed");
        try {
            protocol::toDecimal(*r.temperature);
        } catch (const protocol::ConversionError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reads reads(data, size, kChunk);
    std::string buffer;
    std::string_view chunk;
    while (reads.next(chunk)) {
        buffer.append(chunk);
        switch (focuser::bufferState(buffer)) {
        case focuser::BufferState::Incomplete:
            check(buffer.size() <= focuser::kBufferLimit, "a waiting buffer is within its limit");
            break;
        case focuser::BufferState::Overflowed:
            check(buffer.size() <= focuser::kBufferLimit + kChunk, "one read at most passes the limit");
            buffer.clear();
            break;
        case focuser::BufferState::Line:
            check(buffer.size() <= focuser::kBufferLimit + kChunk, "a line comes within one read of the limit");
            readLine(buffer);
            buffer.clear();
            break;
        }
    }
    return 0;
}
