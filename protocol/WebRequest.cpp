/*
 * Turns the raw bytes of one connection into answers. RequestBuffer::append splits arrivals into
 * lines and counts pending bytes, and the caller then calls next until it gives nothing, checking
 * overLimit to catch flooding. Each Request from parseRequestLine is either a page, a command
 * whose path goes to parseCommand, or a 501. Pages are built by pageResponse, with
 * commandMessage's escaped text as the message.
 */
#include "protocol/WebRequest.h"

#include "protocol/DeviceNumber.h"

#include <algorithm>

namespace protocol::web {
namespace {

constexpr std::string_view kCRLF = "\r\n";

constexpr std::string_view kPageHead =
    "<html><head>"
    "<meta name=\"viewport\" content=\"width=device-width; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;\"/>"
    "<meta name=\"apple-mobile-web-app-capable\" content=\"yes\" />"
    "<meta name=\"apple-mobile-web-app-status-bar-style\" content=\"black-translucent\" />"
    "<link rel=\"apple-touch-icon\" href=\"apple-touch-icon.png\"/>"
    "<link rel=\"apple-touch-icon\" sizes=\"114x114\" href=\"apple-touch-icon-iphone4.png\"/>"
    "<link rel=\"apple-touch-icon\" sizes=\"72x72\" href=\"apple-touch-icon-ipad.png\" />"
    "<link rel=\"apple-touch-startup-image\" href=\"images/splash-screen-320x460.png\"/>"
    "<link rel=\"apple-touch-startup-image\" sizes=\"1024x748\" href=\" splash-screen-1024x748.png\" />"
    "<link rel=\"apple-touch-startup-image\" sizes=\"768x1004\" href=\"splash-screen-768x1004.png\" />"
    "<link rel=\"apple-touch-startup-image\" sizes=\"640x960\" href=\"splash-screen-640x960.png\" />"
    "<link rel=\"stylesheet\" type=\"text/css\" media=\"screen and (max-device-width: 600px)\" href=\"css/mobile.css\"/>"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
    "<title>Mirovan remote control</title></head><body>"
    "<b>Welcome to Mirovan local webserver</b><br><br><br><b>current position =</b>";

constexpr std::string_view kAfterPosition = "<br><br><b>current temperature = </b>";
constexpr std::string_view kAfterTemperature = " Celsius degrees";

constexpr std::string_view kCommands =
    "<dr><br><br>"
    "<form name=\"cmd\" action=\"move_goto\"><input type=\"text\" name=\"value\"><input type=\"submit\" value=\"Go to\"></form>"
    "<form name=\"cmd\" action=\"move_in\"><input type=\"hidden\" name=\"value\" value=\"100\"><input type=\"submit\" value=\"Move IN 100\"></form>"
    "<form name=\"cmd\" action=\"move_in\"><input type=\"hidden\" name=\"value\" value=\"10\"><input type=\"submit\" value=\"Move IN 10\"></form>"
    "<form name=\"cmd\" action=\"move_out\"><input type=\"hidden\" name=\"value\" value=\"10\"><input type=\"submit\" value=\"Move OUT 10\"></form>"
    "<form name=\"cmd\" action=\"move_out\"><input type=\"hidden\" name=\"value\" value=\"100\"><input type=\"submit\" value=\"Move OUT 100\"></form>"
    "<form name=\"server\" action=\"refresh\"><input type=\"submit\" value=\"Refresh\"></form>"
    "<br><br><br>"
    "Mirovan message :<br>";

constexpr std::string_view kBodyEnd = "</body></html>\r\n";

constexpr std::string_view kNotImplemented = "HTTP/1.1 501 Not Implemented\r\n\r\n";

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

} // namespace

// Unknown, and any value outside the enumerators, falls past the switch to "unknown".
std::string_view commandWord(Command c)
{
    switch (c) {
    case Command::MoveIn:
        return "move_in";
    case Command::MoveOut:
        return "move_out";
    case Command::MoveGoto:
        return "move_goto";
    case Command::Refresh:
        return "refresh";
    case Command::Unknown:
        break;
    }
    return "unknown";
}

CommandRequest parseCommand(std::string_view path)
{
    CommandRequest r;
    // The order decides ties: a path holding both "move_in" and "move_out" is MoveIn.
    if (contains(path, "move_in"))
        r.command = Command::MoveIn;
    else if (contains(path, "move_out"))
        r.command = Command::MoveOut;
    else if (contains(path, "move_goto"))
        r.command = Command::MoveGoto;
    else {
        // No value is read for these.
        r.command = contains(path, "refresh") ? Command::Refresh : Command::Unknown;
        return r;
    }

    // The value is whatever follows the first '=': "/move_in?value=100" gives "100". With no '='
    // the whole path is the value, so "/move_in" is NotNumber.
    const std::size_t eq = path.find('=');
    const std::string_view value = eq == std::string_view::npos ? path : path.substr(eq + 1);
    r.valueText = std::string(value);
    if (value.empty()) {
        r.kind = ValueKind::Empty;
        return r;
    }
    // A ConversionError from toInt32 marks the value as not a number instead of failing the
    // request.
    try {
        r.number = toInt32(value);
        r.kind = ValueKind::Number;
    } catch (const ConversionError&) {
        r.kind = ValueKind::NotNumber;
    }
    return r;
}

// 0 to 65535 inclusive; negative counts are refused.
bool stepsInRange(std::int32_t steps) { return steps >= 0 && steps <= 65535; }

std::string commandMessage(const CommandRequest& r)
{
    std::string m = "received cmd: ";
    m += commandWord(r.command);
    m += " value:";
    // Only NotNumber echoes text, escaped because it came from the request. Empty and None both
    // print 0.
    if (r.kind == ValueKind::NotNumber)
        m += htmlEscape(r.valueText);
    else
        m += std::to_string(r.kind == ValueKind::Number ? r.number : 0);
    return m;
}

Request parseRequestLine(std::string_view line)
{
    Request r;
    // Anything but a GET stays NotImplemented with an empty path.
    if (line.substr(0, 4) != "GET ")
        return r;
    const std::string_view rest = line.substr(4);
    const std::size_t blank = rest.find(' ');
    // With no space after "GET ", the path is empty and the whole rest is read as the version, so
    // "GET HTTP/1.1" becomes a Page with an empty path.
    const std::string_view path = blank == std::string_view::npos ? std::string_view{} : rest.substr(0, blank);
    const std::string_view version = blank == std::string_view::npos ? rest : rest.substr(blank + 1);
    // A path longer than one character is a Command whatever follows it. "/" alone is a Page only
    // with an "HTTP/" version.
    if (path.size() > 1)
        r.kind = Request::Kind::Command;
    else if (version.substr(0, 5) == "HTTP/")
        r.kind = Request::Kind::Page;
    if (r.kind != Request::Kind::NotImplemented)
        r.path = std::string(path);
    return r;
}

void RequestBuffer::append(std::string_view arrival)
{
    // Text from the first NUL on is ignored for this arrival.
    arrival = arrival.substr(0, arrival.find('\0'));
    for (char c : arrival) {
        // afterCR_ survives across calls, so a CR ending one arrival and a LF starting the next
        // make one line end.
        if (c == '\n' && afterCR_) {
            afterCR_ = false;
            continue; // the LF of a CR LF pair
        }
        afterCR_ = c == '\r';
        // Every line end closes partial_, even an empty one, because an empty line is what ends a
        // request block in next.
        if (c == '\r' || c == '\n') {
            if (partial_.empty())
                ++emptyLines_;
            lines_.push_back(std::move(partial_));
            partial_.clear();
            // bytes_ counts one byte per stored line end, plus the characters of lines_ and
            // partial_. The skipped LF of a CR LF is never counted, which keeps drop's size() + 1
            // exact.
            ++bytes_; // the line end; the line's own bytes are already counted
            continue;
        }
        partial_ += c;
        ++bytes_;
    }
}

std::optional<Request> RequestBuffer::next()
{
    const auto drop = [this] {
        bytes_ -= lines_.front().size() + 1;
        if (lines_.front().empty())
            --emptyLines_;
        lines_.pop_front();
    };
    // Leading empty lines are dropped first, so any remaining emptyLines_ count belongs to a line
    // after a request line.
    while (!lines_.empty() && lines_.front().empty())
        drop();
    // Without an empty line the block is incomplete, and its lines stay for a later call.
    if (emptyLines_ == 0)
        return std::nullopt;
    // lines_ is not empty and its front is a non-empty request line here, since emptyLines_ is
    // above 0 and leading empties are gone.
    Request r = parseRequestLine(lines_.front());
    // Request line and header lines up to and including the empty line.
    while (!lines_.front().empty())
        drop();
    drop();
    return r;
}

std::string pageResponse(std::int32_t position, std::string_view temperature, std::string_view message)
{
    std::string body;
    // The reserve is only headroom for the numbers and temperature; the string grows past it if
    // needed.
    body.reserve(kPageHead.size() + kCommands.size() + 200 + message.size());
    body += kPageHead;
    body += std::to_string(position);
    body += kAfterPosition;
    body += temperature;
    body += kAfterTemperature;
    body += kCommands;
    body += message;
    body += kBodyEnd;

    std::string out;
    out.reserve(body.size() + 200);
    for (std::string_view header : {std::string_view("HTTP/1.1 200 OK"), std::string_view("Server: MirovanWebServer")}) {
        out += header;
        out += kCRLF;
    }
    // The length is taken after the body is complete, so it counts every body byte, including
    // kBodyEnd's CR LF.
    out += "Content-Length: " + std::to_string(body.size());
    out += kCRLF;
    for (std::string_view header : {std::string_view("Content-Language: en"), std::string_view("Content-Type: text/html"),
                                    std::string_view("Connection: keep-alive")}) {
        out += header;
        out += kCRLF;
    }
    // The empty line ends the header block before the body.
    out += kCRLF;
    out += body;
    return out;
}

std::string notImplementedResponse() { return std::string(kNotImplemented); }

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Bytes outside the five characters, including non-ASCII ones, are copied as they are.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace protocol::web
