#pragma once
// The web server's wire format: request lines assembled from arrivals, the request line
// and its command read, and the bytes of the two answers. Plain bytes in and out, no
// globals, so the whole of it can be table-tested and fed arbitrary input.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::web {

// Text of one connection not yet consumed beyond which it is dropped: no browser sends a
// request this long, so a connection that does is flooding.
inline constexpr std::size_t kPendingLimit = 16 * 1024;

// The command a path names, tested in this order: the first word found anywhere decides.
enum class Command { MoveIn, MoveOut, MoveGoto, Refresh, Unknown };
std::string_view commandWord(Command c);

// What the value of a move carries.
enum class ValueKind {
    None,       // refresh and unknown: no value is read (the number is 0)
    Empty,      // nothing after "=": the number is 0 and no move is made
    Number,     // a whole number within 32 bits
    NotNumber,  // anything else: no move
};

struct CommandRequest {
    Command command = Command::Unknown;
    ValueKind kind = ValueKind::None;
    std::int32_t number = 0;
    std::string valueText; // as received
};

// Reads the command and its value out of a path longer than one character.
CommandRequest parseCommand(std::string_view path);

// A move_in or move_out step count the focuser's five-digit command can carry.
bool stepsInRange(std::int32_t steps);

// The page's message for a command: "received cmd: <word> value:<number>", or, for a
// value that is not a number, the value text as received, HTML-escaped.
std::string commandMessage(const CommandRequest& r);

// How one complete request is answered.
struct Request {
    enum class Kind { NotImplemented, Page, Command };
    Kind kind = Kind::NotImplemented;
    // Kind::Page: the path, which is also the page's message ("/" for the root, or empty).
    // Kind::Command: the path to read the command from (parseCommand).
    std::string path;
};

// Decides the answer to a request line.
Request parseRequestLine(std::string_view line);

// The received text of one connection, as lines. A line ends at CR LF, a lone CR or a lone
// LF; a NUL ends the arrival it is in. A last piece without its line end waits for it, and a
// CR at the end of an arrival waits for a LF that may start the next one.
class RequestBuffer {
public:
    void append(std::string_view arrival);
    // The next complete request (request line to empty line), consumed; nothing when the
    // text so far holds none. Empty lines before a request line are dropped.
    std::optional<Request> next();
    // Bytes held without a complete request; past kPendingLimit the connection is flooding.
    std::size_t pendingBytes() const { return bytes_; }
    bool overLimit() const { return bytes_ > kPendingLimit; }

private:
    std::deque<std::string> lines_;
    std::string partial_;
    bool afterCR_ = false;
    std::size_t bytes_ = 0;
    std::size_t emptyLines_ = 0; // empty lines among lines_
};

// The page response: header and body, Content-Length counted over the body.
// temperature is the text the main window would show (its decimal separator included).
std::string pageResponse(std::int32_t position, std::string_view temperature, std::string_view message);

// "HTTP/1.1 501 Not Implemented" CR LF CR LF: 32 bytes, no header line, no body.
std::string notImplementedResponse();

// &, <, >, " and ' as entities; every other byte unchanged.
std::string htmlEscape(std::string_view text);

} // namespace protocol::web
